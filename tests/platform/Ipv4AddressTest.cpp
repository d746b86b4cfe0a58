#include <gtest/gtest.h>

#include "platform/Ipv4Address.h"

TEST (Ipv4Address, AcceptsOnlyPlainDottedQuads)
{
    struct Case { const char* text; bool valid; juce::uint32 value; };

    const Case cases[] = {
        { "192.0.2.7", true, 0xc0000207u },
        { "255.255.255.255", true, 0xffffffffu },
        { "10.0.0.0", true, 0x0a000000u },
        { "0.0.0.0", false, 0 },       // Linux would connect that to this machine
        { "", false, 0 },
        { "192.0.2", false, 0 },
        { "192.0.2.7.1", false, 0 },
        { "192.0.2.256", false, 0 },
        { "192.0.02.7", false, 0 },
        { " 192.0.2.7", false, 0 },
        { "192.0.2.7 ", false, 0 },
        { "192.0.2.7\r\nX: y", false, 0 },
        { "host.example", false, 0 },
        { "1..2.3", false, 0 },
        { "1234.0.0.1", false, 0 },
        { "....", false, 0 },
        { "1.2.3.00", false, 0 },
        { "1.2.3.4.", false, 0 },
        { "-1.2.3.4", false, 0 },
        { "+1.2.3.4", false, 0 },
        { "0x1.2.3.4", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto parsed = platform::Ipv4Address::parse (c.text);
        // ASSERT_EQ leaves the test at the first mismatch, so parsed is never dereferenced when it
        // is empty.
        ASSERT_EQ (parsed.has_value(), c.valid);

        if (c.valid)
        {
            EXPECT_EQ (parsed->hostOrder, c.value);
            // Printing the same text back shows that nothing was silently normalised on the way
            // in.
            EXPECT_EQ (parsed->toString(), c.text);
        }
    }
}
