#pragma once

#include "untrusted/UntrustedFile.h"
#include "untrusted/XmlShape.h"

namespace Service
{
/** Preset files are small; anything larger is not a preset and is not read into memory on the
    message thread. A host state may be as large. */
inline constexpr juce::int64 maximumPresetFileBytes = QAW::maximumSavedXmlBytes;

/** The whole content of a preset file (see QAW::readWholeFile). */
[[nodiscard]] inline std::optional<juce::MemoryBlock> readPresetFileBytes (const juce::File& file)
{
    return QAW::readWholeFile (file, maximumPresetFileBytes);
}

/** The XML of a preset file of the current layout: its text must be UTF-8 (see QAW::utf8Text),
    its XML is read as a preset file (QAW::UntrustedXml::presetFile). Nothing when any of them
    refuses it. */
[[nodiscard]] inline std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file)
{
    const auto bytes = readPresetFileBytes (file);

    if (! bytes.has_value())
        return nullptr;

    const auto text = QAW::utf8Text (static_cast<const char*> (bytes->getData()), bytes->getSize());
    return text.has_value() ? QAW::parseUntrustedXml (*text, QAW::UntrustedXml::presetFile) : nullptr;
}
} // namespace Service
