// The main of the test programs: host windows stay headless (VKLIVE_UI), whatever X display the suite runs beside,
// unless a test asks for X11 windows itself; then GoogleTest runs the cases.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("VKLIVE_UI", "headless", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
