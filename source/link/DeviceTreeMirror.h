#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace QAW
{
/** Copies of a few root properties of the device tree, and a handle to its current state,
    that worker threads may read at any time.

    The tree has no lock and changes on the message thread; reading it from a worker could see a
    value half replaced. This object listens to the tree and refreshes its copies under a lock
    on the thread that changes the tree, also when the tree is redirected (a preset load).

    Build and destroy it on the thread that owns the tree.
*/
class DeviceTreeMirror final : private juce::ValueTree::Listener
{
public:
    /** Owner's thread (the one that changes the tree). */
    DeviceTreeMirror (juce::ValueTree& deviceTree, juce::Array<juce::Identifier> propertiesToCopy);

    /** Owner's thread. */
    ~DeviceTreeMirror() override;

    /** Any thread: the root's property as last seen; void when absent or not copied. */
    [[nodiscard]] juce::var get (const juce::Identifier& property) const;

    /** Any thread: a handle sharing the tree's current state, for posting writes to it. */
    [[nodiscard]] juce::ValueTree tree() const;

private:
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void refreshAll();

    juce::ValueTree& deviceTree;
    const juce::Array<juce::Identifier> copied;
    juce::CriticalSection lock;
    juce::NamedValueSet values;
    juce::ValueTree current;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceTreeMirror)
};
} // namespace QAW
