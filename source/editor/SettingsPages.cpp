/*
 * Builds the two settings pages: each one fills its background with one colour and stacks its
 * controls in a fixed-size column on resize. The device page creates a brightness slider and sets
 * it to 10 asynchronously. The plug-in page creates three sliders and a toggle, and copies any
 * values the tree already holds into the sliders.
 */
#include "editor/SettingsPages.h"

#include "link/DeviceTreeIdentifiers.h"

namespace
{
const juce::Colour settingsBackground { 0xff2f4f4f };

// Gives each item a fixed size of 220 x 80 with 10 pixels of margin above and to the left, centred
// across the page and stacked from the top in the order given, with no wrapping.
void layOutInColumn (juce::Component& page, std::initializer_list<juce::Component*> items)
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.flexWrap = juce::FlexBox::Wrap::noWrap;
    column.alignContent = juce::FlexBox::AlignContent::stretch;
    column.alignItems = juce::FlexBox::AlignItems::center;
    column.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    for (auto* item : items)
        column.items.add (juce::FlexItem (*item).withWidth (220.0f).withHeight (80.0f).withMargin ({ 10.0f, 0.0f, 0.0f, 10.0f }));

    // The layout is recomputed from the page's current bounds on each call, so it has to run from
    // resized.
    column.performLayout (page.getLocalBounds());
}
} // namespace

DeviceSettingsComponent::DeviceSettingsComponent (juce::AudioProcessorValueTreeState& state)
    : apvts (state)
{
    // The slider is bound to the tree property through apvts, so its value changes reach the
    // device tree.
    brightnessSlider = std::make_unique<LabeledSlider> (QAW::DeviceTreeIds::BRIGHTNESS_SCREEN_LED, apvts);
    brightnessSlider->slider.setValue (10.0, juce::sendNotificationAsync);
    brightnessSlider->setText ("Brightness Screen & LED");
    addAndMakeVisible (*brightnessSlider);
}

DeviceSettingsComponent::~DeviceSettingsComponent() = default;

void DeviceSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (settingsBackground);
}

void DeviceSettingsComponent::resized()
{
    layOutInColumn (*this, { brightnessSlider.get() });
}

//==============================================================================
PlugInSettingsComponent::PlugInSettingsComponent (juce::AudioProcessorValueTreeState& state)
    : apvts (state)
{
    // This property's identifier is written out here as a string; the other two come from
    // DeviceTreeIds.
    knobResolutionSlider = std::make_unique<LabeledSlider> (juce::Identifier ("KnobResolution"), apvts);
    limitFpsSlider = std::make_unique<LabeledSlider> (QAW::DeviceTreeIds::LIMIT_FPS, apvts);
    pluginSizeSlider = std::make_unique<LabeledSlider> (QAW::DeviceTreeIds::PLUGIN_SIZE, apvts);
    ignoreEmptyPresetsToggle = std::make_unique<juce::ToggleButton> ("Ignore Empty Presets (ProTools Only)");

    // Each slider starts from what the tree already holds, the resolution one included.
    const std::pair<LabeledSlider*, juce::Identifier> bound[] = {
        { limitFpsSlider.get(), QAW::DeviceTreeIds::LIMIT_FPS },
        { pluginSizeSlider.get(), QAW::DeviceTreeIds::PLUGIN_SIZE },
        { knobResolutionSlider.get(), juce::Identifier ("KnobResolution") },
    };
    // A property the tree does not hold yet is skipped, so that slider keeps its own starting
    // value.
    for (const auto& [slider, property] : bound)
        if (apvts.state.hasProperty (property))
            slider->updateFromTree();

    addAndMakeVisible (*knobResolutionSlider);
    addAndMakeVisible (*limitFpsSlider);
    addAndMakeVisible (*pluginSizeSlider);
    addAndMakeVisible (*ignoreEmptyPresetsToggle);
}

// Destroys the sliders and the toggle explicitly, in the same order their member declarations
// would destroy them by default.
PlugInSettingsComponent::~PlugInSettingsComponent()
{
    knobResolutionSlider.reset();
    limitFpsSlider.reset();
    pluginSizeSlider.reset();
    ignoreEmptyPresetsToggle.reset();
}

void PlugInSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (settingsBackground);
}

void PlugInSettingsComponent::resized()
{
    // The toggle joins the column with the same 220 x 80 size as the sliders.
    layOutInColumn (*this, { knobResolutionSlider.get(), limitFpsSlider.get(), pluginSizeSlider.get(),
                             ignoreEmptyPresetsToggle.get() });
}
