#include "untrusted/XmlShape.h"

#include "untrusted/XmlReader.h"

#include <limits>

namespace QAW
{
bool hasSafeXmlShape (const juce::String& text, int maximumDepth)
{
    return readUntrustedXml (text, { maximumDepth, std::numeric_limits<int>::max(), false, false, false, true }).taken;
}
} // namespace QAW
