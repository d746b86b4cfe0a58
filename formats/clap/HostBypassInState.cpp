#include "HostBypassInState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>
#include <string_view>

namespace ClapLayer
{
namespace
{
const char* const sectionName = "JUCEPrivateData";
const juce::Identifier bypassProperty { "Bypass" };
constexpr std::size_t wordSize = sizeof (juce::int64);

// The value tree's own stream layout: its type, its properties (name, then the value's size and
// a marker for its kind), its children. The framework's reader of that layout trusts the counts
// it finds (a forged child count reserves memory for that many), negates a count's magnitude
// without a check, and takes names as UTF-8 without one, so the one tree this section holds is
// read here, byte by byte, by a reader that takes nothing on trust.
constexpr std::uint32_t maxProperties = 8;
constexpr char boolTrueMarker = 2, boolFalseMarker = 3;

class SectionBytes
{
public:
    SectionBytes (const char* data, std::size_t size) : bytes (data), remaining (size) {}

    /** The bytes up to the next zero byte, which is passed; nothing when there is none. */
    std::optional<std::string_view> text() noexcept
    {
        const auto* end = static_cast<const char*> (std::memchr (bytes, 0, remaining));

        if (end == nullptr)
            return std::nullopt;

        const std::string_view result (bytes, (std::size_t) (end - bytes));
        skip (result.size() + 1);
        return result;
    }

    /** A count as OutputStream::writeCompressedInt writes it: a byte holding the sign and the
        number of bytes that follow (at most four, little-endian). A count is never negative. */
    std::optional<std::uint32_t> count() noexcept
    {
        const auto sizeByte = byte();

        if (! sizeByte.has_value() || (*sizeByte & 0x80) != 0 || *sizeByte > 4 || *sizeByte > remaining)
            return std::nullopt;

        std::uint32_t value = 0;

        for (int i = 0; i < *sizeByte; ++i)
            value |= (std::uint32_t) (unsigned char) bytes[i] << (8 * i);

        skip (*sizeByte);
        return value;
    }

    std::optional<unsigned char> byte() noexcept
    {
        if (remaining == 0)
            return std::nullopt;

        const auto value = (unsigned char) *bytes;
        skip (1);
        return value;
    }

    bool skip (std::size_t size) noexcept
    {
        if (size > remaining)
            return false;

        bytes += size;
        remaining -= size;
        return true;
    }

    std::size_t left() const noexcept { return remaining; }

private:
    const char* bytes;
    std::size_t remaining;
};

std::optional<bool> readBypass (const char* section, std::size_t size)
{
    SectionBytes in (section, size);

    if (in.text() != std::string_view (sectionName))
        return std::nullopt;

    const auto numProperties = in.count();

    if (! numProperties.has_value() || *numProperties > maxProperties)
        return std::nullopt;

    std::optional<bool> bypassed;

    for (std::uint32_t i = 0; i < *numProperties; ++i)
    {
        const auto name = in.text();
        const auto valueBytes = in.count();

        if (! name.has_value() || name->empty() || ! valueBytes.has_value() || *valueBytes < 1 || *valueBytes > in.left())
            return std::nullopt;

        const auto marker = in.byte();
        in.skip (*valueBytes - 1);

        if (*name == bypassProperty.toString().toRawUTF8() && (marker == boolTrueMarker || marker == boolFalseMarker))
            bypassed = marker == boolTrueMarker;
    }

    // No children, and nothing after the tree.
    if (in.count() != std::optional<std::uint32_t> (0) || in.left() != 0)
        return std::nullopt;

    return bypassed;
}
} // namespace

juce::MemoryBlock withHostBypass (const juce::MemoryBlock& processorState, bool bypassed)
{
    juce::MemoryOutputStream section;
    juce::ValueTree tree { juce::Identifier (sectionName) };
    tree.setProperty (bypassProperty, bypassed, nullptr);
    tree.writeToStream (section);
    jassert (section.getDataSize() <= maximumSectionBytes);

    juce::MemoryOutputStream out;
    out.write (processorState.getData(), processorState.getSize());
    out.writeInt64 (0);
    out.write (section.getData(), section.getDataSize());
    out.writeInt64 ((juce::int64) section.getDataSize());
    out.write (sectionName, std::strlen (sectionName));
    return out.getMemoryBlock();
}

SavedState splitHostBypass (const void* data, std::size_t size)
{
    SavedState whole { data, size, std::nullopt };
    const auto nameLength = std::strlen (sectionName);
    const auto* bytes = static_cast<const char*> (data);

    if (data == nullptr || size < nameLength + 2 * wordSize
        || std::memcmp (bytes + size - nameLength, sectionName, nameLength) != 0)
        return whole;

    const auto sectionSize = (std::uint64_t) juce::ByteOrder::littleEndianInt64 (bytes + size - nameLength - wordSize);

    if (sectionSize > size - nameLength - 2 * wordSize)
        return whole;

    const auto sectionStart = size - nameLength - wordSize - (std::size_t) sectionSize;
    const auto processorSize = sectionStart - wordSize;

    if (juce::ByteOrder::littleEndianInt64 (bytes + processorSize) != 0)
        return whole;

    if (sectionSize > maximumSectionBytes)
        return { data, processorSize, std::nullopt };

    return { data, processorSize, readBypass (bytes + sectionStart, (std::size_t) sectionSize) };
}
} // namespace ClapLayer
