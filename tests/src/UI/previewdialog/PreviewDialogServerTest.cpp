// The camera preview over its layout, with the logged-in session and its green-screen list from the loopback
// platform, the audio/video service's camera settings over the scripted media library, the memory store of the
// configuration, downloads into the user's file cache and the chat-room service's download report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Service/AV/IAVService.h"
#include "Service/AV/ICameraSettings.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/UserSession/GreenScreenInfo.h"
#include "UI/BitmapWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/previewdialog/PreviewDialog.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "src/UI/MainWndFixture.h"
#include "src/UI/ModalScript.h"
#include "support/ReplyGate.h"
#include "toolkit/Events.h"
#include "toolkit/SSliderBar.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

// Moves a slider to `pos` as a drag does: the value, then the position event.
void Slide(toolkit::SWindow* slider, int pos) {
    // The cast gives null for a missing control as well as for one of another type. The fatal
    // check leaves only this helper, so the calling test goes on after a failure.
    auto* bar = dynamic_cast<toolkit::SSliderBar*>(slider);
    ASSERT_NE(bar, nullptr);
    bar->SetValue(pos);
    toolkit::EventSliderPos evt(bar, pos);
    bar->FireEvent(evt);
}

using toolkit::test::Find;

// Shared by the route that answers the report and by the counter of reports received, so the two
// cannot drift apart.
constexpr const char* kDownloadedPath = "/learn/app/clientapi/live/screen/downloadComplete.do";

