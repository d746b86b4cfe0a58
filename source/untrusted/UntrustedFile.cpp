#include "untrusted/UntrustedFile.h"

#include "untrusted/UntrustedText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QAW
{
namespace
{
struct OpenFile
{
    explicit OpenFile (int fd) noexcept : descriptor (fd) {}
    ~OpenFile()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    OpenFile (const OpenFile&) = delete;
    OpenFile& operator= (const OpenFile&) = delete;

    const int descriptor;
};
} // namespace

std::optional<juce::MemoryBlock> readWholeFile (const juce::File& file, juce::int64 maximumBytes)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty() || maximumBytes < 0)
        return std::nullopt;

    // Looked at before it is opened: opening a named pipe waits for a writer, and opening a
    // device does whatever that device does.
    struct stat info {};

    if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return std::nullopt;

    const OpenFile opened (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    // The entry may have been swapped between the look and the open: what was opened counts.
    if (opened.descriptor < 0 || ::fstat (opened.descriptor, &info) != 0 || ! S_ISREG (info.st_mode)
        || info.st_size > maximumBytes)
        return std::nullopt;

    const auto size = (size_t) info.st_size;

    // One byte more than the file holds, so a file that grew meanwhile is noticed.
    juce::MemoryBlock bytes (size + 1);
    size_t done = 0;

    while (done < bytes.getSize())
    {
        const auto got = ::read (opened.descriptor, static_cast<char*> (bytes.getData()) + done, bytes.getSize() - done);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return std::nullopt;

        if (got == 0)
            break;

        done += (size_t) got;
    }

    if (done != size)
        return std::nullopt;

    bytes.setSize (size);
    return bytes;
}

bool appendToRegularFile (const juce::File& file, const void* bytes, size_t size)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return false;

    // A named pipe with no reader refuses a non-blocking open at once; one with a reader opens,
    // and is then refused like every other file that is not a regular one.
    const OpenFile opened (::open (path.toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    struct stat info {};

    if (opened.descriptor < 0 || ::fstat (opened.descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    for (size_t done = 0; done < size;)
    {
        const auto written = ::write (opened.descriptor, static_cast<const char*> (bytes) + done, size - done);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        done += (size_t) written;
    }

    return true;
}

std::optional<juce::String> utf8Text (const char* data, size_t size)
{
    static constexpr unsigned char byteOrderMark[] = { 0xef, 0xbb, 0xbf };

    if (size >= 3 && std::memcmp (data, byteOrderMark, 3) == 0)
    {
        data += 3;
        size -= 3;
    }

    if (size == 0)
        return juce::String();

    if (! isCanonicalUtf8 (data, size))
        return std::nullopt;

    return juce::String::fromUTF8 (data, (int) size);
}

std::unique_ptr<juce::XmlElement> parseUntrustedXmlFile (const juce::File& file, juce::int64 maximumBytes, UntrustedXml use)
{
    const auto bytes = readWholeFile (file, maximumBytes);

    if (! bytes.has_value())
        return nullptr;

    const auto text = utf8Text (static_cast<const char*> (bytes->getData()), bytes->getSize());

    if (! text.has_value())
        return nullptr;

    return parseUntrustedXml (*text, use);
}
} // namespace QAW
