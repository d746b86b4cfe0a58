#pragma once

#include "hosting/SpawnedProcess.h"
#include "hosting/desktop/EditorOnScreen.h"

#include <optional>

namespace HostedTests
{
/** The standalone program started as a user starts it, on the test's display and in the test's
    network and home, and found on the screen by its title.
*/
class StandaloneOnScreen
{
public:
    explicit StandaloneOnScreen (const Desktop& desktop);

    /** The editor once the program's window is shown; nothing when it ended or never showed. */
    std::optional<EditorOnScreen> waitForEditor();

    /** Brings the window to the top, so a click meant for it lands there. */
    void raise() const;

    /** Interrupts the program as a terminal does; true when it then ended cleanly. */
    bool quitCleanly();

    /** How the program ended, or that it runs; after a wait for its window that failed, also
        what was on the screen and where the program's threads were. */
    std::string describeEnd() const;

    /** The host side's idle work while the program runs: this process's own message loop. */
    static void idle();

private:
    const Desktop& desktop;
    SpawnedProcess program;
    Desktop::WindowId window = 0;
    std::string stall;
};
} // namespace HostedTests
