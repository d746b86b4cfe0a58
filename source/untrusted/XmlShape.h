#pragma once

#include <juce_core/juce_core.h>

namespace QAW
{
/** Nested elements the readers of outside XML take at most. What this program writes nests
    three deep (OVL, PARAM, MANUAL_OVERRIDE), the window's settings file two, an older preset two;
    the framework's reader recurses once per level, so a file of tens of thousands of levels
    would end the program. */
inline constexpr int maximumXmlDepth = 64;

/** True when the framework's XML reader can take text without harm: one document element,
    nested no deeper than maximumDepth, with no document type (and so no entity definitions),
    no processing instruction but a leading XML declaration, no entity reference but the five
    predefined ones and character references to real characters, and no element that holds an
    attribute twice (the framework would keep both copies, and what is shown would differ from
    what is saved) or any attribute the framework would decode as bytes ("base64:" names).

    Scans the text once, without recursion, following the reader's own rules closely enough
    that the reader never nests deeper than this scan counted; anything the scan does not
    understand is refused. Only the text up to the end of the document element is looked at,
    as the reader ignores the rest. Any thread. */
[[nodiscard]] bool hasSafeXmlShape (const juce::String& text, int maximumDepth = maximumXmlDepth);
} // namespace QAW
