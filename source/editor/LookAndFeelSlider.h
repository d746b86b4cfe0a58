#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws every rotary slider as one frame of a vertical filmstrip: square frames stacked top to
    bottom, the first at the range's minimum, the last at its maximum. It must outlive every
    slider that uses it. Message thread only. */
class LookAndFeelSlider final : public juce::LookAndFeel_V4
{
public:
    LookAndFeelSlider();
    ~LookAndFeelSlider() override;

    /** Takes the filmstrip; its frames are as tall as it is wide. A null picture, or one less tall
        than wide, has no frames and draws nothing. */
    void setFilmstrip (juce::Image image);

    const juce::Image& getFilmstrip() const noexcept { return filmstrip; }
    int getFrameCount() const noexcept { return frameCount; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }

    /** The frame shown for the value: its place in the range, truncated to a frame and kept
        within the strip. An empty range, or a value that is not a number, shows frame 0. */
    static int frameIndexFor (double value, double minimum, double maximum, int frames) noexcept;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image filmstrip;
    int frameCount = 0;
    int frameWidth = 0;
    int frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelSlider)
};
