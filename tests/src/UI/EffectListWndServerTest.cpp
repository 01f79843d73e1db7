// The paid-effect list against the user's real file cache, which fetches the effects' pictures from the loopback
// platform server: tiles and pictures made once, the balance and price texts in fen, the placement beside the main
// window's toolbar, the choice of an effect with the toast of an unusable one, and the use or recharge by price.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "Module/ModuleRegistrar.h"
#include "Service/Gift/EffectUnit.h"
#include "Service/Http/HttpClientService.h"
#include "Service/ServerFile/FileCacheService.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/Thread/ThreadService.h"
#include "UI/EffectListWnd.h"
#include "UI/PopupTip.h"
#include "Util/FileUtil.h"
#include "base/Url.h"
#include "src/Service/Doubles/FakeConfig.h"
#include "src/Service/ServerFile/CacheDoubles.h"
#include "src/Service/Thread/TrdTestSupport.h"
#include "src/UI/LiveAnswer/LiveAnswerTestEnv.h"
#include "src/UI/UiTestEnv.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

// Runs the effect list with the real file cache, HTTP client and threads, while the app, session,
// config and platform server are test doubles. SetUp registers the modules, loads them, announces
// the start and then a login, and only then takes the user's cache. The tests fill the list
// through SetData and act on it by clicks. TearDown goes the other way: effects, windows, then
// modules.
class EffectListWndServerTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        Add<CacheTestApp>();
        Add<FakeConfig>();
        Add<HttpClientService>();
        Add<FileCacheService>();
        Add<ThreadService>();
        Add<CacheTestSession>();
        registry_ = liveanswertest::UseWndManager();
        CacheTestApp::Create()->SetDirs(tmp_.Path() + "/docs/", uitest::ResourcesDir() + "/");
        ModuleManager::LoadAll();
        ITrd* trd = Get<ITrd>();
        // The post is tried until it succeeds, which shows that the database thread is taking
        // work. Start-up and login are announced only after that.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return trd->Post(ITrd::kDbThread, nullptr, nullptr); }));
        // The certificate file of the test server has to be in the config before the start is
        // announced.
        FakeConfig::Create()->GlobalStore()->SetString("http.caFile", vktest::PlatformServer::CaFile());
        CacheTestApp::Create()->StartUpEvent.Fire();
        CacheTestSession* session = CacheTestSession::Create();
        session->info.userId = "u1";
        session->info.userDir = tmp_.Path() + "/docs/u1/";
        // The user's directory must exist before the login event, because the handlers of that
        // event may use it at once.
        std::filesystem::create_directories(session->info.userDir);
        session->LoginEvent.Fire();
        files_ = Get<IFileCache>()->GetUserCache();
        ASSERT_NE(files_, nullptr);

        // The main window's two controls that place the list: the toolbar (right edge at 100 + 200 on the screen)
        // and its effect button (bottom edge at 100 + 520).
        main_ = new WndBase();
        ASSERT_NE(main_->Create(nullptr, 100, 100, 1000, 700), nullptr);
        ASSERT_TRUE(main_->CreateChildren(R"(<window name="live.room.toolbar.bkgnd" pos="0,0,@200,-0">
              <button name="btn_effect" pos="12,480,@176,@40"/></window>)"));
        parent_ = toolkit::test::Find(main_, "btn_effect");
        // The server hands out the bytes of a real PNG, so that a downloaded picture can also be
        // drawn. An empty read would make the picture checks meaningless and stops the set-up.
        picture_ = FileUtil::ReadToStr(uitest::ResourcesDir() + "/imgx/login_avatar_default.png");
        ASSERT_FALSE(picture_.empty());
        PopupTip::ClearShown();
    }
    void TearDown() override {
        // Gives up the reference that each effect got from new. A list that is still open keeps
        // its effects through the references of its tiles.
        for (EffectUnit* e : effects_) e->Release();
        if (main_->IsWindow()) main_->DestroyWindow();
        // Lets the destroyed windows finish their last messages while the modules are still there.
        toolkit::test::RunUntilIdle();
        ModuleManager::Free();
        uitest::UiFixture::TearDown();
    }
    // Registers a module under the type of its interface, which is what Get asks for. Impl has to
    // offer Interface and the three static functions named here.
    template <class Impl>
    static void Add() {
        ModuleManager::Register(typeid(typename Impl::Interface), &Impl::InstanceRow, &Impl::ModuleRow,
                                &Impl::ExistsRow);
    }
    std::string Address(const std::string& path) const { return server_.HttpUrl() + path; }
    // The test keeps the first reference in effects_ until TearDown. A count of 1 therefore means
    // that only the test holds the effect, and each further one belongs to the window.
    EffectUnit* Effect(const std::string& code, bool canUse, int priceFen, const std::string& picture = "") {
        auto* e = new EffectUnit;
        e->code = code;
        e->effectName = "特效" + code;
        e->canUse = canUse;
        e->effectPrice = priceFen;
        e->effectMsg = code + "暂不可用";
        e->effectImgUrl = picture;
        effects_.push_back(e);
        return e;
    }
    EffectListWnd* Open() { return GetOrCreateBox<EffectListWnd>(registry_, parent_); }
    static toolkit::SItemPanel* Tile(EffectListWnd* wnd, int i) {
        return wnd->FindChildByName2<toolkit::SListView>("list_effects")->GetItemPanel(i);
    }
    static bool Visible(toolkit::SWindow* tile, const char* name) {
        toolkit::SWindow* w = tile->FindChildByName(name);
        // A control that is not found counts as hidden, so a wrong name would satisfy a check that
        // expects false.
        return w && w->IsVisible();
    }
    static std::string Text(toolkit::SWindow* root, const char* name) {
        return toolkit::test::TextUtf8(root->FindChildByName(name));
    }
    static bool EffectButtonEnabled(EffectListWnd* wnd) {
        // This is the list's own button. The main window has another one of the same name, which
        // only serves to place the list.
        return !wnd->FindChildByName("btn_effect")->IsDisabled(true);
    }
    static void ClickTile(EffectListWnd* wnd, int i) {
        // An ASSERT in a helper leaves only the helper. The test itself goes on after a failed
        // click, with the failure recorded.
        ASSERT_TRUE(toolkit::test::Click(Tile(wnd, i)));
        toolkit::test::RunUntilIdle();
    }
    static void ClickUse(EffectListWnd* wnd) {
        ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_effect")));
        toolkit::test::RunUntilIdle();
    }

    vktest::TempDir tmp_{"vkeffects"};
    vktest::PlatformServer server_;
    IWndManager* registry_ = nullptr;
    IServerFile* files_ = nullptr;
    WndBase* main_ = nullptr;  // deletes itself at its final message
    toolkit::SWindow* parent_ = nullptr;
    std::string picture_;
    std::vector<EffectUnit*> effects_;
};

