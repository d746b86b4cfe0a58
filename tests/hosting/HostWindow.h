#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace HostedTests
{
/** A top-level window of the host's own, on a display connection of its own, for a plug-in to
    open its editor in. Looks at the windows inside it are taken while the server is held, so
    that no window the plug-in takes away meanwhile makes an error on the host's connection. */
class HostWindow
{
public:
    /** Throws std::runtime_error without a display. */
    HostWindow (uint32_t width, uint32_t height);
    ~HostWindow();

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    unsigned long id() const noexcept { return window; }

    struct Child
    {
        int width = 0, height = 0;
        bool viewable = false;
    };

    /** The windows directly inside, as the server has them now. */
    std::vector<Child> children() const;

    /** Exactly one window inside, shown at this size. */
    bool shows (uint32_t width, uint32_t height) const;

    /** A window shown at this size anywhere inside, however deep the host's and the plug-in's
        windows nest. */
    bool showsSomewhereInside (uint32_t width, uint32_t height) const;

    /** A top-level window titled exactly so is shown elsewhere on the display, as a program's. */
    bool seesTopLevelWindow (const std::string& title) const;

private:
    Display* display;
    unsigned long window = 0;
};
} // namespace HostedTests
