/*
 * Paints the Bypass button, the toggle switch and the menu icon into new transparent ARGB images,
 * one call per state. Each function works inside its own fixed square and scales every offset from
 * that size. Layers are painted back to front, so each later fill covers the ones before it.
 */
#include "Artwork.h"

namespace AssetPainter
{
juce::Image drawBypassButton (bool lit)
{
    constexpr int size = 236;
    juce::Image image { juce::Image::ARGB, size, size, true };
    juce::Graphics g { image };

    const juce::Point<float> centre { size * 0.5f, size * 0.5f };
    // The bezel radius is 0.48 × 236 ≈ 113.3 px and the cap radius is 0.38 × 236 ≈ 89.7 px. That
    // leaves a ring about 23.6 px wide, with a 4.7 px margin to the image edge.
    const auto bezel = size * 0.48f;
    const auto cap = size * 0.38f;
    const auto circle = [&centre] (float radius) { return juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre); };

    g.setGradientFill ({ juce::Colour (0xff5a5a5a), centre.x, centre.y - bezel,
                         juce::Colour (0xff161616), centre.x, centre.y + bezel, false });
    g.fillEllipse (circle (bezel));

    const auto base = lit ? juce::Colour (0xffff8a1c) : juce::Colour (0xff7a3c0c);
    // The radial gradient is centred about 26.9 px left of and 31.4 px above the middle, so the
    // cap looks lit from the upper left. The lit state also brightens its base colour more.
    juce::ColourGradient body { base.brighter (lit ? 0.45f : 0.15f), centre.x - cap * 0.3f, centre.y - cap * 0.35f,
                                base.darker (0.5f), centre.x + cap, centre.y + cap, true };
    g.setGradientFill (body);
    g.fillEllipse (circle (cap));

    if (lit)
    {
        // Only the lit state gets this glow, which fades to clear at 0.8 of the cap radius, about
        // 71.7 px.
        juce::ColourGradient glow { juce::Colour (0xffffd9a0).withAlpha (0.55f), centre.x, centre.y,
                                    juce::Colours::transparentWhite, centre.x + cap * 0.8f, centre.y, true };
        g.setGradientFill (glow);
        g.fillEllipse (circle (cap * 0.8f));
    }

    g.setColour (juce::Colours::white.withAlpha (lit ? 0.35f : 0.12f));
    g.fillEllipse (juce::Rectangle<float> (cap * 0.9f, cap * 0.45f).withCentre (centre.translated (-cap * 0.2f, -cap * 0.5f)));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (circle (cap), size * 0.012f);
    return image;
}

juce::Image drawToggleSwitch (bool leverUp)
{
    constexpr int size = 150;
    juce::Image image { juce::Image::ARGB, size, size, true };
    juce::Graphics g { image };

    const juce::Point<float> centre { size * 0.5f, size * 0.5f };
    const auto chrome = [] (juce::Rectangle<float> area)
    {
        // Each shape passes its own bounds, so every part runs the full light-to-dark range across
        // itself, from top left to bottom right.
        return juce::ColourGradient { juce::Colour (0xfff2f2f2), area.getX(), area.getY(),
                                      juce::Colour (0xff6c6c6c), area.getRight(), area.getBottom(), false };
    };

    const auto nut = juce::Rectangle<float> (size * 0.62f, size * 0.62f).withCentre (centre);
    g.setGradientFill (chrome (nut));
    g.fillEllipse (nut);
    g.setColour (juce::Colour (0xff2a2a2a));
    g.drawEllipse (nut, 2.0f);
    g.setColour (juce::Colour (0xff1a1a1a));
    g.fillEllipse (nut.reduced (size * 0.12f));

    const auto leverLength = size * 0.42f;
    // The lever is 63 px long, so its tip lands at y = 12 when up or y = 138 when down, and the
    // tip cap stays inside the square.
    const auto tipY = leverUp ? centre.y - leverLength : centre.y + leverLength;
    juce::Path lever;
    lever.startNewSubPath (centre.x - size * 0.06f, centre.y);
    lever.lineTo (centre.x - size * 0.09f, tipY);
    lever.lineTo (centre.x + size * 0.09f, tipY);
    lever.lineTo (centre.x + size * 0.06f, centre.y);
    lever.closeSubPath();
    const auto leverBounds = lever.getBounds();
    g.setGradientFill (chrome (leverBounds));
    g.fillPath (lever);

    const auto tip = juce::Rectangle<float> (size * 0.2f, size * 0.13f).withCentre ({ centre.x, tipY });
    g.setGradientFill (chrome (tip));
    g.fillRoundedRectangle (tip, size * 0.06f);
    g.setColour (juce::Colour (0xff3a3a3a));
    g.drawRoundedRectangle (tip, size * 0.06f, 1.5f);
    return image;
}

juce::Image drawMenuIcon (bool pressed)
{
    constexpr int size = 52;
    juce::Image image { juce::Image::ARGB, size, size, true };
    juce::Graphics g { image };

    g.setColour (pressed ? juce::Colour (0xff8e8e8e) : juce::Colour (0xffe8e8e8));
    for (int bar = 0; bar < 3; ++bar)
        g.fillRoundedRectangle (8.0f, 12.0f + 11.0f * (float) bar, 36.0f, 6.0f, 3.0f);

    return image;
}
} // namespace AssetPainter
