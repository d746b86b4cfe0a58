/*
 * Judges whether the framework's reader would read an attribute value quickly once its writer
 * saves it, by weighing the value's length against the characters written as references.
 */
#include "untrusted/XmlShape.h"

#include <cstring>

namespace QAW
{
bool isWrittenAsItIsByTheFramework (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || (c != 0 && c < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", (int) c) != nullptr);
}

bool isQuickForTheFrameworkAsAnAttributeValue (const juce::String& value)
{
    juce::int64 characters = 0;
    juce::int64 references = 0;

    for (auto c = value.getCharPointer(); ! c.isEmpty(); ++c)
    {
        ++characters;

        if (! isWrittenAsItIsByTheFramework (*c))
            ++references;
    }

    // For example, 10,000 characters with 7,000 references cost 70,000,000, which is above 2^26
    // (67,108,864), so the value is refused.
    return references * characters <= maximumFrameworkAttributeWork;
}
} // namespace QAW
