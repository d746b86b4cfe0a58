#pragma once

#include "EditorWindow.h"
#include "processor/PluginProcessor.h"
#include "support/BareDisplay.h"
#include "support/ScopedEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace EditorBenchmark
{
/** What every measuring run needs, in this order: a home of its own for the settings files, the
    prepared display, the framework. One per process. */
struct Session
{
    TestSupport::ScopedUserFolders folders;
    TestSupport::BareDisplay display;
    juce::ScopedJuceInitialiser_GUI framework;
};

inline double milliseconds (Clock::duration d) { return std::chrono::duration<double, std::milli> (d).count(); }

inline void pumpFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** A processor whose editor will show the green or the blue front panel. */
std::unique_ptr<QAW::PluginProcessor> makeProcessor (bool green);

/** Opens and closes a window with nothing in it, so that the window system's one-time start is
    not counted as the editor's (a host has windows of its own open already). */
bool warmUpWindowSystem();

struct OpenTimes
{
    /** From the createEditor call until it returned, and until the window's first paint that
        showed all the editor's pictures. */
    double createdMs = 0.0, paintedMs = 0.0;

    /** The longest the message thread was busy in one piece from the createEditor call until
        that paint: createEditor itself, or the longest turn of the message loop after it. */
    double longestBusyMs = 0.0;
};

/** Opens the processor's editor as a host does (createEditorIfNeeded) in a host window and waits
    for the window's first paint with all the editor's pictures; null when it did not come. */
std::unique_ptr<HostWindow> openEditor (QAW::PluginProcessor& processor, juce::Point<int> topLeft, OpenTimes& times);
} // namespace EditorBenchmark
