#pragma once

#include "editor/LookAndFeelSlider.h"
#include "editor/OVLEditor.h"

#include <algorithm>

namespace TestSupport
{
/** Whether the window shows every picture it is made of: the knobs' filmstrip, the Bypass
    button's two faces, the unit's screen and the front panel of the colour edition it has
    chosen. The pictures come as they are decoded, so whoever looks at them waits for this.
    Message thread only. */
inline bool showsAllPictures (const OVLEditor& editor)
{
    const auto shows = [] (const juce::Image& picture) { return picture.isValid(); };
    const auto* panel = editor.getBackground().getImage();
    const auto* chosenPanel = editor.getShownBackground();
    const auto& knobs = editor.getKnobs();
    const auto& buttons = editor.getButtons();

    return panel != nullptr && chosenPanel != nullptr && shows (*panel) && *panel == *chosenPanel
        && shows (editor.getScreenPicture().getImage())
        && std::all_of (knobs.begin(), knobs.end(), [&] (const auto* knob)
                        {
                            const auto* lookAndFeel = dynamic_cast<const LookAndFeelSlider*> (&knob->slider.getLookAndFeel());
                            return lookAndFeel != nullptr && shows (lookAndFeel->getFilmstrip());
                        })
        && std::all_of (buttons.begin(), buttons.end(), [&] (const auto* button)
                        { return shows (button->getNormalImage()) && shows (button->getDownImage()); });
}
} // namespace TestSupport
