#include "processor/HostStateBlock.h"

#include "link/DeviceTreeIdentifiers.h"
#include "untrusted/UntrustedText.h"
#include "untrusted/XmlReader.h"

#include <cstring>

namespace QAW
{
namespace
{
constexpr juce::uint32 xmlBlockMagic = 0x21324356; // what copyXmlToBinary puts first
constexpr int headerBytes = 8;                     // the magic, then the text's length
} // namespace

std::unique_ptr<juce::XmlElement> xmlFromStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes || sizeInBytes > maximumHostStateBlockBytes
        || juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
        return nullptr;

    const auto declaredLength = (juce::int64) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto available = juce::jmin ((juce::int64) (sizeInBytes - headerBytes), declaredLength);
    const auto* text = static_cast<const char*> (data) + headerBytes;

    // The text ends at its terminating zero, as the framework reads it.
    const auto length = (int) ::strnlen (text, (size_t) available);

    if (length == 0 || ! isCanonicalUtf8 (text, (size_t) length))
        return nullptr;

    auto xml = parseUntrustedXml (juce::String::fromUTF8 (text, length), UntrustedXml::hostState);

    // A parameter named twice would be restored from whichever element came last, and a serial
    // longer than any unit's would be carried into every later save; the program never writes
    // such a state.
    if (xml != nullptr
        && (hasRepeatedChildAttribute (*xml, "id") || xml->getStringAttribute (DeviceTreeIds::SERIAL.toString()).length() > maximumSerialLength))
        return nullptr;

    return xml;
}
} // namespace QAW
