#pragma once

#include "support/PrivateNetwork.h"
#include "support/SimulatedUnit.h"
#include "support/TestSockets.h"
#include "unit_simulator/Unit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace simtest {

inline sim::UnitConfig loopbackConfig() { return TestSupport::quietUnitConfig("127.0.0.1", "0123456789"); }

// A unit on loopback with a kernel-chosen HTTP port; discovery is tested on veth pairs.
class LoopbackUnitTest : public ::testing::Test {
protected:
    static constexpr milliseconds kDeadline = simtest::kDeadline;

    void SetUp() override {
        SIMTEST_REQUIRE_PRIVATE_NETWORK();
        startUnit(loopbackConfig());
    }

    void startUnit(const sim::UnitConfig& config) {
        unit = TestSupport::startUnit(config);
    }

    std::unique_ptr<sim::Unit> unit;
};

}  // namespace simtest
