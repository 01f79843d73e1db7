// The media-file share over the real media library: the user logs in against the loopback platform server, enters a
// room as its anchor, and OpenMediaShare of a two-second film made by the ffmpeg program answers its duration, 2
// seconds; the share is closed and the room left.
#include <chrono>
#include <memory>
#include <string>

#include "avmanager/AVManager.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/avmanager/SyntheticKinds.h"
#include "livecontrol/LiveControlImpl.h"
#include "livemanager/LiveManager.h"
#include "ref/onair/service/AVServiceOnairFixture.h"
#include "support/ChildProcess.h"
#include "support/GlDrivers.h"
#include "support/TempDir.h"

namespace {

using namespace avonair;

// A room of the local engine's road (no meeting) with nobody else on air.
constexpr char kEnterLive[] = R"({"code":"0","msg":"ok","data":{"masterId":"u1","di_v2":1,"mix":0,
    "meeting":0,"multiPush":0,"roomId":77,"txid":3,"pullStreams":[],"config":{}}})";

class AVServiceMediaFile : public AVServiceOnairTest {
protected:
    void SetUp() override {
        vktest::KeepGlDriversLoaded();
        SetUpService(localEngine, true);
        Live(kEnterPath, kEnterLive);
        Live(kApplyPath, kOneStream);
        Live(kLeavePath, kOk);
    }

    onair_test::ScopedConfigHome configHome;
    onair_test::SyntheticKinds kinds;
    std::shared_ptr<NS_VelkanliveSdk::LiveControlImpl> localEngine =
        std::make_shared<NS_VelkanliveSdk::LiveControlImpl>(std::make_shared<avmanager::AVManager>(),
                                                            std::make_shared<livemanager::LiveManager>());
};

// One case, as the process's library object is released once, when the service unloads.
TEST_F(AVServiceMediaFile, ATwoSecondFilmAnswersItsDuration) {
    vktest::TempDir dir("mediafile");
    const std::string film = dir.File("two seconds;1.mp4");
    vktest::ChildProcess::Run(
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=duration=2:size=320x240:rate=25", "-f", "lavfi", "-i",
         "sine=frequency=440:duration=2", "-shortest", "-pix_fmt", "yuv420p", film},
        dir.File("ffmpeg.txt"), 60000);
    ASSERT_FALSE(dir.Read("two seconds;1.mp4").empty()) << dir.Read("ffmpeg.txt");

    server.Route("POST", kLoginPath, sessiontest::Reply("0", sessiontest::LoginBody("SID-1", "u1")));
    RouteChain("SIG-1", onair_test::MakeInitToken(kTokenText));
    ASSERT_EQ(PasswordLogin().code, 0);
    ASSERT_EQ(Pumped([&](ResultCallback done) { av->Start(std::move(done)); }).code, 0);
    Result entered =
        Pumped([&](ResultCallback done) { av->EnterRoom(kRoom, "", true, "", "", "", "", std::move(done)); });
    ASSERT_EQ(entered.code, 0) << entered.text;

    FollowRealTime();
    int calls = 0;
    int code = -1000;
    std::string text;
    int64_t duration = -1;
    av->OpenMediaShare(film, false, [&](int c, std::string t, int64_t value) {
        ++calls;
        code = c;
        text = std::move(t);
        duration = value;
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls > 0; }));
    ASSERT_EQ(code, 0) << text;
    EXPECT_EQ(duration, 2);
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_MEDIA_FILE_OK);

    Result closed = Pumped([&](ResultCallback done) { av->CloseMediaShare(std::move(done)); });
    EXPECT_EQ(closed.code, 0) << closed.text;
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_EXIT_OK);
    Result left = Pumped([&](ResultCallback done) { av->ExitRoom(std::move(done)); });
    EXPECT_EQ(left.code, 0) << left.text;
    StopFollowingRealTime();
}

}  // namespace
