#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

// The two entry points every fuzz target defines; libFuzzer calls them, and so does the replay
// runner that the normal builds register as a test.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace QAW
{
class PluginProcessor;
}

namespace fuzzing
{
/** Moves the process into a network namespace of its own, and ends it when that is impossible:
    a target that builds a processor must never reach the machine's real interfaces. */
void requirePrivateNetwork();

/** Starts the framework once, with the calling thread as its message thread; it stays up until
    the process exits. */
void startFramework();

/** Points HOME at a fresh folder of its own (removed at exit) and drops the XDG folder
    variables, so that presets, settings and logs a target writes never land in a real home. */
juce::File useScratchHome();

/** Delivers what has been posted to the message thread so far, so queued work neither piles up
    between inputs nor goes untested. */
void runPostedMessages();

/** The one processor a target drives, made on first use inside a private network namespace,
    with a scratch home and the framework running. */
QAW::PluginProcessor& processorUnderTest();

/** Every parameter's normalised value, in the host's order: what the host and the window show. */
std::vector<float> parameterValues (QAW::PluginProcessor& processor);

/** After each input to processorUnderTest: every parameter must still be inside its normalised
    range; and now and then what was posted to the message thread runs, as a host's message loop
    would run it. True on the inputs where that happened. */
bool settleAfterInput();

/** Ends the process the way a sanitizer finding does, so libFuzzer keeps the input: for broken
    invariants that no sanitizer can see. */
[[noreturn]] void fail (const char* what);

/** Stops the run with a finding when condition is false. */
inline void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

/** Stops the run with a finding when text made from outside bytes holds bytes that its own
    writers would not write back (a character spelt with more bytes than it needs): such a
    string writes past its end when cut or copied, and is saved cut short. */
void checkWrittenBackUnchanged (const juce::String& text);
} // namespace fuzzing
