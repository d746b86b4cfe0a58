/*
 * A titled frame around a horizontal slider, kept in step with one property of the parameter
 * state's root tree. The slider's onValueChange writes the property, and the tree listener calls
 * updateFromTree when that same property changes.
 */
#include "editor/LabeledSlider.h"

LabeledSlider::LabeledSlider (const juce::Identifier& boundProperty, juce::AudioProcessorValueTreeState& state)
    : juce::GroupComponent ({}, boundProperty.toString()),
      apvts (state),
      property (boundProperty)
{
    setTextLabelPosition (juce::Justification::centredTop);

    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    slider.setNumDecimalPlacesToDisplay (0);
    addAndMakeVisible (slider);

    slider.onValueChange = [this] { apvts.state.setProperty (property, slider.getValue(), nullptr); };
    apvts.state.addListener (this);
}

LabeledSlider::~LabeledSlider()
{
    apvts.state.removeListener (this);
}

void LabeledSlider::updateFromTree()
{
    const auto& value = apvts.state.getProperty (property);
    // Any other var, such as a missing property (void) or a string, shows 0; a bool shows 0 or 1.
    const auto isNumber = value.isDouble() || value.isInt() || value.isInt64() || value.isBool();
    // The slider limits the value to its range, and the asynchronous notification runs
    // onValueChange on a later loop turn, which writes the slider's value back to the property as
    // a double.
    slider.setValue (isNumber ? (double) value : 0.0, juce::sendNotificationAsync);
}

void LabeledSlider::resized()
{
    slider.setBounds (getLocalBounds().reduced (10));
}

void LabeledSlider::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& changedProperty)
{
    if (changedProperty == property)
        updateFromTree();
}
