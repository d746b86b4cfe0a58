#include "presets/PresetFileReading.h"

#include "untrusted/UntrustedText.h"

#include <cstring>

namespace Service
{
juce::String presetText (const char* bytes, size_t size)
{
    static constexpr char byteOrderMark[] = "\xef\xbb\xbf";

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
