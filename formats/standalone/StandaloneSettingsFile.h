#pragma once

#include "untrusted/UntrustedPropertiesFile.h"

/** The standalone program's own settings file: the framework's standalone application keeps the
    audio set-up and the processor's state (its "filterState") there, and reads the file before
    any of the program's code runs. */
namespace StandaloneProgram
{
/** The file where the framework's standalone application keeps it: the product's name with
    ".settings", in ~/.config. */
[[nodiscard]] juce::File settingsFile();

/** Moves aside whatever the framework could not read safely in the settings file's place (see
    QAW::setAsideUnreadablePropertiesFile): the program then starts with its defaults, and the
    user's file is kept beside it. Before the framework starts, on the thread that will be its
    message thread. */
QAW::PropertiesFileCheck setAsideUnreadableSettings();
} // namespace StandaloneProgram
