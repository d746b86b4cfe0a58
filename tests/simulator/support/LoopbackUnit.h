#pragma once

#include "support/PrivateNetwork.h"
#include "unit_simulator/Unit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace simtest {

inline sim::UnitConfig loopbackConfig() {
    sim::UnitConfig config;
    config.address = "127.0.0.1";
    config.serial = "0123456789";
    config.httpPort = 0;
    config.discoveryEnabled = false;
    config.streamRunning = false;
    return config;
}

// A unit on loopback with a kernel-chosen HTTP port; discovery is tested on veth pairs.
class LoopbackUnitTest : public ::testing::Test {
protected:
    static constexpr std::chrono::milliseconds kDeadline{5000};

    void SetUp() override {
        SIMTEST_REQUIRE_PRIVATE_NETWORK();
        startUnit(loopbackConfig());
    }

    void startUnit(const sim::UnitConfig& config) {
        unit = std::make_unique<sim::Unit>(config);
        unit->start();
    }

    std::unique_ptr<sim::Unit> unit;
};

}  // namespace simtest
