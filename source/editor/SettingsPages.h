#pragma once

#include "editor/LabeledSlider.h"

/** The settings page of the unit: the brightness of its screen and lamps. Setting the slider to
    10 when the page is made writes BRIGHTNESS_SCREEN_LED = 10 into the device tree one
    message-loop turn later. */
class DeviceSettingsComponent final : public juce::Component
{
public:
    explicit DeviceSettingsComponent (juce::AudioProcessorValueTreeState& apvts);
    ~DeviceSettingsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::AudioProcessorValueTreeState& apvts;
    std::unique_ptr<LabeledSlider> brightnessSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSettingsComponent)
};

/** The settings page of the plug-in: three sliders and a toggle that nothing reads. */
class PlugInSettingsComponent final : public juce::Component
{
public:
    explicit PlugInSettingsComponent (juce::AudioProcessorValueTreeState& apvts);
    ~PlugInSettingsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::AudioProcessorValueTreeState& apvts;
    std::unique_ptr<juce::ToggleButton> ignoreEmptyPresetsToggle;
    std::unique_ptr<LabeledSlider> pluginSizeSlider;
    std::unique_ptr<LabeledSlider> limitFpsSlider;
    std::unique_ptr<LabeledSlider> knobResolutionSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlugInSettingsComponent)
};
