// The device settings window over the real audio/video service (outside a room: its test device manager over the
// scripted media library), the logged-in session with its green-screen list from the loopback platform, the global
// file cache and the chat-room service's download report.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Service/AV/IAVService.h"
#include "Service/AV/ICameraSettings.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/ServerFile/GlobalFileCacheService.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/Thread/ITrd.h"
#include "Service/UserSession/GreenScreenInfo.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/BitmapWnd.h"
#include "UI/MainSettingWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "src/UI/ModalScript.h"
#include "support/LiveRoomFixture.h"
#include "support/ReplyGate.h"
#include "toolkit/Events.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/SComboView.h"
#include "toolkit/SSliderBar.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

using NS_VelkanliveSdk::AV_DEVICE_CAMERA;
using NS_VelkanliveSdk::AV_DEVICE_MICROPHONE;
using toolkit::test::Find;

constexpr const char* kScreenListPath = "/learn/app/clientapi/live/screen/list.do";
// Used both to set up the route and to count the requests to it, so the two cannot drift apart.
constexpr const char* kDownloadedPath = "/learn/app/clientapi/live/screen/downloadComplete.do";

// Runs the window against the real service, session and cache, with only the media library and the
// platform scripted. Work hops between threads, so the tests pump until a condition holds and do
// not check right after a call.
class MainSettingWndTest : public liveroomtest::LiveRoomFixture {
protected:
    // The base fixture comes first because the devices, the session and the service rest on it.
    // The two cameras and two microphones are set before any window opens and asks for its lists.
    void SetUp() override {
        LiveRoomFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        script = uitest::ModalScript::Install();
        sdk->SetNumberedDevices(AV_DEVICE_CAMERA, "cam", 2);
        sdk->SetNumberedDevices(AV_DEVICE_MICROPHONE, "mic", 2);
        camera = Get<IAVService>()->GetCameraSettings();
        // The record of shown toasts is shared by all tests, so those of an earlier test must be
        // dropped.
        PopupTip::ClearShown();
        // Outside a room the service works on its test device manager once started.
        int started = -1000;
        // The answer comes later through the message loop. The start value -1000 means "not
        // answered yet", which a plain 0 could not, as 0 is success.
        Get<IAVService>()->Start([&started](int code, std::string) { started = code; });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return started != -1000; }));
        ASSERT_EQ(started, 0);
    }
    // The window closes first and the camera must be released before the service goes down in the
    // base class.
    void TearDown() override {
        if (wnd) wnd->Close();
        Released();
        // A step left over means that an expected message box never appeared.
        EXPECT_EQ(script->StepsLeft(), 0u);
        uitest::ModalScript::Uninstall();
        // Lets replies that are still held go out before the server is taken down, also when a
        // test stopped early.
        gate.Open();
        LiveRoomFixture::TearDown();
    }

    ConfigStore* Global() { return Get<IConfig>()->GlobalStore(); }
    ConfigStore* Runtime() { return Get<IConfig>()->MemoryStore(); }
    // Opens the window and waits until both device lists are shown.
    // Opens the window and waits until both device lists are shown (the camera list stays empty without cameras).
    void Open(bool cameras = true) {
        // Only one window may hold the camera, so the previous one must have let go of it before
        // the next opens.
        ASSERT_TRUE(MainSettingWnd::IsCameraReleased());
        // From here on the recorded calls belong to this window, so the tests can count its camera
        // opens from zero.
        sdk->ClearCalls();
        wnd = IWndManager::GetOrCreate<MainSettingWnd>(Get<IWndManager>(), nullptr);
        ASSERT_NE(wnd, nullptr);
        EXPECT_FALSE(MainSettingWnd::IsCameraReleased());
        // The lists arrive later from the service. Without cameras only the microphone list is
        // awaited, as the other wait would never end well.
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            return Combo("cbx_mic_test")->GetCount() > 0 && (!cameras || Combo("cbx_camera_test")->GetCount() > 0);
        }));
        Settle();
    }
    // Takes two rounds: the library finishes its work, the pumps carry the results to the window,
    // and what the window then asks of the library is finished and delivered in the same way.
    void Settle() {
        sdk->WaitIdle();
        for (int i = 0; i < 6; ++i) trdtest::PumpOnce();
        toolkit::test::RunUntilIdle();
        sdk->WaitIdle();
        for (int i = 0; i < 6; ++i) trdtest::PumpOnce();
    }
    void CloseWnd() {
        wnd->Close();
        // Cleared so that TearDown does not close the window a second time.
        wnd = nullptr;
        Released();
    }
    // Pumps, moving the clock on in 50 ms steps (the service retries a camera close so while an open is in flight),
    // until `pred` holds; at most ten seconds of real time.
    template <class Pred>
    bool PumpWithClock(Pred pred) {
        // Up to 1000 rounds of 10 ms real time, in which the manual clock moves on by 50 seconds.
        // The real sleep gives the other threads time to work, and the clock step lets the
        // service's retry timer fire.
        for (int i = 0; i < 1000 && !pred(); ++i) {
            clock->Advance(50);
            for (int j = 0; j < 4; ++j) trdtest::PumpOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Asks once more, so a condition met by the very last round still counts.
        return pred();
    }
    // The camera is closed on another thread after the window has gone, so this has to wait and
    // cannot just check.
    void Released() {
        EXPECT_TRUE(PumpWithClock([] { return MainSettingWnd::IsCameraReleased(); }));
    }
    // Waits until the media library saw at least `n` camera opens and closes.
    bool CameraCallsReach(size_t n) {
        return PumpWithClock([&] { return CameraCalls().size() >= n; });
    }
    // Null when the control is missing or is not a combo box; most callers use the result
    // directly.
    toolkit::SComboView* Combo(const char* name) { return dynamic_cast<toolkit::SComboView*>(Find(wnd, name)); }
    // Drops the list down and clicks its row `index`.
    void ChooseRow(const char* combo, int index) {
        // The list must be dropped down before its rows can be clicked. A failed ASSERT leaves
        // only this helper, which is why the tests wrap the call in ASSERT_NO_FATAL_FAILURE.
        Combo(combo)->DropDown();
        toolkit::SListView* list = Combo(combo)->GetDropList();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(toolkit::test::Click(list->GetItemPanel(index)));
        Settle();
    }
    // The camera opens and closes the media library saw, in order.
    std::vector<std::string> CameraCalls() {
        // Calls still queued in the library would be missing from the record, so it has to finish
        // first.
        sdk->WaitIdle();
        std::vector<std::string> out;
        for (const std::string& call : sdk->Calls()) {
            // rfind with position 0 matches only at the start of the text, so this is a test for
            // the prefix.
            if (call.rfind("openCamera(", 0) == 0 || call.rfind("closeCamera(", 0) == 0) out.push_back(call);
        }
        return out;
    }
    // Must be called before the action that opens the box, because a modal box keeps its caller
    // waiting until it is answered. The vector is filled at that later time and has to live until
    // then.
    void AnswerBox(std::vector<std::wstring>* texts) {
        script->Then([texts] {
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            ASSERT_NE(box, nullptr);
            texts->push_back(box->GetContent());
            box->OnBtnClick(1);
        });
    }
    // The platform's list: the built-in picture plus one entry per id.
    void RouteScreens(int count, vktest::ServerReply picture) {
        // Green-screen pictures go to the machine-wide cache, which opens at the program's start-up.
        if (auto* global = dynamic_cast<GlobalFileCacheService*>(Get<IFileCache>()->GetGlobalCache()))
            global->OnStartup();
        Json::Value body;
        body["screenList"] = Json::Value(Json::arrayValue);
        // Counting starts at 1, so entry "s1" also stands at index 1 of the session's list, behind
        // the built-in picture at index 0.
        for (int i = 1; i <= count; ++i) {
            const std::string id = "s" + std::to_string(i);
            Json::Value e;
            e["screenId"] = id;
            e["screenName"] = "背景" + id;
            e["pcPath"] = server.HttpUrl() + "/files/" + id + ".png";
            e["thumbPath"] = server.HttpUrl() + "/files/" + id + "_t.png";
            e["platForm"] = 2;
            e["sortId"] = i;
            body["screenList"].append(e);
            server.Route("GET", "/files/" + id + ".png", picture);
            server.Route("GET", "/files/" + id + "_t.png", vktest::ServerReply::Bytes("thumb" + id, "image/png"));
        }
        server.Route("POST", kScreenListPath, sessiontest::Reply("0", body));
        server.Route("POST", kDownloadedPath, sessiontest::Reply("0", Json::Value()));
        // Asked only now, when the routes for the list and the pictures are in place.
        session->QueryGreenScreenList();
        // One more than the platform sent, for the built-in picture. With two entries the list has
        // three.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return session->GetGreenScreenList().size() == size_t(count) + 1; }));
    }
    // Looks the entry up anew on each call, so a test holds no pointer across a change of the
    // list. Null for an unknown id.
    GreenScreenInfo* Screen(const std::string& id) {
        for (GreenScreenInfo* info : session->GetGreenScreenList())
            if (info->screenId == id) return info;
        return nullptr;
    }
    // Clicks the tile of the list entry at `index`.
    void ClickTile(int index) {
        auto* tiles = dynamic_cast<toolkit::SListView*>(Find(wnd, "green.screen.tile.list"));
        ASSERT_NE(tiles, nullptr);
        ASSERT_NE(tiles->GetItemPanel(index), nullptr);
        ASSERT_TRUE(toolkit::test::Click(tiles->GetItemPanel(index)));
    }
    void CheckAr(bool on) {
        toolkit::SWindow* ar = Find(wnd, "open.green.screen.checkbox");
        ASSERT_NE(ar, nullptr);
        // Clicks only when the state differs, as a click on a box that is already right would turn
        // it over.
        if (ar->IsChecked() != on) ASSERT_TRUE(toolkit::test::Click(ar));
        ASSERT_EQ(ar->IsChecked(), on);
    }
    // Signs the user in again without the camera-effects restriction of the fixture's user.
    void LogInUnrestricted() {
        // The fixture's user is signed in already, so that session has to end before the new
        // login.
        ASSERT_EQ(DoLogout().code, 0);
        sessiontest::Result login;
        session->Login("alice", "Secret1", "", "AppName", false, true, Into(login));
        ASSERT_TRUE(Wait(login));
        ASSERT_EQ(login.code, 0) << login.text;
        // Checks that the new login really lifted the restriction, or the hidden effect rows would
        // make later steps fail for no clear reason.
        ASSERT_FALSE(session->GetUserInfo().companyLimit);
    }
    // A control that does not exist counts as not visible, so a misspelt name passes an
    // EXPECT_FALSE unnoticed.
    bool Visible(const char* name) { return Find(wnd, name) && Find(wnd, name)->IsVisible(true); }
    // Counts what has reached the server, so a report still on its way is not included; wait for
    // it with PumpUntil.
    int DownloadReports() { return static_cast<int>(server.RequestsTo(kDownloadedPath).size()); }

    MainSettingWnd* wnd = nullptr;
    ICameraSettings* camera = nullptr;
    std::shared_ptr<uitest::ModalScript> script;
    vktest::ReplyGate gate;
};

