#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The window's settings file is shared by every deliverable and instance, and anyone with the
    user's rights may have written it, or put something else in its place. Whatever the
    framework's properties file could not read safely is moved aside before it opens the file
    (see QAW::openCheckedPropertiesFile): the window then opens at the default scale, and the next
    save writes a sound file in its place. A missing file stays missing. When what is there can
    be neither read nor moved aside, there are no settings: the window neither reads nor stores
    its scale.

    Message thread. */
[[nodiscard]] std::unique_ptr<juce::PropertiesFile> openWindowSettings (const juce::File& file,
                                                                       const juce::PropertiesFile::Options& options);