// The three effects cover the three ways a tile gets its picture: a download that works, one that
// ends in 404, and none at all. The second fill then shows that tiles are made once, while the
// balance is renewed every time.
TEST_F(EffectListWndServerTest, TilesAndPicturesAreMadeOnTheFirstFillOnlyAndAFailedPictureKeepsTheDefault) {
    server_.Route("GET", "/fx/e1.png", vktest::ServerReply::Bytes(picture_, "image/png"));
    server_.Route("GET", "/fx/none.png", vktest::ServerReply::Status(404));
    EffectListWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    EXPECT_FALSE(wnd->IsWindowVisible());
    EXPECT_EQ(wnd->GetOwner(), main_->GetHwnd());
    // Before the first SetData the list stands hidden at its fixed starting place; the fill moves
    // it beside the toolbar.
    EXPECT_EQ(wnd->GetNativeWindowRect().TopLeft(), toolkit::CPoint(EffectListWnd::kLeft, EffectListWnd::kTop));

    std::vector<EffectUnit*> first = {Effect("e1", true, 1000, Address("/fx/e1.png")),
                                      Effect("e2", true, 1050, Address("/fx/none.png")), Effect("e3", false, 5)};
    wnd->SetData(first, 999, main_);
    ASSERT_EQ(wnd->Units().size(), 3u);
    EXPECT_EQ(first[0]->RefCount(), 2) << "the tile holds its effect";
    // Both downloads have to be over before the pictures are checked. The good one shows itself by
    // its path, but a failed one leaves no trace in the list, so the request seen by the server
    // stands in for it.
    ASSERT_TRUE(trdtest::PumpUntil(
        [&] { return !wnd->Units()[0]->imagePath.empty() && server_.RequestsTo("/fx/none.png").size() == 1; }));
    for (int i = 0; i < 5; ++i) trdtest::PumpOnce();  // the failed download's answer
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(wnd->Units()[0]->imagePath, files_->GetLocalPath("avatar", base::Url(Address("/fx/e1.png"))));
    EXPECT_TRUE(wnd->Units()[1]->imagePath.empty());

    EXPECT_TRUE(wnd->IsWindowVisible());
    // Left edge 6 pixels left of the toolbar's right edge (300), top 150 above the button's bottom (620).
    EXPECT_EQ(wnd->GetNativeWindowRect().TopLeft(), toolkit::CPoint(294, 470));
    EXPECT_EQ(Text(wnd, "text_mymili"), "米粒9.99");
    // Each row holds the tile index, the tab page, whether the downloaded picture is shown, the
    // price and the name. Page 0 is for usable effects and page 1 for the others. Prices are fen
    // with two decimals: 1050 becomes 10.50 and 5 becomes 0.05.
    const std::tuple<int, int, bool, std::string, std::string> tiles[] = {
        {0, 0, true, "10.00米粒", "特效e1"}, {1, 0, false, "10.50米粒", "特效e2"}, {2, 1, false, "0.05米粒", "特效e3"}};
    for (const auto& [i, page, picture, price, name] : tiles) {
        toolkit::SItemPanel* tile = Tile(wnd, i);
        ASSERT_NE(tile, nullptr) << i;
        EXPECT_EQ(tile->FindChildByName2<toolkit::STabCtrl>("tab_effect_image")->GetCurSel(), page) << i;
        const char* shown = page == 0 ? "effect_avatar" : "effect_avatar_disabled";
        const char* fallback = page == 0 ? "effect_avatar_default" : "effect_avatar_disabled_default";
        EXPECT_EQ(Visible(tile, shown), picture) << i;
        EXPECT_EQ(Visible(tile, fallback), !picture) << i;
        EXPECT_EQ(Text(tile, "text_mili"), price) << i;
        EXPECT_EQ(Text(tile, "text_name"), name) << i;
        EXPECT_FALSE(Visible(tile, "img_selected")) << i;
    }
    EXPECT_FALSE(EffectButtonEnabled(wnd));
    liveanswertest::ExpectRendered(wnd, "effect_listwnd.png");

    // A later fill keeps the first tiles and fetches nothing; the balance is the new one.
    const size_t requests = server_.RequestCount();
    const std::vector<EffectListUnit*> kept = wnd->Units();
    wnd->SetData({Effect("e9", true, 1, Address("/fx/e9.png"))}, 123456, main_);
    EXPECT_EQ(wnd->Units(), kept);
    EXPECT_EQ(Text(wnd, "text_mymili"), "米粒1234.56");
    for (int i = 0; i < 5; ++i) trdtest::PumpOnce();
    EXPECT_EQ(server_.RequestCount(), requests);
    EXPECT_EQ(server_.UnscriptedCount(), 0u);

    wnd->Close();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(first[0]->RefCount(), 1) << "the closed list let its tiles go";
}