TEST_F(MainSettingWndTest, AMissingSavedCameraOpensTheFirstAndOnlyTheCloseButtonsSaveTheChoice) {
    // The empty name stands for a plain Close from the program; the other two are buttons that are
    // clicked.
    for (const char* closer : {"", "btn_close", "btn_save"}) {
        SCOPED_TRACE(closer);
        Global()->SetString("av.device.curCamera", "gone");
        Global()->SetString("av.device.curMic", "");
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_TRUE(CameraCallsReach(1)) << ::testing::PrintToString(sdk->Calls());
        // "gone" matches neither camera, so the window falls back to the first in the list.
        EXPECT_EQ(CameraCalls().back(), "openCamera(cam-1,0)");
        EXPECT_EQ(Combo("cbx_camera_test")->GetCurSel(), 0);
        EXPECT_EQ(toolkit::test::Text(Combo("cbx_camera_test")), L" cam 1");
        EXPECT_EQ(Combo("cbx_mic_test")->GetCurSel(), 0);
        EXPECT_EQ(wnd->CurMicId(), "mic-1");
        EXPECT_EQ(wnd->CurMicName(), "mic 1");
        // Falling back to cam-1 must not touch the saved choice while the window is open.
        EXPECT_EQ(Global()->Find("av.device.curCamera", ""), "gone");
        // Tests the first character, which is the ending zero for the empty name.
        if (*closer) {
            ASSERT_TRUE(toolkit::test::Click(Find(wnd, closer)));
            // The click has closed the window, so the pointer must not be used again.
            wnd = nullptr;
            Released();
        } else {
            CloseWnd();
        }
        ASSERT_TRUE(CameraCallsReach(2));
        EXPECT_EQ(CameraCalls().back(), "closeCamera(cam-1)");
        // After a button "gone" has become "cam-1", while a plain close leaves it as it was. The
        // microphone goes the same way, from empty to "mic-1".
        EXPECT_EQ(Global()->Find("av.device.curCamera", ""), *closer ? "cam-1" : "gone");
        EXPECT_EQ(Global()->Find("av.device.curMic", ""), *closer ? "mic-1" : "");
    }
}

