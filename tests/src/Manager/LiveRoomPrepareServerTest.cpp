// The controller's device windows before a live over the real modules of the live-room fixture: the camera preview
// over the audio/video service's test device manager and the scripted media library, with the main window and the
// program's layouts. Boxes are answered through the modal script; the preview's delays run on the manual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Entry/Entry.h"
#include "Service/AV/IAVService.h"
#include "Service/AV/ICameraSettings.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/MainSettingWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/previewdialog/PreviewDialog.h"
#include "libVkLiveSdk/UploadTokenInfo.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/MainWndOf.h"
#include "src/UI/ModalScript.h"
#include "support/LiveRoomFixture.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

using NS_VelkanliveSdk::AV_DEVICE_CAMERA;
using Peer = LiveRoomManagerTestPeer;

// Key in the global config store that holds the id of the chosen camera; the first test writes it
// before each opening of the preview.
constexpr const char* kKeyCamera = "av.device.curCamera";

// What a result callback left behind. A count of 0 means no answer yet, and a count above 1
// exposes a callback that ran twice. The code starts at -1000, which no test here expects, so a
// check made without an answer fails.
struct Answer {
    int calls = 0;
    int code = -1000;
    std::string text;
};

// Tests call the controller through Entry(), pump the UI thread until the answer or the preview
// arrives, then press real buttons. A box runs its own modal loop inside the call that opens it,
// so its answer has to be queued in the script beforehand. Time moves only when a test advances
// the manual clock.
class LiveRoomPrepareTest : public liveroomtest::LiveRoomFixture {
protected:
    // The order matters: the two cameras are listed before the service starts, the service must
    // have answered 0 before the layouts load, and the script is in place before any window can
    // raise a box.
    void SetUp() override {
        LiveRoomFixture::SetUp();
        sdk->SetNumberedDevices(AV_DEVICE_CAMERA, "cam", 2);
        Answer started;
        // The callback writes through a reference to the local `started`, so the wait on the next
        // line also keeps that object alive until the answer is in.
        Get<IAVService>()->Start([&](int code, std::string text) { Into(started)(code, text); });
        ASSERT_TRUE(WaitFor(started));
        ASSERT_EQ(started.code, 0) << started.text;
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        // Before the main window: the boxes take their loops from the script.
        script = uitest::ModalScript::Install();
        mgr->ShowMainWnd();
        ASSERT_NE(MainOf(mgr), nullptr);
        camera = Get<IAVService>()->GetCameraSettings();
        // Drops the tips of the start-up, so Toasted sees only those of the test itself.
        PopupTip::ClearShown();
    }
    // Undoes the test from the outside in: windows first, then the camera they hold, then queued
    // toolkit work, and only then the script and the base fixture. EnvLaunchOnce is a global, so
    // it is reset here even when a test stopped halfway.
    void TearDown() override {
        EnvLaunchOnce = false;
        if (PreviewDialog* dlg = Peer::PreviewDlg(mgr)) dlg->Close();
        if (MainSettingWnd* wnd = Peer::SettingWnd(mgr)) wnd->Close();
        // A close that came while the window's own camera start was in flight retries every 50 ms of the clock.
        EXPECT_TRUE(trdtest::PumpUntil([&] {
            // Looks before it advances, so the clock stays put once the camera is free. Without
            // the 50 ms steps the retry would never come due on a manual clock.
            if (MainSettingWnd::IsCameraReleased()) return true;
            clock->Advance(50);
            return false;
        }));
        toolkit::test::RunUntilIdle();
        // A step left over means that a box the test had prepared an answer for never opened.
        EXPECT_EQ(script->StepsLeft(), 0u);
        uitest::ModalScript::Uninstall();
        LiveRoomFixture::TearDown();
    }

