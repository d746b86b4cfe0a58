#pragma once

#include "editor/OverrideLED.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace QAW
{
/** One knob of the window: a slider with a lamp in its lower right corner that lights while the
    unit reports the knob as overridden at its hardware; the slider is disabled meanwhile.

    It watches the knob's PARAM child of the device tree, where the override flag lives as the
    property MANUAL_OVERRIDE of a MANUAL_OVERRIDE child. The flag is read when the widget is bound
    and followed as it changes or as that child is added. A preset load replaces the device tree,
    so whoever hears of the replacement re-binds the widget to the new PARAM child (bindTo).

    Tree changes may arrive on any thread; the lamp and the slider are only touched while the
    message thread's lock is held. */
class SliderWithOverrideLED final : public juce::Component,
                                    private juce::ValueTree::Listener
{
public:
    explicit SliderWithOverrideLED (juce::ValueTree knobTree);
    ~SliderWithOverrideLED() override;

    /** Watches another PARAM child from now on and shows its flag at once. */
    void bindTo (juce::ValueTree newKnobTree);

    bool isBoundTo (const juce::ValueTree& tree) const noexcept { return knobTree == tree; }

    /** The type of the device tree's children that hold one parameter each. */
    static const juce::Identifier knobTreeType;

    /** The PARAM child of the parameter in the device tree, or an invalid tree when none has it. */
    static juce::ValueTree findKnobTree (const juce::ValueTree& deviceTree, const juce::String& parameterId);

    const OverrideLED& getLed() const noexcept { return led; }

    void resized() override;

    juce::Slider slider;

private:
    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;

    void showOverride (bool overridden);

    OverrideLED led;
    juce::ValueTree knobTree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderWithOverrideLED)
};
} // namespace QAW
