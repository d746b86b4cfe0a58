#pragma once

#include "untrusted/UntrustedFile.h"
#include "untrusted/UntrustedText.h"
#include "untrusted/XmlShape.h"

namespace Service
{
/** Preset files are small; anything larger is not a preset and is not read into memory on the
    message thread. A host state may be as large. */
inline constexpr juce::int64 maximumPresetFileBytes = QAW::maximumSavedXmlBytes;

/** Elements in a preset file of either layout. The program writes a root and a PARAM element per
    parameter, the older layout a root and six knobs; room is left for what a preset of another
    build carries (see maximumForeignPresetElements). Every element of a preset becomes a tree
    that is copied, merged and saved again, so this bounds the time of a load and a save. */
inline constexpr int maximumPresetElements = 8192;

/** The whole content of a preset file (see QAW::readWholeFile). */
[[nodiscard]] inline std::optional<juce::MemoryBlock> readPresetFileBytes (const juce::File& file)
{
    return QAW::readWholeFile (file, maximumPresetFileBytes);
}

/** The XML of a preset file: its text must be UTF-8 (see QAW::utf8Text), its XML is read as
    QAW::parseUntrustedXml reads it for the given use, with at most maximumPresetElements.
    Nothing when any of them refuses it. */
[[nodiscard]] inline std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file, QAW::UntrustedXmlUse use)
{
    use.maximumElements = maximumPresetElements;

    const auto bytes = readPresetFileBytes (file);

    if (! bytes.has_value())
        return nullptr;

    const auto text = QAW::utf8Text (static_cast<const char*> (bytes->getData()), bytes->getSize());
    return text.has_value() ? QAW::parseUntrustedXml (*text, use) : nullptr;
}
} // namespace Service