// Opens the preview dialog over a logged-in main window and drives it by clicks, slider events and
// frames. Effects are read back from where the dialog leaves them: the camera settings, the
// configuration's memory store, the session's green-screen list and the requests the loopback
// server received. Message boxes are answered by steps queued beforehand on the modal script, and
// the reply gate holds a download open so that a test can act in the middle of it.
class PreviewDialogServerTest : public MainWndFixture<chatroomtest::ChatRoomServerTest> {
protected:
    void SetUp() override {
        ChatRoomServerTest::SetUp();
        // The login is handed to OpenMainWnd as a function and also starts the modules, so the
        // service pointers below are fetched only after this call.
        OpenMainWnd([this] { ASSERT_NO_FATAL_FAILURE(LogIn(false)); });
        camera = Get<IAVService>()->GetCameraSettings();
        config = Get<IConfig>()->MemoryStore();
        script = uitest::ModalScript::Install();
    }
    void TearDown() override {
        EXPECT_EQ(script->StepsLeft(), 0u);
        // Tests that close the dialog themselves set `dlg` to null, which keeps this from closing
        // it a second time.
        if (dlg) dlg->Close();
        uitest::ModalScript::Uninstall();
        // A test that failed early may have left a reply held; it is released before the server's
        // fixture goes down.
        gate.Open();
        MainWndFixture::TearDown();
    }
    // Loads the modules and logs "u1" in; `closing` is the closing flag of the user's record.
    void LogIn(bool closing) {
        // The modules load once: a second login after a logout reuses them (loading them again would leave the first
        // load's named threads running past the thread service).
        if (!session) ASSERT_NO_FATAL_FAILURE(Start());
        RoutePasswordLogin();
        sessiontest::Result login;
        session->Login("alice", "Secret1", "", "AppName", closing, true, Into(login));
        ASSERT_TRUE(Wait(login));
        ASSERT_EQ(login.code, 0) << login.text;
        // The login itself triggers a query of the screen list. It is awaited here so that it
        // cannot arrive later and mix with the lists and request counts of a test.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !server.RequestsTo(kScreenPath).empty(); }));
        Settle();
        chat = ChatRoomService::Create();
        // Request counts in the tests start from zero here, without the traffic of the login.
        server.ClearRequests();
    }
    std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(server.HttpPort()) + path; }
    // The platform's list: the built-in picture plus one entry per id, with thumbnails and background files.
    void RouteScreens(const std::vector<std::string>& ids) {
        Json::Value body;
        // Created as an array explicitly, so that an empty `ids` still sends a list and not a null
        // value.
        body["screenList"] = Json::Value(Json::arrayValue);
        int sort = 1;
        for (const std::string& id : ids) {
            Json::Value e;
            e["screenId"] = id;
            e["screenName"] = "背景" + id;
            e["pcPath"] = Url("/files/" + id + ".png");
            e["thumbPath"] = Url("/files/" + id + "_t.png");
            e["platForm"] = 2;
            e["sortId"] = sort++;
            body["screenList"].append(e);
            server.Route("GET", "/files/" + id + "_t.png", vktest::ServerReply::Bytes("thumb" + id, "image/png"));
            server.Route("GET", "/files/" + id + ".png",
                         vktest::ServerReply::Bytes(std::string(64 * 1024, 'x'), "image/png"));
        }
        server.Route("POST", kScreenPath, sessiontest::Reply("0", body));
        server.Route("POST", kDownloadedPath, sessiontest::Reply("0", Json::Value()));
        session->QueryGreenScreenList();
        // The list holds the built-in picture besides the routed entries: three ids are complete
        // at four entries.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return session->GetGreenScreenList().size() == ids.size() + 1; }));
        Settle();
    }
    GreenScreenInfo* Screen(const std::string& id) {
        // Yields the session's own entry, not a copy, so later calls see progress and selection
        // change. An unknown id gives null.
        for (GreenScreenInfo* info : session->GetGreenScreenList())
            if (info->screenId == id) return info;
        return nullptr;
    }
    PreviewDialog* OpenDialog() {
        // The dialog belongs to the live-room window and is kept here as a raw pointer. The null
        // check after it is not fatal, so callers can still receive null.
        dlg = PreviewDialog::OpenFor(Get<IWndManager>(), wnd->GetLiveRoomMaster());
        EXPECT_NE(dlg, nullptr);
        return dlg;
    }
    // The dialog opened in its asking mode, without callbacks.
    PreviewDialog* OpenShown() {
        if (OpenDialog()) dlg->Open(1, 0, nullptr, nullptr);
        return dlg;
    }
    toolkit::SWindow* Ctl(const char* name) { return Find(dlg, name); }
    // The tile of the list entry at `index`.
    toolkit::SWindow* Tile(size_t index) {
        // Index 0 is the built-in picture, so the first routed screen is tile 1. The tile is
        // looked up on each call instead of being kept, because a reload of the list may rebuild
        // the tiles.
        toolkit::SWindow* list = Ctl("green.screen.tile.list");
        return list ? list->GetChild(index) : nullptr;
    }
    void Ms(int ms) {
        // Moving the clock makes timers due; the pump rounds and the idle run then give the work
        // they start a chance to finish before the caller checks.
        clock->Advance(ms);
        for (int i = 0; i < 3; ++i) trdtest::PumpOnce();
        toolkit::test::RunUntilIdle();
    }
    // Answers the message box shown next with its button `button` (1 OK, 2 cancel), recording its texts.
    void AnswerBox(int button) {
        // Must be queued before the call that raises the box, as that call blocks until the box is
        // answered. The step finds the box through the active window, whose user data holds its
        // host object, and the checked cast rejects a different window being in front.
        script->Then([this, button] {
            auto* host =
                reinterpret_cast<toolkit::SHostWnd*>(win::GetWindowLongPtr(win::GetActiveWindow(), win::GWLP_USERDATA));
            auto* box = dynamic_cast<MyMsgBox*>(host);
            ASSERT_NE(box, nullptr);
            // Copied before the click, since the click ends the box.
            boxTexts.push_back(box->GetContent());
            box->OnBtnClick(button);
        });
    }
    // A control that is not found counts as not visible, just like a hidden one.
    bool Visible(const char* name) { return Ctl(name) && Ctl(name)->IsVisible(true); }
    int DownloadReports() { return static_cast<int>(server.RequestsTo(kDownloadedPath).size()); }
    bool WaitDownloaded(const std::string& id) {
        // The flag drops after success and after failure alike, so callers still have to check
        // `downloaded` to tell which it was.
        return trdtest::PumpUntil([&] { return Screen(id) && !Screen(id)->downloading; });
    }

    // Borrowed from the services and not released here; the same holds for `config`.
    ICameraSettings* camera = nullptr;
    ConfigStore* config = nullptr;
    std::shared_ptr<uitest::ModalScript> script;
    // Null whenever no dialog is open. Tests reset it right after Close, as the pointer must not
    // be used from then on.
    PreviewDialog* dlg = nullptr;
    std::vector<std::wstring> boxTexts;
    vktest::ReplyGate gate;
};

