// Each small room window renders its layout at its size, filled with sample rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Service/ChatRoom/MemAskData.h"
#include "UI/MainWnd.h"
#include "UI/MutePersonListWnd.h"
#include "UI/PersonInfoWnd.h"
#include "UI/RandCallWnd.h"
#include "UI/RandOverWnd.h"
#include "UI/RollCallWnd.h"
#include "UI/SignInWnd.h"
#include "src/UI/RoomWndsFixture.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SBitmap.h"

namespace {

using roomwndtest::Ids;
using roomwndtest::Page;
using sessiontest::Reply;

// Fills each window with sample rows and judges the drawn picture by its size and amount of ink
// instead of comparing it with a stored image, so small changes in drawing do not break the test.
class RoomWndsLayoutTest : public roomwndtest::RoomWndsTest {
protected:
    // Renders `host`, keeps the picture as a PNG and checks its size and that it draws more than its background.
    void Check(toolkit::SHostWnd* host, const std::string& name, toolkit::CSize size) {
        SCOPED_TRACE(name);
        ASSERT_NE(host, nullptr);
        // Work still queued on the UI thread has to finish first, or the picture could miss the
        // latest rows and texts.
        toolkit::test::RunUntilIdle();
        std::shared_ptr<toolkit::IBitmap> shot = host->Render();
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->Size(), size);
        EXPECT_TRUE(host->RenderToPng((std::filesystem::path(::testing::TempDir()) / (name + ".png")).string()));
        int visible = 0;
        const uint8_t* px = shot->GetPixelBits();
        // Each pixel takes four bytes, the last being alpha, so this counts pixels that are not
        // fully transparent. For the 303 x 326 card more than 49389 of 98778 must be visible.
        for (int i = 0; i < shot->Width() * shot->Height(); ++i) visible += px[i * 4 + 3] != 0;
        EXPECT_GT(visible, size.cx * size.cy / 2);
        // The background colour is taken at mid-width, 20 pixels above the bottom edge: (151, 306)
        // for the card. A layout that puts a control there would make the ink count below compare
        // against the wrong colour.
        const toolkit::COLORREF paper = uitest::PixelAt(*shot, toolkit::CPoint(size.cx / 2, size.cy - 20));
        EXPECT_GT(uitest::InkIn(*shot, toolkit::CRect(0, 0, size.cx, size.cy), paper), 300);
    }
};

TEST_F(RoomWndsLayoutTest, EverySmallWindowRendersAtItsSizeWithItsRows) {
    Room("1");
    // Both replies are in place before a window asks for its members. The ids run from m000 to
    // m011 and from v000 to v011, which gives the twelve rows awaited below.
    server.Route("GET", roomwndtest::kForbidPath, Reply("0", Page("list", Ids("m", 0, 12))));
    server.Route("POST", roomwndtest::kViewersPath, Reply("0", Page("viewArr", Ids("v", 0, 12))));

    PersonInfoWnd* card = IWndManager::GetOrCreate<PersonInfoWnd>(Registry(), wnd->GetHwnd());
    ASSERT_NE(card, nullptr);
    card->SetUserName("张三");
    card->SetCompanyName("示例公司");
    card->ShowFor("R1", "m1");
    Check(card, "person_info", {303, 326});

    MutePersonListWnd* muted = IWndManager::GetOrCreate<MutePersonListWnd>(Registry(), wnd->GetHwnd());
    ASSERT_NE(muted, nullptr);
    muted->Show();
    // The rows come with a server reply, so drawing right after Show could catch an empty list.
    ASSERT_TRUE(Until([&] { return muted->MemberIds().size() == 12; }));
    Check(muted, "muteperson_list", {380, 525});

    RandCallWnd* rand = IWndManager::GetOrCreate<RandCallWnd>(Registry());
    ASSERT_NE(rand, nullptr);
    std::vector<RandomUserInfo> candidates;
    for (int i = 0; i < 5; ++i) candidates.emplace_back("c" + std::to_string(i), "学员" + std::to_string(i), "", 1, "");
    // The person to be drawn is one of the candidates, c2 at index 2 of five.
    rand->SetMembers(candidates, candidates[2]);
    Check(rand, "randcall_list", {348, 318});
    rand->Close();

    RandOverWnd* over = IWndManager::GetOrCreate<RandOverWnd>(Registry());
    ASSERT_NE(over, nullptr);
    over->ShowResult(true, "学员2", "示例公司", "", 15, nullptr);
    Check(over, "randcall_over", {345, 309});
    over->Close();

    RollCallWnd* roll = IWndManager::GetOrCreate<RollCallWnd>(Registry(), wnd->GetHwnd());
    ASSERT_NE(roll, nullptr);
    // Accepts whatever arguments the window passes and answers true; nothing here triggers it.
    roll->Show([](auto&&...) { return true; });
    ASSERT_TRUE(Until([&] { return roll->Rows().size() == 12; }));
    Check(roll, "rollcall_list", {380, 525});

    SignInWnd* sign = IWndManager::GetOrCreate<SignInWnd>(Registry());
    ASSERT_NE(sign, nullptr);
    std::vector<MemAskData*> tiles;
    for (int i = 0; i < 9; ++i) {
        auto* m = new MemAskData;
        m->userId = "s" + std::to_string(i);
        m->userName = "学员" + std::to_string(i);
        tiles.push_back(m);
    }
    sign->SetSignedList(tiles);
    // The test drops its own references before the window is drawn, so the tiles rely on those the
    // list has taken.
    for (MemAskData* m : tiles) m->Release();
    sign->SetSignedCount(9);
    sign->ShowAnchorMode(true);
    Check(sign, "sign_in", {490, 390});
}

}  // namespace