    // The callback keeps only a reference, so `answer` must live until the last call that can
    // come. Tests that declare it inside a loop therefore wait for the answer before the turn
    // ends.
    ILiveRoomManager::ResultCallback Into(Answer& answer) {
        return [&answer](int code, const std::string& text) {
            ++answer.calls;
            answer.code = code;
            answer.text = text;
        };
    }
    // Turns of the UI thread until `answer` came, or the preview is up.
    static bool WaitFor(const Answer& answer) {
        return trdtest::PumpUntil([&] { return answer.calls > 0; });
    }
    // Stops on either outcome, so a call that is refused or fails ends the wait at once. The
    // second look at the pointer turns that case into false: a failed camera gives calls = 1 and
    // no dialog, hence false.
    bool WaitPreview(const Answer& answer) {
        return trdtest::PumpUntil([&] { return Peer::PreviewDlg(mgr) != nullptr || answer.calls > 0; }) &&
               Peer::PreviewDlg(mgr) != nullptr;
    }
    // Advances the clock first, then gives the UI thread three turns and drains the toolkit, so
    // that due timers and the work they post have run when it returns.
    void Ms(int ms) {
        clock->Advance(ms);
        for (int i = 0; i < 3; ++i) trdtest::PumpOnce();
        toolkit::test::RunUntilIdle();
    }
    // Looks the control up afresh in the preview that is open now. Pointers from an earlier
    // preview must not be reused, because the dialog goes away when it closes.
    toolkit::SWindow* Ctl(const char* name) { return toolkit::test::Find(Peer::PreviewDlg(mgr), name); }
    // The start (mode 0) or apply (other modes) button of the open preview.
    toolkit::SWindow* StartButton(int mode) {
        // Both tab items hold a button with the same name, so the search has to start from the
        // item and not from the dialog. Without the tab the result is null, which Press reports as
        // a failure.
        auto* tab = dynamic_cast<toolkit::STabCtrl*>(Ctl("apply_tab"));
        return tab ? tab->GetItem(mode == 0 ? 0 : 1)->FindChildByName("btn_apply") : nullptr;
    }
    // The pumping after the click lets its direct effects happen, which gives a later check that
    // nothing was answered its meaning. Slower answers still need WaitFor. The assertion leaves
    // only this helper, not the calling test.
    void Press(toolkit::SWindow* button) {
        ASSERT_NE(button, nullptr);
        toolkit::test::Click(button);
        for (int i = 0; i < 4; ++i) trdtest::PumpOnce();
        toolkit::test::RunUntilIdle();
    }
    // Answers the next box with `button` (1 OK, 2 cancel), keeping its content and its OK button's label.
    void AnswerBox(int button) {
        // Only queues the step; it runs when the next modal loop asks the script. Call it before
        // the action that opens the box, once per box. Content, label and owner are read before
        // the click, since the click can end the box.
        script->Then([this, button] {
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            ASSERT_NE(box, nullptr);
            boxTexts.push_back(box->GetContent());
            okLabels.push_back(toolkit::test::Text(box->FindChildByName("btn_ok")));
            boxOwners.push_back(box->GetOwner());
            box->OnBtnClick(button);
        });
    }
    // The camera closes the audio/video service was asked for.
    size_t CameraCloses() const { return log.Count("CloseCamera2|Enter"); }
    // Waits for the library to go idle first, so calls still under way are counted. The added
    // bracket closes the name: "openCamera(" cannot match a longer name with the same beginning.
    size_t SdkCount(const std::string& op) {
        sdk->WaitIdle();
        return sdk->CallsOf(op + "(").size();
    }
    // Compares the whole text with every tip recorded since the last ClearShown.
    bool Toasted(const std::wstring& text) {
        for (const PopupTip::Record& r : PopupTip::Shown())
            if (r.text == text) return true;
        return false;
    }

    // Lives as long as the fixture, so its counts add up over a whole test. Tests with loops
    // compare against a count taken earlier or allow for the lines of earlier turns.
    LogCapture log;
    // Borrowed from the audio/video service in SetUp; the fixture does not own it.
    ICameraSettings* camera = nullptr;
    std::shared_ptr<uitest::ModalScript> script;
    // This list and the two below get one entry per box answered through AnswerBox, in the same
    // order. Tests that answer boxes in a loop clear the ones they compare.
    std::vector<std::wstring> boxTexts;
    std::vector<std::wstring> okLabels;
    std::vector<win::HWND> boxOwners;
};

// ---- The preview before a live ----

