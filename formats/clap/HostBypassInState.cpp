#include "HostBypassInState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>

namespace ClapLayer
{
namespace
{
const char* const sectionName = "JUCEPrivateData";
const juce::Identifier bypassProperty { "Bypass" };
constexpr std::size_t wordSize = sizeof (juce::int64);

// The value tree's own stream layout: its type, its properties (name, then the value's size and
// a marker for its kind), its children. The framework's reader of that layout trusts the counts
// it finds (a forged child count reserves memory for that many), so the one tree this section
// holds is read here, by a reader that takes nothing on trust.
constexpr int maxProperties = 8;
constexpr char boolTrueMarker = 2, boolFalseMarker = 3;

std::optional<bool> readBypass (const char* section, std::size_t size)
{
    juce::MemoryInputStream in (section, size, false);

    if (in.readString() != sectionName)
        return std::nullopt;

    const auto numProperties = in.readCompressedInt();

    if (numProperties < 0 || numProperties > maxProperties)
        return std::nullopt;

    std::optional<bool> bypassed;

    for (int i = 0; i < numProperties; ++i)
    {
        const auto name = in.readString();
        const auto valueBytes = in.readCompressedInt();

        if (name.isEmpty() || valueBytes < 1 || valueBytes > in.getNumBytesRemaining())
            return std::nullopt;

        const auto marker = in.readByte();
        in.skipNextBytes (valueBytes - 1);

        if (name == bypassProperty.toString() && (marker == boolTrueMarker || marker == boolFalseMarker))
            bypassed = marker == boolTrueMarker;
    }

    // No children, and nothing after the tree.
    if (in.readCompressedInt() != 0 || ! in.isExhausted())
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

    return { data, processorSize, readBypass (bytes + sectionStart, (std::size_t) sectionSize) };
}
} // namespace ClapLayer
