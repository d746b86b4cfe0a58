// The unit's data stream: one datagram's bytes as the hub turns them into text, the receiver's
// split into its "knobs" and "comp" objects, the reading of each as the framework's reader reads
// it, and the processor taking both over (applyDeviceData, reached through the device tree as
// in the running program).

#include "FuzzSupport.h"

#include "link/DeviceTreeIdentifiers.h"
#include "link/UDPReceiver.h"
#include "processor/PluginProcessor.h"
#include "support/JsonReadings.h"
#include "untrusted/UntrustedText.h"

namespace
{
namespace ids = QAW::DeviceTreeIds;

const juce::String unitAddress ("192.0.2.10");

/** The members the processor reads of either part. */
const juce::Array<juce::Identifier>& streamMembers()
{
    static const juce::Array<juce::Identifier> members { "knobs", "comp" };
    return members;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::processorUnderTest().apvts.state.setProperty (ids::DEVICE_IP, unitAddress, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The hub reads at most one buffer's worth; larger inputs add nothing.
    if (size > 65536)
        return -1;

    const auto text = QAW::textOfUntrustedBytes (reinterpret_cast<const char*> (data), size);
    fuzzing::check (text.length() <= (int) size, "a datagram's text is longer than its bytes");
    fuzzing::checkWrittenBackUnchanged (text);

    const auto parts = QAW::UDPReceiver::splitStreamText (text);
    fuzzing::check (parts.has_value() == text.contains ("]],"), "split disagrees with the layout marker");

    if (! parts)
        return 0;

    fuzzing::check (parts->knobs.endsWith ("]]}"), "knobs part does not close its array");
    fuzzing::check (parts->comp.startsWithChar ('{'), "comp part does not open an object");

    // Each part is read as the framework's reader reads it, but for the members the processor
    // does not read. Compared where this program's reader takes the text: the framework's reader
    // then follows the same characters, which it can take safely.
    for (const auto* part : { &parts->knobs, &parts->comp })
    {
        const auto read = QAW::parseUntrustedJson (*part, streamMembers());

        if (! read.isVoid())
            fuzzing::check (JsonReadings::readAlike (read, juce::JSON::parse (*part), streamMembers()),
                            "a part is read otherwise than the framework reads it");
    }

    // Handed over the way the receiver does it: into the device tree, whose listener in the
    // processor takes the data over. Both while the first synchronisation runs (every knob taken
    // over) and after it (only the flagged ones). Cleared first, so every input is applied.
    auto& tree = fuzzing::processorUnderTest().apvts.state;
    tree.setProperty (ids::UDP_JSON_DATA_KNOBS, juce::String(), nullptr);
    tree.setProperty (ids::UDP_JSON_DATA_COMP, juce::String(), nullptr);
    tree.setProperty (ids::PLUGIN_INIT, (size & 1) != 0, nullptr);
    tree.setProperty (ids::UDP_JSON_DATA_KNOBS, parts->knobs, nullptr);
    tree.setProperty (ids::UDP_JSON_DATA_COMP, parts->comp, nullptr);

    fuzzing::settleAfterInput();
    return 0;
}