TEST_F(PreviewDialogServerTest, ModeAndDeviceFlagsDecideTheTipTheButtonAndTheNetworkQuestion) {
    // The flags combine as bits. The network question needs mode 0 with ready and done set and
    // good missing: 2 | 4 = 6 asks, while 14 (good as well), 2 (not done) and mode 1 with 6 do
    // not. OK on the question passes choice 1 on, cancel passes 0.
    constexpr unsigned kRunning = 1, kReady = 2, kDone = 4, kGood = 8;
    struct Case {
        int mode;
        unsigned flags;
        int answer;  // 0: no question expected
        bool tip;
        bool applyDisabled;
        std::vector<int> choices;
    } cases[] = {
        {0, kRunning, 0, true, true, {}},          {0, kReady | kDone, 1, false, false, {1}},
        {0, kReady | kDone, 2, false, false, {0}}, {0, kReady | kDone | kGood, 0, false, false, {}},
        {0, kReady, 0, false, false, {}},          {1, kRunning, 0, false, false, {}},
        {1, kReady | kDone, 0, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flags " << c.flags);
        boxTexts.clear();
        std::vector<int> choices;
        OpenDialog();
        // Queued only where a question is due; an unused step would stay in the script and fail
        // the teardown.
        if (c.answer) AnswerBox(c.answer);
        dlg->Open(c.mode, c.flags, nullptr, [&](int choice) { choices.push_back(choice); });
        auto* tab = dynamic_cast<toolkit::STabCtrl*>(Ctl("apply_tab"));
        EXPECT_EQ(tab->GetCurSel(), c.mode == 0 ? 0 : 1);
        EXPECT_EQ(Visible("network_tip"), c.tip);
        EXPECT_EQ(tab->GetItem(0)->FindChildByName("btn_apply")->IsDisabled(), c.applyDisabled);
        // The dialog behaves as modal towards the main window: disabled while it is open, enabled
        // again after Close.
        EXPECT_FALSE(win::IsWindowEnabled(wnd->GetHwnd()));
        EXPECT_TRUE(win::IsWindowVisible(dlg->GetHwnd()));
        // Pins the delay of the question to 100 ms: nothing may be answered at 99, and one more
        // millisecond brings it.
        Ms(99);
        EXPECT_TRUE(choices.empty());
        Ms(1);
        EXPECT_EQ(choices, c.choices);
        EXPECT_EQ(boxTexts.size(), c.answer ? 1u : 0u);
        if (c.answer) EXPECT_EQ(boxTexts[0], L"观众观看直播可能卡顿、延时、黑屏，建议切换网络");
        dlg->Close();
        dlg = nullptr;
        // Lets the window go completely, so that the manager forgets it and the next row opens a
        // new dialog.
        toolkit::test::RunUntilIdle();
        EXPECT_TRUE(win::IsWindowEnabled(wnd->GetHwnd()));
        EXPECT_EQ(Get<IWndManager>()->FindWnd(IWndManager::KeyOf<PreviewDialog>()), nullptr);
    }
}

TEST_F(PreviewDialogServerTest, DevicesReadyBringsTheButtonBackAndTakesTheNetworkFunctionOnce) {
    OpenDialog();
    std::vector<int> choices;
    dlg->Open(0, 1, nullptr, nullptr);
    // Both pages of the tab have a button of this name, so the search starts from page 0 instead
    // of from the whole dialog.
    auto* apply = dynamic_cast<toolkit::STabCtrl*>(Ctl("apply_tab"))->GetItem(0)->FindChildByName("btn_apply");
    EXPECT_TRUE(apply->IsDisabled());
    AnswerBox(1);
    // The device report carries ready and done without good, so the question comes up. It is asked
    // and answered inside this call, with no clock step as after Open.
    dlg->OnDevicesReady(2 | 4, [&](int choice) { choices.push_back(choice); });
    EXPECT_FALSE(apply->IsDisabled());
    EXPECT_FALSE(Visible("network_tip"));
    EXPECT_EQ(choices, std::vector<int>{1});
    // The function was taken: a second poor report asks again but answers nobody.
    AnswerBox(1);
    dlg->OnDevicesReady(2 | 4, nullptr);
    EXPECT_EQ(choices, std::vector<int>{1});
    // Two texts but one choice: the second question was really shown, and its answer had no
    // function to go to.
    EXPECT_EQ(boxTexts.size(), 2u);
}

TEST_F(PreviewDialogServerTest, ControlsStartFromTheCameraAndChangeItAsTheyMove) {
    // Set before the dialog opens, with values that differ from each other, so that a control
    // wired to the wrong setting would show.
    camera->SetBeauty(3);
    camera->SetWhite(4);
    camera->SetHFlip(true);
    camera->SetVFlip(false);
    camera->SetMirrorDiff(50);
    Settle();
    OpenShown();
    EXPECT_EQ(dynamic_cast<toolkit::SSliderBar*>(Ctl("slider_skin_smooth_level"))->GetValue(), 3);
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl("txt_skin_smooth_level")), "3");
    EXPECT_EQ(dynamic_cast<toolkit::SSliderBar*>(Ctl("slider_skin_white_level"))->GetValue(), 4);
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl("txt_skin_white_level")), "4");
    EXPECT_TRUE(Ctl("chk_flip_horizontal")->IsChecked());
    EXPECT_FALSE(Ctl("chk_flip_vertical")->IsChecked());
    // The tick stands for a mirror difference that is not zero; here it is 50.
    EXPECT_TRUE(Ctl("chk_half_screen_compare")->IsChecked());
    // Showing the values changed nothing.
    EXPECT_EQ(camera->GetBeauty(), 3);
    EXPECT_EQ(camera->GetMirrorDiff(), 50);
    for (const char* name : {"flip", "ar", "beauty", "white"}) EXPECT_TRUE(Visible(name)) << name;

    // The slider has to reach both the camera and the number beside it, so each move is checked in
    // both places.
    Slide(Ctl("slider_skin_smooth_level"), 7);
    EXPECT_EQ(camera->GetBeauty(), 7);
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl("txt_skin_smooth_level")), "7");
    Slide(Ctl("slider_skin_white_level"), 9);
    EXPECT_EQ(camera->GetWhite(), 9);
    toolkit::test::Click(Ctl("chk_flip_vertical"));
    toolkit::test::RunUntilIdle();
    EXPECT_TRUE(camera->GetVFlip());
    toolkit::test::Click(Ctl("chk_flip_horizontal"));
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(camera->GetHFlip());
    // Clearing the tick writes 0 and setting it writes 50, straight from the state change, without
    // a pump.
    Ctl("chk_half_screen_compare")->SetCheck(false);
    EXPECT_EQ(camera->GetMirrorDiff(), 0);
    // A state change that keeps the tick changes nothing.
    camera->SetMirrorDiff(30);
    // 30 is neither of the two values the handler writes, so an unwanted write would be visible.
    Ctl("chk_half_screen_compare")->SetCheck(false);
    EXPECT_EQ(camera->GetMirrorDiff(), 30);
    Ctl("chk_half_screen_compare")->SetCheck(true);
    EXPECT_EQ(camera->GetMirrorDiff(), 50);
}

