/*
 * Watches one top-level window from the moment it is shown until the display server reports it
 * mapped. watch registers the listener. Showing records the bounds and holds the editor's size.
 * Any other geometry is put back, and finish releases everything once the window is mapped or is
 * brought to front while mapped.
 */
#include "editor/OpeningWindowKeeper.h"

OpeningWindowKeeper::OpeningWindowKeeper (std::function<void (bool)> hold) : holdEditorSize (std::move (hold))
{
}

OpeningWindowKeeper::~OpeningWindowKeeper()
{
    if (window != nullptr)
        window->removeComponentListener (this);
}

void OpeningWindowKeeper::watch (juce::Component& newWindow)
{
    // Once finished (an already shown or deleted window, or a completed keep), every later call
    // does nothing; watching the same window again is a no-op too.
    if (finished || window == &newWindow)
        return;

    if (window != nullptr)
        window->removeComponentListener (this);

    window = nullptr;

    // A window already shown has missed its opening, so it is never kept.
    if (newWindow.isVisible())
    {
        finished = true;
        return;
    }

    window = &newWindow;
    window->addComponentListener (this);
}

void OpeningWindowKeeper::componentVisibilityChanged (juce::Component& shown)
{
    if (shownAt.has_value() || ! shown.isVisible())
        return;

    shownAt = shown.getBounds();
    server = std::make_unique<platform::MappedWindowQuery>();
    holdEditorSize (true);
}

void OpeningWindowKeeper::componentMovedOrResized (juce::Component& moved, bool, bool)
{
    // setBounds below notifies this listener again at once; puttingBack stops that nested call.
    if (! shownAt.has_value() || puttingBack)
        return;

    if (isOnScreen())
    {
        finish();
        return;
    }

    if (moved.getBounds() != *shownAt)
    {
        const juce::ScopedValueSetter<bool> guard (puttingBack, true);
        moved.setBounds (*shownAt);
    }
}

void OpeningWindowKeeper::componentBroughtToFront (juce::Component&)
{
    // Also told while the window is being shown, before the manager has mapped it.
    if (shownAt.has_value() && isOnScreen())
        finish();
}

void OpeningWindowKeeper::componentBeingDeleted (juce::Component&)
{
    window = nullptr;
    finished = true;
}

bool OpeningWindowKeeper::isOnScreen() const
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    // A window without a peer counts as on screen, which ends the keep.
    return peer == nullptr || server->isMapped (peer->getNativeHandle());
}

void OpeningWindowKeeper::finish()
{
    window->removeComponentListener (this);
    window = nullptr;
    server.reset();
    finished = true;
    holdEditorSize (false);
}
