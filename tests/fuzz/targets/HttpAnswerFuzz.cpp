// The HTTP client's answer: whatever bytes the peer sent, turned into the text every caller
// searches.

#include "FuzzSupport.h"

#include "qaw_tcp_ip/TcpIp.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = QAW::TcpIp::answerText (data, size);
    fuzzing::check (text.length() <= (int) size, "an answer's text is longer than its bytes");

    // Callers search the text for markers and cut pieces out of it.
    juce::ignoreUnused (text.indexOf ("HTTP/1.1 500"), text.indexOf ("Error 404"), text.contains ("404"));
    return 0;
}
