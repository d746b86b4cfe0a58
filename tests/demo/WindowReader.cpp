/*
 * Tells what the editor's pixels show by drawing the same things the window draws and comparing
 * the two. For knobs, it renders the embedded filmstrip through LookAndFeelSlider at every frame
 * and keeps only pixels opaque in all frames, caching them per knob size. It then picks the frame
 * nearest the screen pixels, within a per-channel tolerance. For status labels, it draws the text
 * with the editor's own label factories and checks two things: covered glyph pixels must be bright
 * on screen, and on a dark ground no bright pixel may fall outside the glyphs.
 */
#include "demo/WindowReader.h"

#include "EmbeddedAssets.h"
#include "editor/LookAndFeelSlider.h"
#include "editor/StatusLabels.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace DemoCamera
{
namespace
{
using QAW::ParameterIds::knobMaximum;
using QAW::ParameterIds::knobMinimum;

// Both sides draw with the same code at whole-pixel offsets, so a knob's pixels agree all but
// exactly; the neighbouring frame (the pointer 1.5 degrees on) is far off, and a knob drawn at
// half opacity, as while the window searches, fits none.
constexpr double knobTolerancePerChannel = 4.0;

// A label's text: the pixels its glyphs cover fully must be as bright as the text, and on a
// dark ground no bright pixel may stand where it draws nothing. A few may differ at the
// glyphs' rounded edges; one wrong character leaves dozens.
constexpr int labelMismatchPercent = 1;
// Where the drawn label is fully transparent, a darkest channel at or above this counts as stray
// text on a dark ground.
constexpr int brightOnDarkGround = 160;
// Channel levels by which a glyph pixel on screen may fall short of the drawn coverage.
constexpr int roundingSlack = 8;

// Takes the least of red, green and blue, so a pixel counts as bright only when all three channels
// are. Bits above 24 are ignored.
int darkestChannel (std::uint32_t rgb)
{
    return std::min ({ (int) ((rgb >> 16) & 0xff), (int) ((rgb >> 8) & 0xff), (int) (rgb & 0xff) });
}

// Also refuses a buffer whose size is not width × height, so the comparisons below read pixels
// only from a full editor capture.
bool fitsInside (const EditorPixels& editor, juce::Rectangle<int> area)
{
    return area.getX() >= 0 && area.getY() >= 0 && area.getRight() <= editor.width && area.getBottom() <= editor.height
           && editor.pixels.size() == (size_t) (editor.width * editor.height);
}

// Puts the label at the origin because the snapshot is taken of its local bounds. The image then
// has the bounds' size, which labelShows checks.
juce::Image drawnLabel (juce::Label& label, juce::Rectangle<int> bounds, const juce::String& text)
{
    label.setBounds (bounds.withZeroOrigin());
    label.setText (text, juce::dontSendNotification);
    return label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
}

bool labelShows (const EditorPixels& editor, juce::Rectangle<int> bounds, const juce::Image& drawn, bool onDarkGround)
{
    if (! fitsInside (editor, bounds) || drawn.getWidth() != bounds.getWidth() || drawn.getHeight() != bounds.getHeight())
        return false;

    const juce::Image::BitmapData text (drawn, juce::Image::BitmapData::readOnly);
    int fullest = 0;

    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x)
            fullest = std::max (fullest, (int) text.getPixelColour (x, y).getAlpha());

    // A pixel counts as covered at 90% of the fullest alpha, so 255 gives 229. Partly covered edge
    // pixels between 0 and that level are not judged.
    const auto covered = fullest * 9 / 10;
    int glyphPixels = 0, mismatches = 0;

    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x)
        {
            const auto alpha = (int) text.getPixelColour (x, y).getAlpha();
            const auto shown = darkestChannel (editor.at (bounds.getX() + x, bounds.getY() + y));

            if (alpha >= covered && covered > 0)
            {
                ++glyphPixels;
                // Both labels are white: over a ground of any colour, a pixel of the text is at
                // least as bright in every channel as the text covers it.
                if (shown + roundingSlack < covered)
                    ++mismatches;
            }
            else if (alpha == 0 && onDarkGround && shown >= brightOnDarkGround)
            {
                ++mismatches;
            }
        }

    // Mismatches may be at most 1% of glyph pixels, so 800 glyph pixels allow 8. Stray bright
    // pixels use up the same allowance, and a drawing with no covered pixels fails.
    return glyphPixels > 0 && mismatches * 100 <= glyphPixels * labelMismatchPercent;
}
} // namespace

EditorPixels EditorPixels::of (const HostedTests::EditorOnScreen& editor)
{
    using HostedTests::EditorLayout::height;
    using HostedTests::EditorLayout::width;
    return { editor.pixels ({ 0, 0, width, height }), width, height };
}

WindowReader::WindowReader()
    : filmstrip (juce::ImageFileFormat::loadFrom (EmbeddedAssets::knobFilmstrip, (size_t) EmbeddedAssets::knobFilmstripSize))
{
    QAW::fillKnobTable (knobTable);

    // Frames are stacked square and vertical, so an image 64 wide and 6400 high gives 100 frames.
    // An image that fails to load leaves frameCount unchanged.
    if (filmstrip.isValid() && filmstrip.getWidth() > 0)
        frameCount = filmstrip.getHeight() / filmstrip.getWidth();
}