TEST_F(LiveRoomPrepareTest, ThePreviewOpensTheChosenOrTheDefaultCameraAndStartClosesItAndAnswers) {
    // The second row names one of the two cameras listed in SetUp and expects it opened by that id
    // with flag false; the first expects flag true. The lines differ, so the first row's log
    // cannot satisfy the second.
    const struct {
        std::string chosen;
        std::string logged;
    } rows[] = {
        {"", "OpenCamera2|Enter. device_id = , flag = true"},
        {"cam-2", "OpenCamera2|Enter. device_id = cam-2, flag = false"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.chosen);
        Get<IConfig>()->GlobalStore()->SetString(kKeyCamera, row.chosen);
        // A value other than 0 is planted, so the 0 read below must come from opening the preview.
        camera->SetMirrorDiff(50);
        const size_t closes = CameraCloses();
        Answer done;
        mgr->Entry().PrepareOnLive(0, Into(done));
        ASSERT_TRUE(WaitPreview(done)) << log.All();
        EXPECT_TRUE(log.Contains(row.logged)) << log.All();
        EXPECT_EQ(camera->GetMirrorDiff(), 0);
        EXPECT_TRUE(Peer::PreviewDlg(mgr)->IsOpen());
        // The preview being up is not yet an answer; the caller hears nothing until a button is
        // pressed or the dialog closes.
        EXPECT_EQ(done.calls, 0);

        Press(StartButton(0));
        ASSERT_TRUE(WaitFor(done));
        // Lets queued work finish, so a second answer or a second camera close would show in the
        // counts below.
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.code, 0);
        EXPECT_EQ(done.text, "");
        EXPECT_EQ(CameraCloses(), closes + 1);
        EXPECT_EQ(Peer::PreviewDlg(mgr), nullptr);
    }
}

TEST_F(LiveRoomPrepareTest, AFailedCameraAnswersOneAndASecondCallWhileThePreviewShowsAnswersTen) {
    // The library fails with -7, yet the caller gets the controller's own code 1 and a text, not
    // the library's number.
    sdk->ScriptResult("openCamera", -7);
    Answer failed;
    mgr->Entry().PrepareOnLive(0, Into(failed));
    ASSERT_TRUE(WaitFor(failed));
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.text, "打开摄像头失败");
    EXPECT_EQ(Peer::PreviewDlg(mgr), nullptr);

    // Lets the next opening succeed. That call also shows that the failure left nothing behind,
    // since a preview still registered would have answered 10.
    sdk->ScriptResult("openCamera", 0);
    Answer first;
    mgr->Entry().PrepareOnLive(1, Into(first));
    ASSERT_TRUE(WaitPreview(first));
    // Taken once the preview is up, so an equal count afterwards proves that the refused call
    // never reached the camera.
    const size_t opens = SdkCount("openCamera");
    Answer second;
    // Nothing is pumped between this call and the checks, so the answer has to come from inside
    // the call.
    mgr->Entry().PrepareOnLive(1, Into(second));
    EXPECT_EQ(second.calls, 1) << "answered at once";
    EXPECT_EQ(second.code, 10);
    EXPECT_EQ(second.text, "");
    EXPECT_EQ(SdkCount("openCamera"), opens);

    // Closing the preview answers the first call with the dialog's code.
    Press(Ctl("btn_close"));
    ASSERT_TRUE(WaitFor(first));
    EXPECT_EQ(first.code, 2);
    // Still one answer: the refused second call neither replaced nor triggered the first caller's
    // callback.
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(Peer::PreviewDlg(mgr), nullptr);
}

TEST_F(LiveRoomPrepareTest, StartAfterAnApplicationToastsAndKeepsThePreview) {
    // The peer hands out a reference to the controller's own flag, so this sets the state
    // directly, without sending an application.
    Peer::ApplyPending(mgr) = true;
    Answer done;
    mgr->Entry().PrepareOnLive(1, Into(done));
    ASSERT_TRUE(WaitPreview(done));
    const size_t closes = CameraCloses();
    Press(StartButton(1));
    EXPECT_TRUE(Toasted(L"您已提交过申请"));
    EXPECT_EQ(done.calls, 0);
    ASSERT_NE(Peer::PreviewDlg(mgr), nullptr);
    EXPECT_EQ(CameraCloses(), closes);
    Peer::ApplyPending(mgr) = false;
    Press(Ctl("btn_close"));
    ASSERT_TRUE(WaitFor(done));
    EXPECT_EQ(done.code, 2);
}

