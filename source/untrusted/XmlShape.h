#pragma once

#include <juce_core/juce_core.h>

namespace QAW
{
/** What XML from outside may hold, whatever it is read as (see UntrustedXml). Each limit lies
    well above what any build of this program writes, and well below what makes reading it slow
    or deep.

    Nested elements: what this program writes nests three deep (OVL, PARAM, MANUAL_OVERRIDE), the
    window's settings file two, an older preset two; the framework's reader recurses once per
    level, so a file of tens of thousands of levels would end the program. */
inline constexpr int maximumXmlDepth = 64;

/** Attributes on one element. The device tree's root is the widest element the program writes:
    its vocabulary of 66 names, the preset's name, the window's settings, and what a preset
    brought along (see Service::maximumForeignPresetNames). The framework adds an attribute by
    searching the element's list for its name, so each one costs as much as all before it. */
inline constexpr int maximumXmlAttributesPerElement = 256;

/** Different tag and attribute names in one text. The framework keeps every name it reads in one
    sorted list for the whole process and moves the list's tail for each new one, so a text of
    ever new names costs the square of their number. The program's own trees use under a hundred. */
inline constexpr int maximumXmlNames = 1024;

/** The largest XML text read from a saved state or a preset. The program writes a few kilobytes;
    a host state also carries the last texts of the unit's stream, 64 KiB each at most. */
inline constexpr int maximumSavedXmlBytes = 4 * 1024 * 1024;

/** The framework's reader appends each entity reference and each run of plain characters of an
    attribute value to what it has read of the value so far, measuring and copying all of it each
    time: a value costs it its length for every reference it holds. Text the framework reads
    itself (a settings file, and XML kept in one of its values) may hold no attribute value whose
    characters times its references passes this, counting as references also the characters the
    framework's writer will turn into references when it saves the value again (all but letters,
    digits and a few signs). The program writes a few references in short values; the framework
    reads a value at this bound in milliseconds. */
inline constexpr juce::int64 maximumFrameworkAttributeWork = juce::int64 (1) << 26;

/** A character the framework's writer puts into an attribute value as it is; it writes every
    other one as a reference. */
[[nodiscard]] bool isWrittenAsItIsByTheFramework (juce::juce_wchar c) noexcept;

/** Whether an attribute value of this text, as the framework's writer writes it, is read by the
    framework's reader in time (see maximumFrameworkAttributeWork). */
[[nodiscard]] bool isQuickForTheFrameworkAsAnAttributeValue (const juce::String& value);

/*  Text the framework reads itself also holds no element after a text among its siblings: the
    framework writes a settings value kept as XML on one line when it reads it, and its one-line
    writer then writes a line end it does not have (it passes a null pointer on). The framework
    writes no text beside elements in its settings files. */

/** Elements are not bounded for every use: reading them costs time in proportion to their
    number, and a host state holds one more for each unit the program met. A preset of either
    layout becomes a tree that is copied, merged and saved again, element by element, so its
    readers take at most this many. The program writes a root and a PARAM element per
    parameter, the older layout a root and six knobs; room is left for what a preset of another
    build carries (see Service::maximumForeignPresetElements). */
inline constexpr int maximumPresetXmlElements = 8192;
} // namespace QAW