TEST_F(MainSettingWndTest, ChoosingACameraReopensOnlyForAnotherOne) {
    // The saved camera is the second one, so its row is 1 and not the default 0.
    Global()->SetString("av.device.curCamera", "cam-2");
    Global()->SetString("av.device.curMic", "mic-2");
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(CameraCallsReach(1));
    EXPECT_EQ(CameraCalls(), std::vector<std::string>{"openCamera(cam-2,0)"});
    EXPECT_EQ(Combo("cbx_camera_test")->GetCurSel(), 1);
    EXPECT_EQ(Combo("cbx_mic_test")->GetCurSel(), 1);
    EXPECT_EQ(wnd->CurMicName(), "mic 2");
    ASSERT_NO_FATAL_FAILURE(ChooseRow("cbx_camera_test", 1));
    EXPECT_EQ(CameraCalls().size(), 1u) << "the chosen camera again changes nothing";
    ASSERT_NO_FATAL_FAILURE(ChooseRow("cbx_camera_test", 0));
    // Three calls in all: the first open, then the close and the open of the change.
    ASSERT_TRUE(CameraCallsReach(3));
    // The old camera is closed before the new one is opened, so the two are never open together.
    EXPECT_EQ(CameraCalls(),
              (std::vector<std::string>{"openCamera(cam-2,0)", "closeCamera(cam-2)", "openCamera(cam-1,0)"}));
    EXPECT_EQ(wnd->CurCameraId(), "cam-1");
    EXPECT_EQ(toolkit::test::Text(Combo("cbx_camera_test")), L" cam 1");
    // Choosing a microphone makes it the current one.
    ASSERT_NO_FATAL_FAILURE(ChooseRow("cbx_mic_test", 0));
    EXPECT_EQ(wnd->CurMicId(), "mic-1");
    EXPECT_EQ(wnd->CurMicName(), "mic 1");
}

