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

/** Bytes of a preset file as text (a leading byte-order mark skipped): UTF-16 behind its
    byte-order mark, UTF-8, or, when they are not, one character per byte, as the network's bytes
    are read (QAW::textOfUntrustedBytes). Presets from elsewhere may be written in an older
    single-byte encoding, where a name's accented letter is one byte, or saved as UTF-16 by
    another tool; the framework's reader kept their values, and so does this.
    What the program saves of them spells each such character as a reference, and reads back
    the same. */
[[nodiscard]] juce::String presetText (const char* bytes, size_t size);

/** The XML of a preset file of the current layout (QAW::UntrustedXml::presetFile); nothing when
    it cannot be read or is refused. */
[[nodiscard]] std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file);
} // namespace Service
