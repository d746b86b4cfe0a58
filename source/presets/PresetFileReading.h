#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Service
{
/** Preset files are small; anything larger is not a preset and is not read into memory on the
    message thread. */
inline constexpr juce::int64 maximumPresetFileBytes = 4 * 1024 * 1024;

/** The whole content of a file that exists, is a file and is no larger than the cap; nothing
    when it cannot be read completely. The bytes are raw: a NUL byte is content, not an end. */
[[nodiscard]] std::optional<juce::MemoryBlock> readPresetFileBytes (const juce::File& file);

/** UTF-8 bytes as text; nothing when they are not valid UTF-8 (a leading byte-order mark is
    skipped). Decoding stops at the first NUL byte, as the framework's strings do. */
[[nodiscard]] std::optional<juce::String> utf8Text (const char* data, size_t size);
} // namespace Service
