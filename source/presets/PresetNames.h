#pragma once

#include <juce_core/juce_core.h>

namespace Service
{
/** A preset name is a path relative to the preset folder, "/" between folders, without the
    extension. Names come from typed text, chosen files and other programs' folders, so a name
    is accepted only when it cannot point anywhere but into the preset folder: not absolute, not
    starting with "~" (which the framework expands to the home folder), and no empty, "." or ".."
    part. On this platform only "/" separates folders; any other character is part of a name. */
[[nodiscard]] bool isSafePresetName (const juce::String& name);

/** What the user was doing when a preset operation failed; it names the message's title. */
enum class PresetAction
{
    save,
    load,
    remove
};

/** The texts the user sees when a preset operation fails, one style for every failure:
    the title "Preset could not be <done>", the text the quoted name, " could not be <done>."
    and one sentence of reason. */
namespace PresetMessages
{
    inline const juce::String corruptFile { " The file may be corrupted or saved by an incompatible version of the plugin." };
    inline const juce::String outsideFolder { " A preset name must stay inside the presets folder." };
    inline const juce::String notWritten { " The file could not be written to the presets folder." };

    [[nodiscard]] juce::String title (PresetAction action);
    [[nodiscard]] juce::String text (PresetAction action, const juce::String& name, const juce::String& reason);
} // namespace PresetMessages
} // namespace Service
