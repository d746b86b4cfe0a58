/*
 * Checks the text the simulator sends on its data stream: `formatNumber` writes values compactly,
 * and `formatKnobDatagram` builds a JSON-like datagram with one row per knob. The last test reads
 * a datagram back with the client's own parser to show every value and override flag survives.
 */
#include "support/ClientRules.h"
#include "unit_simulator/StreamFormat.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(StreamFormat, NumbersAreWrittenCompactly) {
    const std::pair<double, const char*> cases[] = {
        {127, "127"}, {0, "0"}, {64.5, "64.5"}, {255, "255"}, {0.1, "0.1"}, {-3.25, "-3.25"}, {1000000, "1000000"}};
    // Whole values have no decimal point, and fractions have no trailing zeros, for example 64.5
    // and not 64.50.
    for (const auto& [value, text] : cases) EXPECT_EQ(sim::formatNumber(value), text) << value;
}

TEST(StreamFormat, DatagramHasTheExactTextForm) {
    sim::KnobPanelSnapshot panel{};
    panel[1].value = 127;
    panel[3].value = 64.5;
    panel[3].overridden = true;
    panel[7].value = 255;

    // Each knob row has 5 entries: the value comes first, and the override flag comes last as 1 or
    // 0. The second argument appears as `comp`.
    EXPECT_EQ(sim::formatKnobDatagram(panel, 2),
              "{\"knobs\": [[0,0,0,0,0],[127,0,0,0,0],[0,0,0,0,0],[64.5,0,0,0,1],[0,0,0,0,0],[0,0,0,0,0],"
              "[0,0,0,0,0],[255,0,0,0,0]], \"comp\": 2}");
}

TEST(StreamFormat, ComputerReadsEveryKnobBack) {
    sim::KnobPanelSnapshot panel{};
    for (int id = 0; id < sim::kKnobCount; ++id) {
        // Values are `id * 10.5`, so knob 3 holds 31.5 and, since 3 % 3 == 0, is marked
        // overridden.
        panel[id].value = id * 10.5;
        panel[id].overridden = id % 3 == 0;
    }
    const auto rows = simtest::client::knobRowsFromDatagram(sim::formatKnobDatagram(panel, 0));
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), static_cast<std::size_t>(sim::kKnobCount));
    for (int id = 0; id < sim::kKnobCount; ++id) {
        EXPECT_EQ((*rows)[id][0], id * 10.5);
        EXPECT_EQ((*rows)[id][4], id % 3 == 0 ? 1 : 0);
    }
}

}  // namespace
