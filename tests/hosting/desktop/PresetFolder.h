#pragma once

#include "support/PluginExpectations.h"

#include <juce_core/juce_core.h>

#include <map>

namespace HostedTests
{
/** The test's own preset folder, which the program and the plug-ins started from here share. */
inline juce::File presetFolder()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DOCUMENTS_DIR", {}))
        .getChildFile (PluginExpectations::presetFolderBelowDocuments);
}

/** Puts a preset into that folder as the program saves one: every control's value by its id,
    under the preset's name. False when it could not be written. */
inline bool writePreset (const juce::String& name, const std::map<int, double>& values)
{
    juce::XmlElement root ("OVL");
    root.setAttribute ("presetName", name);

    for (const auto& [id, value] : values)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    const auto folder = presetFolder();
    return folder.createDirectory() && root.writeTo (folder.getChildFile (name + ".fxb"));
}
} // namespace HostedTests