const QAW::KnobDescriptor* WindowReader::knobFor (const juce::String& parameterId) const
{
    for (const auto* knob : knobTable)
        if (knob->parameterId == parameterId)
            return knob;

    return nullptr;
}

int WindowReader::frameFor (float value) const
{
    return LookAndFeelSlider::frameIndexFor (value, knobMinimum, knobMaximum, frameCount);
}

// Reverses frameFor by giving the middle of a frame's share of the range, with the end frames
// pinned to the limits. With 11 frames over 0 to 10, frame 3 gives 3.5. framesAt relies on this
// value mapping back to the same frame, which its jassert checks.
float WindowReader::valueOfFrame (int frame) const
{
    if (frameCount < 2 || frame <= 0)
        return knobMinimum;

    if (frame >= frameCount - 1)
        return knobMaximum;

    return knobMinimum + ((float) frame + 0.5f) * (knobMaximum - knobMinimum) / (float) (frameCount - 1);
}

// Draws the frames once per knob size and fills framesBySize from inside a const method, which
// requires that member to be mutable. With no frames to draw, the empty entry is returned.
const WindowReader::KnobFrames& WindowReader::framesAt (int width, int height) const
{
    auto& known = framesBySize[{ width, height }];

    if (! known.frames.empty() || frameCount <= 0)
        return known;

    // A knob as the window makes one: the same look, style and range.
    LookAndFeelSlider look;
    look.setFilmstrip (filmstrip);
    juce::Slider slider;
    slider.setLookAndFeel (&look);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange (knobMinimum, knobMaximum);
    slider.setBounds (0, 0, width, height);

    std::vector<juce::Image> drawn;
    for (int frame = 0; frame < frameCount; ++frame)
    {
        slider.setValue (valueOfFrame (frame), juce::dontSendNotification);
        jassert (frameFor ((float) slider.getValue()) == frame);
        drawn.push_back (slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f));
    }
    slider.setLookAndFeel (nullptr);

    // Compares only points opaque in every frame, so pixels that might blend with whatever lies
    // behind the knob on screen are left out.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (std::all_of (drawn.begin(), drawn.end(), [x, y] (const juce::Image& frame) { return frame.getPixelAt (x, y).getAlpha() == 0xff; }))
                known.solid.push_back ({ x, y });

    for (const auto& frame : drawn)
    {
        auto& pixels = known.frames.emplace_back();
        for (const auto& point : known.solid)
            pixels.push_back (frame.getPixelAt (point.x, point.y).getARGB() & 0xffffffu);
    }

    return known;
}

std::optional<int> WindowReader::frameShownBy (const EditorPixels& editor, const QAW::KnobDescriptor& knob) const
{
    const auto& known = framesAt (knob.width, knob.height);

    if (known.solid.empty() || ! fitsInside (editor, { knob.x, knob.y, knob.width, knob.height }))
        return std::nullopt;

    std::vector<std::uint32_t> shown;
    for (const auto& point : known.solid)
        shown.push_back (editor.at (knob.x + point.x, knob.y + point.y));

    std::optional<int> best;
    auto bestDifference = std::numeric_limits<double>::max();

    for (size_t frame = 0; frame < known.frames.size(); ++frame)
    {
        long long difference = 0;

        for (size_t i = 0; i < shown.size(); ++i)
            for (int shift = 0; shift < 24; shift += 8)
                difference += std::abs ((int) ((known.frames[frame][i] >> shift) & 0xff) - (int) ((shown[i] >> shift) & 0xff));

        // Mean absolute difference per channel over the solid points. The smallest wins, but only
        // counts if it is at most 4, so a knob drawn at half opacity matches no frame.
        const auto perChannel = (double) difference / (double) (3 * shown.size());

        if (perChannel < bestDifference)
        {
            bestDifference = perChannel;
            best = (int) frame;
        }
    }

    return bestDifference <= knobTolerancePerChannel ? best : std::nullopt;
}

bool WindowReader::showsSearchNotice (const EditorPixels& editor) const
{
    // Uses the same factory, bounds and text as the editor. The notice is not judged as being on a
    // dark ground, so only glyph brightness is checked.
    auto label = StatusLabels::makeSearchingLabel();
    const auto bounds = StatusLabels::searchingBounds;
    return labelShows (editor, bounds, drawnLabel (*label, bounds, StatusLabels::searchingText()), false);
}

bool WindowReader::namesAddress (const EditorPixels& editor, const juce::String& address) const
{
    auto label = StatusLabels::makeDeviceIpLabel();
    const auto bounds = StatusLabels::deviceIpBounds;
    // The address label is judged on a dark ground, so bright pixels outside its glyphs also count
    // as mismatches.
    return labelShows (editor, bounds, drawnLabel (*label, bounds, StatusLabels::deviceIpText (false, address)), true);
}
} // namespace DemoCamera
