// A discovery reply: the serial the broadcast service reads from any datagram that reaches its
// probe socket.

#include "FuzzSupport.h"

#include "qaw_broadcast/Broadcast.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The probe reads at most one buffer, one byte short of it.
    if (size >= (std::size_t) QAW::Broadcast::receiveBufferBytes)
        return -1;

    const auto reply = QAW::Broadcast::readReply (reinterpret_cast<const char*> (data), (int) size, "OVL");

    if (reply)
        fuzzing::check (reply->length() <= 10, "a discovery serial longer than ten characters");

    return 0;
}