TEST_F(MainSettingWndTest, AnEmptyCameraListOpensNothingAndKeepsThePlaceholder) {
    sdk->SetDevices(AV_DEVICE_CAMERA, {});
    ASSERT_NO_FATAL_FAILURE(Open(false));
    EXPECT_TRUE(CameraCalls().empty());
    EXPECT_EQ(Combo("cbx_camera_test")->GetCount(), 0);
    EXPECT_TRUE(Visible("setcam"));
    // A frame hides the placeholder and sizes the canvas; frames of another format are not drawn.
    std::vector<uint8_t> pixels(64 * 48 * 4, 0x80);
    NS_VelkanliveSdk::VideoFrame frame;
    frame.width = 64;
    frame.height = 48;
    frame.size = static_cast<int32_t>(pixels.size());
    frame.data = pixels.data();
    // I420 is a planar format with fewer bytes per pixel, so it cannot be drawn as four-byte
    // pixels; the placeholder has to stay.
    frame.format = NS_VelkanliveSdk::VIDEO_FORMAT_I420;
    wnd->DrawPreviewFrame(frame);
    EXPECT_TRUE(Visible("setcam"));
    frame.format = NS_VelkanliveSdk::VIDEO_FORMAT_ARGB32;
    frame.size = 100;  // claims fewer bytes than the picture needs
    wnd->DrawPreviewFrame(frame);
    EXPECT_TRUE(Visible("setcam"));
    // With the right format and the full 12288 bytes the frame is accepted. The two before it
    // failed on one point each.
    frame.size = static_cast<int32_t>(pixels.size());
    wnd->DrawPreviewFrame(frame);
    EXPECT_FALSE(Visible("setcam"));
    EXPECT_EQ(dynamic_cast<BitmapWnd*>(Find(wnd, "video_test"))->GetSrcWidth(), 64);
}

