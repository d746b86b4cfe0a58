#pragma once

#include <juce_core/juce_core.h>

namespace QAW
{
/** Reads text into the value the framework's reader (juce::JSON::parse) would make of it, with
    the same grammar, numbers and strings, but keeps of every object only the members named in
    keptMembers: the others are read and left out, and their names never become identifiers.
    The framework's reader puts every member name into its global name pool, a sorted list whose
    every new entry costs in proportion to the names seen in the last half minute; a stream of
    datagrams full of new names would hold the message thread longer and longer. Here a text
    costs time in proportion to its own length, whatever came before it.

    A void var where the framework's reader fails, and also where arrays and objects nest deeper
    than maximumDepth, or where a "-" is followed by anything but a digit: there the framework's
    reader takes a character's code for a digit and may read past the end of the text. Numbers
    are read as the framework reads them, but one that would overflow its readers is refused: an
    integer of more than 18 digits, or an exponent hasOverlongExponent finds. A string or a
    member name is text, whatever it looks like. Any thread. */
[[nodiscard]] juce::var readJson (const juce::String& text, int maximumDepth, const juce::Array<juce::Identifier>& keptMembers);
} // namespace QAW