// Normally the list hides when it loses the focus, but its own toast takes the focus too. The test
// separates the two: the list stays through the toast and hides at the next real loss.
TEST_F(EffectListWndServerTest, AnUnusableEffectShowsItsMessageAndItsToastDoesNotHideTheList) {
    EffectListWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    wnd->SetData({Effect("ok", true, 100), Effect("no", false, 100)}, 1000, main_);
    toolkit::test::RunUntilIdle();
    // The list must have the focus first, or the toast would take nothing from it and the case
    // would not be tested.
    win::SetFocus(wnd->GetHwnd());

    ClickTile(wnd, 0);
    EXPECT_TRUE(Visible(Tile(wnd, 0), "img_selected"));
    EXPECT_TRUE(EffectButtonEnabled(wnd));
    EXPECT_TRUE(PopupTip::Shown().empty());

    ClickTile(wnd, 1);
    EXPECT_FALSE(Visible(Tile(wnd, 0), "img_selected")) << "a click clears every choice";
    EXPECT_FALSE(Visible(Tile(wnd, 1), "img_selected"));
    EXPECT_FALSE(EffectButtonEnabled(wnd));
    ASSERT_EQ(PopupTip::Shown().size(), 1u);
    EXPECT_EQ(PopupTip::Shown()[0].text, L"no暂不可用");
    EXPECT_EQ(PopupTip::Shown()[0].kind, PopupTip::kNormal);
    EXPECT_EQ(PopupTip::Shown()[0].durationMs, EffectListWnd::kToastMs);

    // The toast took the focus as it showed (its activation brings it): the list stays shown, and is made active
    // again after the current message.
    EXPECT_NE(win::GetFocus(), wnd->GetHwnd());
    EXPECT_TRUE(wnd->IsWindowVisible());
    // Read before the messages run, while the one-shot is still waiting. Afterwards exactly one
    // timer fewer is expected: the one-shot has fired and the toast's own timer is still pending.
    const size_t timers = timer_.Pending();  // the toast's own and the list's one-shot
    // The one-shot of 0 ms is due at the timer layer's shortest interval.
    EXPECT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return win::GetActiveWindow() == wnd->GetHwnd();
    }));
    EXPECT_EQ(win::GetFocus(), wnd->GetHwnd());
    EXPECT_EQ(timer_.Pending(), timers - 1);
    // Any later focus loss hides it; hidden is not closed.
    win::SetFocus(main_->GetHwnd());
    EXPECT_FALSE(wnd->IsWindowVisible());
    // Asking for the list again returns the same window, which shows that it was hidden and not
    // destroyed.
    EXPECT_EQ(GetOrCreateBox<EffectListWnd>(registry_, parent_), wnd);
    wnd->Close();
}

