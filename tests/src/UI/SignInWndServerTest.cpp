// The sign-in window over the real chat-room service and user file cache at the loopback platform; controller calls
// are read from the real controller's log, the duration on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Service/ChatRoom/MemAskData.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/MainWnd.h"
#include "UI/SignInWnd.h"
#include "src/UI/RoomWndsFixture.h"
#include "toolkit/SListView.h"
#include "toolkit/SwndStyle.h"
#include "win/WindowState.h"

namespace {

using sessiontest::Reply;

constexpr const char* kSignedListPath = "/learn/app/clientapi/live/signin/signedlist.do";
constexpr const char* kIsSignedPath = "/learn/app/clientapi/live/signin/isSigned.do";

// Drives the sign-in window by clicks and setters and checks it from outside: by the requests that
// reach the loopback server, the visible controls and the displayed texts.
class SignInWndTest : public roomwndtest::RoomWndsTest {
protected:
    // Returns the registered window if there is one. No owner is passed, yet the window ends up
    // owned by the main window.
    SignInWnd* Open() { return IWndManager::GetOrCreate<SignInWnd>(Registry()); }
    toolkit::SWindow* Box(SignInWnd* w) { return In(w, "ckb_sign_in_enable"); }
    // The signed-in members as the service answers them, avatars fetched.
    std::vector<MemAskData*> SignedMembers(const std::vector<std::string>& photos, int* calls) {
        Json::Value body;
        body["signedInCount"] = static_cast<int>(photos.size());
        body["totalCount"] = 40;
        body["signTiming"] = 60;
        body["signedlist"] = Json::Value(Json::arrayValue);
        for (size_t i = 0; i < photos.size(); ++i) {
            Json::Value m;
            // Ids and names count from one: the photo at index 0 belongs to user s1, named S1.
            m["userId"] = "s" + std::to_string(i + 1);
            m["userName"] = "S" + std::to_string(i + 1);
            m["userPhoto"] = photos[i];
            body["signedlist"].append(m);
        }
        server.Route("POST", kSignedListPath, Reply("0", body));
        server.Route("POST", kIsSignedPath, Reply("0", Json::Value(Json::objectValue)));
        std::vector<MemAskData*> out;
        chat->QuerySignedUsers("R1",
                               [&out, calls](int, std::string, int, int, int, bool, std::vector<MemAskData*>& members) {
                                   ++*calls;
                                   for (MemAskData* m : members) {
                                       // The extra reference keeps each member usable after the
                                       // callback returns. The caller of SignedMembers has to
                                       // release every member once.
                                       m->AddRef();
                                       out.push_back(m);
                                   }
                               });
        // The callback writes to the local list by reference, so the function waits here for the
        // reply before returning that list.
        EXPECT_TRUE(Until([&] { return *calls > 0; }));
        return out;
    }
};

TEST_F(SignInWndTest, AClickAsksTheControllerAndTheBoxWaitsForItsConfirmation) {
    constexpr const char* kOpenPath = "/learn/app/clientapi/live/signin/open.do";
    constexpr const char* kClosePath = "/learn/app/clientapi/live/signin/close.do";
    constexpr const char* kSignInPath = "/learn/app/clientapi/live/signin/signning.do";
    // The controller's requests are refused without a text: nothing else changes.
    for (const char* path : {kOpenPath, kClosePath, kSignInPath}) {
        server.Route("POST", path, Reply("7", Json::Value(Json::objectValue), ""));
    }
    Room("1");
    SignInWnd* w = Open();
    ASSERT_NE(w, nullptr);
    // Open named no owner, so this link to the main window is made by the window's own factory.
    EXPECT_EQ(win::GetWindowOwner(w->GetHwnd()), wnd->GetHwnd());
    EXPECT_TRUE(w->IsWindowVisible());
    EXPECT_FALSE(w->IsSignInOpen());
    EXPECT_FALSE(Box(w)->IsDisabled());

    // A click only sends the request; the box keeps its old state until SetSignInOpen reports the
    // outcome. So the first click leaves it unchecked and the second, after the confirmation,
    // leaves it checked.
    toolkit::test::Click(Box(w));
    EXPECT_FALSE(w->IsSignInOpen());
    w->SetSignInOpen(true);
    EXPECT_TRUE(w->IsSignInOpen());
    toolkit::test::Click(Box(w));
    EXPECT_TRUE(w->IsSignInOpen());
    // Exactly one request each: the two clicks sent them, and SetSignInOpen between them sent
    // none.
    EXPECT_TRUE(Until([&] { return Requests(kOpenPath) == 1 && Requests(kClosePath) == 1; }));

    // State changes that keep the checked bit (hover, press, disable) ask nothing.
    Box(w)->ModifyState(toolkit::WndState_Hover, 0);
    // The first argument adds state bits and the second removes them, so this turns hover into
    // pressed.
    Box(w)->ModifyState(toolkit::WndState_PushDown, toolkit::WndState_Hover);
    Box(w)->EnableWindow(false);
    Box(w)->EnableWindow(true);
    // Gives a stray request time to reach the server; without the wait the unchanged total would
    // prove nothing.
    Settle();
    EXPECT_EQ(Requests(kOpenPath) + Requests(kClosePath), 2u);

    toolkit::test::Click(In(w, "btn_sign_in"));
    EXPECT_TRUE(Until([&] { return Requests(kSignInPath) == 1; }));
}

TEST_F(SignInWndTest, ModesShowTheirButtons) {
    SignInWnd* w = Open();
    ASSERT_NE(w, nullptr);
    auto shown = [&] {
        std::string s;
        // One digit per control, in the order box, sign-in button, signed button: "011" means the
        // box is hidden and both buttons show.
        for (const char* n : {"ckb_sign_in_enable", "btn_sign_in", "btn_sign_in_ok"}) s += Visible(w, n) ? "1" : "0";
        return s;
    };
    w->ShowAnchorMode(true);
    EXPECT_EQ(shown(), "100");
    // Leaving anchor mode shows both buttons; only SetSigned then picks one of them.
    w->ShowAnchorMode(false);
    EXPECT_EQ(shown(), "011");
    w->SetSigned(false);
    EXPECT_EQ(shown(), "010");
    w->SetSigned(true);
    EXPECT_EQ(shown(), "001");
    EXPECT_TRUE(In(w, "btn_sign_in_ok")->IsDisabled());
    w->SetSignedCount(12);
    EXPECT_EQ(Text(w, "signed_numb"), "12");
}

TEST_F(SignInWndTest, TheDurationCountsOnFromTheGivenSecondsAndMinusOneEmptiesIt) {
    SignInWnd* w = Open();
    ASSERT_NE(w, nullptr);
    // One second after 59 makes 60 seconds, shown as one minute with the minutes padded to three
    // places.
    w->StartTiming(59);
    Ms(1000);
    EXPECT_EQ(Text(w, "continus_time"), "  1:00");
    // A new start replaces the running count: 3600 plus one second gives 60:01, with nothing left
    // over from the earlier 60.
    w->StartTiming(3600);
    Ms(1000);
    EXPECT_EQ(Text(w, "continus_time"), " 60:01");
    // Minus one does not touch the text at once. The old duration stays until the next one-second
    // tick empties it.
    w->StartTiming(-1);
    EXPECT_EQ(Text(w, "continus_time"), " 60:01");
    Ms(1000);
    EXPECT_EQ(Text(w, "continus_time"), "");

    // Closing stops the display timer and makes the main window active again.
    win::SetActiveWindow(w->GetHwnd());
    w->Close();
    EXPECT_EQ(win::GetActiveWindow(), wnd->GetHwnd());
    EXPECT_EQ(Registry()->FindWnd(IWndManager::KeyOf<SignInWnd>()), nullptr);
    // Moves the clock over three more display periods, so that a timer left running would fire
    // after the window is gone.
    Ms(3000);
}

TEST_F(SignInWndTest, TilesShowTheFetchedAvatarsAndClosingSignInEmptiesThem) {
    Room("1");
    int calls = 0;
    // The second picture answers 404, so one member arrives without an avatar between two that
    // have one.
    std::vector<MemAskData*> members =
        SignedMembers({ServeAvatar("s1.png"), MissingAvatar("s2.png"), ServeAvatar("s3.png")}, &calls);
    ASSERT_EQ(members.size(), 3u);
    SignInWnd* w = Open();
    ASSERT_NE(w, nullptr);
    w->SetSignedList(members);
    // Gives back the references taken in SignedMembers; the tiles must live on through the
    // window's own.
    for (MemAskData* m : members) m->Release();
    ASSERT_EQ(w->SignedTileCount(), 3);

    auto* grid = dynamic_cast<toolkit::SListView*>(In(w, "signed_list"));
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->IsClass("tileview"));
    std::vector<std::string> tiles;
    for (int i = 0; i < 3; ++i) {
        toolkit::SItemPanel* tile = grid->GetItemPanel(i);
        auto* avatar = tile->FindChildByName2<toolkit::MyImageMaskWnd>("user_avatar");
        // A tile whose picture could not be fetched hides its avatar control, which is why S2
        // reads as empty.
        tiles.push_back(toolkit::test::TextUtf8(tile->FindChildByName("user_name")) + "|" +
                        (avatar->IsVisible() ? "avatar" : "empty"));
    }
    EXPECT_EQ(tiles, (std::vector<std::string>{"S1|avatar", "S2|empty", "S3|avatar"}));
    // Tiles of 63 x 76 side by side.
    EXPECT_EQ(grid->GetItemPanel(1)->GetWindowRect().left - grid->GetItemPanel(0)->GetWindowRect().left, 63);
    EXPECT_EQ(grid->GetItemPanel(0)->GetWindowRect().Height(), 76);

    // Opening keeps the tiles already listed; only the change to closed clears them.
    w->SetSignInOpen(true);
    EXPECT_EQ(w->SignedTileCount(), 3);
    w->SetSignInOpen(false);
    EXPECT_EQ(w->SignedTileCount(), 0);
    EXPECT_FALSE(w->IsSignInOpen());
}

}  // namespace
