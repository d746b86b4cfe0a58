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
    const juce::ScopedLock sl (lock);
    return (int) entries.size();
}

void InstanceRegistry::addInstance (const PluginProcessor* processor, KnobChangeCallback onKnobChange)
{
    const juce::ScopedLock sl (lock);
    entries.push_back ({ processor, std::move (onKnobChange) });
}

void InstanceRegistry::removeInstance (const PluginProcessor* processor)
{
    const juce::ScopedLock sl (lock);
    const auto found = std::find_if (entries.begin(), entries.end(),
                                     [processor] (const Entry& entry) { return entry.processor == processor; });

    if (found != entries.end())
        entries.erase (found);
}

void InstanceRegistry::notifyOtherInstances (const PluginProcessor* sender, const juce::String& deviceIp,
                                             int knobIndex, float value) const
{
    if (deviceIp.isEmpty())
        return;

    std::vector<KnobChangeCallback> callbacks;

    {
        const juce::ScopedLock sl (lock);

        for (const auto& entry : entries)
            if (entry.processor != sender && entry.onKnobChange)
                callbacks.push_back (entry.onKnobChange);
    }

    for (const auto& callback : callbacks)
        callback (deviceIp, knobIndex, value);
}
} // namespace QAW
