// The media-file share over the real media library: the user logs in against the loopback platform server, enters a
// room as its anchor, and OpenMediaShare of a two-second film made by the ffmpeg program answers its duration, 2
// seconds; the share is closed and the room left. A film cut short while it is shared gives no progress any more.
#include <unistd.h>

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

    // A film of `seconds` with a tone, made by the ffmpeg program in `dir` under `name`.
    static std::string MakeFilm(vktest::TempDir& dir, const std::string& name, int seconds) {
        const std::string film = dir.File(name);
        const std::string length = std::to_string(seconds);
        vktest::ChildProcess::Run(
            {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=duration=" + length + ":size=320x240:rate=25", "-f",
             "lavfi", "-i", "sine=frequency=440:duration=" + length, "-shortest", "-pix_fmt", "yuv420p", film},
            dir.File("ffmpeg.txt"), 60000);
        EXPECT_FALSE(dir.Read(name).empty()) << dir.Read("ffmpeg.txt");
        return film;
    }
    // Logs in, starts the service and enters the room as its anchor.
    void EnterAsAnchor() {
        server.Route("POST", kLoginPath, sessiontest::Reply("0", sessiontest::LoginBody("SID-1", "u1")));
        RouteChain("SIG-1", onair_test::MakeInitToken(kTokenText));
        ASSERT_EQ(PasswordLogin().code, 0);
        ASSERT_EQ(Pumped([&](ResultCallback done) { av->Start(std::move(done)); }).code, 0);
        Result entered =
            Pumped([&](ResultCallback done) { av->EnterRoom(kRoom, "", true, "", "", "", "", std::move(done)); });
        ASSERT_EQ(entered.code, 0) << entered.text;
    }
    // Opens the share of `film`; its answer's code, text and duration.
    struct Opened {
        int calls = 0;
        int code = -1000;
        std::string text;
        int64_t duration = -1;
    };
    Opened Open(const std::string& film) {
        Opened opened;
        av->OpenMediaShare(film, false, [&opened](int c, std::string t, int64_t value) {
            ++opened.calls;
            opened.code = c;
            opened.text = std::move(t);
            opened.duration = value;
        });
        EXPECT_TRUE(trdtest::PumpUntil([&] { return opened.calls > 0; }));
        return opened;
    }
    void CloseAndLeave() {
        Result closed = Pumped([&](ResultCallback done) { av->CloseMediaShare(std::move(done)); });
        EXPECT_EQ(closed.code, 0) << closed.text;
        EXPECT_EQ(av->GetShareState(true), AV_SHARE_EXIT_OK);
        Result left = Pumped([&](ResultCallback done) { av->ExitRoom(std::move(done)); });
        EXPECT_EQ(left.code, 0) << left.text;
    }
};

// One case, as the process's library object is released once, when the service unloads.
TEST_F(AVServiceMediaFile, ATwoSecondFilmAnswersItsDuration) {
    vktest::TempDir dir("mediafile");
    const std::string film = MakeFilm(dir, "two seconds;1.mp4", 2);
    ASSERT_NO_FATAL_FAILURE(EnterAsAnchor());

    FollowRealTime();
    const Opened opened = Open(film);
    ASSERT_EQ(opened.code, 0) << opened.text;
    EXPECT_EQ(opened.duration, 2);
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_MEDIA_FILE_OK);
    CloseAndLeave();
    StopFollowingRealTime();
}

// A suite of its own: its own process, its own library object.
class AVServiceMediaFileCut : public AVServiceMediaFile {};

// The file shrinks to nothing while it plays: its reading ends long before its length, and from then on the share
// has no progress to give, so the room's progress ticks end the share instead of waiting at the last position.
TEST_F(AVServiceMediaFileCut, AFilmCutShortWhileSharedGivesNoProgress) {
    vktest::TempDir dir("mediacut");
    const std::string film = MakeFilm(dir, "cut.mp4", 20);
    ASSERT_NO_FATAL_FAILURE(EnterAsAnchor());

    FollowRealTime();
    const Opened opened = Open(film);
    ASSERT_EQ(opened.code, 0) << opened.text;
    ASSERT_EQ(opened.duration, 20);
    int position = -1;
    int duration = -1;
    ASSERT_TRUE(trdtest::PumpUntil([&] { return av->GetMediaShareProgress(&position, &duration) && position >= 1; }))
        << position;
    EXPECT_EQ(duration, 20);

    ASSERT_EQ(::truncate(film.c_str(), 0), 0);
    EXPECT_TRUE(trdtest::PumpUntil([&] { return !av->GetMediaShareProgress(&position, &duration); }))
        << "still reading at " << position << " of " << duration;
    EXPECT_LT(position, 20);
    CloseAndLeave();
    StopFollowingRealTime();
}

}  // namespace
