#include "processor/InstanceRegistry.h"

#include <algorithm>

namespace QAW
{
namespace
{
/** Never owns the registry: ownership lies only with the processors. */
struct RegistryHolder
{
    juce::SpinLock lock;
    std::weak_ptr<InstanceRegistry> registry;
};

RegistryHolder& registryHolder()
{
    static RegistryHolder holder;
    return holder;
}
} // namespace

std::shared_ptr<InstanceRegistry> InstanceRegistry::get()
{
    auto& holder = registryHolder();
    const juce::SpinLock::ScopedLockType sl (holder.lock);

    if (auto live = holder.registry.lock())
        return live;

    auto created = std::make_shared<InstanceRegistry> (CreationKey {});
    holder.registry = created;
    return created;
}

int InstanceRegistry::size() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int) entries.size();
}

void InstanceRegistry::addInstance (const PluginProcessor* processor, KnobChangeCallback onKnobChange)
{
    const std::lock_guard<std::mutex> sl (lock);
    entries.push_back ({ { processor, std::move (onKnobChange) }, nextNumber++ });
}

void InstanceRegistry::removeInstance (const PluginProcessor* processor)
{
    std::unique_lock<std::mutex> sl (lock);
    const auto found = std::find_if (entries.begin(), entries.end(),
                                     [processor] (const Registered& registered) { return registered.entry.processor == processor; });

    if (found != entries.end())
        entries.erase (found);

    // No wait is bounded here: a call into an instance that is being taken apart must not
    // outlive its removal. Callbacks run on the message thread and only set a parameter.
    const auto self = std::this_thread::get_id();
    callEnded.wait (sl, [&]
    {
        return std::none_of (runningCalls.begin(), runningCalls.end(), [&] (const RunningCall& call)
                             { return call.callee == processor && call.thread != self; });
    });
}

void InstanceRegistry::notifyOtherInstances (const PluginProcessor* sender, const juce::String& deviceIp,
                                             int knobIndex, float value) const
{
    if (deviceIp.isEmpty())
        return;

    // Who is to be called is fixed now; whether each is still there is asked again just before
    // its turn, so an instance that left meanwhile is passed over.
    std::vector<std::uint64_t> turns;

    {
        const std::lock_guard<std::mutex> sl (lock);

        for (const auto& registered : entries)
            if (registered.entry.processor != sender && registered.entry.onKnobChange)
                turns.push_back (registered.number);
    }

    for (const auto number : turns)
    {
        const PluginProcessor* callee = nullptr;
        auto callback = startCall (number, callee);

        if (! callback)
            continue;

        // The copy goes before the call counts as ended: nothing of the instance's outlives it.
        struct CallEnd
        {
            ~CallEnd()
            {
                callback = nullptr;
                registry.endCall (callee);
            }

            const InstanceRegistry& registry;
            const PluginProcessor* callee;
            KnobChangeCallback& callback;
        } const ending { *this, callee, callback };

        callback (deviceIp, knobIndex, value);
    }
}

InstanceRegistry::KnobChangeCallback InstanceRegistry::startCall (std::uint64_t number, const PluginProcessor*& callee) const
{
    const std::lock_guard<std::mutex> sl (lock);
    const auto found = std::find_if (entries.begin(), entries.end(),
                                     [number] (const Registered& registered) { return registered.number == number; });

    if (found == entries.end())
        return {};

    callee = found->entry.processor;
    runningCalls.push_back ({ callee, std::this_thread::get_id() });
    return found->entry.onKnobChange;
}

void InstanceRegistry::endCall (const PluginProcessor* callee) const
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        const auto self = std::this_thread::get_id();
        const auto found = std::find_if (runningCalls.begin(), runningCalls.end(), [&] (const RunningCall& call)
                                         { return call.callee == callee && call.thread == self; });

        if (found != runningCalls.end())
            runningCalls.erase (found);
    }

    callEnded.notify_all();
}
} // namespace QAW
