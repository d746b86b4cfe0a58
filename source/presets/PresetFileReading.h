#pragma once

#include "untrusted/UntrustedFile.h"

namespace Service
{
/** Preset files are small; anything larger is not a preset and is not read into memory on the
    message thread. */
inline constexpr juce::int64 maximumPresetFileBytes = 4 * 1024 * 1024;

/** The whole content of a preset file (see QAW::readWholeFile). */
[[nodiscard]] inline std::optional<juce::MemoryBlock> readPresetFileBytes (const juce::File& file)
{
    return QAW::readWholeFile (file, maximumPresetFileBytes);
}
} // namespace Service