TEST_F(MainSettingWndTest, ACameraOpenThatCompletesAfterTheCloseIsClosedAgain) {
    // The AV thread waits while the window asks for the camera; the window closes meanwhile.
    std::promise<void> go;
    // A shared future can be copied, which the posted function needs because it keeps its own
    // copy.
    std::shared_future<void> wait = go.get_future().share();
    bool blocked = false;
    // Added before the window exists. The guard posts the waiting task only for the first list, as
    // a second one would be of no use.
    Get<IAVService>()->OnCameraList += [&](const std::list<AVDeviceInfo>&) {
        if (blocked) return;
        blocked = true;
        Get<ITrd>()->Post(
            ITrd::kAvThread, [wait](void*) { wait.wait(); }, nullptr);
    };
    sdk->ClearCalls();
    wnd = IWndManager::GetOrCreate<MainSettingWnd>(Get<IWndManager>(), nullptr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return blocked; }));
    // A few pumps let the window act on the list and ask for the camera while the AV thread is
    // still held.
    for (int i = 0; i < 4; ++i) trdtest::PumpOnce();
    wnd->Close();
    wnd = nullptr;
    // Lets the AV thread go on after the window has gone, so the open completes with no window
    // left to show it.
    go.set_value();
    Released();
    ASSERT_TRUE(CameraCallsReach(2));
    Settle();
    const std::vector<std::string> calls = CameraCalls();
    ASSERT_FALSE(calls.empty());
    // Only the first and the last call are fixed. What counts is that the camera was opened and
    // that a close came last.
    EXPECT_EQ(calls.front(), "openCamera(cam-1,0)");
    EXPECT_EQ(calls.back(), "closeCamera(cam-1)") << "the camera is not left open";
    // The handler refers to locals of this test, so it must be gone before they are.
    Get<IAVService>()->OnCameraList.clear();
}

TEST_F(MainSettingWndTest, TheMicrophoneIsTestedWhileTheButtonIsHeld) {
    Global()->SetString("av.device.curMic", "mic-2");
    ASSERT_NO_FATAL_FAILURE(Open());
    const toolkit::CRect rc = Find(wnd, "btn_try")->GetWindowRect();
    const toolkit::CPoint inside = rc.CenterPoint();
    // 20 pixels to the left of and above the button's corner, so clearly not on it.
    const toolkit::CPoint outside(rc.left - 20, rc.top - 20);
    const auto press = [&](toolkit::CPoint pt) {
        // The messages go to the window itself with the position packed into one value, so the
        // window has to find out on its own whether the button was hit.
        wnd->SendMessage(win::WM_LBUTTONDOWN, 1, win::MAKELPARAM(pt.x, pt.y));
        Settle();
    };
    const auto release = [&](toolkit::CPoint pt) {
        wnd->SendMessage(win::WM_LBUTTONUP, 0, win::MAKELPARAM(pt.x, pt.y));
        Settle();
    };
    press(inside);
    EXPECT_TRUE(wnd->IsMicTesting());
    // The device opens on another thread, so the test mode shows at once but the device only after
    // some pumping.
    EXPECT_TRUE(trdtest::PumpUntil([&] { return sdk->AudioTestDevice() == "mic-2"; }));
    // Released away from the button, the test still ends.
    release(outside);
    EXPECT_FALSE(wnd->IsMicTesting());
    // The close waits in 50 ms clock steps while the open's answer is still on its way back.
    EXPECT_TRUE(PumpWithClock([&] { return sdk->AudioTestDevice().empty(); }));
    sdk->ClearCalls();
    // The reverse order: a press beside the button must not start a test, even if the release
    // lands on it.
    press(outside);
    release(inside);
    EXPECT_FALSE(wnd->IsMicTesting());
    EXPECT_TRUE(sdk->CallsOf("OpenAudioDeviceTest(").empty());
    EXPECT_TRUE(sdk->AudioTestDevice().empty());
}

