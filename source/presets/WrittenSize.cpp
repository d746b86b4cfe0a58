#include "presets/WrittenSize.h"

#include "untrusted/XmlShape.h"

namespace Service
{
namespace
{
// The framework's default text format.
constexpr juce::int64 lineWrapLength = 60;

juce::int64 decimalDigits (juce::uint32 value) noexcept
{
    juce::int64 digits = 1;

    for (; value >= 10; value /= 10)
        ++digits;

    return digits;
}

/** An attribute value as the writer spells it: some characters as they are, markup signs as
    named references, line ends and everything else as decimal character references. */
juce::int64 escapedSize (const juce::String& text) noexcept
{
    juce::int64 size = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = (juce::uint32) *p;

        if (QAW::isWrittenAsItIsByTheFramework ((juce::juce_wchar) c))
            size += 1;
        else if (c == '&')
            size += 5; // &amp;
        else if (c == '"')
            size += 6; // &quot;
        else if (c == '<' || c == '>')
            size += 4; // &lt; &gt;
        else
            size += 3 + decimalDigits (c); // &#...;
    }

    return size;
}
} // namespace

juce::int64 writtenAttributeSize (const juce::Identifier& name, const juce::var& value)
{
    return 1 + (juce::int64) name.toString().getNumBytesAsUTF8() + 2 + escapedSize (value.toString()) + 1;
}

juce::int64 attributeLineSize (const juce::ValueTree& element, int indentation)
{
    return lineEndSize + indentation + element.getType().toString().length() + 1;
}

juce::int64 writtenSize (const juce::ValueTree& tree, int indentation)
{
    const auto name = (juce::int64) tree.getType().toString().getNumBytesAsUTF8();
    auto size = indentation + 1 + name;

    // A line is wrapped before an attribute once it holds more than the wrap length.
    juce::int64 lineLength = 0;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        if (lineLength > lineWrapLength)
        {
            size += attributeLineSize (tree, indentation);
            lineLength = 0;
        }

        const auto property = tree.getPropertyName (i);
        const auto attribute = writtenAttributeSize (property, tree.getProperty (property));
        size += attribute;
        lineLength += attribute;
    }

    if (tree.getNumChildren() == 0)
        return size + 2; // "/>"

    size += 1; // ">"

    for (const auto& child : tree)
        size += lineEndSize + writtenSize (child, indentation + indentationStep);

    return size + lineEndSize + indentation + 2 + name + 1; // "</name>"
}
} // namespace Service
