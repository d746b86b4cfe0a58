#pragma once

#include <juce_core/juce_core.h>

/** The window's settings file is shared by every deliverable and instance, and anyone with
    the user's rights may have written it. The framework's properties file reads it with the
    framework's XML reader, and on every save reads each stored value once more as XML: both
    recurse without a limit and expand entities from a document type without end.

    A file that our own reader refuses, or that stores a value the framework could not read back
    safely, is taken for a corrupted one and removed before the properties file opens it: the
    window opens at the default scale, and the next save writes a sound file in its place, as
    after a file the framework cannot read at all. A missing file stays missing.

    Returns true when a file was removed. Message thread, before the properties file is
    opened. */
bool discardUnreadableWindowSettings (const juce::File& file);
