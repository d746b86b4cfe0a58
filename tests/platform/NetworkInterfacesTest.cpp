/*
 * Tests how a broadcast target is worked out from an address, its netmask and whether the
 * interface can broadcast, and how listIpv4Interfaces reports interface addresses. The calculation
 * is checked directly over a table. The listing test needs a private network namespace and the ip
 * tool. It builds a veth pair, gives it addresses, and reads back the rows of one interface at a
 * time through rowsOf.
 */
#include <gtest/gtest.h>

#include "platform/NetworkInterfaces.h"
#include "support/PrivateNetwork.h"
#include "support/VethPair.h"

#include <algorithm>

using platform::broadcastTargetFor;

namespace
{
constexpr std::uint32_t quad (std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    // Packs four octets into one host-order value: quad (192, 0, 2, 255) is 0xc00002ff.
    return (a << 24) | (b << 16) | (c << 8) | d;
}

constexpr std::uint32_t prefixMask (int bits)
{
    // A prefix of 0 is handled on its own because shifting a 32-bit value by 32 is undefined in
    // C++. For example, prefixMask (25) is 0xffffff80.
    return bits == 0 ? 0u : ~0u << (32 - bits);
}

std::vector<platform::Ipv4InterfaceAddress> rowsOf (const std::string& interfaceName)
{
    std::vector<platform::Ipv4InterfaceAddress> rows;

    // A listing that fails gives the same empty vector as an interface that has no rows.
    if (const auto all = platform::listIpv4Interfaces())
        std::copy_if (all->begin(), all->end(), std::back_inserter (rows),
                      [&] (const auto& row) { return row.interfaceName == interfaceName; });

    return rows;
}
} // namespace

TEST (NetworkInterfaces, BroadcastTargetKeepsTheNetworkAndFillsTheHostPart)
{
    struct Case { const char* name; std::uint32_t address; int prefix; bool canBroadcast; std::uint32_t target; };

    const Case cases[] = {
        { "/24", quad (192, 0, 2, 1), 24, true, quad (192, 0, 2, 255) },
        { "/25 lower half", quad (198, 51, 100, 1), 25, true, quad (198, 51, 100, 127) },
        { "/25 upper half", quad (198, 51, 100, 200), 25, true, quad (198, 51, 100, 255) },
        { "/30", quad (192, 0, 2, 9), 30, true, quad (192, 0, 2, 11) },
        { "/32 is the address itself", quad (192, 0, 2, 7), 32, true, quad (192, 0, 2, 7) },
        { "no broadcast: the network address", quad (192, 0, 2, 77), 24, false, quad (192, 0, 2, 0) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (broadcastTargetFor (c.address, prefixMask (c.prefix), c.canBroadcast), c.target) << c.name;
}

TEST (NetworkInterfaces, ListsEveryAddressOfInterfacesThatAreUpButNotLoopback)
{
    SIMTEST_REQUIRE_PRIVATE_NETWORK();

    if (! simtest::haveIpTool())
        GTEST_SKIP() << "the 'ip' tool is needed to build veth pairs";

    // The private namespace starts with loopback alone.
    const auto before = platform::listIpv4Interfaces();
    ASSERT_TRUE (before.has_value());
    // Loopback is never listed, so a namespace holding only loopback yields a present but empty
    // list rather than a failure.
    EXPECT_TRUE (before->empty());

    simtest::VethPair pair ("nia", "nib");
    ASSERT_TRUE (pair.ready());
    ASSERT_TRUE (pair.addAddress ("nia", "192.0.2.1/24") && pair.addAddress ("nia", "198.51.100.1/25")
                 && pair.addAddress ("nib", "192.0.2.2/24"));

    const auto rows = rowsOf ("nia");
    ASSERT_EQ (rows.size(), 2u);

    for (const auto& row : rows)
    {
        EXPECT_TRUE (row.canBroadcast);
        // Each row carries its own prefix, so the two addresses on one interface get different
        // targets: .255 for the /24 and .127 for the /25.
        const auto expected = row.address == quad (192, 0, 2, 1) ? quad (192, 0, 2, 255) : quad (198, 51, 100, 127);
        EXPECT_EQ (row.broadcastTarget, expected);
        EXPECT_EQ (row.netmask, row.address == quad (192, 0, 2, 1) ? prefixMask (24) : prefixMask (25));
    }

    EXPECT_EQ (rowsOf ("nib").size(), 1u);
    EXPECT_TRUE (rowsOf ("lo").empty());

    ASSERT_TRUE (simtest::runCommand ("ip link set nib down"));
    // An interface that is down drops out of the listing entirely.
    EXPECT_TRUE (rowsOf ("nib").empty());
    // Only the interface's own up state matters, not whether its veth peer is up.
    EXPECT_EQ (rowsOf ("nia").size(), 2u);  // up, though its peer is gone
}
