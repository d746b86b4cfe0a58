#pragma once

#include "platform/MappedWindowQuery.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

/** Keeps the standalone program's window where, and as large as, the program shows it, until the
    window manager has put it on the screen.

    The framework's window takes, on each configure notice from the display server, the geometry
    the server reports at that moment as the window's new bounds. Under a window manager the
    program's requests for its window go to the manager, which carries them out in its own time,
    so the notice of a size the window passed through while it was built (the framework's first
    128 x 128 at the screen's corner) can be read after the program has asked for its final size
    and shown the window, while the server still reports the older geometry. Taken as a resize,
    the editor would shrink to fit it (down to its smallest scale, which it remembers) and the
    window would then wrap the smaller editor: its last request, so it stays small.

    From the moment the window is shown until the server reports it mapped (which the manager
    does only after carrying out every earlier request), each other geometry the window takes is
    such a replay: the window is put back where it was shown, which asks for that geometry once
    more, and the editor holds its size (holdEditorSize (true), then (false) when done). After
    that the window follows the manager and the user as before. Message thread only. */
class OpeningWindowKeeper final : private juce::ComponentListener
{
public:
    explicit OpeningWindowKeeper (std::function<void (bool)> holdEditorSize);
    ~OpeningWindowKeeper() override;

    OpeningWindowKeeper (const OpeningWindowKeeper&) = delete;
    OpeningWindowKeeper& operator= (const OpeningWindowKeeper&) = delete;

    /** Keeps window (the editor's top-level window, on the desktop) once it is shown, unless it
        was shown before. */
    void watch (juce::Component& window);

private:
    void componentVisibilityChanged (juce::Component&) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentBroughtToFront (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    bool isOnScreen() const;
    void finish();

    std::function<void (bool)> holdEditorSize;
    juce::Component* window = nullptr; // watched from watch until finish or its deletion
    std::optional<juce::Rectangle<int>> shownAt;
    std::unique_ptr<platform::MappedWindowQuery> server; // while the window is kept
    bool finished = false, puttingBack = false;
};
