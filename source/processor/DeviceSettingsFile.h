#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace QAW
{
/** "device_settings.xml": the units this instance found, with the one in use, written into the
    settings folder at every host save. Nothing reads it back.

    Writes from a copy of the device tree, never from the live tree, so any thread may call it.
    Writes nothing while the copy lists no unit or names no settings folder, and never reports
    a failure: the host's save goes on regardless. Returns whether a file was written. */
bool writeDeviceSettingsFile (const juce::ValueTree& deviceTreeCopy);

inline constexpr const char* deviceSettingsFileName = "device_settings.xml";
} // namespace QAW
