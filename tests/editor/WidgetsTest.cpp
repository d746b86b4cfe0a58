/*
 * Tests the editor's drawn widgets. They cover the knob look-and-feel's choice of filmstrip frame,
 * how it cuts the strip into frames and the knob it draws, the red override lamp, and the
 * stretched background picture. The OverrideLamp fixture binds a SliderWithOverrideLED to knob "1"
 * in a parameter-state host's tree. Its checks cover adding and changing the MANUAL_OVERRIDE
 * child, binding when the child already exists, rebinding after a preset replaces the tree, and
 * writes from another thread. Each check also requires the slider to be disabled exactly while the
 * lamp is lit.
 */
#include <gtest/gtest.h>

#include "editor/BackgroundImage.h"
#include "editor/ImageManager.h"
#include "editor/LookAndFeelSlider.h"
#include "editor/SliderWithOverrideLED.h"
#include "link/DeviceTreeIdentifiers.h"
#include "support/DecodedPicturesReady.h"
#include "support/MessagePump.h"
#include "support/ParameterStateHost.h"

#include <atomic>
#include <limits>
#include <thread>

using QAW::DeviceTreeIds::MANUAL_OVERRIDE;

TEST (LookAndFeelSlider, ChoosesTheFrameFromTheValueWithinTheRange)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double value, minimum, maximum; int frames, expected; };
    // The expected frames fit the value's proportion of the range times (frames - 1), rounded
    // down. 127.5 of 0..255 is 0.5, and 0.5 × 179 = 89.5, giving 89. 254 gives 178.3, giving 178.
    // Out-of-range values clamp to the ends. An empty range, NaN and a one-frame strip all give
    // frame 0.
    const Case cases[] = {
        { 0.0, 0.0, 255.0, 180, 0 },
        { 127.5, 0.0, 255.0, 180, 89 },
        { 254.0, 0.0, 255.0, 180, 178 },
        { 255.0, 0.0, 255.0, 180, 179 },
        { -40.0, 0.0, 255.0, 180, 0 },      // below the range: first frame
        { 900.0, 0.0, 255.0, 180, 179 },    // above it: last frame
        { 7.0, 7.0, 7.0, 180, 0 },          // empty range
        { nan, 0.0, 255.0, 180, 0 },
        { 3.0, 0.0, 10.0, 1, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LookAndFeelSlider::frameIndexFor (c.value, c.minimum, c.maximum, c.frames), c.expected)
            << "value " << c.value << " of " << c.minimum << ".." << c.maximum;
}

