// A failed init of the process's SDK object, in a child process: both engine halves are stopped again, so an uninit
// after it answers, a second init works, and the process ends cleanly whether or not it uninitialises first.
#include <gtest/gtest.h>

#include <string>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

TEST(SdkInitExitTest, AFailedInitRollsBackSoUninitAnswersARepeatInitWorksAndTheProcessEndsCleanly) {
    for (const char* mode : {"again", "exit"}) {
        SCOPED_TRACE(mode);
        vktest::TempDir dir("failed_init_exit");
        const std::string log = dir.File("child.log");
        EXPECT_EQ(0, vktest::ChildProcess::Run({VK_FAILED_INIT_EXIT_CHILD, mode}, log, 120'000))
            << dir.Read("child.log");
        const std::string out = dir.Read("child.log");
        EXPECT_NE(std::string::npos, out.find("first init: -1000")) << out;
        if (std::string(mode) == "again") {
            EXPECT_NE(std::string::npos, out.find("uninit after the failure: 0 success")) << out;
            EXPECT_NE(std::string::npos, out.find("second init: 0 success")) << out;
        }
    }
}

}  // namespace
