// The unit's data stream: one datagram's bytes as the hub turns them into text, then the
// receiver's split into its "knobs" and "comp" objects.

#include "FuzzSupport.h"

#include "link/DatagramText.h"
#include "link/UDPReceiver.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The hub reads at most one buffer's worth; larger inputs add nothing.
    if (size > 65536)
        return -1;

    const auto text = QAW::textOfDatagram (reinterpret_cast<const char*> (data), (int) size);
    fuzzing::check (text.length() <= (int) size, "a datagram's text is longer than its bytes");

    const auto parts = QAW::UDPReceiver::splitStreamText (text);
    const auto end = text.indexOf ("]],");
    fuzzing::check (parts.has_value() == (end >= 0), "split disagrees with the layout marker");

    if (parts)
    {
        fuzzing::check (parts->knobs.endsWith ("]]}"), "knobs part does not close its array");
        fuzzing::check (parts->comp.startsWithChar ('{'), "comp part does not open an object");
    }

    return 0;
}
