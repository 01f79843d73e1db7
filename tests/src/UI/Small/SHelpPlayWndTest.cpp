// The help-video window over its real layout with the SDK adapter's player double: playback of the session's
// default video into "vlcwnd", the two notices, the video window kept in place, close and give-back.
#include "SmallWndsFixture.h"
#include "UI/Small/SHelpPlayWnd.h"
#include "src/Service/Doubles/UserSessionStub.h"
#include "support/vksdk/ScriptedSdk.h"
#include "toolkit/SRealWnd.h"
#include "win/WindowState.h"

namespace {

// Runs the help window against a scripted player and checks the whole life of a playback, from the
// session's address to the player being given back. The fixture resets the scripted SDK, registers
// a session through a global pointer and creates a visible owner before a test opens the window.
// Player events are posted, so their effect shows only after the message loop has run. The SDK
// double is shared between tests, so its recorded calls and its failure switch must not carry
// over.
class HelpSession : public UserSessionStub<HelpSession> {
public:
    std::string GetDefaultVideoUrl() override { return url; }
    std::string url = "https://media.example.org/help/intro.mp4";
};

// Read by the capture-free functions given to the module manager. It is set before they are
// registered and cleared after the base teardown.
HelpSession* g_session = nullptr;

using NS_VelkanliveSdk::ScriptedSdk;
using NS_VelkanliveSdk::VKLivePlayerDouble;

class SHelpPlayWndTest : public smalltest::SmallWndsFixture {
protected:
    void SetUp() override {
        SmallWndsFixture::SetUp();
        ASSERT_NE(ScriptedSdk::Instance(), nullptr);
        // Clears what earlier tests recorded, since the first test expects exactly one creation
        // and one destruction of a player.
        ScriptedSdk::Instance()->Reset();
        g_session = &session_;
        ModuleManager::Register(
            typeid(IUserSession), [] { return static_cast<void*>(static_cast<IUserSession*>(g_session)); },
            [] { return static_cast<IModule*>(nullptr); }, [] { return g_session != nullptr; });
        ASSERT_NE(owner_.Create(nullptr, 100, 50, 1200, 900), nullptr);
        owner_.ShowWindow(win::SW_SHOW);
    }
    void TearDown() override {
        // Guarded because the owner is an ordinary window that may already have been destroyed
        // when the test ends.
        if (owner_.IsWindow()) owner_.DestroyWindow();
        SmallWndsFixture::TearDown();
        g_session = nullptr;
    }
    std::vector<VKLivePlayerDouble*> Players() { return ScriptedSdk::Instance()->LivePlayers(); }
    win::HWND VideoHwnd(SHelpPlayWnd* wnd) { return wnd->FindChildByName2<toolkit::SRealWnd>("vlcwnd")->GetRealHwnd(); }

    HelpSession session_;
    toolkit::SHostWnd owner_;
};

TEST_F(SHelpPlayWndTest, PlaysTheDefaultVideoIntoTheVideoWindowAndGivesThePlayerBack) {
    SHelpPlayWnd* wnd = SHelpPlayWnd::Open(registry_.get(), owner_.GetHwnd());
    ASSERT_NE(wnd, nullptr);
    // The second opening must not create a second window or player, which the count of one player
    // below confirms.
    EXPECT_EQ(SHelpPlayWnd::Open(registry_.get(), owner_.GetHwnd()), wnd);
    EXPECT_TRUE(wnd->IsWindowVisible());
    EXPECT_EQ(win::GetAncestorParent(wnd->GetHwnd()), owner_.GetHwnd());
    EXPECT_EQ(wnd->GetClientSize(), toolkit::CSize(410, 690));
    win::HWND video = VideoHwnd(wnd);
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(Players().size(), 1u);
    // Valid only while the help window lives, since destroying that window gives the player back.
    VKLivePlayerDouble* player = Players()[0];
    EXPECT_TRUE(player->Playing());
    EXPECT_EQ(player->Location(), session_.url);
    EXPECT_EQ(player->Window(), static_cast<void*>(video));
    EXPECT_EQ(wnd->Player()->Window(), video);
    EXPECT_EQ(wnd->Player()->Volume(), 50);

    // "Playing" posts WM_USER + 1 to the video window's owner, which answers 0 and keeps playing.
    player->RaiseStatus(HelpVideoPlayer::kStatusPlaying);
    toolkit::test::RunUntilIdle();
    EXPECT_TRUE(player->Playing());
    // "Finished" posts WM_USER + 3: playback stops.
    player->RaiseStatus(HelpVideoPlayer::kStatusFinished);
    // Still playing here, because the notice has been posted but not yet handled. The stop comes
    // when the loop runs.
    EXPECT_TRUE(player->Playing());
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(player->Playing());

    toolkit::CSize size;
    EXPECT_GT(VisiblePixels(wnd, "url_player.png", &size), 410 * 690 / 2);
    EXPECT_EQ(size, toolkit::CSize(410, 690));

    wnd->DestroyWindow();
    EXPECT_TRUE(Players().empty());
    // The counts show that the player is created once and destroyed once, with neither a leak nor
    // a double release.
    const auto calls = ScriptedSdk::Instance()->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CreateMediaPlayer()"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DestroyMediaPlayer()"), 1);
    EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<SHelpPlayWnd>()), nullptr);
}

