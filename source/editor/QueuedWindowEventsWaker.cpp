// The framework's X declarations are needed here only; they define macros (None, Bool, Status)
// that must stay out of every other file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/QueuedWindowEventsWaker.h"

namespace juce
{
// The framework's hidden window: its event handler drops every event sent to it but a
// selection request, which this never sends.
extern ::Window juce_messageWindowHandle;
} // namespace juce

QueuedWindowEventsWaker::QueuedWindowEventsWaker()
{
    startTimer (lookIntervalMs);
}

QueuedWindowEventsWaker::~QueuedWindowEventsWaker()
{
    stopTimer();
}

void QueuedWindowEventsWaker::timerCallback()
{
    wakeIfEventsWait();
}

bool QueuedWindowEventsWaker::wakeIfEventsWait()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr || juce::juce_messageWindowHandle == 0)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // QueuedAlready: counts what was read, without reading or flushing anything.
    if (x->xEventsQueued (display, QueuedAlready) == 0)
        return false;

    XEvent wakeUp {};
    wakeUp.xclient.type = ClientMessage;
    wakeUp.xclient.display = display;
    wakeUp.xclient.window = juce::juce_messageWindowHandle;
    wakeUp.xclient.message_type = x->xInternAtom (display, "_ORVALITH_WAKE_UP", False);
    wakeUp.xclient.format = 32;

    // With no event mask the server sends it to the window's own client: this program.
    x->xSendEvent (display, juce::juce_messageWindowHandle, False, NoEventMask, &wakeUp);
    x->xFlush (display);
    return true;
}
