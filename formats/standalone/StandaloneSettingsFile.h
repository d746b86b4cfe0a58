#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The standalone program's own settings file: the framework's standalone window keeps the
    audio set-up, the window's place and the processor's state (its "filterState") there. */
namespace StandaloneProgram
{
/** The file: the product's name with ".settings", in .config below the program's home
    (platform::homeFolder), where the framework's standalone application keeps it when HOME is
    usable. Invalid when there is no home. */
[[nodiscard]] juce::File settingsFile();

/** The settings the framework's standalone window is given (see QAW::openCheckedPropertiesFile):
    the file once nothing in it can hurt the framework's readers, or, when what is there can be
    neither read safely nor moved aside, nothing: the program then starts from its defaults,
    says so on standard error, and neither reads nor writes the file. The framework is never
    given the file's path itself, so it opens nothing else. The settings keep no saved state's
    path longer than any file's, so that what the framework writes is read again. Message
    thread. */
[[nodiscard]] std::unique_ptr<juce::PropertiesFile> openSettings();
} // namespace StandaloneProgram