TEST_F(SHelpPlayWndTest, MovingKeepsTheVideoWindowAtTheClientOriginPlus25) {
    SHelpPlayWnd* wnd = SHelpPlayWnd::Open(registry_.get(), owner_.GetHwnd());
    ASSERT_NE(wnd, nullptr);
    // The zero width and height are ignored because of SWP_NOSIZE, so this is a pure move.
    wnd->SetWindowPos(nullptr, 40, 30, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
    toolkit::CPoint origin(0, 0);
    // The expected place is worked out from the client origin after the move, so the check holds
    // wherever the owner stands.
    wnd->ClientToScreen(&origin);
    win::RECT rc{};
    ASSERT_TRUE(win::GetWindowRect(VideoHwnd(wnd), &rc));
    EXPECT_EQ(rc.left, origin.x + 25);
    EXPECT_EQ(rc.top, origin.y + 25);
    // A margin of 25 on each side leaves 410 - 50 = 360 in width and 690 - 50 = 640 in height.
    EXPECT_EQ(rc.right - rc.left, 360);
    EXPECT_EQ(rc.bottom - rc.top, 640);
    wnd->DestroyWindow();
}

TEST_F(SHelpPlayWndTest, TheCloseButtonEndsTheVideoWindowAndTheHelpWindowAndActivatesTheOwner) {
    SHelpPlayWnd* wnd = SHelpPlayWnd::Open(registry_.get(), owner_.GetHwnd());
    ASSERT_NE(wnd, nullptr);
    win::HWND hwnd = wnd->GetHwnd();
    // Both handles are taken before the click, as the window objects cannot be asked for them
    // afterwards.
    win::HWND video = VideoHwnd(wnd);
    ASSERT_TRUE(toolkit::test::Click(wnd->FindChildByName("btn_close")));
    // The video window is gone as soon as the click returns, while the help window is checked only
    // after the loop has run.
    EXPECT_FALSE(win::IsWindow(video));
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(win::IsWindow(hwnd));
    EXPECT_EQ(win::GetActiveWindow(), owner_.GetHwnd());
    EXPECT_TRUE(Players().empty());
}

TEST_F(SHelpPlayWndTest, NoUrlOrNoPlayerPlaysNothing) {
    session_.url.clear();
    SHelpPlayWnd* wnd = SHelpPlayWnd::Open(registry_.get(), owner_.GetHwnd());
    ASSERT_NE(wnd, nullptr);
    // An empty address still creates the player and opens the window; it just never starts
    // playback.
    ASSERT_EQ(Players().size(), 1u);
    EXPECT_FALSE(Players()[0]->Playing());
    wnd->DestroyWindow();

    session_.url = "https://media.example.org/help/intro.mp4";
    // The earlier window was destroyed first, so this opening asks for a new player and meets the
    // failure. The window must still open without one.
    ScriptedSdk::Instance()->FailMediaPlayers(true);
    wnd = SHelpPlayWnd::Open(registry_.get(), owner_.GetHwnd());
    ASSERT_NE(wnd, nullptr);
    EXPECT_FALSE(wnd->Player()->HasPlayer());
    wnd->DestroyWindow();
    // Switched back because the SDK instance outlives this test.
    ScriptedSdk::Instance()->FailMediaPlayers(false);
}

}  // namespace
