/*
 * Builds a knob widget that follows one PARAM child of the device tree: bindTo switches the
 * ValueTree listener to that child and shows its current override flag, and later property changes
 * or a newly added MANUAL_OVERRIDE child update the lamp. showOverride shows or hides the lamp and
 * enables or disables the slider under the message-thread lock, then calls resized so the lamp
 * gets its position.
 */
#include "editor/SliderWithOverrideLED.h"

#include "link/DeviceTreeIdentifiers.h"

namespace QAW
{
namespace
{
// A knob with no MANUAL_OVERRIDE child yields an invalid child tree whose property is void, which
// converts to false.
bool overrideFlagOf (const juce::ValueTree& knobTree)
{
    return (bool) knobTree.getChildWithName (DeviceTreeIds::MANUAL_OVERRIDE).getProperty (DeviceTreeIds::MANUAL_OVERRIDE);
}
} // namespace

SliderWithOverrideLED::SliderWithOverrideLED (juce::ValueTree tree)
{
    addAndMakeVisible (slider);
    addAndMakeVisible (led);
    // Kept hidden until bindTo reads the flag.
    led.setVisible (false);
    bindTo (std::move (tree));
}

SliderWithOverrideLED::~SliderWithOverrideLED()
{
    knobTree.removeListener (this);
}

void SliderWithOverrideLED::bindTo (juce::ValueTree newKnobTree)
{
    // The constructor's first call finds knobTree still default-constructed, so there is no
    // earlier listener to remove.
    knobTree.removeListener (this);
    knobTree = std::move (newKnobTree);
    knobTree.addListener (this);
    showOverride (overrideFlagOf (knobTree));
}

const juce::Identifier SliderWithOverrideLED::knobTreeType { "PARAM" };

juce::ValueTree SliderWithOverrideLED::findKnobTree (const juce::ValueTree& deviceTree, const juce::String& parameterId)
{
    static const juce::Identifier idProperty { "id" };

    // Looks only at direct children; the first match wins.
    for (const auto& child : deviceTree)
        if (child.hasType (knobTreeType) && child.getProperty (idProperty).toString() == parameterId)
            return child;

    return {};
}

void SliderWithOverrideLED::resized()
{
    const juce::MessageManagerLock lock;
    if (! lock.lockWasGained())
        return;

    slider.setBounds (getLocalBounds());

    // The lamp sits 2 pixels in from the bottom-right corner; a hidden lamp keeps its old bounds.
    if (led.isVisible())
        led.setBounds (getWidth() - 12, getHeight() - 12, 10, 10);
}

void SliderWithOverrideLED::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    // Changes anywhere below knobTree reach this listener, so only the property name is checked,
    // not which tree changed.
    if (property == DeviceTreeIds::MANUAL_OVERRIDE)
        showOverride ((bool) changedTree.getProperty (property));
}

void SliderWithOverrideLED::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // The unit's first report of a knob adds the child with its flag already set.
    if (parent == knobTree && child.hasType (DeviceTreeIds::MANUAL_OVERRIDE))
        showOverride ((bool) child.getProperty (DeviceTreeIds::MANUAL_OVERRIDE));
}

void SliderWithOverrideLED::showOverride (bool overridden)
{
    {
        const juce::MessageManagerLock lock;
        if (! lock.lockWasGained())
            return;

        led.setVisible (overridden);
        led.repaint();
        slider.setEnabled (! overridden);
    }

    // Called after the lock is released; resized takes the lock again itself and only places the
    // lamp while it is visible.
    resized();
}
} // namespace QAW
