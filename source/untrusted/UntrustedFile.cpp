#include "untrusted/UntrustedFile.h"

#include "untrusted/UntrustedText.h"

#include <cstring>
#include <limits>

namespace QAW
{
std::optional<juce::MemoryBlock> readWholeFile (const juce::File& file, juce::int64 maximumBytes)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return std::nullopt;

    const auto size = file.getSize();

    if (size > maximumBytes)
        return std::nullopt;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return std::nullopt;

    juce::MemoryBlock bytes;

    // Reads one byte past the expected size, so a file that grew meanwhile is noticed.
    if (in.readIntoMemoryBlock (bytes, size + 1) != (size_t) size)
        return std::nullopt;

    return bytes;
}

std::optional<juce::String> utf8Text (const char* data, size_t size)
{
    static constexpr unsigned char byteOrderMark[] = { 0xef, 0xbb, 0xbf };

    if (size >= 3 && std::memcmp (data, byteOrderMark, 3) == 0)
    {
        data += 3;
        size -= 3;
    }

    if (size == 0)
        return juce::String();

    if (! isCanonicalUtf8 (data, size))
        return std::nullopt;

    return juce::String::fromUTF8 (data, (int) size);
}

std::unique_ptr<juce::XmlElement> parseUntrustedXmlFile (const juce::File& file, juce::int64 maximumBytes)
{
    const auto bytes = readWholeFile (file, maximumBytes);

    if (! bytes.has_value())
        return nullptr;

    const auto text = utf8Text (static_cast<const char*> (bytes->getData()), bytes->getSize());

    if (! text.has_value())
        return nullptr;

    return parseUntrustedXml (*text);
}
} // namespace QAW
