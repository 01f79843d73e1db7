// A full-screen share over the real media library under the X server of the test run: the anchor in a room has the
// room device manager list the screens (the display is one), open the first with no region and register the service's
// screen preview callback, whose pictures are shown through OnVideoDataIncoming; closing the share closes the screen.
// The second push is marked as running beforehand, so the service answers the share's push start at once and the
// screen stays open whatever the local engine's push would do.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "avmanager/AVManager.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/avmanager/SyntheticKinds.h"
#include "livecontrol/LiveControlImpl.h"
#include "livemanager/LiveManager.h"
#include "module/win-capture/WinCaptureModule.h"
#include "ref/onair/service/AVServiceOnairFixture.h"
#include "support/GlDrivers.h"
#include "win/Display.h"

namespace {

using namespace avonair;

constexpr char kEnterLive[] = R"({"code":"0","msg":"ok","data":{"masterId":"u1","di_v2":1,"mix":0,
    "meeting":0,"multiPush":0,"roomId":77,"txid":3,"pullStreams":[],"config":{}}})";

class AVServiceScreenShareMedia : public AVServiceOnairTest {
protected:
    void SetUp() override {
        vktest::KeepGlDriversLoaded();
        win_capture::InstallWinCaptureRows();
        // The display of the test run (the X server scripts/test starts) is the screen the library lists.
        win::OpenXDisplay("");
        ASSERT_TRUE(win::test::UseXDisplay()) << "no X server";
        SetUpService(localEngine, true);
        Live(kEnterPath, kEnterLive);
        // The anchor role's change asks for a push grant.
        Live(kApplyPath, kOneStream);
        Live(kStartPushPath, kOk);
        Live(kLeavePath, kOk);
    }

    // Runs a room device manager operation on the AV thread, as the service does, and pumps the UI thread until its
    // one answer.
    Result OnManager(const std::function<void(AVRoomDeviceMgr*, ResultCallback)>& op) {
        auto r = std::make_shared<Result>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        av->PostAvOnly([this, op, r, calls] {
            op(av->RoomDeviceMgr(), [r, calls](int code, std::string text) {
                r->code = code;
                r->text = std::move(text);
                calls->fetch_add(1);
            });
        });
        EXPECT_TRUE(trdtest::PumpUntil([&] { return calls->load() > 0; }));
        r->calls = calls->load();
        return *r;
    }

    onair_test::ScopedConfigHome configHome;
    onair_test::SyntheticKinds kinds;
    std::shared_ptr<NS_VelkanliveSdk::LiveControlImpl> localEngine =
        std::make_shared<NS_VelkanliveSdk::LiveControlImpl>(std::make_shared<avmanager::AVManager>(),
                                                            std::make_shared<livemanager::LiveManager>());
};

// One case, as the process's library object is released once, when the service unloads.
TEST_F(AVServiceScreenShareMedia, TheWholeDisplayIsOpenedAndItsPicturesReachThePreview) {
    LoginAndStart();
    Result entered =
        Pumped([&](ResultCallback done) { av->EnterRoom(kRoom, "", true, "", "", "", "", std::move(done)); });
    ASSERT_EQ(entered.code, 0) << entered.text;

    std::atomic<int> shown{0};
    int width = 0;
    int height = 0;
    av->OnVideoDataIncoming += [&](USR_FRAMEVIDEO* f) {
        width = f->frame->width;
        height = f->frame->height;
        shown.fetch_add(1);
    };
    // What the service's own share operation sets: a full-screen share is open and its push runs.
    av->SetShareStateForTesting(AV_SHARE_FULL_SCREEN_OK);
    av->SetSecondPushState(AVCAMERA_PUSH_START);

    FollowRealTime();
    Result opened = OnManager([](AVRoomDeviceMgr* mgr, ResultCallback done) { mgr->OpenScreenshare(nullptr, done); });
    ASSERT_EQ(opened.code, 0) << opened.text;
    EXPECT_EQ(opened.text, "screen is pushing");
    std::string screenId;
    OnManager([&](AVRoomDeviceMgr* mgr, ResultCallback done) {
        screenId = mgr->ScreenId();
        done(0, "");
    });
    EXPECT_FALSE(screenId.empty()) << "the display is listed as a screen";

    bool framesArrived = false;
    for (int i = 0; i < 6 && !framesArrived; ++i) framesArrived = trdtest::PumpUntil([&] { return shown.load() >= 3; });
    EXPECT_TRUE(framesArrived) << "no screen picture reached the preview";
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);

    Result closed = OnManager([](AVRoomDeviceMgr* mgr, ResultCallback done) { mgr->CloseScreenshare(done); });
    EXPECT_EQ(closed.code, 0) << closed.text;
    EXPECT_EQ(closed.text, "close screen stream");
    av->SetShareStateForTesting(AV_SHARE_EXIT_OK);

    Result left = Pumped([&](ResultCallback done) { av->ExitRoom(std::move(done)); });
    EXPECT_EQ(left.code, 0) << left.text;
    StopFollowingRealTime();
}

}  // namespace