TEST_F(LiveRoomPrepareTest, StartBeforeTheSpeedTestEndedAsksAndWaitingKeepsThePreviewAndTheCamera) {
    // Both modes ask the same question; only the label of the OK button differs, so each mode runs
    // the full sequence.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        boxTexts.clear();
        okLabels.clear();
        Answer done;
        mgr->Entry().PrepareOnLive(mode, Into(done));
        ASSERT_TRUE(WaitPreview(done));
        // The test starts while the preview shows (at its opening the start button waits for it).
        Peer::SpeedTesting(mgr) = true;
        const size_t closes = CameraCloses();
        // Button 2 means keep waiting: no answer, the dialog stays and the camera is not closed.
        // Button 1 further down goes ahead, answers 0 and closes the camera once.
        AnswerBox(2);
        Press(StartButton(mode));
        EXPECT_EQ(done.calls, 0);
        ASSERT_NE(Peer::PreviewDlg(mgr), nullptr);
        EXPECT_EQ(CameraCloses(), closes);

        AnswerBox(1);
        Press(StartButton(mode));
        ASSERT_TRUE(WaitFor(done));
        EXPECT_EQ(done.code, 0);
        EXPECT_EQ(CameraCloses(), closes + 1);
        // Two equal entries, one per press, also prove that each press raised exactly one box.
        EXPECT_EQ(boxTexts, std::vector<std::wstring>(2, L"测速还未完成，是否继续等待"));
        EXPECT_EQ(okLabels, std::vector<std::wstring>(2, mode == 0 ? L"直接开播" : L"申请上麦"));
        // Has to be cleared before the next turn: a preview that opens while the test runs has its
        // start button disabled, and the press would not work.
        Peer::SpeedTesting(mgr) = false;
        toolkit::test::RunUntilIdle();
    }
}

TEST_F(LiveRoomPrepareTest, ASpeedTestEndingWithoutAResultGivesThePreviewsStartButtonBack) {
    constexpr char kDownload[] = "/qblive/upload/networkDownloadTest.mp4";
    ConfigStore* global = Get<IConfig>()->GlobalStore();
    // The speed test's addresses below are HTTPS on the loopback server, so the client needs that
    // server's CA file.
    global->SetString("http.caFile", vktest::PlatformServer::CaFile());
    global->SetString("speedTest.downloadUrl", server.HttpsUrl() + kDownload);
    global->SetString("speedTest.uploadUrl", server.HttpsUrl() + "/speedtest/upload");
    // Must match the 2000 ms advanced further down; a longer wait here would not run out there.
    global->SetString("speedTest.tokenWaitMs", "2000");
    server.Route("GET", kDownload, vktest::ServerReply::Large(64 * 1024, "video/mp4"));
    // Replaces the real ping with one that reports 50 once and returns 0, so the result does not
    // depend on the machine's network.
    Peer::SetPingProbe(mgr, [](int, char**, const PingCallback& report) {
        int stop = 0;
        report(50, stop);
        return 0;
    });
    // The token comes empty, or not within its wait.
    for (bool tokenComes : {true, false}) {
        SCOPED_TRACE(tokenComes);
        // Started before the preview opens, so the dialog comes up in its waiting state, with the
        // button disabled and the tip visible.
        Peer::StartSpeedTest(mgr);
        Answer done;
        mgr->Entry().PrepareOnLive(0, Into(done));
        ASSERT_TRUE(WaitPreview(done));
        EXPECT_TRUE(StartButton(0)->IsDisabled());
        EXPECT_TRUE(Ctl("network_tip")->IsVisible(true));

        // Value-initialised, so every field other than the two filled below stays zero and the
        // answer carries no token.
        NS_VelkanliveSdk::UploadTokenInfo empty{};
        std::snprintf(empty.fileName, sizeof(empty.fileName), "%s", "k1");
        std::snprintf(empty.requestId, sizeof(empty.requestId), "%s", "req-1");
        if (tokenComes) {
            // Tried again on each turn until the library accepts the answer, because the request
            // for the token may not have been made yet.
            ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->AnswerUploadToken(&empty); }));
        } else {
            // The log spans both turns: the first wrote this line once, so 2 means the second
            // request is out. Only then is the clock moved, so that the token's wait has begun and
            // the 2000 ms count against it.
            ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Count("----in apply token---") == 2; })) << log.All();
            Ms(2000);
        }
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !Peer::SpeedTestRunning(mgr); }));
        // The token that arrives after its wait must not turn the ended test into a result, which
        // the checks below confirm.
        if (!tokenComes) ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->AnswerUploadToken(&empty); }));  // too late
        toolkit::test::RunUntilIdle();
        EXPECT_FALSE(Peer::Speed(mgr).tested);
        EXPECT_FALSE(StartButton(0)->IsDisabled());
        EXPECT_FALSE(Ctl("network_tip")->IsVisible(true));
        // No test result: neither the question about a poor network nor the one about a running test comes.
        Press(StartButton(0));
        ASSERT_TRUE(WaitFor(done));
        EXPECT_EQ(done.code, 0);
        EXPECT_TRUE(boxTexts.empty());
    }
}

