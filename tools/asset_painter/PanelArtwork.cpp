/*
 * Renders the front panel as one 5705 x 1042 opaque image. The background is drawn first in pixel
 * coordinates. A transform then maps the design-space rectangle panelInDesign onto the whole
 * image, so every later drawing uses the 1140-wide design coordinates that the control tables use.
 * After that the code draws the rack ears and edge lines, a scale and label for each table knob, a
 * ring for each table button, and then the screen plate, name and power controls. Edition is the
 * only shared state, and it picks the colours. Each drawing paints over the ones before it, so the
 * call order in drawFrontPanel decides what covers what.
 */
#include "Artwork.h"
#include "KnobGeometry.h"

#include "processor/ControlTables.h"

namespace AssetPainter
{
namespace
{
// Pixel size of the output. Its ratio to panelInDesign gives the scale of the design transform,
// about 5705 / 1140 ≈ 5.004 horizontally and 1042 / 208 ≈ 5.010 vertically.
constexpr int panelWidth = 5705, panelHeight = 1042;

/** The window shows the panel stretched over this part of its 1140 x 246 design space, so the
    panel is drawn in design coordinates and lands under the controls of the tables. */
const juce::Rectangle<float> panelInDesign { 0.0f, 38.0f, 1140.0f, 208.0f };

// One colour scheme: the two ends of the background gradient, and the print colour used for
// scales, rings and lettering.
struct Edition
{
    juce::Colour top, bottom, print;
};

Edition editionFor (bool green)
{
    if (green)
        return { juce::Colour (0xff3f705a), juce::Colour (0xff244536), juce::Colour (0xfff1f4ee) };

    return { juce::Colour (0xff36598a), juce::Colour (0xff1c3254), juce::Colour (0xffeef2f8) };
}

// Runs before the design transform is added, so it works in image pixels. The gradient spans the
// full pixel height, and the streaks are 521 strips, each 2 pixels high and the full width. Each
// strip gets white or black at an alpha below 0.05. The fixed seed gives the same streaks on every
// run.
void drawBrushedMetal (juce::Graphics& g, const Edition& edition)
{
    g.setGradientFill ({ edition.top, 0.0f, 0.0f, edition.bottom, 0.0f, (float) panelHeight, false });
    g.fillAll();

    juce::Random random { 0x50414e };
    for (int row = 0; row < panelHeight; row += 2)
    {
        g.setColour ((random.nextBool() ? juce::Colours::white : juce::Colours::black).withAlpha (random.nextFloat() * 0.05f));
        g.fillRect (0, row, panelWidth, 2);
    }
}

// The two ears sit at x 0 and 1112 and are 28 wide, so together they cover both ends of the
// 1140-wide design. They span y 38 to 246, the full visible part. The dark line falls on each
// ear's inner edge: x 28 for the left ear and x 1112 for the right one.
void drawRackEars (juce::Graphics& g)
{
    for (const auto x : { 0.0f, 1112.0f })
    {
        const juce::Rectangle<float> ear { x, 38.0f, 28.0f, 208.0f };
        g.setGradientFill ({ juce::Colour (0xff8d9094), ear.getX(), 0.0f, juce::Colour (0xff55585c), ear.getRight(), 0.0f, false });
        g.fillRect (ear);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawLine (x == 0.0f ? ear.getRight() : ear.getX(), 38.0f, x == 0.0f ? ear.getRight() : ear.getX(), 246.0f, 1.0f);

        for (const auto y : { 70.0f, 214.0f })
        {
            // Each ear gets two 9 x 16 slots, centred on the ear's middle at y 70 and y 214.
            const auto slot = juce::Rectangle<float> (9.0f, 16.0f).withCentre ({ ear.getCentreX(), y });
            g.setColour (juce::Colour (0xff1b1c1e));
            g.fillRoundedRectangle (slot, 4.5f);
        }
    }
}

// Only the height of the current font changes, so the typeface set in drawFrontPanel carries
// through. The text is centred, and an overlong text is not shortened with ellipses.
void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (g.getCurrentFont().withHeight (height));
    g.drawText (text, area, juce::Justification::centred, false);
}

// The scale is sized from the knob's width alone, and KnobGeometry's radii are fractions of that
// width.
void drawKnobScale (juce::Graphics& g, const QAW::KnobDescriptor& knob, const Edition& edition)
{
    using namespace KnobGeometry;
    const auto bounds = juce::Rectangle<int> (knob.x, knob.y, knob.width, knob.height).toFloat();
    const auto centre = bounds.getCentre();
    const auto size = bounds.getWidth();

    juce::Path ticks;
    constexpr int tickCount = 21;
    // The 21 ticks sit at fractions 0, 0.05 and so on up to 1 of the sweep given by angleAt. The
    // 11 even ticks are major: thicker, and starting further in. The 10 odd ones start 0.02 of the
    // width further out, so they are shorter.
    for (int tick = 0; tick < tickCount; ++tick)
    {
        const auto angle = angleAt ((float) tick / (float) (tickCount - 1));
        const auto major = tick % 2 == 0;
        const auto inner = size * (major ? scaleInnerRadius : scaleInnerRadius + 0.02f);
        ticks.addLineSegment ({ centre.getPointOnCircumference (inner, angle),
                                centre.getPointOnCircumference (size * scaleOuterRadius, angle) }, major ? 1.3f : 0.7f);
    }
    g.setColour (edition.print);
    g.fillPath (ticks);

    // The label strip begins 9 units above the knob's bottom edge, so it overlaps the lower part
    // of the knob's bounds.
    drawLabel (g, knob.name.toUpperCase(), { bounds.getX(), bounds.getBottom() - 9.0f, size, 10.0f }, 8.5f, edition.print);
}

// Fills and outlines a ring 4 units beyond the button's bounds. The label is placed 6 units below
// the button and widened by 10 units on each side, so longer names still fit centred.
void drawBypassRing (juce::Graphics& g, const QAW::ButtonDescriptor& button, const Edition& edition)
{
    const auto bounds = juce::Rectangle<int> (button.x, button.y, button.width, button.height).toFloat();
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (bounds.expanded (4.0f));
    g.setColour (edition.print.withAlpha (0.7f));
    g.drawEllipse (bounds.expanded (4.0f), 0.8f);
    drawLabel (g, button.name.toUpperCase(), { bounds.getX() - 10.0f, bounds.getBottom() + 6.0f, bounds.getWidth() + 20.0f, 10.0f },
               8.5f, edition.print);
}

// Fixed plate with a darker inner face inset by 6 units and a faint outline around the outer edge.
void drawScreenPlate (juce::Graphics& g)
{
    const juce::Rectangle<float> plate { 663.0f, 40.0f, 270.0f, 176.0f };
    g.setColour (juce::Colour (0xff15181b));
    g.fillRoundedRectangle (plate, 6.0f);
    g.setColour (juce::Colour (0xff050607));
    g.fillRoundedRectangle (plate.reduced (6.0f), 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawRoundedRectangle (plate, 6.0f, 0.8f);
}

void drawNameAndPower (juce::Graphics& g, const Edition& edition)
{
    drawLabel (g, "ORVALITH", { 945.0f, 52.0f, 160.0f, 24.0f }, 22.0f, edition.print);
    drawLabel (g, "QUILLMAR", { 945.0f, 78.0f, 160.0f, 12.0f }, 9.0f, edition.print.withAlpha (0.8f));

    // The lamp is a 13-unit dark ring under a 10-unit radial gradient whose centre is offset up
    // and left.
    const juce::Point<float> lamp { 985.0f, 160.0f };
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillEllipse (juce::Rectangle<float> (13.0f, 13.0f).withCentre (lamp));
    g.setGradientFill ({ juce::Colour (0xffb6ff9c), lamp.x - 2.0f, lamp.y - 2.0f, juce::Colour (0xff2f9a1e), lamp.x + 5.0f, lamp.y + 5.0f, true });
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (lamp));
    drawLabel (g, "POWER", { 960.0f, 178.0f, 50.0f, 10.0f }, 8.0f, edition.print);

    // The rocker is drawn as a dark surround 3 units larger than the rocker, a vertical gradient
    // body, and a line and circle symbol.
    const juce::Rectangle<float> rocker { 1040.0f, 142.0f, 30.0f, 36.0f };
    g.setColour (juce::Colour (0xff0e0f10));
    g.fillRoundedRectangle (rocker.expanded (3.0f), 3.0f);
    g.setGradientFill ({ juce::Colour (0xff4a4d50), 0.0f, rocker.getY(), juce::Colour (0xff202224), 0.0f, rocker.getBottom(), false });
    g.fillRoundedRectangle (rocker, 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.drawLine (rocker.getCentreX(), rocker.getY() + 6.0f, rocker.getCentreX(), rocker.getY() + 14.0f, 1.5f);
    g.drawEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre ({ rocker.getCentreX(), rocker.getBottom() - 9.0f }), 1.2f);
    drawLabel (g, "ON / OFF", { 1030.0f, 184.0f, 50.0f, 10.0f }, 8.0f, edition.print);
}
} // namespace

