#pragma once

#include <juce_graphics/juce_graphics.h>

// The pictures of the window, each drawn at the pixel size the editor expects.
namespace AssetPainter
{
/** 180 frames of 250 x 250 stacked top to bottom: frame 0 points to the lower left (minimum),
    the last to the lower right (maximum), turning clockwise. */
juce::Image drawKnobFilmstrip();

/** The round orange Bypass button, 236 x 236, lit or dark. */
juce::Image drawBypassButton (bool lit);

/** The chrome toggle switch seen from the front, 150 x 150, lever up or down. */
juce::Image drawToggleSwitch (bool leverUp);

/** Three horizontal bars, 52 x 52: light, or darker while pressed. */
juce::Image drawMenuIcon (bool pressed);

/** The star field shown in the unit's screen area, 800 x 480, opaque. */
juce::Image drawScreenPicture();

/** The maker's name in white on dark green, 1200 x 300, opaque. */
juce::Image drawAboutLogo (const juce::Font& lettering);

/** The unit's front panel, 5705 x 1042, opaque, with the knob scales, labels, the bypass ring,
    the screen plate, the power lamp and switch where the window's knob and button tables put
    the controls. */
juce::Image drawFrontPanel (bool green, const juce::Font& lettering);
} // namespace AssetPainter