TEST_F(MainSettingWndTest, SlidersAndEveryCopyOfACheckBoxReachTheCameraSettings) {
    // The fixture's user carries the camera-effects restriction: the effect rows are hidden.
    ASSERT_TRUE(session->GetUserInfo().companyLimit);
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const char* row : {"flip", "ar", "beauty", "white"}) EXPECT_FALSE(Visible(row)) << row;
    CloseWnd();
    ASSERT_NO_FATAL_FAILURE(LogInUnrestricted());
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const char* row : {"flip", "ar", "beauty", "white"}) EXPECT_TRUE(Visible(row)) << row;
    auto* smooth = dynamic_cast<toolkit::SSliderBar*>(Find(wnd, "slider_skin_smooth_level"));
    ASSERT_NE(smooth, nullptr);
    smooth->SetValue(6);
    toolkit::EventSliderPos pos(smooth, 6);
    // The test fires the event itself, as a user's drag would, because it is the event that
    // carries the value to the camera settings.
    smooth->FireEvent(pos);
    EXPECT_EQ(camera->GetBeauty(), 6);
    EXPECT_EQ(toolkit::test::Text(Find(wnd, "txt_skin_smooth_level")), L"6");
    auto* white = dynamic_cast<toolkit::SSliderBar*>(Find(wnd, "slider_skin_white_level"));
    white->SetValue(3);
    toolkit::EventSliderPos whitePos(white, 3);
    white->FireEvent(whitePos);
    EXPECT_EQ(camera->GetWhite(), 3);
    EXPECT_EQ(toolkit::test::Text(Find(wnd, "txt_skin_white_level")), L"3");

    // The visible copies are in the row under the preview.
    toolkit::SWindow* row = Find(wnd, "flip");
    ASSERT_NE(row, nullptr);
    // Walks the whole window with a stack of its own and gathers the state of each control with
    // this name. The order of the results does not matter, since the tests expect them all alike.
    const auto copies = [&](const char* name) {
        std::vector<bool> states;
        std::vector<toolkit::SWindow*> stack{wnd};
        while (!stack.empty()) {
            toolkit::SWindow* w = stack.back();
            stack.pop_back();
            for (size_t i = 0; i < w->GetChildrenCount(); ++i) stack.push_back(w->GetChild(i));
            if (w->GetName() == name) states.push_back(w->IsChecked());
        }
        return states;
    };
    ASSERT_TRUE(toolkit::test::Click(row->FindChildByName("chk_flip_horizontal")));
    EXPECT_TRUE(camera->GetHFlip());
    // Compares with three equal values, so it checks both that there are three copies and that the
    // click reached each of them.
    EXPECT_EQ(copies("chk_flip_horizontal"), std::vector<bool>(3, true));
    ASSERT_TRUE(toolkit::test::Click(row->FindChildByName("chk_flip_vertical")));
    EXPECT_TRUE(camera->GetVFlip());
    ASSERT_TRUE(toolkit::test::Click(row->FindChildByName("chk_half_screen_compare")));
    // The comparison is kept as a number and not as a flag: 50 when ticked, 0 when not.
    EXPECT_EQ(camera->GetMirrorDiff(), 50);
    EXPECT_EQ(copies("chk_half_screen_compare"), std::vector<bool>(3, true));
    ASSERT_TRUE(toolkit::test::Click(row->FindChildByName("chk_half_screen_compare")));
    EXPECT_EQ(camera->GetMirrorDiff(), 0);
    ASSERT_TRUE(toolkit::test::Click(row->FindChildByName("chk_flip_horizontal")));
    EXPECT_FALSE(camera->GetHFlip());
    EXPECT_EQ(copies("chk_flip_horizontal"), std::vector<bool>(3, false));

    // A new window starts from the camera settings.
    CloseWnd();
    ASSERT_NO_FATAL_FAILURE(Open());
    // The values come from the camera settings and outlive the window: smoothing 6, whitening 3
    // and the vertical flip, which was left on.
    EXPECT_EQ(dynamic_cast<toolkit::SSliderBar*>(Find(wnd, "slider_skin_smooth_level"))->GetValue(), 6);
    EXPECT_EQ(toolkit::test::Text(Find(wnd, "txt_skin_white_level")), L"3");
    EXPECT_EQ(copies("chk_flip_vertical"), std::vector<bool>(3, true));
}

TEST_F(MainSettingWndTest, TheTileStripGrowsOnlyForMoreThanOneRow) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Measured in a real window, so the test still holds when the layout's width changes.
    const int width = Find(wnd, "green.screen.list")->GetWindowRect().Width();
    // Whole tiles only: the division drops the rest, as a tile that does not fit starts a new row.
    const int perRow = width / MainSettingWnd::kTileSize;
    CloseWnd();
    // Entries filling one row keep the strip's 60 pixels; one more makes it 80.
    for (int entries : {perRow, perRow + 1}) {
        SCOPED_TRACE(entries);
        // One less than wanted, because the built-in picture adds an entry of its own.
        ASSERT_NO_FATAL_FAILURE(RouteScreens(entries - 1, vktest::ServerReply::Bytes("png", "image/png")));
        // With this flag set beforehand the window opens with the strip already shown, so no click
        // is needed.
        Runtime()->SetBool("green.screen.selected", true);
        ASSERT_NO_FATAL_FAILURE(Open());
        EXPECT_TRUE(Visible("green.screen.list"));
        EXPECT_EQ(Find(wnd, "green.screen.list")->GetWindowRect().Height(), entries > perRow ? 80 : 60);
        EXPECT_EQ(dynamic_cast<toolkit::SListView*>(Find(wnd, "green.screen.tile.list"))->GetItemCount(), entries);
        CloseWnd();
    }
}