// The image has no alpha, and its pixels are not cleared on creation. The full-image gradient fill
// in drawBrushedMetal covers every pixel, so it must stay the first drawing.
juce::Image drawFrontPanel (bool green, const juce::Font& lettering)
{
    juce::Image panel { juce::Image::RGB, panelWidth, panelHeight, false };
    juce::Graphics g { panel };
    const auto edition = editionFor (green);

    drawBrushedMetal (g, edition);

    // Translation happens before scaling, so design (0, 38) lands on pixel (0, 0) and design
    // (1140, 246) on pixel (5705, 1042). Anything drawn above y 38 in design space falls outside
    // the image.
    g.addTransform (juce::AffineTransform::translation (-panelInDesign.getX(), -panelInDesign.getY())
                        .scaled ((float) panelWidth / panelInDesign.getWidth(), (float) panelHeight / panelInDesign.getHeight()));
    g.setFont (lettering);

    // The two lines mark the top and bottom edges of the area between the ears: a light line along
    // the top and a darker, thicker line along the bottom.
    drawRackEars (g);
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.drawLine (28.0f, 38.8f, 1112.0f, 38.8f, 0.8f);
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.drawLine (28.0f, 245.3f, 1112.0f, 245.3f, 1.2f);

    // The tables fill these owning arrays, which free the descriptors when the function returns.
    // Knob and button positions are read in design coordinates.
    juce::OwnedArray<QAW::KnobDescriptor> knobs;
    juce::OwnedArray<QAW::ButtonDescriptor> buttons;
    QAW::fillKnobTable (knobs);
    QAW::fillButtonTable (buttons);

    for (const auto* knob : knobs)
        drawKnobScale (g, *knob, edition);

    for (const auto* button : buttons)
        drawBypassRing (g, *button, edition);

    // Drawn last, so the plate and the name area cover any scale or ring that reaches under them.
    drawScreenPlate (g);
    drawNameAndPower (g, edition);
    return panel;
}
} // namespace AssetPainter
