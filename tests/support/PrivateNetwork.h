#pragma once

#include <gtest/gtest.h>

#include <string>

namespace simtest {

// Moves the test process into a network namespace of its own before any thread exists, so
// nothing a test binds or configures can reach the machine's real interfaces, and parallel
// test processes cannot collide on ports or interface names.
void enterPrivateNetwork();

// True once the process is known to be cut off from the machine's own network.
bool inPrivateNetwork();

// Runs a shell command inside the private namespace; false when it failed.
bool runCommand(const std::string& command);

bool haveIpTool();

}  // namespace simtest

#define SIMTEST_REQUIRE_PRIVATE_NETWORK()                                                              \
    do {                                                                                                \
        if (!::simtest::inPrivateNetwork())                                                             \
            GTEST_SKIP() << "needs a private network namespace (run as root, or under 'unshare -n')";   \
    } while (false)
