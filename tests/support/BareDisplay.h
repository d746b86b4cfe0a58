#pragma once

struct _XDisplay;

namespace TestSupport
{
/** Makes a bare virtual display (no window manager) usable by the framework's windows, for as
    long as it lives.

    There the window-manager atoms the framework looks up (without creating them) do not exist,
    and setting a window property named by a missing atom ends the process: this creates them and
    keeps one connection open, so the server does not reset and drop them. It also lets the
    process survive asking about a window that has already gone on the server.

    Make it before the framework opens its own connection; one per process. */
class BareDisplay
{
public:
    /** Waits up to 10 s for the display named by DISPLAY. */
    BareDisplay();
    ~BareDisplay();

    BareDisplay (const BareDisplay&) = delete;
    BareDisplay& operator= (const BareDisplay&) = delete;

    bool isOpen() const noexcept { return connection != nullptr; }

private:
    _XDisplay* connection = nullptr;
};
} // namespace TestSupport