TEST_F(MainSettingWndTest, GreenScreenPicturesDownloadOnFirstClickAndFailuresResetTheTile) {
    ASSERT_NO_FATAL_FAILURE(LogInUnrestricted());
    ASSERT_NO_FATAL_FAILURE(RouteScreens(2, vktest::ServerReply::Bytes(std::string(64 * 1024, 'x'), "image/png")));
    // Replaces the good route for s2 that RouteScreens has just set, so it has to come after it.
    server.Route("GET", "/files/s2.png", vktest::ServerReply::Status(404));
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_FALSE(Visible("green.screen.list"));
    ASSERT_NO_FATAL_FAILURE(CheckAr(true));
    EXPECT_TRUE(Visible("green.screen.list"));
    EXPECT_TRUE(Runtime()->GetBool("green.screen.selected", false));
    EXPECT_TRUE(session->GetGreenScreenList()[0]->selected) << "the built-in picture is chosen";

    // Entry s1: downloaded on the first click, reported once, chosen on the next click.
    ClickTile(1);
    EXPECT_TRUE(trdtest::PumpUntil([&] { return Screen("s1")->progress == 100; }));
    Settle();
    EXPECT_FALSE(Screen("s1")->downloading);
    EXPECT_FALSE(Screen("s1")->selected) << "a download does not choose the picture";
    // The report is a request of its own after the download, so it is awaited separately.
    EXPECT_TRUE(trdtest::PumpUntil([&] { return DownloadReports() == 1; }));
    std::string background;
    // Still no background: the first click only fetched the picture.
    EXPECT_FALSE(camera->GetGreenScreen(background));
    ClickTile(1);
    Settle();
    EXPECT_TRUE(Screen("s1")->selected);
    EXPECT_FALSE(session->GetGreenScreenList()[0]->selected);
    EXPECT_EQ(Runtime()->Find("green.screen.id", ""), "s1");
    EXPECT_TRUE(camera->GetGreenScreen(background));
    // The camera gets the downloaded file's local path, not its address on the server.
    EXPECT_EQ(background, Screen("s1")->localPath);
    // The second click used the file already there, so nothing was downloaded or reported again.
    EXPECT_EQ(DownloadReports(), 1);

    // Entry s2 fails: a toast, and the tile can be clicked again.
    ClickTile(2);
    EXPECT_TRUE(trdtest::PumpUntil([&] { return !Screen("s2")->downloading; }));
    Settle();
    // Progress goes back to 0 and the downloading mark is cleared, so the next click starts over.
    EXPECT_EQ(Screen("s2")->progress, 0);
    ASSERT_FALSE(PopupTip::Shown().empty());
    EXPECT_EQ(PopupTip::Shown().back().text, L"获取资源失败，请稍后再试");
    EXPECT_EQ(PopupTip::Shown().back().kind, PopupTip::kWarning);
    EXPECT_EQ(DownloadReports(), 1);

    // Switching green screen off clears the background and the saved choice.
    ASSERT_NO_FATAL_FAILURE(CheckAr(false));
    EXPECT_FALSE(camera->GetGreenScreen(background));
    // The default "x" tells an emptied entry from a missing one, which would give "x" back.
    EXPECT_EQ(Runtime()->Find("green.screen.id", "x"), "");
    EXPECT_FALSE(Visible("green.screen.list"));
    // The choice falls back to the built-in picture, so the list again has its starting state.
    EXPECT_TRUE(session->GetGreenScreenList()[0]->selected);
    EXPECT_FALSE(Screen("s1")->selected);
}

