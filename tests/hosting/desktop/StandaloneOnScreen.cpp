#include "hosting/desktop/StandaloneOnScreen.h"

#include "support/PluginExpectations.h"

#include <juce_events/juce_events.h>

#include <sys/wait.h>

#include <csignal>

namespace HostedTests
{
using namespace PluginExpectations;

namespace
{
constexpr int startDeadlineMs = 60000, quitDeadlineMs = 30000;

// Looks at the window, one turn of the idle loop apart, that find it where it was.
constexpr int settledLooks = 10;
} // namespace

StandaloneOnScreen::StandaloneOnScreen (const Desktop& d)
    : desktop (d), program (ORVALITH_STANDALONE_PROGRAM, {})
{
}

void StandaloneOnScreen::idle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

std::optional<EditorOnScreen> StandaloneOnScreen::waitForEditor()
{
    std::optional<Desktop::WindowId> found;
    std::optional<ScreenArea> area;
    int looksInPlace = 0;

    // Shown, grown to hold the editor, and staying put: a window manager places the window and
    // passes the program's own moves and resizes on in its own time, so it can be seen earlier
    // elsewhere or at another size.
    const auto settled = [&]
    {
        found = desktop.findShownWindow (productName);
        const auto now = found.has_value() ? desktop.areaOf (*found) : std::nullopt;
        looksInPlace = now.has_value() && now == area ? looksInPlace + 1 : 0;
        area = now;
        return looksInPlace >= settledLooks && editorInStandaloneWindow (*area).has_value();
    };

    if (! waitUntil ([&] { return ! program.isRunning() || settled(); }, idle, startDeadlineMs) || ! program.isRunning())
    {
        stall = "the windows shown: " + desktop.describeShownWindows() + "; the program's threads:\n" + program.threadStacks();
        return std::nullopt;
    }

    window = *found;
    return EditorOnScreen { desktop, *editorInStandaloneWindow (*area) };
}

void StandaloneOnScreen::raise() const
{
    desktop.raise (window);
}

bool StandaloneOnScreen::quitCleanly()
{
    program.sendSignal (SIGINT);

    if (! waitUntil ([&] { return ! program.isRunning(); }, idle, quitDeadlineMs))
        return false;

    const auto status = *program.waitStatus();
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

std::string StandaloneOnScreen::describeEnd() const
{
    return program.describeEnd() + (stall.empty() ? "" : "; " + stall);
}
} // namespace HostedTests
