/*
 * Checks the log writer: the exact bytes of one formatted line, which file and subfolder writeLog
 * picks below the local data folder, that nothing is written when no absolute user folder can be
 * found, and that concurrent writers keep every line. Each test holds a ScopedUserFolders and
 * looks for the written files below its localData() folder.
 */
#include <gtest/gtest.h>

#include "link/LogWriter.h"
#include "support/ScopedEnvironment.h"

#include <regex>
#include <thread>
#include <vector>

using TestSupport::ScopedUserFolders;

namespace
{
// Loads the file as raw bytes and decodes them as UTF-8, so the \r\n endings and multi-byte
// letters are compared exactly as stored.
juce::String readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
}

// Searches recursively, so files in subfolders are found and counted too.
juce::Array<juce::File> logFilesBelow (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*.txt");
}
} // namespace

TEST (LogWriter, LineBytesAreExact)
{
    struct Case { int code; const char* message; const char* source; int line; const char* expected; };

    // Traced rules: a source path keeps only what follows its last backslash ("a\\b\\c.cpp" gives
    // "c.cpp"), while forward slashes stay; every \n in a message becomes \r\n, even one already
    // after \r, so "200\r\nBody" comes out as "200\r\r\nBody".
    const Case cases[] = {
        { 202, "No webpage specified", "C:\\build\\modules\\qaw_tcp_ip/TcpIp.cpp", 135,
          "202:::No webpage specified:::qaw_tcp_ip/TcpIp.cpp:::135:::\r\n" },
        { 1, "Start", "qaw_broadcast/Broadcast.cpp", 64, "1:::Start:::qaw_broadcast/Broadcast.cpp:::64:::\r\n" },
        { 101, "answer HTTP/1.1 200\r\nBody\nend", "x", 7, "101:::answer HTTP/1.1 200\r\r\nBody\r\nend:::x:::7:::\r\n" },
        { 35, "Ger\xc3\xa4t", "a\\b\\c.cpp", 1, "35:::Ger\xc3\xa4t:::c.cpp:::1:::\r\n" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LogWriterDetail::formatLogLine (c.code, juce::String::fromUTF8 (c.message), c.source, c.line), c.expected);
}

TEST (LogWriter, WritesOneDateNamedFilePerSubFolder)
{
    ScopedUserFolders folders;
    const auto base = folders.localData().getChildFile ("Quillmar Audio Varnoskel");

    writeLog (1, "first", "qaw_broadcast/Broadcast.cpp", 10, "OVL");
    writeLog (2, "second", "qaw_broadcast/Broadcast.cpp", 11, "OVL");
    writeLog (3, "elsewhere", "x.cpp", 12, "Other");
    // An empty subfolder name puts the file straight into the base folder.
    writeLog (4, "top", "x.cpp", 13, "");

    const auto files = logFilesBelow (base);
    // One file each for OVL, Other and the base folder itself.
    ASSERT_EQ (files.size(), 3);

    const auto name = files[0].getFileName();
    // The pattern only bounds the digits: two digits, a dash, two digits, a dash, then a
    // four-digit number starting with 1 or 2.
    EXPECT_TRUE (std::regex_match (name.toStdString(), std::regex ("[0-3][0-9]-[01][0-9]-[12][0-9]{3}\\.txt"))) << name;

    for (const auto& f : files)
        EXPECT_EQ (f.getFileName(), name);

    EXPECT_EQ (readBytes (base.getChildFile ("OVL").getChildFile (name)),
               "1:::first:::qaw_broadcast/Broadcast.cpp:::10:::\r\n2:::second:::qaw_broadcast/Broadcast.cpp:::11:::\r\n");
    EXPECT_EQ (readBytes (base.getChildFile ("Other").getChildFile (name)), "3:::elsewhere:::x.cpp:::12:::\r\n");
    EXPECT_EQ (readBytes (base.getChildFile (name)), "4:::top:::x.cpp:::13:::\r\n");
}

TEST (LogWriter, WritesNothingWithoutAUserFolder)
{
    ScopedUserFolders folders;
    // With no password entry, no XDG_DATA_HOME and a relative HOME, no absolute user folder is
    // left; the writer must not fall back to a path relative to the working directory.
    const TestSupport::ScopedUserWithoutPasswordEntry noHomeOnRecord;
    folders.env().unset ("XDG_DATA_HOME");
    folders.env().set ("HOME", "not/absolute");

    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();
    const auto before = logFilesBelow (workingDirectory).size();

    writeLog (1, "lost", "x.cpp", 1, "OVL");

    EXPECT_EQ (logFilesBelow (workingDirectory).size(), before);
    EXPECT_FALSE (workingDirectory.getChildFile ("Quillmar Audio Varnoskel").exists());
}

TEST (LogWriter, ConcurrentWritersLoseNoLine)
{
    ScopedUserFolders folders;
    constexpr int threads = 4, linesEach = 50;
    std::vector<std::thread> writers;

    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([t]
        {
            for (int i = 0; i < linesEach; ++i)
                writeLog (t, "line " + juce::String (i), "x.cpp", i, "OVL");
        });

    for (auto& w : writers)
        w.join();

    const auto files = logFilesBelow (folders.localData());
    // Every thread writes to the OVL subfolder, so all lines share one file.
    ASSERT_EQ (files.size(), 1);

    juce::StringArray lines;
    // Splitting on \n leaves the \r at the end of each line, which is why every line is expected
    // to end in ":::\r"; a line broken by another writer would fail that check or the count.
    lines.addTokens (readBytes (files[0]), "\n", "");
    lines.removeEmptyStrings();
    EXPECT_EQ (lines.size(), threads * linesEach);

    for (const auto& l : lines)
        EXPECT_TRUE (l.endsWith (":::\r")) << l;
}
