/*
 * Holds a vertical filmstrip and draws each rotary slider as the frame matching its value.
 * setFilmstrip works out the frame geometry once; drawRotarySlider picks a frame through
 * frameIndexFor on every paint.
 */
#include "editor/LookAndFeelSlider.h"

#include <cmath>

LookAndFeelSlider::LookAndFeelSlider() = default;
LookAndFeelSlider::~LookAndFeelSlider() = default;

void LookAndFeelSlider::setFilmstrip (juce::Image image)
{
    filmstrip = std::move (image);

    if (filmstrip.isNull())
    {
        frameCount = 0;
        return;
    }

    // Integer division: a 64 x 640 strip has 10 frames, and one shorter than wide has 0 frames.
    frameCount = filmstrip.getHeight() / filmstrip.getWidth();

    if (frameCount > 0)
    {
        // Leftover rows are spread over the frames: 64 x 650 gives 10 frames of 65 rows.
        frameHeight = filmstrip.getHeight() / frameCount;
        frameWidth = filmstrip.getWidth();
    }
}

int LookAndFeelSlider::frameIndexFor (double value, double minimum, double maximum, int frames) noexcept
{
    const auto lo = (float) minimum, hi = (float) maximum, v = (float) value;

    // A NaN bound also returns here, as every comparison with NaN is false.
    if (frames <= 0 || ! (hi > lo))
        return 0;

    // Single precision, as the knobs have always computed it: 127.5 of 0..255 is frame 89.
    const auto position = (v - lo) / (hi - lo) * (float) (frames - 1);

    if (! std::isfinite (position) || position <= 0.0f)
        return 0;

    // A value at or above the maximum gets the last frame. Others truncate: 5 of 0..10 with 64
    // frames is 31.5, giving frame 31.
    return position >= (float) (frames - 1) ? frames - 1 : (int) position;
}

void LookAndFeelSlider::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                          juce::Slider& slider)
{
    if (filmstrip.isNull() || frameCount <= 0)
        return;

    const auto index = frameIndexFor (slider.getValue(), slider.getMinimum(), slider.getMaximum(), frameCount);
    // The frame is stretched over width x height from the component's origin.
    g.drawImage (filmstrip, 0, 0, width, height, 0, index * frameHeight, frameWidth, frameHeight, false);
}