TEST_F(LiveRoomPrepareTest, AfterAWatchdogRelaunchThePreviewIsNotToldOfTheRunningTestButStartStillAsks) {
    for (bool relaunch : {false, true}) {
        SCOPED_TRACE(relaunch);
        EnvLaunchOnce = relaunch;
        // Set before the call, unlike in the test of the waiting question, because what the
        // preview is told at its opening is the point here.
        Peer::SpeedTesting(mgr) = true;
        Answer done;
        mgr->Entry().PrepareOnLive(0, Into(done));
        ASSERT_TRUE(WaitPreview(done));
        // Relaunch false gives a visible tip and a disabled button; relaunch true gives neither,
        // although the test runs in both turns.
        EXPECT_EQ(Ctl("network_tip")->IsVisible(true), !relaunch);
        EXPECT_EQ(StartButton(0)->IsDisabled(), !relaunch);
        // Only the relaunched preview has a start button that can be pressed; the other turn has
        // to leave through the close button.
        if (relaunch) {
            AnswerBox(1);
            Press(StartButton(0));
            ASSERT_TRUE(WaitFor(done));
            EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"测速还未完成，是否继续等待"});
        } else {
            Press(Ctl("btn_close"));
            ASSERT_TRUE(WaitFor(done));
        }
        Peer::SpeedTesting(mgr) = false;
        toolkit::test::RunUntilIdle();
    }
}

TEST_F(LiveRoomPrepareTest, TheNetworkAnswerDecidesWhetherTheNextPreviewAsksAgain) {
    // A poor result: tested, not good. Choice 1 (switch networks) keeps bit 1, choice 0 clears it.
    for (int button : {1, 2}) {
        SCOPED_TRACE(button);
        // Set again in each turn, because the answer to the question changes these flags.
        Peer::SetPreviewFlags(mgr, true, true, false);
        Answer done;
        mgr->Entry().PrepareOnLive(0, Into(done));
        ASSERT_TRUE(WaitPreview(done));
        // Queued before the clock moves, since the question opens while Ms is running.
        AnswerBox(button);
        Ms(PreviewDialog::kNetworkQuestionDelayMs);
        EXPECT_EQ(boxTexts.size(), 1u);
        // The mask picks out bit 1: after button 1 the result is 2, after button 2 it is 0.
        EXPECT_EQ(Peer::PreviewFlagBits(mgr) & 2u, button == 1 ? 2u : 0u);
        Press(Ctl("btn_close"));
        ASSERT_TRUE(WaitFor(done));
        boxTexts.clear();
    }
}

TEST_F(LiveRoomPrepareTest, APreviewClosedOtherwiseClearsThePointerSwitchesTheComparisonOffAndAnswers) {
    Answer done;
    mgr->Entry().PrepareOnLive(0, Into(done));
    ASSERT_TRUE(WaitPreview(done));
    // Set after the opening, which itself resets the value to 0; the 0 checked below can then only
    // come from the closing.
    camera->SetMirrorDiff(50);
    Peer::PreviewDlg(mgr)->Close();
    ASSERT_TRUE(WaitFor(done));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(done.code, 2);
    EXPECT_EQ(Peer::PreviewDlg(mgr), nullptr);
    EXPECT_EQ(camera->GetMirrorDiff(), 0);
    // The next call opens a new preview.
    Answer again;
    // Had the pointer survived the close, this call would answer 10 and WaitPreview could not see
    // a new dialog.
    mgr->Entry().PrepareOnLive(0, Into(again));
    ASSERT_TRUE(WaitPreview(again));
    Press(Ctl("btn_close"));
    ASSERT_TRUE(WaitFor(again));
}

// ---- The settings window outside a room ----