TEST (LookAndFeelSlider, CutsTheStripIntoSquareFrames)
{
    struct Case { const char* what; juce::Image strip; int frames, width, height; };
    // Held for the whole test, before the image manager is made, since the image manager's knob
    // filmstrip is used below.
    const auto pictures = TestSupport::allPicturesDecoded();
    OVLImageManager images;
    // Frames are square, sized by the strip's width, so a strip shorter than it is wide holds no
    // frame. The frame size is checked only when there are frames.
    const Case cases[] = {
        { "knob filmstrip", *images.knobFilmstrip, 180, 250, 250 },
        { "shorter than wide", juce::Image (juce::Image::ARGB, 250, 200, true), 0, 0, 0 },
        { "null", juce::Image(), 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        LookAndFeelSlider lookAndFeel;
        lookAndFeel.setFilmstrip (c.strip);
        EXPECT_EQ (lookAndFeel.getFrameCount(), c.frames) << c.what;
        if (c.frames > 0)
        {
            EXPECT_EQ (lookAndFeel.getFrameWidth(), c.width) << c.what;
            EXPECT_EQ (lookAndFeel.getFrameHeight(), c.height) << c.what;
        }
    }
}

namespace
{
juce::Image renderKnob (LookAndFeelSlider& lookAndFeel, double value)
{
    // The slider's own range and value feed the draw. The position and angle arguments passed
    // below are zero, yet the two renders differ, so the frame must come from the slider.
    juce::Slider slider { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
    slider.setRange (0.0, 255.0);
    slider.setValue (value, juce::dontSendNotification);
    slider.setSize (100, 100);

    juce::Image image { juce::Image::ARGB, 100, 100, true };
    juce::Graphics g { image };
    lookAndFeel.drawRotarySlider (g, 0, 0, 100, 100, 0.0f, 0.0f, 0.0f, slider);
    return image;
}

float brightnessAt (const juce::Image& image, int x, int y)
{
    // Perceived brightness runs from 0 (dark) to 1 (bright).
    return image.getPixelAt (x, y).getPerceivedBrightness();
}
} // namespace

TEST (LookAndFeelSlider, DrawsTheKnobPointingFromLowerLeftToLowerRight)
{
    const auto pictures = TestSupport::allPicturesDecoded();
    OVLImageManager images;
    LookAndFeelSlider lookAndFeel;
    lookAndFeel.setFilmstrip (*images.knobFilmstrip);

    const auto atMinimum = renderKnob (lookAndFeel, 0.0);
    const auto atMaximum = renderKnob (lookAndFeel, 255.0);

    // Probes on the pointer's path, a quarter of the knob out from its centre.
    EXPECT_GT (brightnessAt (atMinimum, 33, 67), 0.8f);
    EXPECT_LT (brightnessAt (atMinimum, 67, 67), 0.3f);
    EXPECT_GT (brightnessAt (atMaximum, 67, 67), 0.8f);
    EXPECT_LT (brightnessAt (atMaximum, 33, 67), 0.3f);
    EXPECT_EQ (atMinimum.getPixelAt (1, 1).getAlpha(), 0) << "the corners stay clear for the panel's scale";
    EXPECT_EQ (atMinimum.getPixelAt (50, 50).getAlpha(), 255);

    LookAndFeelSlider withoutStrip;
    withoutStrip.setFilmstrip ({});
    // With an empty strip nothing is drawn, so even the centre stays transparent.
    EXPECT_EQ (renderKnob (withoutStrip, 100.0).getPixelAt (50, 50).getAlpha(), 0);
}

TEST (OverrideLED, PaintsARedLampWithAFaintOutline)
{
    QAW::OverrideLED lamp;
    EXPECT_FALSE (lamp.isVisible());
    EXPECT_EQ (lamp.getBounds(), juce::Rectangle<int> (10, 10));

    juce::Image image { juce::Image::ARGB, 10, 10, true };
    juce::Graphics g { image };
    lamp.paint (g);

    // The centre is fully opaque pure red. The corner is less than half opaque, so the lamp is
    // round. The edge's red is below 255, showing the outline.
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xffff0000u);
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128);
    EXPECT_LT (image.getPixelAt (0, 5).getRed(), 255) << "the edge carries the dark outline";
}

TEST (BackgroundImage, StretchesItsPictureAndDrawsNothingForANullOne)
{
    // The left half (x 0-1) is red and the right half (x 2-3) is blue. Stretched to 40 × 40, x 5
    // falls in the red half and x 35 in the blue one.
    juce::Image picture { juce::Image::RGB, 4, 2, false };
    picture.clear ({ 0, 0, 2, 2 }, juce::Colours::red);
    picture.clear ({ 2, 0, 2, 2 }, juce::Colours::blue);

    QAW::BackgroundImage background { picture };
    background.setSize (40, 40);
    const auto snapshot = background.createComponentSnapshot (background.getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (5, 35).getARGB(), juce::Colours::red.getARGB());
    EXPECT_EQ (snapshot.getPixelAt (35, 5).getARGB(), juce::Colours::blue.getARGB());

    background.setImage ({});
    EXPECT_EQ (background.createComponentSnapshot (background.getLocalBounds()).getPixelAt (20, 20).getAlpha(), 0);
}

//==============================================================================
class OverrideLamp : public ::testing::Test
{
protected:
    static void addOverrideChild (juce::ValueTree knob, bool flag)
    {
        // The child's type and its flag property share the one identifier.
        juce::ValueTree child { MANUAL_OVERRIDE };
        child.setProperty (MANUAL_OVERRIDE, flag, nullptr);
        knob.appendChild (child, nullptr);
    }

    static void setFlag (juce::ValueTree knob, bool flag)
    {
        knob.getChildWithName (MANUAL_OVERRIDE).setProperty (MANUAL_OVERRIDE, flag, nullptr);
    }

