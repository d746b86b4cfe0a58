/*
 * Checks the guards the program puts between itself and the files in a user's folders.
 * nameFromBytes takes a file name as text only when it turns back into the same bytes.
 * readWholeFile and appendToRegularFile act only on regular files, and readWholeFile also applies
 * a size limit. Pipes and links to devices are made with POSIX calls in a temporary folder, so
 * each refusal can be seen to return at once instead of blocking or reading without end.
 */
#include <gtest/gtest.h>

#include "support/HostileFiles.h"
#include "support/ScopedEnvironment.h"
#include "untrusted/UntrustedFile.h"
#include "untrusted/UntrustedName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


using TestSupport::TemporaryFolder;

namespace
{
using HostileFiles::bytesOf;
using HostileFiles::pathOf;

/** The reading end of a named pipe, held open while it lives, so that a writer is not refused
    for want of a reader. */
struct PipeReader
{
    // O_NONBLOCK lets the open return at once; opening a FIFO for reading would otherwise wait for
    // a writer.
    explicit PipeReader (const juce::File& pipe) : fd (::open (pathOf (pipe).c_str(), O_RDONLY | O_NONBLOCK)) {}
    ~PipeReader() { ::close (fd); }
    const int fd;
};
} // namespace

TEST (UntrustedNames, AreTextOnlyWhenTheyTurnBackIntoTheSameBytes)
{
    using namespace std::string_view_literals;

    // Empty bytes give an empty name, not a refusal. Each refused sequence below is printed in hex
    // when its check fails.
    EXPECT_EQ (QAW::nameFromBytes (""), juce::String());
    EXPECT_EQ (QAW::nameFromBytes ("Hall"), "Hall");
    EXPECT_EQ (QAW::nameFromBytes ("Gr\xc3\xbc\xc3\x9f" "e"), juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e"));

    for (const auto bytes : { "a\xc0\x80"sv, "\xc1\xb2"sv, "\xe0\x80\xaf"sv, "\xff"sv, "a\0b"sv, "\xc3"sv })
        EXPECT_FALSE (QAW::nameFromBytes (bytes).has_value()) << juce::String::toHexString (bytes.data(), (int) bytes.size());
}

TEST (UntrustedFiles, OnlyRegularFilesAreReadOrWrittenAndNeverWaitedFor)
{
    TemporaryFolder temp;
    const auto regular = temp.get().getChildFile ("regular");
    const auto pipe = temp.get().getChildFile ("pipe");
    const auto zero = temp.get().getChildFile ("zero");
    const auto null = temp.get().getChildFile ("null");
    ASSERT_TRUE (regular.replaceWithText ("four"));
    ASSERT_EQ (::mkfifo (pathOf (pipe).c_str(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", pathOf (zero).c_str()), 0);
    ASSERT_EQ (::symlink ("/dev/null", pathOf (null).c_str()), 0);

    const auto read = QAW::readWholeFile (regular, 4);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->toString(), "four");
    // The limit is inclusive: four bytes pass a limit of 4 and fail a limit of 3.
    EXPECT_FALSE (QAW::readWholeFile (regular, 3).has_value()) << "larger than the limit";

    // The link to /dev/null is refused even though it would read as empty, so the entry's type
    // decides, not its content.
    for (const auto& special : { pipe, zero, null, temp.get() })
        EXPECT_FALSE (QAW::readWholeFile (special, 1 << 20).has_value()) << special.getFileName();

    EXPECT_TRUE (QAW::appendToRegularFile (regular, "+", 1));
    EXPECT_EQ (bytesOf (pathOf (regular)), "four+");
    // Appending to a path that does not exist yet creates the file.
    EXPECT_TRUE (QAW::appendToRegularFile (temp.get().getChildFile ("new"), "x", 1));
    EXPECT_EQ (bytesOf (pathOf (temp.get().getChildFile ("new"))), "x");

    EXPECT_FALSE (QAW::appendToRegularFile (pipe, "x", 1)) << "a pipe without a reader";
    {
        const PipeReader reader (pipe);
        EXPECT_FALSE (QAW::appendToRegularFile (pipe, "x", 1)) << "a pipe with a reader";
        char got = 0;
        // With O_NONBLOCK an empty pipe's read returns 0 or -1, so a positive count would mean a
        // byte got through.
        EXPECT_LE (::read (reader.fd, &got, 1), 0) << "nothing reached the pipe";
    }
    EXPECT_FALSE (QAW::appendToRegularFile (null, "x", 1));
}