TEST_F(LiveRoomPrepareTest, EachGuardOfTheSettingsWindowShowsItsBoxAndOpensNothing) {
    MainWnd* main = MainOf(mgr);
    // Each row sets up one reason for refusal and takes it back. Without the undo an earlier state
    // would still refuse in the next row, and the first two rows share a text, so the mix-up could
    // pass unnoticed.
    const struct {
        const char* what;
        std::function<void()> arrange, undo;
        std::wstring text;
    } rows[] = {
        {"busy", [&] { Peer::Busy(mgr) = true; }, [&] { Peer::Busy(mgr) = false; }, L"不能在直播中修改设置"},
        {"room", [&] { ASSERT_NE(EnterSeatRoom("anchor-1", "4"), nullptr); }, [&] { LeaveParsedRoom(); },
         L"不能在直播中修改设置"},
        {"av room",
         [&] {
             // The wait stays inside the lambda because the callback refers to this local.
             Answer entered;
             Get<IAVService>()->EnterRoom("R1", "", true, "", "", "", "file",
                                          [&](int code, std::string text) { Into(entered)(code, text); });
             ASSERT_TRUE(WaitFor(entered));
         },
         [&] {
             Answer exited;
             Get<IAVService>()->ExitRoom([&](int code, std::string text) { Into(exited)(code, text); });
             ASSERT_TRUE(WaitFor(exited));
         },
         L"数据处理中，请稍后重试…"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        boxTexts.clear();
        boxOwners.clear();
        ASSERT_NO_FATAL_FAILURE(row.arrange());
        // Opening the window sends a request to this path, as the next test shows, so an unchanged
        // count means that nothing was opened.
        const size_t queries = server.RequestsTo(kScreenPath).size();
        AnswerBox(1);
        // The box runs inside this call, so the recorded text and owner can be checked without
        // pumping.
        mgr->Entry().OpenSettingWnd();
        EXPECT_EQ(boxTexts, std::vector<std::wstring>{row.text});
        // The room's own owner window while a room is open, else the main window.
        EXPECT_EQ(boxOwners, std::vector<win::HWND>{main->GetDialogOwner()});
        EXPECT_EQ(Peer::SettingWnd(mgr), nullptr);
        EXPECT_EQ(server.RequestsTo(kScreenPath).size(), queries);
        ASSERT_NO_FATAL_FAILURE(row.undo());
    }
}

TEST_F(LiveRoomPrepareTest, TheSettingsWindowOpensOnceIsShownAgainAndItsEndSwitchesTheComparisonOff) {
    camera->SetMirrorDiff(50);
    const size_t queries = server.RequestsTo(kScreenPath).size();
    mgr->Entry().OpenSettingWnd();
    MainSettingWnd* wnd = Peer::SettingWnd(mgr);
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(camera->GetMirrorDiff(), 0);
    EXPECT_TRUE(trdtest::PumpUntil([&] { return server.RequestsTo(kScreenPath).size() > queries; }));
    EXPECT_TRUE(win::IsWindowVisible(wnd->GetHwnd()));

    // Hidden, not closed: the second call must bring back the same window object instead of
    // creating another.
    wnd->ShowWindow(win::SW_HIDE);
    mgr->Entry().OpenSettingWnd();
    EXPECT_EQ(Peer::SettingWnd(mgr), wnd);
    EXPECT_TRUE(win::IsWindowVisible(wnd->GetHwnd()));

    camera->SetMirrorDiff(50);
    wnd->Close();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Peer::SettingWnd(mgr), nullptr);
    EXPECT_EQ(camera->GetMirrorDiff(), 0);
}

