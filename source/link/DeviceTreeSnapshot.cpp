/*
 * Holds lock-guarded copies of selected root properties plus the current tree handle. Listener
 * callbacks on the tree's thread keep them fresh, and a redirect rebuilds them all.
 */
#include "link/DeviceTreeSnapshot.h"

namespace QAW
{
DeviceTreeSnapshot::DeviceTreeSnapshot (juce::ValueTree& tree, juce::Array<juce::Identifier> propertiesToCopy)
    : deviceTree (tree), copied (std::move (propertiesToCopy))
{
    // Filled before the listener is added, so the copies are valid from the start.
    refreshAll();
    deviceTree.addListener (this);
}

DeviceTreeSnapshot::~DeviceTreeSnapshot()
{
    deviceTree.removeListener (this);
}

juce::var DeviceTreeSnapshot::get (const juce::Identifier& property) const
{
    const juce::ScopedLock sl (lock);
    return values[property];
}

juce::ValueTree DeviceTreeSnapshot::tree() const
{
    const juce::ScopedLock sl (lock);
    return current;
}

void DeviceTreeSnapshot::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // List entries below the root carry properties of the same names; only the root's count.
    if (changed != deviceTree || ! copied.contains (property))
        return;

    // Taken before locking; the tree changes only on this thread, so the lock needs to cover only
    // the copies.
    const auto value = deviceTree.getProperty (property);
    const juce::ScopedLock sl (lock);
    values.set (property, value);
}

void DeviceTreeSnapshot::valueTreeRedirected (juce::ValueTree&)
{
    refreshAll();
}

void DeviceTreeSnapshot::refreshAll()
{
    juce::NamedValueSet fresh;

    // Properties the tree lacks are skipped, so get yields void for them.
    for (const auto& id : copied)
        if (deviceTree.hasProperty (id))
            fresh.set (id, deviceTree.getProperty (id));

    // The new set and handle replace the old ones together under one lock, so a reader never gets
    // values from one state and a handle from another.
    const juce::ScopedLock sl (lock);
    values = std::move (fresh);
    current = deviceTree;
}
} // namespace QAW
