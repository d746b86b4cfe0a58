/*
 * Turns a preset file's bytes into text according to their byte-order mark. UTF-16 in either byte
 * order is decoded here; other bytes lose a UTF-8 mark and go to QAW::textOfUntrustedBytes.
 * readPresetXml parses that text in the preset-file mode.
 */
#include "presets/PresetFileReading.h"

#include "untrusted/UntrustedText.h"

#include <cstring>
#include <vector>

namespace Service
{
namespace
{
/** UTF-16 units after their byte-order mark, up to the first zero unit; a unit of a pair that
    is not whole stays a character of its own, as the framework keeps every unit. */
juce::String textOfUtf16 (const char* bytes, size_t size, bool bigEndian)
{
    const auto unitAt = [&] (size_t index)
    {
        const auto first = (juce::uint32) (unsigned char) bytes[2 * index];
        const auto second = (juce::uint32) (unsigned char) bytes[2 * index + 1];
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };

    // An odd last byte belongs to no unit and is dropped.
    const auto units = size / 2;
    std::vector<juce::juce_wchar> characters;
    characters.reserve (units + 1);

    for (size_t i = 0; i < units; ++i)
    {
        auto c = unitAt (i);

        if (c == 0)
            break;

        if (c >= 0xd800 && c < 0xdc00 && i + 1 < units)
        {
            if (const auto next = unitAt (i + 1); next >= 0xdc00 && next < 0xe000)
            {
                // A high unit followed by a low one becomes one code point: 0xD83D then 0xDE00
                // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xd800) << 10) + (next - 0xdc00);
                ++i;
            }
        }

        characters.push_back ((juce::juce_wchar) c);
    }

    // This zero ends the UTF-32 text that the juce::String is built from.
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}
} // namespace

juce::String presetText (const char* bytes, size_t size)
{
    static constexpr char byteOrderMark[] = "\xef\xbb\xbf";

    // FF FE means little-endian and FE FF big-endian; the two mark bytes are skipped in both
    // cases.
    if (size >= 2 && (std::memcmp (bytes, "\xff\xfe", 2) == 0 || std::memcmp (bytes, "\xfe\xff", 2) == 0))
        return textOfUtf16 (bytes + 2, size - 2, bytes[0] == '\xfe');

    if (size >= 3 && std::memcmp (bytes, byteOrderMark, 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }

    return QAW::textOfUntrustedBytes (bytes, size);
}

std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file)
{
    const auto bytes = readPresetFileBytes (file);

    if (! bytes.has_value())
        return nullptr;

    return QAW::parseUntrustedXml (presetText (static_cast<const char*> (bytes->getData()), bytes->getSize()),
                                   QAW::UntrustedXml::presetFile);
}
} // namespace Service
