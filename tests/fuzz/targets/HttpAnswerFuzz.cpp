// The HTTP client's answer: whatever bytes the peer sent, turned into the text every caller
// searches, and judged as the callers judge a "/dinfo" answer: the serial reading and the check
// of the right unit, each with its error-page and length gates.

#include "FuzzSupport.h"

#include "qaw_device_finder/DeviceFinder.h"
#include "qaw_tcp_ip/TcpIp.h"

namespace
{
const juce::String unitName ("OVL");
const juce::String heldSerial ("1111111111");
constexpr int minimumPageLength = 200;

bool passesGates (const juce::String& page, const char* notFoundMarker)
{
    return page.length() >= minimumPageLength && page.indexOf (notFoundMarker) <= 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = QAW::TcpIp::answerText (data, size);
    fuzzing::check (text.length() <= (int) size, "an answer's text is longer than its bytes");
    fuzzing::checkWrittenBackUnchanged (text);

    const auto serial = QAW::DeviceFinder::serialInAnswer (text);

    if (serial != "Error")
    {
        fuzzing::check (passesGates (text, "Error 404"), "a serial taken from an error page or a short one");
        fuzzing::check (serial.length() <= 64 && ! serial.containsChar ('"'), "a serial no unit could have");
        fuzzing::check (text.contains ("SNR: \"" + serial + "\""), "a serial the page does not show");
    }

    for (const auto& serialToCheck : { heldSerial, juce::String() })
    {
        const auto verdict = QAW::DeviceFinder::judgeAnswer (text, unitName, serialToCheck);
        fuzzing::check (verdict == 1 || verdict == 2 || verdict == -1, "a judgement outside its answers");

        if (verdict == -1)
            continue;

        fuzzing::check (passesGates (text, "404"), "a unit taken from an error page or a short one");
        fuzzing::check (text.contains (unitName), "a unit taken from a page without its name");
        fuzzing::check ((verdict == 1) == (serialToCheck.isEmpty() || text.contains (serialToCheck)),
                        "a unit taken as the held one without its serial, or refused with it");
    }

    return 0;
}