    bool lit() const
    {
        // Checked on every call, so each test also verifies the slider lock.
        EXPECT_EQ (knob->slider.isEnabled(), ! knob->getLed().isVisible()) << "the slider is locked exactly while the lamp is lit";
        return knob->getLed().isVisible();
    }

    void makeKnob()
    {
        knob = std::make_unique<QAW::SliderWithOverrideLED> (QAW::SliderWithOverrideLED::findKnobTree (host.tree(), "1"));
        // At 100 × 100 the lamp's expected bounds are (88, 88, 10, 10): 100 - 10 - 2, so it sits 2
        // px in from the bottom-right corner.
        knob->setSize (100, 100);
    }

    TestSupport::ParameterStateHost host;
    std::unique_ptr<QAW::SliderWithOverrideLED> knob;
};

TEST_F (OverrideLamp, FollowsTheFlagAsTheChildIsAddedAndChanged)
{
    makeKnob();
    ASSERT_TRUE (QAW::SliderWithOverrideLED::findKnobTree (host.tree(), "1").isValid());
    EXPECT_FALSE (lit());

    auto param = QAW::SliderWithOverrideLED::findKnobTree (host.tree(), "1");
    // No pump: the lamp must follow the child being added synchronously, even though it was bound
    // before the child existed.
    addOverrideChild (param, true);
    EXPECT_TRUE (lit()) << "the unit's first report adds the child with the flag set";
    EXPECT_EQ (knob->getLed().getBounds(), juce::Rectangle<int> (88, 88, 10, 10));

    setFlag (param, false);
    EXPECT_FALSE (lit());

    param.setProperty ("value", 12.0, nullptr);
    // A property whose name only starts with the flag's name must not be taken for it.
    param.setProperty ("MANUAL_OVERRIDE_OTHER", true, nullptr);
    EXPECT_FALSE (lit()) << "other properties change nothing";

    setFlag (param, true);
    EXPECT_TRUE (lit());
}

TEST_F (OverrideLamp, ReadsTheFlagWhenBound)
{
    addOverrideChild (QAW::SliderWithOverrideLED::findKnobTree (host.tree(), "1"), true);
    makeKnob();
    EXPECT_TRUE (lit());
    EXPECT_EQ (knob->getLed().getBounds(), juce::Rectangle<int> (88, 88, 10, 10));
}

TEST_F (OverrideLamp, FollowsTheNewTreeAfterItIsReboundToIt)
{
    makeKnob();
    auto oldParam = QAW::SliderWithOverrideLED::findKnobTree (host.tree(), "1");
    addOverrideChild (oldParam, false);

    // A preset load replaces the parameter state's tree; the unit's flags go into the new one.
    auto loaded = host.tree().createCopy();
    setFlag (QAW::SliderWithOverrideLED::findKnobTree (loaded, "1"), true);
    // replaceState installs the copy as a new tree. ValueTree equality compares the shared
    // objects, so the assertion below proves the handle changed.
    host.parameterState.replaceState (loaded);

    auto newParam = QAW::SliderWithOverrideLED::findKnobTree (host.tree(), "1");
    ASSERT_NE (newParam, oldParam);
    knob->bindTo (newParam);
    EXPECT_TRUE (lit());

    setFlag (oldParam, false);
    // The old tree is still valid and can be written to, but it must no longer light the lamp.
    EXPECT_TRUE (lit()) << "the old tree is no longer watched";

    setFlag (newParam, false);
    EXPECT_FALSE (lit());
}

TEST_F (OverrideLamp, TakesAFlagWrittenOnAnotherThreadUnderTheMessageThreadsLock)
{
    auto param = QAW::SliderWithOverrideLED::findKnobTree (host.tree(), "1");
    addOverrideChild (param, false);
    makeKnob();

    // As when a host restores state on a thread of its own.
    std::atomic<bool> written { false };
    // The flag is written off the message thread.
    std::thread writer { [&] { setFlag (param, true); written = true; } };
    // The message loop keeps running until the writer reports it is done, and only then is the
    // thread joined, so the message thread stays free to serve the writer while it works.
    const auto done = TestSupport::pumpUntil ([&] { return written.load(); });
    writer.join();

    ASSERT_TRUE (done);
    EXPECT_TRUE (lit());
}
