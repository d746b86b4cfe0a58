#pragma once

#include "untrusted/XmlReader.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace QAW
{
/** Files anyone may have written or swapped (presets from others, the window's settings file),
    read without trusting their size, their encoding or their XML. Any thread. */

/** The whole content of a regular file (links followed) no larger than maximumBytes; nothing
    when it cannot be read completely. Nothing else is ever opened, and opening never waits: a
    named pipe in a file's place would wait for a writer for ever, and a device such as
    /dev/zero never ends. The bytes are raw: a NUL byte is content. */
[[nodiscard]] std::optional<juce::MemoryBlock> readWholeFile (const juce::File& file, juce::int64 maximumBytes);

/** Appends bytes to a regular file (links followed), creating it when there is none; false when
    that cannot be done. As with readWholeFile, opening never waits and nothing but a regular
    file is written: a named pipe in the file's place would otherwise hold the writer until
    someone reads it. */
bool appendToRegularFile (const juce::File& file, const void* bytes, size_t size);

/** UTF-8 bytes as text; nothing when they are not valid UTF-8 (a leading byte-order mark is
    skipped). Decoding stops at the first NUL byte, as the framework's strings do. */
[[nodiscard]] std::optional<juce::String> utf8Text (const char* data, size_t size);

/** The XML of a whole file, read as readWholeFile, utf8Text and parseUntrustedXml read it for
    the given use; nullptr when any of them refuses it. */
[[nodiscard]] std::unique_ptr<juce::XmlElement> parseUntrustedXmlFile (const juce::File& file, juce::int64 maximumBytes,
                                                                       UntrustedXml use);
} // namespace QAW
