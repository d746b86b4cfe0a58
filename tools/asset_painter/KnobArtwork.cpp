/*
 * Paints the knob filmstrip as one tall transparent image with a 250 px square frame for each
 * position. Each frame holds a shadow, the body, a knurled rim, the face and a white pointer. The
 * frame size, radii and per-frame angle come from the shared geometry that the panel's scales also
 * use.
 */
#include "Artwork.h"
#include "KnobGeometry.h"

namespace AssetPainter
{
namespace
{
using namespace KnobGeometry;

/** One frame: the light falls from the upper left whatever the knob's angle, so only the knurls
    and the pointer turn. */
void drawKnobFrame (juce::Graphics& g, float angle)
{
    const auto size = (float) frameSize;
    const juce::Point<float> centre { size * 0.5f, size * 0.5f };
    const auto body = bodyRadius * size;
    const auto turn = juce::AffineTransform::rotation (angle, centre.x, centre.y);

    // The radial shadow is centred 5 px below the middle and fades to clear about 100.8 px out,
    // just inside the 103.5 px circle it fills.
    juce::ColourGradient shadow { juce::Colours::black.withAlpha (0.55f), centre.x, centre.y + size * 0.02f,
                                  juce::Colours::transparentBlack, centre.x + body * 1.12f, centre.y, true };
    g.setGradientFill (shadow);
    g.fillEllipse (juce::Rectangle<float> (body * 2.3f, body * 2.3f).withCentre (centre.translated (0.0f, size * 0.02f)));

    g.setGradientFill ({ juce::Colour (0xff3a3a3a), centre.x - body, centre.y - body,
                         juce::Colour (0xff070707), centre.x + body, centre.y + body, false });
    g.fillEllipse (juce::Rectangle<float> (body * 2.0f, body * 2.0f).withCentre (centre));

    juce::Path knurls;
    constexpr int knurlCount = 60;
    for (int i = 0; i < knurlCount; ++i)
    {
        const auto a = juce::MathConstants<float>::twoPi * (float) i / (float) knurlCount;
        knurls.addLineSegment ({ centre.getPointOnCircumference (body * 0.86f, a),
                                 centre.getPointOnCircumference (body * 0.99f, a) }, size * 0.008f);
    }
    g.setColour (juce::Colour (0xff4a4a4a).withAlpha (0.8f));
    g.fillPath (knurls, turn);

    const auto face = body * 0.78f;
    g.setGradientFill ({ juce::Colour (0xff2c2c2c), centre.x - face, centre.y - face,
                         juce::Colour (0xff0b0b0b), centre.x + face * 0.6f, centre.y + face * 0.6f, false });
    g.fillEllipse (juce::Rectangle<float> (face * 2.0f, face * 2.0f).withCentre (centre));
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.drawEllipse (juce::Rectangle<float> (face * 2.0f, face * 2.0f).withCentre (centre), size * 0.006f);

    juce::Path pointer;
    // The pointer runs straight up, from 27 to about 83.7 px above the centre. The same rotation
    // then swings it to the frame's angle, with positive angles turning clockwise on screen
    // because y grows downward.
    pointer.startNewSubPath (centre.x, centre.y - body * 0.30f);
    pointer.lineTo (centre.x, centre.y - body * 0.93f);
    g.setColour (juce::Colours::white);
    g.strokePath (pointer, juce::PathStrokeType (size * 0.032f, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded), turn);
}
} // namespace

juce::Image drawKnobFilmstrip()
{
    juce::Image strip { juce::Image::ARGB, frameSize, frameSize * frameCount, true };
    juce::Graphics g { strip };

    for (int frame = 0; frame < frameCount; ++frame)
    {
        // Restoring the state after each frame undoes that frame's clip and origin, so the next
        // frame starts again from the whole strip.
        juce::Graphics::ScopedSaveState saved { g };
        g.reduceClipRegion (0, frame * frameSize, frameSize, frameSize);
        g.setOrigin (0, frame * frameSize);
        // Frame f gets the proportion f / 179, so frame 0 sits at -135° and frame 179 at +135°.
        // With 180 frames there is no exact middle: frame 90 lands about 0.75° past twelve
        // o'clock.
        drawKnobFrame (g, angleAt ((float) frame / (float) (frameCount - 1)));
    }

    return strip;
}
} // namespace AssetPainter