TEST_F(PreviewDialogServerTest, ResultFunctionIsCalledUntilItAnswersTrue) {
    OpenDialog();
    std::vector<int> codes;
    dlg->Open(
        1, 0,
        [&](int code, const std::string& text) {
            EXPECT_EQ(text, "");
            codes.push_back(code);
            // False on the first call keeps the function, true on the second drops it. The apply
            // click gives code 0 and the close button code 2; the third click and the final Close
            // then find nobody to call.
            return codes.size() == 2;
        },
        nullptr);
    // Mode 1 shows the second page, so its apply button is taken from item 1.
    auto* apply = dynamic_cast<toolkit::STabCtrl*>(Ctl("apply_tab"))->GetItem(1)->FindChildByName("btn_apply");
    toolkit::test::Click(apply);
    toolkit::test::RunUntilIdle();
    toolkit::test::Click(Ctl("btn_close"));
    toolkit::test::RunUntilIdle();
    toolkit::test::Click(apply);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(codes, (std::vector<int>{0, 2}));
    dlg->Close();
    dlg = nullptr;
    EXPECT_EQ(codes.size(), 2u);
}

TEST_F(PreviewDialogServerTest, CloseAnswersTwoAndKeepsOtherGreenScreenListeners) {
    int others = 0;
    // Registered before the dialog so that there is a foreign listener it could remove by mistake.
    // With the dialog's own, the event then has two.
    session->GreenScreenChangedEvent += [&others] { others++; };
    OpenDialog();
    std::vector<int> codes;
    dlg->Open(
        0, 0,
        [&](int code, const std::string&) {
            codes.push_back(code);
            return false;
        },
        nullptr);
    EXPECT_EQ(session->GreenScreenChangedEvent.size(), 2u);
    // Kept because the dialog pointer is unusable after Close, while a handle can still be asked
    // about.
    win::HWND hwnd = dlg->GetHwnd();
    dlg->Close();
    dlg = nullptr;
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(win::IsWindow(hwnd));
    // The function answers false, which would keep it for another call, yet closing reports code 2
    // just once.
    EXPECT_EQ(codes, std::vector<int>{2});
    ASSERT_EQ(session->GreenScreenChangedEvent.size(), 1u);
    // The session's own list query may have fired the event meanwhile: count only this one.
    const int before = others;
    // Fired by hand to prove that the remaining listener is the one from this test and still
    // works.
    session->GreenScreenChangedEvent();
    EXPECT_EQ(others, before + 1);
    EXPECT_TRUE(win::IsWindowEnabled(wnd->GetHwnd()));
}

