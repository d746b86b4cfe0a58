/*
 * Keeps a deep copy of the parameter state's tree for saves made off the message thread.
 * startWatching stores a first copy, then listens on the tree handle taken at construction, and
 * handleAsyncUpdate renews the copy. copyForSaving returns a fresh copy of the live tree, or a
 * copy of the stored one with current parameter values laid over it.
 */
#include "processor/HostStateSnapshot.h"

namespace QAW
{
namespace
{
bool onMessageThread()
{
    // Without a message manager no thread counts as the message thread, so such a save takes the
    // stored copy.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}
} // namespace

HostStateSnapshot::HostStateSnapshot (juce::AudioProcessorValueTreeState& state)
    : parameterState (state), listenedTree (state.state)
{
}

void HostStateSnapshot::startWatching()
{
    renew();
    listenedTree.addListener (this);
}

HostStateSnapshot::~HostStateSnapshot()
{
    listenedTree.removeListener (this);
    cancelPendingUpdate();
}

juce::ValueTree HostStateSnapshot::copyForSaving()
{
    if (onMessageThread())
        return parameterState.copyState();

    juce::ValueTree stored;
    {
        const std::lock_guard<std::mutex> lock (copyMutex);
        stored = lastCopy;
    }

    // The stored copy is shared read-only; the caller gets a copy of its own.
    auto copy = stored.createCopy();
    overlayParameterValues (copy);
    return copy;
}

void HostStateSnapshot::handleAsyncUpdate()
{
    renew();
}

void HostStateSnapshot::renew()
{
    auto copy = parameterState.state.createCopy();
    const std::lock_guard<std::mutex> lock (copyMutex);
    lastCopy = std::move (copy);
}

void HostStateSnapshot::overlayParameterValues (juce::ValueTree& copy) const
{
    static const juce::Identifier paramType { "PARAM" }, idProperty { "id" }, valueProperty { "value" };

    for (auto child : copy)
    {
        if (! child.hasType (paramType))
            continue;

        // An id that names no parameter leaves that child's stored value as it is.
        if (auto* value = parameterState.getRawParameterValue (child[idProperty].toString()))
            child.setProperty (valueProperty, (double) value->load(), nullptr);
    }
}
} // namespace QAW
