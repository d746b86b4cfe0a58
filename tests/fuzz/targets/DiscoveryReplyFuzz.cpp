// A discovery reply: the serial the broadcast service reads from any datagram that reaches its
// probe socket. That serial goes into the device tree and, once the instance holds the unit,
// into the host's saved state, which must give it back unchanged: otherwise the instance would
// never find its unit again after the host project is reopened.

#include "FuzzSupport.h"

#include "processor/HostStateBlock.h"
#include "qaw_broadcast/Broadcast.h"

#include <juce_audio_processors/juce_audio_processors.h>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The probe reads at most one buffer, one byte short of it.
    if (size >= (std::size_t) QAW::Broadcast::receiveBufferBytes)
        return -1;

    const auto reply = QAW::Broadcast::readReply (reinterpret_cast<const char*> (data), (int) size, "OVL");

    if (! reply)
        return 0;

    // Saved as the host saves it, and read back as a restore reads it.
    juce::XmlElement state ("OVL");
    state.setAttribute ("SERIAL", *reply);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);

    const auto restored = QAW::xmlFromStateBlock (block.getData(), (int) block.getSize());
    fuzzing::check (restored != nullptr, "a state holding a discovered serial is refused");
    fuzzing::check (restored->getStringAttribute ("SERIAL") == *reply, "a discovered serial comes back from the state changed");
    return 0;
}