TEST_F(PreviewDialogServerTest, PreviewFramesOfTheLocalCameraAreDrawn) {
    OpenDialog();
    dlg->Open(0, 0, nullptr, nullptr);
    auto* canvas = dynamic_cast<BitmapWnd*>(Ctl("video_test"));
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(Visible("setcam"));
    // Four bytes a pixel: 64 * 48 * 4 = 12288. The frame only points into this buffer, so it has
    // to outlive the draw calls.
    std::vector<uint8_t> pixels(64 * 48 * 4, 0x80);
    NS_VelkanliveSdk::VideoFrame frame;
    frame.width = 64;
    frame.height = 48;
    frame.size = static_cast<int32_t>(pixels.size());
    frame.data = pixels.data();
    // A format the preview does not draw: the placeholder stays and the canvas takes no size from
    // the frame.
    frame.format = NS_VelkanliveSdk::VIDEO_FORMAT_I420;
    dlg->DrawPreviewFrame(frame);
    EXPECT_TRUE(Visible("setcam"));
    EXPECT_EQ(canvas->GetSrcWidth(), 0);
    frame.format = NS_VelkanliveSdk::VIDEO_FORMAT_ARGB32;
    dlg->DrawPreviewFrame(frame);
    EXPECT_FALSE(Visible("setcam"));
    EXPECT_EQ(canvas->GetSrcWidth(), 64);
    EXPECT_EQ(canvas->GetSrcHeight(), 48);
    // The size may change between frames and the canvas must follow it. 32 * 24 * 4 = 3072 bytes
    // still fit the same buffer.
    frame.width = 32;
    frame.height = 24;
    dlg->DrawPreviewFrame(frame);
    EXPECT_EQ(canvas->GetSrcWidth(), 32);
    EXPECT_EQ(canvas->GetSrcHeight(), 24);
}

TEST_F(PreviewDialogServerTest, ClosingFlagHidesTheSettings) {
    // The fixture has logged in with the flag off, so the user logs out and in again, and the
    // dialog is opened only after that.
    DoLogout();
    ASSERT_NO_FATAL_FAILURE(LogIn(true));
    OpenShown();
    for (const char* name : {"flip", "ar", "beauty", "white"}) EXPECT_FALSE(Visible(name)) << name;
}

