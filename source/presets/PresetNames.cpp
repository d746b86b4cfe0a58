/*
 * Decides which preset names are accepted, and builds the failure title and text shown to the user
 * from the action, the name and a reason.
 */
#include "presets/PresetNames.h"

namespace Service
{
bool isSafePresetName (const juce::String& name)
{
    if (name.isEmpty() || juce::File::isAbsolutePath (name))
        return false;

    // Each part between slashes is checked, so "a//b" and "Live/../x" are both refused.
    for (const auto& part : juce::StringArray::fromTokens (name, "/", {}))
        if (part.isEmpty() || part == "." || part == "..")
            return false;

    return true;
}

namespace PresetMessages
{
    namespace
    {
        juce::String pastParticiple (PresetAction action)
        {
            switch (action)
            {
                case PresetAction::save:   return "saved";
                case PresetAction::load:   return "loaded";
                case PresetAction::remove: return "deleted";
            }

            return {};
        }
    } // namespace

    juce::String title (PresetAction action)
    {
        return "Preset could not be " + pastParticiple (action);
    }

    juce::String text (PresetAction action, const juce::String& name, const juce::String& reason)
    {
        // Each reason starts with its own space, so the text reads, for example, "Hall" could not
        // be loaded. The file may be corrupted...
        return "\"" + name + "\" could not be " + pastParticiple (action) + "." + reason;
    }
} // namespace PresetMessages
} // namespace Service
