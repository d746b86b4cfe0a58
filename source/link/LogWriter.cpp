#include "link/LogWriter.h"

#include "platform/UserFolders.h"
#include "untrusted/UntrustedFile.h"

#include <ctime>
#include <mutex>

namespace
{
constexpr const char* logFolderName = "Quillmar Audio Varnoskel";

/** The name is taken from the first line's date and kept for the whole process, so a session
    that runs past midnight stays in one file. */
const std::string& processLogFileName()
{
    static std::once_flag chosen;
    static std::string name;

    std::call_once (chosen, []
    {
        const auto now = std::time (nullptr);
        std::tm local {};
        localtime_r (&now, &local);

        char text[32] {};
        std::strftime (text, sizeof (text), "%d-%m-%Y", &local);
        name = std::string (text) + ".txt";
    });

    return name;
}

/** Text-mode writing on the system the log format comes from turns every LF into CR LF. */
void appendWidened (std::string& out, const std::string& text)
{
    for (const auto c : text)
    {
        if (c == '\n')
            out += '\r';

        out += c;
    }
}
} // namespace

namespace LogWriterDetail
{
std::string formatLogLine (int code, const juce::String& message, const char* sourceFile, int line)
{
    std::string source = sourceFile != nullptr ? sourceFile : "";

    if (const auto backslash = source.find_last_of ('\\'); backslash != std::string::npos)
        source = source.substr (backslash + 1);

    std::string raw = std::to_string (code) + ":::" + message.toStdString() + ":::" + source + ":::"
                    + std::to_string (line) + ":::\n";

    std::string widened;
    widened.reserve (raw.size() + 8);
    appendWidened (widened, raw);
    return widened;
}
} // namespace LogWriterDetail

void writeLog (int code, juce::String message, const char* sourceFile, int line, std::string subFolder)
{
    const auto base = platform::localApplicationDataFolder();

    if (base == juce::File())
        return;

    auto folder = base.getChildFile (logFolderName);

    if (! subFolder.empty())
        folder = folder.getChildFile (juce::String::fromUTF8 (subFolder.c_str()));

    if (! platform::ensureFolderExists (folder))
        return;

    const auto path = folder.getChildFile (juce::String::fromUTF8 (processLogFileName().c_str()));
    const auto text = LogWriterDetail::formatLogLine (code, message, sourceFile, line);

    // Each line opens and closes the file itself: no handle is kept between calls, and writers
    // in other instances or processes may append at the same time.
    QAW::appendToRegularFile (path, text.data(), text.size());
}
