#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Service
{
/** What the framework's writer takes for a tree in a file (juce::ValueTree::createXml, then
    juce::XmlElement::writeTo in its default format: indented, attributes wrapped after 60
    characters, CR LF line ends). Each character outside ASCII and each markup sign becomes a
    reference of up to ten bytes, and each wrapped line is indented past its element's name, so
    this is not the size of the text a tree was read from. The same tree on one line, as a host
    state holds it, takes no more.

    Counted without writing anything, in time that grows with the tree's names and values. Any
    thread that may read the tree. */

/** The bytes of a tree whose first line is indented so, without a line end after it. */
[[nodiscard]] juce::int64 writtenSize (const juce::ValueTree& tree, int indentation = 0);

/** The bytes of one attribute: a space, its name, "=" and its value in quotes. */
[[nodiscard]] juce::int64 writtenAttributeSize (const juce::Identifier& name, const juce::var& value);

/** The most a wrapped line adds in front of an attribute of an element indented so: a line end,
    and the indentation past the element's name. */
[[nodiscard]] juce::int64 attributeLineSize (const juce::ValueTree& element, int indentation);

/** The bytes in front of a child written on a line of its own: a line end. */
inline constexpr juce::int64 lineEndSize = 2;

/** The indentation of each level of children. */
inline constexpr int indentationStep = 2;
} // namespace Service
