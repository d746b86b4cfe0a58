#include "editor/SystemFontList.h"

#include <juce_graphics/juce_graphics.h>

#include <condition_variable>

namespace
{
enum class Phase
{
    notStarted,
    building,
    ended
};

/** The module's one build. Unloading the module destroys this: a build someone still holds
    then is waited for here, so it never runs on in unloaded code. */
struct BuildState
{
    /** The build registers the framework's list with the framework's list of what it deletes at
        shutdown, a static of its own made when first used. Made here, before this holder is, it
        goes after this holder has joined the build: made later, it would go first, under a
        build still registering with it. */
    BuildState()
    {
        struct FirstOfItsKind final : juce::DeletedAtShutdown
        {
        };

        FirstOfItsKind makesTheFrameworksList;
    }

    std::mutex lock;
    std::condition_variable ended;
    Phase phase = Phase::notStarted;          // guarded by lock
    bool builtAhead = false;                  // guarded by lock
    std::weak_ptr<SystemFontList> live;       // guarded by lock

    ~BuildState()
    {
        std::shared_ptr<SystemFontList> held;

        {
            const std::lock_guard<std::mutex> guard (lock);
            held = live.lock();
        }

        if (held != nullptr)
            held->join();
    }
};

BuildState& buildState()
{
    static BuildState state;
    return state;
}

/** How long one wait for the build lasts before the next. */
constexpr auto waitSlice = std::chrono::milliseconds (250);
} // namespace

SystemFontList::SystemFontList (CreationKey) {}

SystemFontList::~SystemFontList()
{
    join();
}

void SystemFontList::join()
{
    const std::lock_guard<std::mutex> guard (threadLock);

    // The build thread never holds a SystemFontList, so it never ends up here itself.
    jassert (thread.get_id() != std::this_thread::get_id());

    if (thread.joinable())
        thread.join();
}

std::shared_ptr<SystemFontList> SystemFontList::startBuilding()
{
    auto& state = buildState();
    const std::lock_guard<std::mutex> guard (state.lock);

    if (state.phase != Phase::notStarted)
        return state.live.lock();

    auto created = std::make_shared<SystemFontList> (CreationKey {});
    state.phase = Phase::building;
    state.live = created;

    // Started under the lock, so that a join (which takes the thread's own lock) always finds
    // the thread in place.
    const std::lock_guard<std::mutex> threadGuard (created->threadLock);
    created->thread = std::thread ([&state]
    {
        juce::Thread::setCurrentThreadName (threadName);

        // Builds the framework's list and nothing else: it opens the font files and reads their
        // names, takes no lock of ours and waits for nothing but the file system, so it ends.
        juce::Font::findAllTypefaceNames();

        {
            const std::lock_guard<std::mutex> endGuard (state.lock);
            state.phase = Phase::ended;
            state.builtAhead = true;
        }

        state.ended.notify_all();
    });

    return created;
}

void SystemFontList::waitUntilBuilt()
{
    auto& state = buildState();
    std::unique_lock<std::mutex> guard (state.lock);

    // A font is used now: a build started afterwards would run beside it.
    if (state.phase == Phase::notStarted)
    {
        state.phase = Phase::ended;
        return;
    }

    // Giving up would let the caller use fonts while the list is being built, the one thing
    // this class exists to prevent; and the build cannot be cut short, it is one call into the
    // framework. It ends on its own (see the build thread), so the wait goes on in bounded
    // slices until it has; the module cannot be unloaded meanwhile, its code is running here.
    while (! state.ended.wait_for (guard, waitSlice, [&state] { return state.phase == Phase::ended; }))
    {
    }
}

bool SystemFontList::wasBuiltAhead()
{
    auto& state = buildState();
    const std::lock_guard<std::mutex> guard (state.lock);
    return state.builtAhead;
}
