// The main of the test programs: host windows stay headless (VKLIVE_UI), whatever X display the suite runs beside,
// unless a test asks for X11 windows itself, and a failed test's temporary folders stay for a look at its logs; then
// GoogleTest runs the cases.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/TempDir.h"

int main(int argc, char** argv) {
    setenv("VKLIVE_UI", "headless", 1);
    vktest::TempDir::KeepWhen([] { return ::testing::Test::HasFailure(); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
