#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A horizontal slider from 0 to 10 in a titled frame, bound both ways to one property of the
    device tree's root: moving the slider writes the property as a double, a change of the property
    moves the slider (limited to its range) one message-loop turn later. It does not read the
    property when made. Message thread only. */
class LabeledSlider final : public juce::GroupComponent,
                            private juce::ValueTree::Listener
{
public:
    LabeledSlider (const juce::Identifier& property, juce::AudioProcessorValueTreeState& apvts);
    ~LabeledSlider() override;

    /** Sets the slider to the property's value (0 when it is missing or not a number). */
    void updateFromTree();

    void resized() override;

    juce::Slider slider;

private:
    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& changedProperty) override;

    juce::AudioProcessorValueTreeState& apvts;
    const juce::Identifier property;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledSlider)
};
