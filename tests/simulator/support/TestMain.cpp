#include "support/PrivateNetwork.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    simtest::enterPrivateNetwork();  // first, while this is still the only thread
    return RUN_ALL_TESTS();
}
