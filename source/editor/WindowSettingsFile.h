#pragma once

#include "untrusted/UntrustedPropertiesFile.h"

/** The window's settings file is shared by every deliverable and instance, and anyone with the
    user's rights may have written it, or put something else in its place. Whatever the
    framework's properties file could not read safely is moved aside before it opens the file
    (see QAW::setAsideUnreadablePropertiesFile): the window then opens at the default scale, and
    the next save writes a sound file in its place. A missing file stays missing.

    When the result is PropertiesFileCheck::unreadable the window must not open the file at all.
    Message thread, before the properties file is opened. */
[[nodiscard]] QAW::PropertiesFileCheck setAsideUnreadableWindowSettings (const juce::File& file);
