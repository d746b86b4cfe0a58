/*
 * Keeps copies of chosen root properties and a handle to the tree, refreshed under a lock by
 * listener callbacks on the tree's own thread, so readers on any thread take the lock and get
 * copies.
 */
#include "link/DeviceTreeMirror.h"

namespace QAW
{
DeviceTreeMirror::DeviceTreeMirror (juce::ValueTree& tree, juce::Array<juce::Identifier> propertiesToCopy)
    : deviceTree (tree), copied (std::move (propertiesToCopy))
{
    // Filled before listening starts, so get answers from construction on.
    refreshAll();
    deviceTree.addListener (this);
}

DeviceTreeMirror::~DeviceTreeMirror()
{
    deviceTree.removeListener (this);
}

juce::var DeviceTreeMirror::get (const juce::Identifier& property) const
{
    const juce::ScopedLock sl (lock);
    return values[property];
}

juce::ValueTree DeviceTreeMirror::tree() const
{
    const juce::ScopedLock sl (lock);
    return current;
}

void DeviceTreeMirror::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // List entries below the root carry properties of the same names; only the root's count.
    if (changed != deviceTree || ! copied.contains (property))
        return;

    // Read outside the lock, because only this thread writes the tree; the lock guards just the
    // copies.
    const auto value = deviceTree.getProperty (property);
    const juce::ScopedLock sl (lock);
    values.set (property, value);
}

void DeviceTreeMirror::valueTreeRedirected (juce::ValueTree&)
{
    refreshAll();
}

void DeviceTreeMirror::refreshAll()
{
    juce::NamedValueSet fresh;

    // A property missing from the tree is left out here too, so get returns void for it.
    for (const auto& id : copied)
        if (deviceTree.hasProperty (id))
            fresh.set (id, deviceTree.getProperty (id));

    // Built outside the lock and swapped in whole, so a reader sees either the old set or the new
    // one, never a mix.
    const juce::ScopedLock sl (lock);
    values = std::move (fresh);
    current = deviceTree;
}
} // namespace QAW
