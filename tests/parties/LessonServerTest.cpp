// A whole lesson across processes, per road (core: nginx carries the anchor's H.264 and AAC; vendor: the vendor
// layer's cloud on the hub server carries the streams): both parties log in, the anchor goes on air, the viewer
// watches and hears the anchor's microphone, a chat line passes each way, the live ends and both quit; every process
// exits 0. And a step that fails ends the run with "fail STEP why" and every process ended by its id.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "parties/LessonRun.h"

namespace vktest {
namespace {

// Start-up and the first login of a sanitised client on a loaded machine take longer than a step's usual limit.
constexpr int kLoginLimitMs = 60000;

// The tone of the parties' synthetic microphones.
constexpr double kAnchorToneHz = 440;

// The platform server's arguments of the vendor road: its room replies select the media vendor.
const std::vector<std::string> kVendorRoadArgs = {"--road", "vendor"};

bool OnVendorRoad(const LessonRun& run) { return run.PlatformArgs() == kVendorRoadArgs; }

const LessonPhaseRegistrar kOnAir(
    {100,
     "log in, enter and go on air",
     {{"anchor", "login", kLoginLimitMs}, {"anchor", "enter"}, {"anchor", "onair", LessonRun::kOnAirLimitMs}},
     [](LessonRun& run) {
         // The vendor road's streams stay in the hub server's cloud, off nginx: the
         // viewer's frames are their proof.
         if (OnVendorRoad(run)) return std::string();
         const std::vector<std::string> codecs = run.ProbeStream(LessonRun::kStepLimitMs);
         if (codecs == std::vector<std::string>{"aac", "h264"}) return std::string();
         std::string read;
         for (const std::string& c : codecs) read += " " + c;
         return "ffprobe read no H.264 and AAC from nginx (read:" + read + ")";
     }});
// The anchor's microphone is the synthetic tone microphone (440 Hz): the viewer hears it on its speakers.
const LessonPhaseRegistrar kWatch({110,
                                   "the viewer watches and hears the anchor",
                                   {{"viewer", "login", kLoginLimitMs}, {"viewer", "enter"}, {"viewer", "plays"}},
                                   [](LessonRun& run) { return run.Hears("viewer", kAnchorToneHz); }});
const LessonPhaseRegistrar kChat({200,
                                  "a chat line each way",
                                  {{"anchor", "chat-send hello from the anchor"},
                                   {"viewer", "chat-see hello from the anchor"},
                                   {"viewer", "chat-send hello from the viewer"},
                                   {"anchor", "chat-see hello from the viewer"}},
                                  nullptr});
const LessonPhaseRegistrar kEnd({900,
                                 "the live ends and both quit",
                                 {{"anchor", "endlive"}, {"viewer", "ended"}, {"viewer", "quit"}, {"anchor", "quit"}},
                                 nullptr});

// The core road: the demo room's replies as the route file has them (the media library's own push over RTMP).
const LessonRoadRegistrar kCore({"core", nullptr, {}});
// The vendor road: the platform's room replies select the media vendor, so both parties' streams go through the
// vendor layer's cloud on the hub server.
const LessonRoadRegistrar kVendor({"vendor", nullptr, kVendorRoadArgs});

class LessonTest : public ::testing::TestWithParam<LessonRoad> {};

TEST_P(LessonTest, AWholeLessonHoldsAndEveryProcessExitsZero) {
    LessonRun run;
    ASSERT_TRUE(run.StartServers(GetParam().select, GetParam().platformArgs)) << run.Error();
    ASSERT_TRUE(run.StartParty("anchor")) << run.Error();
    ASSERT_TRUE(run.StartParty("viewer")) << run.Error();

    ASSERT_TRUE(run.RunPhases(OrderedLessonPhases())) << run.Error() << "\n" << run.Logs();

    EXPECT_EQ(run.WaitParty("viewer"), 0) << run.Logs();
    EXPECT_EQ(run.WaitParty("anchor"), 0) << run.Logs();
    const std::map<std::string, int> servers = run.StopServers();
    for (const auto& [name, code] : servers) EXPECT_EQ(code, 0) << name << "\n" << run.Logs();
    EXPECT_GT(run.LeftMs(), 0) << "the lesson took longer than " << LessonRun::kLessonLimitMs << " ms";
}

INSTANTIATE_TEST_SUITE_P(Roads, LessonTest, ::testing::ValuesIn(LessonRoads()),
                         [](const ::testing::TestParamInfo<LessonRoad>& info) { return info.param.name; });

// The anchor's room entry refused by the platform: the step answers "fail enter" with the platform's words, and the
// run ends every process it started, by id.
TEST(LessonFailureTest, ARefusedRoomEntryFailsTheEnterStepAndEveryProcessIsEnded) {
    constexpr char kRefusal[] = "the demo room is closed today";
    LessonRun run;
    ASSERT_TRUE(run.StartServers([&](Json::Value& routes) {
        for (Json::Value& route : routes["routes"]) {
            if (route["path"].asString() != "/learn/app/clientapi/live/queryLiveRoomDetailById.do") continue;
            Json::Value refused;
            refused["code"] = "1";
            refused["message"] = kRefusal;
            route["json"] = refused;
        }
    })) << run.Error();
    ASSERT_TRUE(run.StartParty("anchor")) << run.Error();

    ASSERT_FALSE(run.Run({{"anchor", "login", kLoginLimitMs}, {"anchor", "enter"}})) << run.Logs();
    EXPECT_NE(run.Error().find("anchor enter: fail enter "), std::string::npos) << run.Error();
    EXPECT_NE(run.Error().find(kRefusal), std::string::npos) << run.Error() << "\n" << run.Logs();

    const std::vector<pid_t> started = run.StartedPids();
    const std::vector<pid_t> ended = run.EndAll();
    EXPECT_EQ(ended.size(), started.size()) << "every process still ran and was ended";
    for (pid_t pid : started) {
        EXPECT_TRUE(std::find(ended.begin(), ended.end(), pid) != ended.end()) << pid;
        EXPECT_NE(kill(pid, 0), 0) << "process " << pid << " still runs";
    }
}

}  // namespace
}  // namespace vktest
