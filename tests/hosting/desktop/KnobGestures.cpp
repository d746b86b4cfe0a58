/*
 * Up to four times, drags from the Mix knob's centre 150 px down, then up to the screen's top
 * edge, and waits three seconds for the unit to be asked for 255.
 */
#include "hosting/desktop/KnobGestures.h"

namespace HostedTests
{
bool turnMixAllTheWayUp (const EditorOnScreen& editor, const UnitOnLan& lan, const HostIdle& idle)
{
    constexpr int attempts = 4, answerDeadlineMs = 3000;
    const auto top = 255.0;

    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const auto centre = editor.at (EditorLayout::mixKnob.centre());
        editor.desktop.drag (centre, { { centre.x, centre.y + 150 }, { centre.x, 0 } });

        if (waitUntil ([&] { return lan.wasAsked (UnitOnLan::mixKnob, top); }, idle, answerDeadlineMs))
            return true;
    }

    return false;
}
} // namespace HostedTests
