// A properties file where the framework keeps settings (the standalone program's, the window's):
// what the check lets through, the framework's own reader then reads, and what the framework
// writes back of it the check must let through again, with the same values.

#include "FuzzSupport.h"

#include "untrusted/UntrustedPropertiesFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
// The standalone program's settings limit, the larger of the two.
constexpr juce::int64 maximumSettingsBytes = 8 * 1024 * 1024;

juce::File settingsFile;

juce::PropertiesFile::Options xmlLayout()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return options;
}

void removeWhatWasSetAside()
{
    for (const auto& file : settingsFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable*"))
        file.deleteFile();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    settingsFile = fuzzing::useScratchHome().getChildFile ("Fuzz.settings");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if ((juce::int64) size > maximumSettingsBytes)
        return -1;

    if (! settingsFile.replaceWithData (data, size))
        fuzzing::fail ("could not write the settings file");

    // Both files the framework reads: each reads other values as numbers.
    const auto settings = size % 2 == 0 ? QAW::FrameworkSettings::standaloneProgram : QAW::FrameworkSettings::pluginWindow;
    const auto check = QAW::setAsideUnreadablePropertiesFile (settingsFile, settings, maximumSettingsBytes);
    removeWhatWasSetAside();

    if (check != QAW::PropertiesFileCheck::readable)
    {
        fuzzing::check (! settingsFile.exists(), "a file the check refused was left for the framework");
        return 0;
    }

    // Keys as the file's own list takes them (an assignment keeps the target's way of comparing).
    juce::StringPairArray expected (xmlLayout().ignoreCaseOfKeyNames);

    {
        juce::PropertiesFile settings (settingsFile, xmlLayout());

        // A change makes the framework write every value back, as the programs' next save does.
        settings.setValue ("written back", "yes");
        expected = settings.getAllProperties();
        fuzzing::check (settings.save(), "the framework could not write the settings back");
    }

    fuzzing::check (QAW::setAsideUnreadablePropertiesFile (settingsFile, settings, maximumSettingsBytes) == QAW::PropertiesFileCheck::readable,
                    "what the framework wrote back is refused");

    // A value that reads as XML is written as elements and read back in the framework's own
    // spelling; every other value (a path with "<" in it too) comes back as it was.
    juce::PropertiesFile again (settingsFile, xmlLayout());
    const auto& readAgain = again.getAllProperties();
    fuzzing::check (readAgain.size() == expected.size(), "a setting was lost or made on its way back");

    for (const auto& key : expected.getAllKeys())
    {
        fuzzing::check (readAgain.containsKey (key), "a setting was lost on its way back");

        if (! expected[key].trimStart().startsWithChar ('<'))
            fuzzing::check (readAgain[key] == expected[key], "a setting changed on its way back");
    }

    return 0;
}
