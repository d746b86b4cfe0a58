/*
 * Checks that leadingInteger and leadingNumber read only the number at the start of a text, and
 * that portAtStartOf turns the same reading into a port or into nothing. Each integer case runs
 * through both the raw char pointer and the juce::String overloads, so the two kinds of text must
 * agree.
 */
#include <gtest/gtest.h>

#include "untrusted/NumberText.h"

#include <limits>

// One reader for the integers and ports the program takes from outside (an environment variable,
// the unit's "/info" page, parameter ids), whatever kind of text holds them.

namespace
{
TEST (NumberText, ReadsTheLeadingIntegerAsAtolDoesAndSaturates)
{
    constexpr auto most = std::numeric_limits<long long>::max();

    // port is the expected portAtStartOf result. The cases give 80 and 65535 but nothing for 0,
    // -80 and 65536, so only 1 to 65535 counts as a port.
    struct Case { const char* text; long long value; std::optional<int> port; };
    // Texts past the range saturate rather than wrap: the negative side stops at -most, not at the
    // type's minimum. A sign followed by a space reads no digits and gives 0.
    const Case cases[] = {
        { "8080", 8080, 8080 },        { " \t\n8080x", 8080, 8080 }, { "+80", 80, 80 },
        { "-80", -80, std::nullopt },  { "- 80", 0, std::nullopt },  { "", 0, std::nullopt },
        { "0", 0, std::nullopt },      { "65535", 65535, 65535 },    { "65536", 65536, std::nullopt },
        { "9999999999", 9999999999LL, std::nullopt },
        { "99999999999999999999999", most, std::nullopt },
        { "-99999999999999999999999", -most, std::nullopt },
        { "18446744073709559080", most, std::nullopt }, // 8080 had the reading wrapped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const juce::String text (c.text);
        EXPECT_EQ (QAW::leadingInteger (c.text), c.value);
        EXPECT_EQ (QAW::leadingInteger (text.getCharPointer()), c.value);
        EXPECT_EQ (QAW::portAtStartOf (c.text), c.port);
        EXPECT_EQ (QAW::portAtStartOf (text), c.port);
    }

    // A null pointer reads as 0 and as no port.
    EXPECT_EQ (QAW::leadingInteger (static_cast<const char*> (nullptr)), 0);
    EXPECT_EQ (QAW::portAtStartOf (static_cast<const char*> (nullptr)), std::nullopt);
}

TEST (NumberText, ReadsTheLeadingNumberButNoOverlongExponent)
{
    struct Case { const char* text; double value; };
    const Case cases[] = {
        { "0.5", 0.5 }, { " 2.5x", 2.5 }, { "-1", -1.0 }, { "1e3", 1000.0 }, { "loud", 0.0 },
        { "1e999999999", std::numeric_limits<double>::infinity() },
        { "1e9999999999", 0.0 }, { "1.5E+00000000000000012345678901", 0.0 },
    };

    // The exponent's digit count decides, not its value. Nine nines overflow to infinity, ten give
    // 0.0, and so does the long exponent made mostly of leading zeros.
    for (const auto& c : cases)
        EXPECT_EQ (QAW::leadingNumber (c.text), c.value) << c.text;
}
} // namespace
