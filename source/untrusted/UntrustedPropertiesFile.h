#pragma once

#include <juce_core/juce_core.h>

namespace QAW
{
/** What was found where the framework keeps a properties file. */
enum class PropertiesFileCheck
{
    absent,    ///< nothing there: the framework starts from defaults and writes a new file
    readable,  ///< a file the framework can read as it is
    setAside,  ///< something else was there, and was moved aside
    unreadable ///< something else is there and could not be moved: do not let the framework read it
};

/** A settings file the framework reads, named by who keeps it there. Each is judged by what
    the framework does with its values (see UntrustedPropertiesFile.cpp): it carries every value
    as text, tries each as XML when it writes the file, reads a few of them as numbers, and
    decodes the standalone program's saved state into bytes. */
enum class FrameworkSettings
{
    standaloneProgram, ///< the framework's standalone application: audio set-up, state, window place, last state file
    pluginWindow,      ///< the window of every deliverable: its scale
};

/** The framework's properties files (the window's settings, the standalone program's own
    settings) are read by the framework's own readers, which take whatever is there: a named pipe
    blocks them for ever, a link to a device never ends, a compressed binary file is inflated
    without bound, the XML reader meets what it cannot take (see parseUntrustedXml), every value
    is read into a list searched once per value, and on each save every stored value that looks
    like XML is read as XML again.

    This looks first. Anything at the file's place that is not a regular file of the framework's
    XML layout as the framework writes it (at most maximumBytes, root PROPERTIES, a few stored
    values, each safe to read again as the framework reads it) is moved aside, never deleted:
    renamed to the file's name followed by ".unreadable" (numbered when that is taken), so
    nothing the user had is lost, and the framework finds no file, starts from its defaults and
    writes a sound one. No build of
    this program writes the binary layout, so a binary file is moved aside too. A file the
    framework wrote from any state the program can reach is never moved aside.

    Call before the framework opens the file; on the message thread, or before the framework
    starts. */
[[nodiscard]] PropertiesFileCheck setAsideUnreadablePropertiesFile (const juce::File& file, FrameworkSettings settings,
                                                                    juce::int64 maximumBytes);
} // namespace QAW
