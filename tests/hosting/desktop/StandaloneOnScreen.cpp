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
    const auto shown = waitUntil ([&] { return ! program.isRunning() || (found = desktop.findShownWindow (productName)).has_value(); },
                                  idle, startDeadlineMs);

    if (! shown || ! found.has_value())
        return std::nullopt;

    window = *found;
    const auto area = desktop.areaOf (window);
    const auto origin = area.has_value() ? editorInStandaloneWindow (*area) : std::nullopt;

    if (! origin.has_value())
        return std::nullopt;

    return EditorOnScreen { desktop, *origin };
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
    return program.describeEnd();
}
} // namespace HostedTests
