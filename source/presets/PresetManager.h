#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/PresetNames.h"

#include <functional>

namespace Service
{
/** The preset store of one processor instance.

    A preset is the device tree without its runtime part, written as XML to
    <documents>/<company>/<product>/Presets/<name>.fxb; a name may hold sub-folders ("Live/Hall").
    Every instance and every deliverable shares that folder. Loading puts the live runtime part
    back in, so a preset moves the parameters (and through them the unit's knobs) but never the
    choice of unit, the connection or the colour edition. Files of the older layout are handed to
    `loader` and migrated.

    Without a documents folder there is no preset folder: saving, listing and loading do nothing,
    and nothing is ever written relative to the working directory.

    Owned by the processor, which creates it after the device tree has its initial properties.
    Message thread only, constructor and destructor included.
*/
class PresetManager final : public juce::ValueTree::Listener
{
public:
    PresetManager (juce::AudioProcessorValueTreeState& parameterState,
                   const juce::String& company,
                   const juce::String& product);
    ~PresetManager() override;

    /** Writes the current state as the named preset, replacing a file of that name, and makes it
        the current preset once the file is on disk. A refused name or a failed write goes to
        `onError`; the current preset then stays as it was. */
    bool savePreset (const juce::String& name);

    /** Makes the named preset the live state. A missing file does nothing; a refused name or a
        file that is neither a preset nor an older-layout file goes to `onError`. */
    bool loadPreset (const juce::String& name);

    /** The names of every preset below the preset folder, in natural order, case ignored. Links
        are followed, but no more entries are looked at than platform::walkEntryBudget, the
        folder's own presets first; a listing cut short leaves the rest out and logs one line. */
    [[nodiscard]] juce::StringArray allPresets() const;

    /** The file of a preset name; an empty juce::File when the name is refused or there is no
        preset folder. Never a file outside the preset folder. */
    [[nodiscard]] juce::File presetFile (const juce::String& name) const;

    /** As presetFile, but a refused name is also reported to the user through `onError`. */
    [[nodiscard]] juce::File presetFileFor (PresetAction action, const juce::String& name);

    /** Set by the editor while it exists: (title, message). */
    std::function<void (const juce::String&, const juce::String&)> onError;

    /** Set by the processor: reads a file of the older layout into a copy of the live state,
        or returns an invalid tree when the file is not one. */
    std::function<juce::ValueTree (const juce::File&, juce::ValueTree)> loader;

    /** Set by the processor: runs the given replacement of the live state so that the
        parameter changes it causes reach the unit together. Empty: the replacement just runs. */
    std::function<void (const std::function<void()>& replaceState)> replaceTogether;

    /** The current preset's name ("presetName" of the live device tree); empty when none. */
    juce::Value currentPreset;

    const juce::File presetFolder;
    const juce::String extension { "fxb" };
    const juce::String presetNameProperty { "presetName" };

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    juce::ValueTree readPresetTree (const juce::File& file) const;
    juce::ValueTree migrate (const juce::String& name, const juce::File& file);
    bool writePreset (const juce::File& file, juce::ValueTree state);
    void report (PresetAction action, const juce::String& name, const juce::String& reason);

    juce::AudioProcessorValueTreeState& parameterState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace Service
