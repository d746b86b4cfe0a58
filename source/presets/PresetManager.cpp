#include "presets/PresetManager.h"

#include "link/DeviceTreeIdentifiers.h"
#include "link/LogWriter.h"
#include "platform/FolderListing.h"
#include "platform/UserFolders.h"
#include "presets/PresetFileReading.h"
#include "presets/PresetState.h"
#include "untrusted/UntrustedText.h"

namespace Service
{
namespace ids = QAW::DeviceTreeIds;

namespace
{
// A code of its own, so that the line stands out from the device link's.
constexpr int listingCutShortLogCode = 301;

juce::File presetFolderBelowDocuments (const juce::String& company, const juce::String& product)
{
    const auto documents = platform::documentsFolder();

    // An empty juce::File would turn every child path into one below "/".
    if (documents == juce::File())
        return {};

    return documents.getChildFile (company).getChildFile (product).getChildFile ("Presets");
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state,
                              const juce::String& company,
                              const juce::String& product)
    : presetFolder (presetFolderBelowDocuments (company, product)),
      parameterState (state)
{
    // A folder that cannot be made now is tried again by each save.
    platform::ensureFolderExists (presetFolder);

    parameterState.state.addListener (this);
    currentPreset.referTo (parameterState.state.getPropertyAsValue (presetNameProperty, nullptr));
    parameterState.state.getOrCreateChildWithName (ids::DEVICE_IP_LIST, nullptr);
}

PresetManager::~PresetManager()
{
    parameterState.state.removeListener (this);
}

//==============================================================================
juce::File PresetManager::presetFile (const juce::String& name) const
{
    if (presetFolder == juce::File() || ! isSafePresetName (name))
        return {};

    const auto file = presetFolder.getChildFile (name + "." + extension);
    return file.isAChildOf (presetFolder) ? file : juce::File();
}

juce::File PresetManager::presetFileFor (PresetAction action, const juce::String& name)
{
    if (presetFolder == juce::File() || name.isEmpty())
        return {};

    auto file = presetFile (name);

    if (file == juce::File())
        report (action, name, PresetMessages::outsideFolder);

    return file;
}

juce::StringArray PresetManager::allPresets() const
{
    juce::StringArray names;

    if (presetFolder == juce::File() || ! presetFolder.isDirectory())
        return names;

    // Not the framework's directory iterator: see platform::filesBelow.
    const auto found = platform::filesBelow (presetFolder, "." + extension);

    // Once per listing, however much was left out.
    if (found.leftSomeOut)
        writeLog (listingCutShortLogCode,
                  "Preset list cut short: the preset folder and the links in it lead to more than "
                      + juce::String (platform::walkEntryBudget) + " entries, and the presets past them are left out",
                  __FILE__, __LINE__, parameterState.state[ids::DEVICE_NAME].toString().toStdString());

    for (const auto& path : found.files)
    {
        const auto name = path.dropLastCharacters (extension.length() + 1);

        // Only names that loading accepts; a hidden ".fxb" would otherwise show as a blank item.
        if (isSafePresetName (name))
            names.add (name);
    }

    names.sortNatural();
    return names;
}

//==============================================================================
bool PresetManager::savePreset (const juce::String& name)
{
    const auto file = presetFileFor (PresetAction::save, name);

    if (file == juce::File())
        return false;

    auto copy = parameterState.copyState();
    sanitisePresetState (copy, parameterState);
    copy.setProperty (presetNameProperty, name, nullptr);

    if (! writePreset (file, copy))
    {
        report (PresetAction::save, name, PresetMessages::notWritten);
        return false;
    }

    // Only a preset that is on disk becomes the current one.
    currentPreset = name;
    return true;
}

bool PresetManager::writePreset (const juce::File& file, juce::ValueTree state)
{
    if (! platform::ensureFolderExists (file.getParentDirectory()))
        return false;

    const auto xml = state.createXml();

    // Written to a temporary file first and moved over the old one, so a failed write leaves an
    // earlier preset of that name intact.
    return xml != nullptr && xml->writeTo (file);
}

//==============================================================================
bool PresetManager::loadPreset (const juce::String& name)
{
    const auto file = presetFileFor (PresetAction::load, name);

    if (file == juce::File() || ! file.existsAsFile())
        return false;

    const auto type = parameterState.state.getType();
    auto tree = readPresetTree (file);

    if (! tree.hasType (type))
        tree = migrate (name, file);

    if (! tree.hasType (type))
    {
        report (PresetAction::load, name, PresetMessages::corruptFile);
        return false;
    }

    const auto merged = mergeForLoading (tree, parameterState);
    const auto replaceState = [this, &merged] { parameterState.replaceState (merged); };

    if (replaceTogether)
        replaceTogether (replaceState);
    else
        replaceState();

    // Redirected by now (valueTreeRedirected), so this names the new live tree.
    currentPreset = name;
    return true;
}

juce::ValueTree PresetManager::readPresetTree (const juce::File& file) const
{
    const auto xml = readPresetXml (file);

    // Another root is a file for the older layout's reader: no tree of it is needed here.
    if (xml == nullptr || xml->getTagName() != parameterState.state.getType().toString())
        return {};

    // Two children with one parameter's id: the parameter would show the first and a save
    // would write both. The program never writes such a file; it counts as corrupted.
    if (QAW::hasRepeatedChildAttribute (*xml, "id"))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    return holdsLittleForeignContent (tree, parameterState) ? tree : juce::ValueTree();
}

juce::ValueTree PresetManager::migrate (const juce::String& name, const juce::File& file)
{
    if (! loader)
        return {};

    auto migrated = loader (file, parameterState.copyState());

    if (! migrated.hasType (parameterState.state.getType()))
        return {};

    // The older file stays as it is; the migrated copy sits beside it. Failing to write it does
    // not stop the load.
    const auto newName = name + " (migrated)";

    if (const auto target = presetFile (newName); target != juce::File())
    {
        auto copy = migrated.createCopy();
        sanitisePresetState (copy, parameterState);
        copy.setProperty (presetNameProperty, newName, nullptr);
        writePreset (target, copy);
    }

    return migrated;
}

//==============================================================================
void PresetManager::report (PresetAction action, const juce::String& name, const juce::String& reason)
{
    if (onError)
        onError (PresetMessages::title (action), PresetMessages::text (action, name, reason));
}

void PresetManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Another unit: the sound on it is no longer the preset that was loaded.
    if (property == ids::DEVICE_IP && tree == parameterState.state)
    {
        parameterState.state.setProperty (presetNameProperty, juce::String(), nullptr);
        currentPreset = juce::String();
    }
}

void PresetManager::valueTreeRedirected (juce::ValueTree& tree)
{
    currentPreset.referTo (tree.getPropertyAsValue (presetNameProperty, nullptr));
}
} // namespace Service
