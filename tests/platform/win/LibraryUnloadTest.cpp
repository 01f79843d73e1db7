// The unload steps of a library while the process exits: a step added then is taken without harm.
#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

TEST(LibraryUnloadTest, AStepAddedWhileTheProcessExitsIsTakenSafely) {
    vktest::TempDir dir("unload_exit");
    const std::string log = dir.File("child.log");
    EXPECT_EQ(vktest::ChildProcess::Run({VK_UNLOAD_EXIT_CHILD}, log), 0) << dir.Read("child.log");
}

}  // namespace
