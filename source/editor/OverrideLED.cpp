/*
 * Builds a hidden 10 x 10 lamp component that paints itself as a rounded rectangle in its lamp
 * colour, with a faint black outline.
 */
#include "editor/OverrideLED.h"

namespace QAW
{
OverrideLED::OverrideLED()
{
    setSize (10, 10);
    setColour (ledColourId, juce::Colour (0xffff0000));
    setVisible (false);
}

void OverrideLED::paint (juce::Graphics& g)
{
    // The half-pixel inset keeps the 0.5-wide outline inside the bounds, and jmax stops the lamp
    // size going negative when the component is smaller than one pixel.
    const juce::Rectangle<float> lamp { 0.5f, 0.5f, (float) juce::jmax (0, getWidth() - 1), (float) juce::jmax (0, getHeight() - 1) };
    constexpr float corner = 2.0f;

    g.setColour (findColour (ledColourId));
    g.fillRoundedRectangle (lamp, corner);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.drawRoundedRectangle (lamp, corner, 0.5f);
}
} // namespace QAW
