#pragma once

#include <memory>
#include <mutex>
#include <thread>

/** The framework's list of the system's fonts, built once per module on a thread of its own,
    ahead of the first window, instead of on the message thread inside the first window's
    constructor.

    The framework builds that list at the first use of any typeface (our embedded label face
    included) by opening every font file in the system's font folders: a tenth of a second or
    more, once per process. Its getInstance() is not safe for two threads at once, so the list
    must only ever be built by one thread while no other uses a font. Hence:
    - the first processor starts a build (startBuilding), which only builds the list;
    - everything of ours that is first to use a font, on whatever thread, first calls
      waitUntilBuilt(), which returns once no build runs, or at once when none was started
      (then no build is ever started afterwards, and the caller builds the list itself as
      before);
    - the build thread is joined when the last holder of what startBuilding returned lets go
      (the processors: every plug-in layer destroys them before it shuts the framework down),
      and at the latest when the module is unloaded, so it never runs on into the framework's
      shutdown, which deletes the list, or into unloaded code.

    Which of our objects are first to use a font, and why nothing else does meanwhile, is
    written at each call of waitUntilBuilt(). */
class SystemFontList final
{
    struct CreationKey
    {
        explicit CreationKey() = default;
    };

public:
    /** The name the build thread carries while it runs. */
    static constexpr const char* threadName = "System fonts";

    /** Any thread. Starts the build unless it runs, has ended, or a font was used already;
        the build ends, or is waited for, when the last holder of what this returns lets go.
        Null when no build runs. */
    [[nodiscard]] static std::shared_ptr<SystemFontList> startBuilding();

    /** Any thread, before its first use of a font. Returns once no build runs; afterwards no
        build starts any more. Waits as long as the build takes (see the definition for why it
        cannot give up). */
    static void waitUntilBuilt();

    /** Any thread. True once the list was built by the build thread, that is, before anything
        of ours used a font. */
    [[nodiscard]] static bool wasBuiltAhead();

    /** Only through startBuilding(). */
    explicit SystemFontList (CreationKey);

    /** Whichever thread lets go last: waits until the build has ended. */
    ~SystemFontList();

    /** Waits until the build has ended; any thread but the build thread. */
    void join();

private:
    std::mutex threadLock;   // the last holder and the module's unload may join at once
    std::thread thread;      // guarded by threadLock

    SystemFontList (const SystemFontList&) = delete;
    SystemFontList& operator= (const SystemFontList&) = delete;
};

/** Listed first among the bases of a window part that uses fonts from its constructor on: the
    build has ended before any other base or member of the part is made. */
struct WaitForSystemFontList
{
    WaitForSystemFontList() { SystemFontList::waitUntilBuilt(); }
};
