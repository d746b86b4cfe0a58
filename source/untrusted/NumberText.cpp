/*
 * Thin wrappers over the number readers: leadingNumber refuses overlong exponents before parsing,
 * and both forms of portAtStartOf pass their leading integer through one port check.
 */
#include "untrusted/NumberText.h"

#include "untrusted/PortNumber.h"
#include "untrusted/UntrustedText.h"

namespace QAW
{
namespace
{
std::optional<int> portFrom (long long number) noexcept
{
    // The whole 64-bit value is judged before it is narrowed, so 4294967376, which would narrow to
    // 80, is not taken as 80.
    if (QAW::isPortNumber (number))
        return (int) number;

    return std::nullopt;
}
} // namespace

double leadingNumber (const juce::String& text)
{
    return hasOverlongExponent (text) ? 0.0 : text.getDoubleValue();
}

std::optional<int> portAtStartOf (const juce::String& text) noexcept
{
    return portFrom (leadingInteger (text.getCharPointer()));
}

std::optional<int> portAtStartOf (const char* text) noexcept
{
    return portFrom (leadingInteger (text));
}
} // namespace QAW