TEST_F(PreviewDialogServerTest, ArModeLaysTheTilesOutAndSelectsTheSavedReadyBackground) {
    RouteScreens({"S1", "S2", "S3"});
    // The saved background is not downloaded: the plain picture is chosen.
    config->SetBool("green.screen.selected", true);
    config->SetString("green.screen.id", "S2");
    OpenShown();
    EXPECT_TRUE(Ctl("open.green.screen.checkbox")->IsChecked());
    EXPECT_TRUE(Visible("green.screen.list"));
    EXPECT_EQ(dynamic_cast<toolkit::STabCtrl*>(Ctl("liveface.pages.ctrl"))->GetCurSel(), 1);
    ASSERT_EQ(Ctl("green.screen.tile.list")->GetChildrenCount(), 4u);
    // Entry 0 is the built-in picture. It takes the selection because the saved S2 has no file
    // yet, even though the configuration names it.
    EXPECT_TRUE(session->GetGreenScreenList()[0]->selected);
    EXPECT_FALSE(Screen("S2")->selected);
    EXPECT_TRUE(Tile(0)->FindChildByName("green.screen.selected")->IsVisible());
    EXPECT_TRUE(Tile(1)->FindChildByName("green.screen.undowned")->IsVisible());

    // Four screens in a band 150 wide take two rows: a reload of the list while AR mode is on makes the band 80
    // high (and as wide as the canvas again).
    Ctl("green.screen.list")->SetAttributeUtf8("pos", "0,-64,@150,-0");
    toolkit::test::RunUntilIdle();
    ASSERT_EQ(Ctl("green.screen.list")->GetWindowRect().Width(), 150);
    // Stands in for the session reporting a changed list; the dialog reloads its tiles and lays
    // the band out anew.
    session->GreenScreenChangedEvent();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Ctl("green.screen.list")->GetWindowRect().Height(), 80);
    EXPECT_EQ(Ctl("green.screen.list")->GetWindowRect().Width(), 400);
    // Still four after the reload: the old tiles are replaced, not added to.
    EXPECT_EQ(Ctl("green.screen.tile.list")->GetChildrenCount(), 4u);

    // Off: the plain picture, the band hidden, both keys cleared.
    toolkit::test::Click(Ctl("open.green.screen.checkbox"));
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(Visible("green.screen.list"));
    EXPECT_EQ(dynamic_cast<toolkit::STabCtrl*>(Ctl("liveface.pages.ctrl"))->GetCurSel(), 0);
    // The fallbacks passed here differ from the expected values, so a key that was merely missing
    // would fail these checks.
    EXPECT_FALSE(config->GetBool("green.screen.selected", true));
    EXPECT_EQ(config->Find("green.screen.id", "x"), "");
    EXPECT_TRUE(session->GetGreenScreenList()[0]->selected);
}

TEST_F(PreviewDialogServerTest, TileDownloadsOnceReportsOnceAndThenSelectsAndStores) {
    RouteScreens({"S1", "S2"});
    // Replaces the plain route of S1 by one that waits at the gate, which freezes the download in
    // its middle.
    server.RouteHandler("GET", "/files/S1.png",
                        gate.Hold(vktest::ServerReply::Bytes(std::string(256 * 1024, 'y'), "image/png")));
    config->SetBool("green.screen.selected", true);
    OpenShown();
    toolkit::SWindow* tile = Tile(1);
    ASSERT_NE(tile, nullptr);
    toolkit::test::Click(tile);
    toolkit::test::RunUntilIdle();
    EXPECT_TRUE(Screen("S1")->downloading);
    // Progress is 1 as soon as the download starts, before the held server has sent anything.
    EXPECT_EQ(Screen("S1")->progress, 1);
    // The first request must have reached the server before the second click, or the count of one
    // below would prove little.
    ASSERT_TRUE(gate.WaitForHeld(1));
    // A second click while it downloads does nothing.
    toolkit::test::Click(Tile(1));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(server.RequestsTo("/files/S1.png").size(), 1u);
    gate.Open();
    ASSERT_TRUE(WaitDownloaded("S1"));
    // Awaited separately, because the report is a request of its own that follows the finished
    // file.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return DownloadReports() == 1; }));
    EXPECT_EQ(server.RequestsTo(kDownloadedPath)[0].Query("screenId"), "S1");
    EXPECT_EQ(Screen("S1")->progress, 100);
    EXPECT_TRUE(Screen("S1")->downloaded);
    EXPECT_FALSE(Screen("S1")->localPath.empty());
    EXPECT_FALSE(Tile(1)->FindChildByName("green.screen.undowned")->IsVisible());
    // Ready: a click selects, stores and shows it.
    toolkit::test::Click(Tile(1));
    toolkit::test::RunUntilIdle();
    EXPECT_TRUE(Screen("S1")->selected);
    EXPECT_FALSE(session->GetGreenScreenList()[0]->selected);
    EXPECT_EQ(config->Find("green.screen.id", ""), "S1");
    // The plain picture again.
    toolkit::test::Click(Tile(0));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(config->Find("green.screen.id", "x"), "");
    EXPECT_TRUE(session->GetGreenScreenList()[0]->selected);
    // Gives a surplus report time to arrive before the count is read again.
    Settle();
    EXPECT_EQ(DownloadReports(), 1);

    // A background file sent without its length downloads too (no percentage on the way).
    server.Route("GET", "/files/S2.png",
                 vktest::ServerReply::Bytes(std::string(128 * 1024, 'z'), "image/png").WithoutLength(4096));
    // The entry starts from the undownloaded state, so this click fetches the file instead of
    // selecting the screen.
    toolkit::test::Click(Tile(2));
    ASSERT_TRUE(WaitDownloaded("S2"));
    EXPECT_EQ(Screen("S2")->progress, 100);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return DownloadReports() == 2; }));
}

