#pragma once

#include "hosting/desktop/EditorOnScreen.h"
#include "hosting/desktop/UnitOnLan.h"

namespace HostedTests
{
/** Drags the editor's Mix knob down and then all the way up, as a user turns it, until the unit
    was asked for the knob's top value; false when it never was. Each drag goes down first, so
    it changes the value wherever the knob stood, and the presses are far enough apart in time
    that none of them reads as a double click, which resets a knob.
*/
bool turnMixAllTheWayUp (const EditorOnScreen& editor, const UnitOnLan& lan, const HostIdle& idle);
} // namespace HostedTests
