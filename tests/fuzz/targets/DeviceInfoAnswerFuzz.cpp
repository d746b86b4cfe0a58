// The "/dinfo" answer: the serial the device finder reads from it.

#include "FuzzSupport.h"

#include "qaw_device_finder/DeviceFinder.h"
#include "qaw_tcp_ip/TcpIp.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The page is checked as text before the finder reads it.
    const auto page = QAW::TcpIp::answerText (data, size);
    fuzzing::checkWrittenBackUnchanged (page);
    const auto serial = QAW::DeviceFinder::serialOnPage (page);

    // "Error" is what serialOnPage gives when it finds no serial; any other answer must be at most
    // 64 characters, hold no quote, and appear quoted after "SNR: " on the page.
    if (serial != "Error")
    {
        fuzzing::check (serial.length() <= 64, "a serial longer than any unit's");
        fuzzing::check (! serial.containsChar ('"'), "a serial that runs past its closing quote");
        fuzzing::check (page.contains ("SNR: \"" + serial + "\""), "a serial the page does not show");
    }

    return 0;
}
