/*
 * Converts dotted-decimal text to a packed 32-bit address and back. parse reads each octet digit
 * by digit and shifts it in, so the first octet lands in the top byte, which toString reads first.
 */
#include "platform/Ipv4Address.h"

namespace platform
{
std::optional<Ipv4Address> Ipv4Address::parse (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    std::uint32_t result = 0;

    for (int octet = 0; octet < 4; ++octet)
    {
        if (octet > 0)
        {
            if (p.getAndAdvance() != '.')
                return std::nullopt;
        }

        int value = 0, digits = 0;
        bool leadingZero = false;

        while (juce::CharacterFunctions::isDigit (*p))
        {
            // A zero may only stand alone: "0" passes, while "01" or "00" fails at the second
            // digit.
            if (digits == 0 && *p == '0')
                leadingZero = true;
            else if (leadingZero)
                return std::nullopt;

            value = value * 10 + (int) (p.getAndAdvance() - '0');

            if (++digits > 3 || value > 255)
                return std::nullopt;
        }

        if (digits == 0)
            return std::nullopt;

        result = (result << 8) | (std::uint32_t) value;
    }

    // Trailing text, as in "1.2.3.4.5", is refused here, as is 0.0.0.0.
    if (! p.isEmpty() || result == 0)
        return std::nullopt;

    return Ipv4Address { result };
}

juce::String Ipv4Address::toString() const
{
    return juce::String ((hostOrder >> 24) & 0xff) + "." + juce::String ((hostOrder >> 16) & 0xff) + "."
         + juce::String ((hostOrder >> 8) & 0xff) + "." + juce::String (hostOrder & 0xff);
}
} // namespace platform
