// The process's device manager at the process's end (label media): a program that exits with a camera, a media file
// and a microphone open ends cleanly, the devices' threads stopped before the device manager frees their data, and
// nothing they use at the end gone before them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

TEST(AVManagerExitMediaTest, DevicesLeftOpenHaveTheirThreadsStoppedBeforeTheirDataGoes) {
    vktest::TempDir dir("device_exit");
    const std::string file = dir.File("clip.mp4");
    ASSERT_EQ(std::system(("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i "
                           "sine=frequency=440:sample_rate=44100 -t 10 -c:v libx264 -pix_fmt yuv420p -c:a aac "
                           "-shortest '" +
                           file + "'")
                              .c_str()),
              0);
    const std::string log = dir.File("child.log");
    EXPECT_EQ(0, vktest::ChildProcess::Run({VK_DEVICE_EXIT_CHILD, file, dir.Path()}, log)) << dir.Read("child.log");
}

}  // namespace