TEST_F(MainSettingWndTest, UncheckingGreenScreenCancelsARunningDownload) {
    ASSERT_NO_FATAL_FAILURE(LogInUnrestricted());
    ASSERT_NO_FATAL_FAILURE(RouteScreens(1, vktest::ServerReply::Bytes(std::string(512 * 1024, 'x'), "image/png")));
    // Replaces the route for s1 with one that holds its reply back until the gate opens, so the
    // download stays unfinished for as long as the test needs.
    server.RouteHandler("GET", "/files/s1.png",
                        gate.Hold(vktest::ServerReply::Bytes(std::string(512 * 1024, 'x'), "image/png")));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(CheckAr(true));
    ClickTile(1);
    Settle();
    EXPECT_TRUE(Screen("s1")->downloading);
    ClickTile(1);
    EXPECT_TRUE(Screen("s1")->downloading) << "a second click while downloading is ignored";
    // Makes sure the request has reached the server, so that unticking meets a running download
    // and not one still to start.
    ASSERT_TRUE(gate.WaitForHeld(1));
    ASSERT_NO_FATAL_FAILURE(CheckAr(false));
    // Opened only after the cancel, so the picture arrives too late and must be dropped.
    gate.Open();
    EXPECT_TRUE(trdtest::PumpUntil([&] { return !Screen("s1")->downloading; }));
    Settle();
    EXPECT_EQ(Screen("s1")->progress, 0);
    // A cancelled download is not a finished one, so the platform is told nothing.
    EXPECT_EQ(DownloadReports(), 0);
    EXPECT_TRUE(PopupTip::Shown().empty()) << "no toast while green screen is off";
}

TEST_F(MainSettingWndTest, UnpluggingTheChosenDeviceClosesWithoutSavingAndNamesIt) {
    struct Case {
        bool camera;
        const char* removed;
        bool closes;
    } cases[] = {{true, "cam-1", true}, {true, "cam-2", false}, {false, "mic-1", true}, {false, "mic-2", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        // With nothing saved the window takes cam-1 and mic-1. Removing those hits the chosen
        // devices, removing cam-2 or mic-2 does not.
        Global()->SetString("av.device.curCamera", "");
        Global()->SetString("av.device.curMic", "");
        ASSERT_NO_FATAL_FAILURE(Open());
        std::vector<std::wstring> boxes;
        // The answer has to be ready first, because the call below does not return until its box
        // is closed.
        if (c.closes) AnswerBox(&boxes);
        // Taken before the removal, so a higher count afterwards proves a fresh query.
        const size_t lists = sdk->CallsOf("getDeviceList(").size();
        if (c.camera) {
            wnd->OnCameraRemoved(c.removed, 0, false);
        } else {
            wnd->OnMicRemoved(c.removed, 0, false);
        }
        if (c.closes) {
            // The window closed itself during the call, so the pointer is dropped without another
            // Close.
            wnd = nullptr;
            Released();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.camera ? L"摄像头断开,请重新打开！" : L"麦克风断开,请重新打开！");
            EXPECT_EQ(Global()->Find("av.device.curCamera", ""), "") << "nothing saved";
            // The window manager must have forgotten it too, or the next GetOrCreate would hand
            // out the dead window.
            EXPECT_EQ(Get<IWndManager>()->FindWnd(IWndManager::KeyOf<MainSettingWnd>()), nullptr);
        } else {
            EXPECT_TRUE(trdtest::PumpUntil([&] { return sdk->CallsOf("getDeviceList(").size() > lists; }))
                << "the list is asked again";
            Settle();
            CloseWnd();
        }
    }
}

TEST_F(MainSettingWndTest, OtherGreenScreenSubscribersStillHearTheEventAfterTheWindowClosed) {
    int heard = 0;
    session->GreenScreenChangedEvent += [&heard] { ++heard; };
    ASSERT_NO_FATAL_FAILURE(Open());
    CloseWnd();
    // Fired after the close: the window must have removed its own handler only. Clearing the whole
    // event would give 0 here.
    session->GreenScreenChangedEvent.Fire();
    EXPECT_EQ(heard, 1);
    // The handler counts into a local variable, so it must not stay behind in the session.
    session->GreenScreenChangedEvent.clear();
}

TEST_F(MainSettingWndTest, TheWindowRendersAtItsLayoutSize) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string png = ::testing::TempDir() + "/settings.png";
    ASSERT_TRUE(wnd->RenderToPng(png));
    std::shared_ptr<toolkit::IBitmap> bmp = wnd->Render();
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Width(), 837);
    EXPECT_EQ(bmp->Height(), 556);
    int visible = 0;
    const uint8_t* p = bmp->GetPixelBits();
    // Reads the alpha byte of each pixel. More than half of the 837 * 556 = 465372 pixels, that is
    // over 232686, must show something.
    for (int i = 0; i < bmp->Width() * bmp->Height(); ++i) visible += p[i * 4 + 3] != 0;
    EXPECT_GT(visible, 837 * 556 / 2);
    std::remove(png.c_str());
}

}  // namespace