TEST_F(LiveRoomPrepareTest, ASettingsWindowStillReleasingTheCameraKeepsTheNextOneOut) {
    mgr->Entry().OpenSettingWnd();
    MainSettingWnd* wnd = Peer::SettingWnd(mgr);
    ASSERT_NE(wnd, nullptr);
    // Waits until the window really holds the camera; a close during the start would take the
    // retry path instead.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("OpenCamera|cbProxy|Dispatch. code = 0"); }));
    // Its camera closes on the audio/video thread: until that answers, a new window would find the camera taken.
    wnd->Close();
    EXPECT_EQ(Peer::SettingWnd(mgr), nullptr);
    // Checked before anything is pumped, since a turn of the UI thread could let the release
    // finish. The pointer is already null here, so it is the camera state that keeps the next
    // window out.
    ASSERT_FALSE(MainSettingWnd::IsCameraReleased());
    AnswerBox(1);
    mgr->Entry().OpenSettingWnd();
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"处理中，请稍后"});
    EXPECT_EQ(boxOwners, std::vector<win::HWND>{MainOf(mgr)->GetHwnd()});
    EXPECT_EQ(Peer::SettingWnd(mgr), nullptr);

    ASSERT_TRUE(trdtest::PumpUntil([] { return MainSettingWnd::IsCameraReleased(); }));
    mgr->Entry().OpenSettingWnd();
    ASSERT_NE(Peer::SettingWnd(mgr), nullptr);
    Peer::SettingWnd(mgr)->Close();
    ASSERT_TRUE(trdtest::PumpUntil([] { return MainSettingWnd::IsCameraReleased(); }));
}

// ---- Forced exits while the settings window is open (no room then) ----

TEST_F(LiveRoomPrepareTest, SignedInElsewhereClosesTheSettingsWindowFirstThenDisconnectsWithoutALeave) {
    mgr->Entry().OpenSettingWnd();
    ASSERT_NE(Peer::SettingWnd(mgr), nullptr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("OpenCamera|cbProxy|Dispatch. code = 0"); }));
    IUserSession* session = Get<IUserSession>();
    int kickOuts = 0;
    // This flag and the next start at the opposite of what is expected, so they pass only if the
    // handler really set them.
    bool markDuringEvent = true;
    bool releasedBefore = false;
    session->KickOutEvent += [&] {
        ++kickOuts;
        markDuringEvent = session->IsForceOffline();
        // Read inside the event, because the order is what counts: after the event both conditions
        // could hold even if the window had closed too late.
        releasedBefore = MainSettingWnd::IsCameraReleased() && Peer::SettingWnd(mgr) == nullptr;
    };
    session->OnForceOffline();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return kickOuts == 1; })) << log.All();
    EXPECT_TRUE(releasedBefore) << "the window gave its camera back before the session ended";
    EXPECT_FALSE(markDuringEvent) << "this path clears the mark before the event";
    EXPECT_FALSE(session->IsForceOffline());
    EXPECT_FALSE(log.Contains("TryKickOut")) << "no room to leave";
    EXPECT_FALSE(log.Contains("Pause LiveRoom Inner"));
}

TEST_F(LiveRoomPrepareTest, OutsideARoomTheChosenDevicesLossReachesTheSettingsWindow) {
    // SetUp lists only cameras; the second row needs a microphone that the window can select.
    sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_MICROPHONE, "mic", 2);
    IAVService* av = Get<IAVService>();
    const struct {
        bool camera;
        const wchar_t* text;
    } rows[] = {{true, L"摄像头断开,请重新打开！"}, {false, L"麦克风断开,请重新打开！"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.camera ? "camera" : "microphone");
        // A close that came while the window's own camera start was in flight retries every 50 ms of the clock.
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            if (MainSettingWnd::IsCameraReleased()) return true;
            clock->Advance(50);
            return false;
        }));
        mgr->Entry().OpenSettingWnd();
        MainSettingWnd* wnd = Peer::SettingWnd(mgr);
        ASSERT_NE(wnd, nullptr);
        // The window fills in its current device after opening. The loss must name that very
        // device, so an id has to be there first.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !(row.camera ? wnd->CurCameraId() : wnd->CurMicId()).empty(); }));
        AVDeviceInfo device;
        device.id = row.camera ? wnd->CurCameraId() : wnd->CurMicId();
        boxTexts.clear();
        AnswerBox(1);
        if (row.camera) {
            av->OnCameraChange(device, AV_DEVICE_OPEN, AV_DEVICE_NOT_EXIST);
        } else {
            av->OnMicChange(device, AV_DEVICE_OPEN, AV_DEVICE_NOT_EXIST);
        }
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !boxTexts.empty(); }));
        EXPECT_EQ(boxTexts, std::vector<std::wstring>{row.text});
        toolkit::test::RunUntilIdle();
        // The window closes once the box is answered, so the next row opens a new one.
        EXPECT_EQ(Peer::SettingWnd(mgr), nullptr);
    }
}

}  // namespace
