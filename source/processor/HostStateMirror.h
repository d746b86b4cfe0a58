#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

namespace QAW
{
/** The device tree as the host state saves it, readable on any thread.

    Hosts ask for the state on a thread of their choosing, while the device link writes the
    live tree on the message thread; a ValueTree has no lock, so a copy taken there could tear.
    This object keeps a deep copy that is renewed on the message thread after every change of
    the tree (coalesced into one copy per message-loop turn). A save off the message thread
    starts from that copy and takes the parameter values from the parameters themselves, which
    are atomic, so the values it saves are always the current ones.

    Owned by the processor; built and destroyed on the message thread (or the thread that owns
    the tree before a message thread exists).
*/
class HostStateMirror final : private juce::ValueTree::Listener,
                                private juce::AsyncUpdater
{
public:
    explicit HostStateMirror (juce::AudioProcessorValueTreeState& parameterState);
    ~HostStateMirror() override;

    /** Takes the first copy and starts following the tree. The owner calls it once it has
        finished writing the tree's initial content: a host may build the processor on a thread
        of its own while the framework's message thread already runs, and a renewal there would
        read the tree while the constructor still writes it. */
    void startWatching();

    /** Any thread: a deep copy of the device tree, fresh from the live tree when called on the
        message thread, otherwise from the last renewed copy with the current parameter values. */
    [[nodiscard]] juce::ValueTree copyForSaving();

private:
    void handleAsyncUpdate() override;
    void renew();
    void overlayParameterValues (juce::ValueTree& copy) const;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { triggerAsyncUpdate(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { triggerAsyncUpdate(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { triggerAsyncUpdate(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { triggerAsyncUpdate(); }
    void valueTreeRedirected (juce::ValueTree&) override { triggerAsyncUpdate(); }

    // Listened to through the parameter state's own tree object: a preset load gives that
    // object another tree, and only its listeners move along (a handle of our own would keep
    // listening to the tree that was replaced).
    juce::AudioProcessorValueTreeState& parameterState;

    std::mutex copyMutex;
    juce::ValueTree lastCopy; // never written after it is stored, only replaced

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostStateMirror)
};
} // namespace QAW
