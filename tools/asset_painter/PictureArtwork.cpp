/*
 * Draws two fixed images. One is an 800 x 480 night sky: a diagonal gradient with 700 stars from a
 * seeded generator. The other is a 1200 x 300 logo with lettering and an underline.
 */
#include "Artwork.h"

namespace AssetPainter
{
juce::Image drawScreenPicture()
{
    constexpr int width = 800, height = 480;
    // The image is opaque and not cleared, so the gradient fill below must cover it first.
    juce::Image image { juce::Image::RGB, width, height, false };
    juce::Graphics g { image };

    g.setGradientFill ({ juce::Colour (0xff02030a), 0.0f, 0.0f,
                         juce::Colour (0xff0b1838), (float) width, (float) height, false });
    g.fillAll();

    // A fixed seed: every build draws the same sky.
    juce::Random random { 0x4f564c };
    for (int star = 0; star < 700; ++star)
    {
        const auto x = random.nextFloat() * (float) width;
        const auto y = random.nextFloat() * (float) height;
        // Multiplying two uniform draws makes small radii much more likely. The radius ranges from
        // 0.4 to 2.6, and only those above 1.8 get a halo.
        const auto radius = 0.4f + random.nextFloat() * random.nextFloat() * 2.2f;
        const auto brightness = 0.35f + random.nextFloat() * 0.65f;

        if (radius > 1.8f)
        {
            // A radial glow out to four times the star's radius, fading to transparent, drawn
            // under the star's disc.
            juce::ColourGradient halo { juce::Colour (0xffbfd4ff).withAlpha (0.35f), x, y,
                                        juce::Colours::transparentBlack, x + radius * 4.0f, y, true };
            g.setGradientFill (halo);
            g.fillEllipse (x - radius * 4.0f, y - radius * 4.0f, radius * 8.0f, radius * 8.0f);
        }

        // The blue channel is 0.1 higher than red and green, capped at 1, which tints every star
        // slightly blue.
        g.setColour (juce::Colour::fromFloatRGBA (brightness, brightness, juce::jmin (1.0f, brightness + 0.1f), 1.0f));
        g.fillEllipse (x - radius, y - radius, radius * 2.0f, radius * 2.0f);
    }

    return image;
}

juce::Image drawAboutLogo (const juce::Font& lettering)
{
    constexpr int width = 1200, height = 300;
    juce::Image image { juce::Image::RGB, width, height, false };
    juce::Graphics g { image };

    g.fillAll (juce::Colour (0xff1d4a34));
    g.setColour (juce::Colours::white);
    // The lettering is 170 high with extra spacing. It is centred in a 200-high band starting at y
    // 30, with a 6-high rule beneath it from x 180 to 1020.
    g.setFont (lettering.withHeight (170.0f).withExtraKerningFactor (0.08f));
    g.drawText ("QUILLMAR", juce::Rectangle<int> (0, 30, width, 200), juce::Justification::centred, false);
    g.fillRect (180, 238, 840, 6);
    return image;
}
} // namespace AssetPainter
