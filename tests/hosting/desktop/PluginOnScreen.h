#pragma once

#include "hosting/desktop/EditorOnScreen.h"

#include <memory>

namespace HostedTests
{
/** A plug-in loaded as its format's hosts load it, with its editor open in a host's window. */
class PluginOnScreen
{
public:
    virtual ~PluginOnScreen() = default;

    virtual EditorOnScreen editor() const = 0;

    /** The Mix knob's normalised value as the host sees it. */
    virtual float mix() = 0;

    /** The host's work between looks: its message loop, and whatever the format asks for. */
    virtual void idle() = 0;

    HostIdle idleFunction() { return [this] { idle(); }; }
};

std::unique_ptr<PluginOnScreen> showVst3 (const Desktop& desktop);
std::unique_ptr<PluginOnScreen> showVst2 (const Desktop& desktop);
} // namespace HostedTests
