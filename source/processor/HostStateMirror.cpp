/*
 * Keeps a deep copy of the parameter state's tree so a host save on any thread can read it. renew
 * copies the live tree and stores it under the mutex, and each change of the tree triggers one
 * coalesced renewal on the message thread. copyForSaving copies the live tree directly on the
 * message thread; elsewhere it copies the stored copy and lays the current parameter values over
 * it.
 */
#include "processor/HostStateMirror.h"

#include "link/MessageThread.h"

namespace QAW
{
HostStateMirror::HostStateMirror (juce::AudioProcessorValueTreeState& state)
    : parameterState (state)
{
}

void HostStateMirror::startWatching()
{
    renew();
    parameterState.state.addListener (this);
}

HostStateMirror::~HostStateMirror()
{
    parameterState.state.removeListener (this);
    // Drops a renewal still queued, so none runs after this object is gone.
    cancelPendingUpdate();
}

juce::ValueTree HostStateMirror::copyForSaving()
{
    if (MessageThread::isCurrent())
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

void HostStateMirror::handleAsyncUpdate()
{
    renew();
}

void HostStateMirror::renew()
{
    auto copy = parameterState.state.createCopy();
    const std::lock_guard<std::mutex> lock (copyMutex);
    lastCopy = std::move (copy);
}

void HostStateMirror::overlayParameterValues (juce::ValueTree& copy) const
{
    static const juce::Identifier paramType { "PARAM" }, idProperty { "id" }, valueProperty { "value" };

    for (auto child : copy)
    {
        if (! child.hasType (paramType))
            continue;

        if (auto* value = parameterState.getRawParameterValue (child[idProperty].toString()))
            child.setProperty (valueProperty, (double) value->load(), nullptr);
    }
}
} // namespace QAW
