// scripts/run --check on an X server of the test's own: the whole system started by one command, driven through its
// windows (login, room entry, on air with the network delay shown, the stream read by ffprobe, a viewer showing the
// anchor's camera, a chat line each way between the two clients through the hub, each client's main window written
// into the run's logs, both clients closed), and run a second time right after on a screen of the main window's own
// size, 1366 x 768 (the first run freed its ports and left no run folder), the second time with a sound server of the
// test's own, whose default sink must play the anchor's tone while the viewer watches; and once on the media vendor's
// road, with the sound server too.
#include <dirent.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/PulseAudioServer.h"
#include "support/SourcePaths.h"
#include "support/TempDir.h"
#include "support/x11/XvfbDisplay.h"

namespace {

// One run's limit: every step of the check has its own, and a sanitised build on a busy machine starts slowly.
constexpr uint64_t kRunLimitMs = 900'000;
constexpr char kSpeakers[] = "speakers";
// What the run says of the viewer's sound: the tone heard (its frequency and level follow), or no sound server.
constexpr char kToneHeard[] = "run: check: the default sink plays 4";
constexpr char kNoSoundServer[] = "run: check: no sound server";

// The desktop's sound server for a run: a private one whose default sink is a null sink; the run's environment
// entries that make the clients use it.
std::vector<std::string> SoundServerEnvironment(vktest::PulseAudioServer& server) {
    EXPECT_TRUE(server.Ok()) << server.Log();
    EXPECT_GE(server.AddNullSink(kSpeakers, kSpeakers), 0);
    EXPECT_TRUE(server.Command({"set-default-sink", kSpeakers}));
    return {"PULSE_SERVER=" + server.Address(), "VKLIVE_MACHINE_DEVICES=1"};
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

TEST(RunCheckTest, TheDrivenRunHoldsTwiceInARowOnALargeAndTheSmallestScreenAndLeavesNothingBehind) {
    vktest::XvfbDisplay* display = vktest::XvfbDisplay::Get();
    ASSERT_NE(nullptr, display) << vktest::XvfbDisplay::LastError();
    std::unique_ptr<vktest::XvfbDisplay> smallest = vktest::XvfbDisplay::StartScreen("1366x768x24");
    ASSERT_NE(nullptr, smallest) << vktest::XvfbDisplay::LastError();
    vktest::TempDir runs("run-check");
    const std::string parent = runs.File("runs");
    const std::string runtime = runs.File("runtime");
    ASSERT_EQ(0, vktest::ChildProcess::Run({"mkdir", "-m", "0700", parent, runtime}));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("run " + std::to_string(round));
        const std::string screen = round == 1 ? display->Name() : smallest->Name();
        const std::string log = runs.File("run-" + std::to_string(round) + ".log");
        vktest::ChildProcess run;
        vktest::ChildProcess::Launch launch;
        launch.environment = {"DISPLAY=" + screen, "TMPDIR=" + parent, "XDG_RUNTIME_DIR=" + runtime,
                              "BUILD_DIR=" + vktest::BuildRoot()};
        // The second run's desktop has a sound server.
        std::unique_ptr<vktest::PulseAudioServer> sound;
        if (round == 2) {
            sound = std::make_unique<vktest::PulseAudioServer>();
            for (std::string& entry : SoundServerEnvironment(*sound)) launch.environment.push_back(std::move(entry));
        }
        ASSERT_TRUE(run.Start({"bash", vktest::SourceRoot() + "/scripts/run", "--check"}, log, launch));
        const int code = run.Wait(kRunLimitMs);
        const std::string said = runs.Read("run-" + std::to_string(round) + ".log");
        EXPECT_EQ(0, code) << said;
        // Each chat line as the other client's chat panel showed it, under its sender's name.
        for (const char* line :
             {"run: check: network delay ", "run: check: the viewer shows the anchor's colour bars\n",
              "run: check: Demo Viewer", "hello from the viewer\n", "run: check: Demo Anchor",
              "hello from the anchor\n", "anchor-main.png", "run: check: every step held\n",
              round == 2 ? kToneHeard : kNoSoundServer}) {
            EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
        }
        EXPECT_TRUE(Entries(parent).empty()) << "a run folder was left";
        EXPECT_TRUE(Entries(runtime).empty()) << "the run's state file was left";
        if (code != 0) break;
    }
}

// The same driven run with the demo room on the media vendor's road: both clients' streams go through the vendor
// layer's cloud on the hub server (nothing reaches nginx, so the viewer's picture is the proof: the anchor's camera,
// not a pattern of the vendor layer's own), and the viewer plays the anchor's tone on the desktop's default sink.
TEST(RunCheckTest, TheDrivenRunHoldsOnTheVendorRoad) {
    vktest::XvfbDisplay* display = vktest::XvfbDisplay::Get();
    ASSERT_NE(nullptr, display) << vktest::XvfbDisplay::LastError();
    vktest::TempDir runs("run-check-vendor");
    const std::string parent = runs.File("runs");
    const std::string runtime = runs.File("runtime");
    ASSERT_EQ(0, vktest::ChildProcess::Run({"mkdir", "-m", "0700", parent, runtime}));
    vktest::ChildProcess run;
    vktest::ChildProcess::Launch launch;
    launch.environment = {"DISPLAY=" + display->Name(), "TMPDIR=" + parent, "XDG_RUNTIME_DIR=" + runtime,
                          "BUILD_DIR=" + vktest::BuildRoot()};
    vktest::PulseAudioServer sound;
    for (std::string& entry : SoundServerEnvironment(sound)) launch.environment.push_back(std::move(entry));
    ASSERT_TRUE(run.Start({"bash", vktest::SourceRoot() + "/scripts/run", "--check", "--road", "vendor"},
                          runs.File("run.log"), launch));
    const int code = run.Wait(kRunLimitMs);
    const std::string log = runs.Read("run.log");
    EXPECT_EQ(0, code) << log;
    EXPECT_NE(std::string::npos, log.find("media road: vendor")) << log;
    EXPECT_NE(std::string::npos, log.find("run: check: the viewer shows the anchor's colour bars\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("codec_name=")) << "ffprobe ran on the vendor road";
    EXPECT_NE(std::string::npos, log.find(kToneHeard)) << log;
    EXPECT_TRUE(Entries(parent).empty()) << "a run folder was left";
    EXPECT_TRUE(Entries(runtime).empty()) << "the run's state file was left";
}

}  // namespace