TEST_F(PreviewDialogServerTest, FailedDownloadWarnsOnlyInArModeAndLeavesTheTileUndownloaded) {
    RouteScreens({"S1"});
    config->SetBool("green.screen.selected", true);
    struct Case {
        bool arOn;
        bool toast;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        // The delay leaves time to switch AR mode off while the download is still running, which
        // the second row needs.
        server.Route("GET", "/files/S1.png", vktest::ServerReply::Status(500).WithDelay(50));
        OpenShown();
        toolkit::test::Click(Tile(1));
        toolkit::test::RunUntilIdle();
        EXPECT_TRUE(Screen("S1")->downloading);
        if (!c.arOn) {
            toolkit::test::Click(Ctl("open.green.screen.checkbox"));
            toolkit::test::RunUntilIdle();
        }
        // Counted as a difference, since tips from earlier steps may still be alive.
        const int before = PopupTip::LiveCount();
        ASSERT_TRUE(WaitDownloaded("S1"));
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(PopupTip::LiveCount(), before + (c.toast ? 1 : 0)) << c.arOn;
        if (c.toast) EXPECT_EQ(PopupTip::Shown().back().text, L"获取资源失败，请稍后再试");
        // Back to 0 with the entry not downloaded, so the next row can click the same tile and
        // start over.
        EXPECT_EQ(Screen("S1")->progress, 0);
        EXPECT_FALSE(Screen("S1")->downloaded);
        EXPECT_EQ(DownloadReports(), 0);
        dlg->Close();
        dlg = nullptr;
        toolkit::test::RunUntilIdle();
        // Switching AR off in the dialog clears this key, so it is set again for the next opening.
        config->SetBool("green.screen.selected", true);
    }
}

TEST_F(PreviewDialogServerTest, DownloadAnsweringAfterCloseChangesNothing) {
    RouteScreens({"S1"});
    server.RouteHandler("GET", "/files/S1.png",
                        gate.Hold(vktest::ServerReply::Bytes(std::string(64 * 1024, 'y'), "image/png")));
    config->SetBool("green.screen.selected", true);
    OpenShown();
    toolkit::test::Click(Tile(1));
    toolkit::test::RunUntilIdle();
    ASSERT_TRUE(gate.WaitForHeld(1));
    // Closed while the reply is still held, so the download ends with no dialog left to receive
    // it.
    dlg->Close();
    dlg = nullptr;
    toolkit::test::RunUntilIdle();
    // Taken after the close, so that only the late answer could change the count.
    const int tips = PopupTip::LiveCount();
    gate.Open();
    ASSERT_TRUE(WaitDownloaded("S1"));
    Settle();
    EXPECT_EQ(PopupTip::LiveCount(), tips);
    EXPECT_EQ(DownloadReports(), 0);
    // The file did arrive, but with the dialog gone the entry returns to its undownloaded state
    // and nothing is reported or shown.
    EXPECT_EQ(Screen("S1")->progress, 0);
    EXPECT_FALSE(Screen("S1")->downloaded);
}

TEST_F(PreviewDialogServerTest, LayoutRendersWithVisiblePixels) {
    OpenDialog();
    // Renders the layout as loaded, without Open having set a mode.
    std::shared_ptr<toolkit::IBitmap> bmp = dlg->Render();
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Size(), toolkit::CSize(450, 530));
    EXPECT_TRUE(dlg->RenderToPng(::testing::TempDir() + "/previewdlg.png"));
    int visible = 0;
    const uint8_t* px = bmp->GetPixelBits();
    // Each pixel takes four bytes with alpha last; every alpha other than zero adds one. More than
    // half of the 238500 pixels must count.
    for (int i = 0; i < bmp->Width() * bmp->Height(); ++i) visible += px[i * 4 + 3] != 0;
    EXPECT_GT(visible, 450 * 530 / 2);
}

}  // namespace
