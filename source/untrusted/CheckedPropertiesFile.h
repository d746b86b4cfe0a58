#pragma once

#include "untrusted/UntrustedPropertiesFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace QAW
{
/** One of the framework's properties files, opened only once it is safe for the framework's
    readers (see setAsideUnreadablePropertiesFile): the file as it is, or a new one in its place
    once what was there has been moved aside.

    When something the framework cannot read safely is there and cannot be moved aside (every
    set-aside name taken, a folder that cannot be written), or there is no file to name (no
    home), this gives nothing, and says why on standard error: the caller then neither reads nor
    writes these settings for this run, and whatever is there stays as it is.

    Message thread, or before the framework starts. */
[[nodiscard]] std::unique_ptr<juce::PropertiesFile> openCheckedPropertiesFile (const juce::File& file,
                                                                              FrameworkSettings settings,
                                                                              const juce::PropertiesFile::Options& options,
                                                                              juce::int64 maximumBytes);

/** Whether the framework may open the file as one of its properties files: the checks of
    openCheckedPropertiesFile, for a caller that opens it as a properties file of its own kind.
    False when it must not, said on standard error as there. */
[[nodiscard]] bool mayOpenPropertiesFile (const juce::File& file, FrameworkSettings settings, juce::int64 maximumBytes);
} // namespace QAW
