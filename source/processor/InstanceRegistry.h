#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace QAW
{
class PluginProcessor;

/** The plug-in instances of this loaded module, so that one instance can pass a knob change to
    the others on the same unit, and the connection manager can tell how many there are.

    One registry exists at a time: get() makes it on first use, every processor keeps the
    pointer it got, and the registry goes when the last processor lets go of it.

    Threads: every method may be called from any thread. Callbacks run without the lock held, so
    a callback may call back into the registry and instances may come and go meanwhile; an
    instance that has left is never called again, and its removal waits for a call into it that
    is still running.
*/
class InstanceRegistry final
{
public:
    using KnobChangeCallback = std::function<void (const juce::String& deviceIp, int knobIndex, float value)>;

    struct Entry
    {
        const PluginProcessor* processor = nullptr; ///< only tells entries apart, never used
        KnobChangeCallback onKnobChange;
    };

    /** Any thread: the live registry, or a new, empty one when none lives. */
    [[nodiscard]] static std::shared_ptr<InstanceRegistry> get();

    /** Any thread: the number of registered instances. */
    [[nodiscard]] int size() const;

    /** Any thread: appends an entry at the end. */
    void addInstance (const PluginProcessor* processor, KnobChangeCallback onKnobChange);

    /** Any thread: erases the first entry of processor; the others keep their order. Returns
        only once no call into processor runs on another thread, and none can start any more,
        so what the callback reaches may go as soon as this returns. A call from inside the
        instance's own callback returns at once: the call that is still running is the caller. */
    void removeInstance (const PluginProcessor* processor);

    /** Calls the callback of every other instance, in registration order, with the arguments
        unchanged. An empty address calls nobody; each callback judges the address itself. */
    void notifyOtherInstances (const PluginProcessor* sender, const juce::String& deviceIp, int knobIndex, float value) const;

    // Only get() makes registries, yet std::make_shared needs a public constructor.
    struct CreationKey
    {
        explicit CreationKey() = default;
    };

    explicit InstanceRegistry (CreationKey) {}

private:
    struct Registered
    {
        Entry entry;
        std::uint64_t number = 0; ///< tells registrations apart when one processor registers twice
    };

    /** A callback that runs now, so that its instance's removal can wait for it. */
    struct RunningCall
    {
        const PluginProcessor* callee = nullptr;
        std::thread::id thread;
    };

    /** The callback of a registration that is still there, marked as running, and its instance;
        empty when it has left. */
    KnobChangeCallback startCall (std::uint64_t number, const PluginProcessor*& callee) const;
    void endCall (const PluginProcessor* callee) const;

    mutable std::mutex lock;
    mutable std::condition_variable callEnded;
    std::vector<Registered> entries;
    std::uint64_t nextNumber = 1;
    mutable std::vector<RunningCall> runningCalls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceRegistry)
};
} // namespace QAW
