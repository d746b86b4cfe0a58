// The "/info" answer: the data port the device finder reads from it.

#include "FuzzSupport.h"

#include "qaw_device_finder/DeviceFinder.h"
#include "qaw_tcp_ip/TcpIp.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto page = QAW::TcpIp::answerText (data, size);
    // The answer's text must survive being written back unchanged before the port is read from it.
    fuzzing::checkWrittenBackUnchanged (page);
    const auto reading = QAW::DeviceFinder::portOnPage (page);

    // A named port must fit the 0 to 65535 range. Without a name, only -1 or 0 may come back.
    if (reading.named)
        fuzzing::check (reading.port >= 0 && reading.port <= 65535, "a data port outside the UDP range");
    else
        fuzzing::check (reading.port == -1 || reading.port == 0, "an unnamed port that is not an error");

    return 0;
}
