#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Appends one line "code:::message:::source:::line:::" (CR LF line ends) to the device link's
    log, a file named by the local date of the process's first log line, in the folder
    "Quillmar Audio Varnoskel" and then subFolder under the user's local application data.

    Any thread; never throws; a line that cannot be written is silently lost. Nothing is written
    when the user's folder cannot be found. sourceFile is the caller's __FILE__; the part after
    its last backslash is written (the whole text when it has none). */
void writeLog (int code, juce::String message, const char* sourceFile, int line, std::string subFolder);

namespace LogWriterDetail
{
/** The line exactly as it goes into the file, line feeds already widened to CR LF. */
[[nodiscard]] std::string formatLogLine (int code, const juce::String& message, const char* sourceFile, int line);
} // namespace LogWriterDetail