// A price equal to the balance is enough, and a free effect can be used with nothing in the
// account. In whole units 10.50 and 10.20 would both be 10, so the third case fails if the fen are
// lost on the way.
TEST_F(EffectListWndServerTest, TheChosenEffectIsUsedOnlyWhenItsPriceInFenIsWithinTheBalance) {
    const struct {
        int price;
        int64_t balance;
        bool used;
    } cases[] = {
        {1000, 999, false},
        {1000, 1000, true},
        {1050, 1020, false},  // 10.50 against 10.20: compared in fen, not as a whole-unit quotient
        {0, 0, true},
    };
    for (const auto& c : cases) {
        EffectListWnd* wnd = Open();
        ASSERT_NE(wnd, nullptr);
        // Both callbacks write to this vector by reference. It lives for one round only, so the
        // window is closed before the round ends.
        std::vector<std::string> calls;
        wnd->SetUseCallback([&](EffectUnit* e) { calls.push_back("use " + e->code); });
        wnd->SetInsufficientCallback([&] { calls.push_back("recharge"); });
        wnd->SetData({Effect("fx", true, c.price)}, c.balance, main_);
        toolkit::test::RunUntilIdle();
        ClickUse(wnd);
        EXPECT_TRUE(calls.empty()) << "nothing chosen yet";
        ClickTile(wnd, 0);
        ClickUse(wnd);
        EXPECT_EQ(calls, std::vector<std::string>{c.used ? "use fx" : "recharge"}) << c.price << " " << c.balance;
        EXPECT_FALSE(wnd->IsWindowVisible());
        EXPECT_FALSE(wnd->Units()[0]->selected);
        // The list is hidden by now, but its button still gets the click. It must do nothing,
        // because the first use cleared the choice.
        ClickUse(wnd);
        EXPECT_EQ(calls.size(), 1u) << "the choice went with the use";
        // Closing makes the next round start with a new window. SetData on the old one would keep
        // the first tiles and with them the old price.
        wnd->Close();
        toolkit::test::RunUntilIdle();
    }
}

// No callback is set here. The cheap effect takes the use path (100 within 1000) and the dear one
// the recharge path (5000 above 1000). In both the choice is cleared but the list stays open, so
// only the close button ends it.
TEST_F(EffectListWndServerTest, AnEmptyCallbackLeavesTheListShown) {
    EffectListWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    wnd->SetData({Effect("cheap", true, 100), Effect("dear", true, 5000)}, 1000, main_);
    toolkit::test::RunUntilIdle();
    for (int tile : {0, 1}) {
        ClickTile(wnd, tile);
        ClickUse(wnd);
        EXPECT_TRUE(wnd->IsWindowVisible()) << tile;
        EXPECT_FALSE(wnd->Units()[tile]->selected) << tile;
    }
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_close")));
    toolkit::test::RunUntilIdle();
    // Unlike a hidden list, a closed one is no longer known to the window manager.
    EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<EffectListWnd>()), nullptr);
}

}  // namespace
