// The red-packet windows over their layouts: the form's input checks, totals, balance and buttons, and the card of
// a received reward with its place, texts and auto-close on the manual clock.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "Small/SmallWndsFixture.h"
#include "UI/Controls/VerifyEdit.h"
#include "UI/PopupTip.h"
#include "UI/RecvRedPacketWnd.h"
#include "UI/SendRedPacketWnd.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

using toolkit::test::RunUntilIdle;

// Drives the form for sending a red packet through its edits and buttons, and the card of a
// received one through its texts and its timer. Text reaches the edits by Retype or Paste, and the
// count and amount are then read back from the form, with money held as whole hundredths.
// ShowWithBalance installs callbacks that record top-ups and sends in the fixture, so a test can
// tell which of the two a press caused. Show has to come before SetBalance, because a balance
// without a send function is ignored.
class RedPacketWndsTest : public smalltest::SmallWndsFixture {
protected:
    void TearDown() override {
        // The form is closed and its pending work finished while the base fixture, which owns the
        // registry, is still set up.
        if (form_) form_->Close();
        RunUntilIdle();
        SmallWndsFixture::TearDown();
    }
    SendRedPacketWnd* Form() {
        // Created on first use and kept for the test, so tests of the card alone make no form.
        if (!form_) form_ = IWndManager::GetOrCreate<SendRedPacketWnd>(registry_.get(), nullptr);
        return form_;
    }
    toolkit::SWindow* Ctl(const char* name) { return toolkit::test::Find(Form(), name); }
    std::string Text(const char* name) { return toolkit::test::TextUtf8(Ctl(name)); }
    // Empties the edit the way a user does (select all, backspace), then types `text`.
    void Retype(const char* edit, const std::wstring& text) {
        auto* e = dynamic_cast<VerifyEdit*>(Ctl(edit));
        ASSERT_NE(e, nullptr) << edit;
        e->SetSel(0, -1);
        // The backspace goes in as a typed character, so emptying the edit runs through the same
        // input handling as other typing.
        toolkit::test::Type(e, std::wstring(1, static_cast<wchar_t>(toolkit::VK_BACK)));
        if (!text.empty()) toolkit::test::Type(e, text);
        RunUntilIdle();
    }
    // Pastes `text` at the end of the edit in one change.
    void Paste(const char* edit, const std::wstring& text) {
        auto* e = dynamic_cast<VerifyEdit*>(Ctl(edit));
        // A selection starting at the text length is empty and marks the end, so ReplaceSel
        // inserts there and overwrites nothing.
        e->SetSel(static_cast<int>(e->GetWindowText().size()), -1);
        e->ReplaceSel(text);
        RunUntilIdle();
    }
    // In these tests page 0 goes with a known balance and page 2 with one that is still awaited.
    int Page() { return dynamic_cast<toolkit::STabCtrl*>(Ctl("charge_info"))->GetCurSel(); }
    bool SendEnabled() { return !Ctl("btn_send")->IsDisabled(); }
    // Presses btn_send as its command arrives, also while it is disabled.
    void PressSend() {
        // A click on a disabled button would not arrive. Firing the command directly reaches the
        // form's own check for missing input.
        toolkit::EventCmd evt(Ctl("btn_send"));
        Ctl("btn_send")->FireEvent(evt);
        RunUntilIdle();
    }
    void ShowWithBalance(int balance) {
        Form()->SetTopUpCallback([this] { topUps_++; });
        Form()->Show([this](int count, int amount, bool rice) { sends_.emplace_back(count, amount, rice); });
        Form()->SetBalance(balance);
    }

    SendRedPacketWnd* form_ = nullptr;
    int topUps_ = 0;
    std::vector<std::tuple<int, int, bool>> sends_;
};

TEST_F(RedPacketWndsTest, InputIsCheckedAndClampedWhileItIsRead) {
    // Typed text is corrected as it comes in: 667 is cut to 666, a letter is dropped, .5 becomes
    // 0.5 and reads as 50, a third decimal or a second point is refused, and 250 becomes 200. A
    // trailing point as in "12." stays, since more digits may follow, and reads as 1200. The
    // twenty-digit number does not fit a signed 64-bit integer and must still end at the maximum.
    // An empty edit reads as 0.
    struct Case {
        const char* edit;
        std::wstring typed;
        bool paste;
        const char* shown;
        int value;  // count, or amount in hundredths
    } cases[] = {
        {"edit_count", L"667", false, "666", 666},
        {"edit_count", L"6a", false, "6", 6},
        {"edit_count", L"6a", true, "6", 6},
        {"edit_count", L"12345678901234567890", true, "666", 666},
        {"edit_count", L"", false, "", 0},
        {"edit_unit_price", L".5", false, "0.5", 50},
        {"edit_unit_price", L"1.234", false, "1.23", 123},
        {"edit_unit_price", L"1.2.", false, "1.2", 120},
        {"edit_unit_price", L"1a", false, "1", 100},
        {"edit_unit_price", L"250", false, "200", 20000},
        {"edit_unit_price", L"200.01", true, "200", 20000},
        {"edit_unit_price", L"1.05", false, "1.05", 105},
        {"edit_unit_price", L"1.5", false, "1.5", 150},
        {"edit_unit_price", L"1.0", false, "1.0", 100},
        {"edit_unit_price", L"12.", false, "12.", 1200},
        {"edit_unit_price", L"12345678901234567890", true, "200", 20000},
        {"edit_unit_price", L"", false, "", 0},
    };
    for (const Case& c : cases) {
        const bool count = std::string(c.edit) == "edit_count";
        if (c.paste) {
            // Paste adds to the end of the text, so the edit has to be emptied first.
            Retype(c.edit, L"");
            Paste(c.edit, c.typed);
        } else {
            Retype(c.edit, c.typed);
        }
        EXPECT_EQ(Text(c.edit), c.shown) << Text(c.edit);
        EXPECT_EQ(count ? Form()->GetCount() : Form()->GetAmount(), c.value) << c.shown;
    }
}

TEST_F(RedPacketWndsTest, TotalsShowTwoDecimalsAndTheButtonWaitsForTheBalance) {
    EXPECT_EQ(Form()->GetClientSize(), toolkit::CSize(350, 432));
    EXPECT_TRUE(win::GetWindowExStyle(Form()->GetHwnd()) & win::WS_EX_TOOLWINDOW);
    EXPECT_EQ(Page(), 2);
    Retype("edit_count", L"666");
    Retype("edit_unit_price", L"200.00");
    // Both edits are at their maximum: 666 times 20000 hundredths is 13320000, shown as 133200.00.
    EXPECT_EQ(Text("text_total_price"), "133200.00");
    EXPECT_EQ(Text("text_total_rmb"), "(RMB:133200.00)");
    EXPECT_FALSE(SendEnabled());
    EXPECT_EQ(Page(), 2);
    // A balance before the send function is ignored.
    Form()->SetBalance(100);
    // The ignored balance leaves the button disabled and the balance text empty, although count
    // and amount are both filled in.
    EXPECT_FALSE(SendEnabled());
    EXPECT_EQ(Text("text_wlt_rest"), "");
    ShowWithBalance(100000);
    EXPECT_EQ(Page(), 0);
    // 100000 hundredths are a whole 1000 and show no decimals, while 12345 below shows as 123.45.
    EXPECT_EQ(Text("text_wlt_rest"), "1000");
    // The total of 133200.00 is far above the balance of 1000, yet the button is enabled, because
    // with too small a balance it leads to the top-up.
    EXPECT_TRUE(SendEnabled());
    Form()->SetBalance(12345);
    EXPECT_EQ(Text("text_wlt_rest"), "123.45");
    EXPECT_FALSE(Ctl("rice_charge")->IsVisible(true));
    EXPECT_FALSE(Ctl("zfb_charge")->IsVisible(true));
}

TEST_F(RedPacketWndsTest, BalanceDecidesBetweenTopUpAndSend) {
    // The balance is 100.00, so 100.01 is too much by one hundredth, and 100.00 shows that an
    // equal amount is enough.
    ShowWithBalance(10000);
    Retype("edit_count", L"1");
    struct Case {
        std::wstring amount;
        bool insufficient;
        const char* button;
    } cases[] = {{L"100.01", true, "余额不足，充值米粒"}, {L"100.00", false, "塞米粒进红包"}};
    for (const Case& c : cases) {
        Retype("edit_unit_price", c.amount);
        EXPECT_EQ(Form()->IsInsufficient(), c.insufficient);
        EXPECT_EQ(Ctl("text_warning")->IsVisible(true), c.insufficient);
        EXPECT_EQ(Text("btn_send"), c.button);
        EXPECT_TRUE(SendEnabled());
        toolkit::test::Click(Ctl("btn_send"));
        RunUntilIdle();
    }
    // The loop clicks once per case: the first click went to the top-up callback and the second to
    // the send callback, with neither calling both.
    EXPECT_EQ(topUps_, 1);
    ASSERT_EQ(sends_.size(), 1u);
    EXPECT_EQ(sends_[0], std::make_tuple(1, 10000, true));
}

TEST_F(RedPacketWndsTest, EmptyCountOrAmountSendsNothingAndSaysWhatIsMissing) {
    ShowWithBalance(100000);
    Retype("edit_count", L"3");
    Retype("edit_unit_price", L"1");
    EXPECT_TRUE(SendEnabled());
    struct Case {
        const char* edit;
        const wchar_t* tip;
    } cases[] = {{"edit_count", L"填写个数"}, {"edit_unit_price", L"填写金额"}};
    for (const Case& c : cases) {
        // Both edits are filled again for each case, so only the one emptied afterwards is missing
        // and the tip can be matched to it.
        Retype("edit_count", L"3");
        Retype("edit_unit_price", L"1");
        Retype(c.edit, L"");
        EXPECT_FALSE(SendEnabled()) << c.edit;
        // The tip of the case before may still be live, so only the increase by one is checked.
        const int before = PopupTip::LiveCount();
        PressSend();
        ASSERT_EQ(PopupTip::LiveCount(), before + 1);
        EXPECT_EQ(PopupTip::Shown().back().text, c.tip);
        EXPECT_EQ(PopupTip::Shown().back().kind, PopupTip::kWarning);
        EXPECT_EQ(PopupTip::Shown().back().durationMs, 1500);
    }
    EXPECT_TRUE(sends_.empty());
    EXPECT_EQ(topUps_, 0);
}

TEST_F(RedPacketWndsTest, RefreshShowsLoadingUntilTheBalanceArrives) {
    int refreshes = 0;
    Form()->SetRefreshCallback([&] { refreshes++; });
    ShowWithBalance(500);
    EXPECT_EQ(Page(), 0);
    toolkit::test::Click(Ctl("btn_refresh"));
    RunUntilIdle();
    // The click calls the refresh callback and switches to the loading page; the page changes back
    // only with the SetBalance below.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(Page(), 2);
    Form()->SetBalance(700);
    EXPECT_EQ(Page(), 0);
    EXPECT_EQ(Text("text_wlt_rest"), "7");
}

TEST_F(RedPacketWndsTest, CardShowsTheAmountOnTheAnchorAndClosesAfterThirtySeconds) {
    toolkit::SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 100, 50, 800, 600), nullptr);
    ASSERT_TRUE(host.CreateChildren(R"(<window name="anchor" pos="40,30,@300,@300"/>)"));
    toolkit::SWindow* anchor = toolkit::test::Find(&host, "anchor");
    RecvRedPacketWnd* card = RecvRedPacketWnd::Open(registry_.get(), anchor);
    ASSERT_NE(card, nullptr);
    card->Show(150, "已完成问卷，获得红包奖励");
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(card, "text_packet_pebblerace")), "获得1.50元");
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(card, "text_packet_rmb")), "￥1.50");
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(card, "text_packet_desc")), "已完成问卷，获得红包奖励");
    // The anchor's corner is converted from the host's client area to the screen, so the expected
    // place is right whatever frame the host window has.
    win::POINT corner{40, 30};
    win::ClientToScreen(host.GetHwnd(), &corner);
    EXPECT_EQ(card->GetNativeWindowRect().TopLeft(),
              toolkit::CPoint(static_cast<int>(corner.x), static_cast<int>(corner.y)));
    EXPECT_EQ(card->GetClientSize(), toolkit::CSize(400, 400));
    EXPECT_TRUE(win::IsWindowVisible(card->GetHwnd()));
    int visible = 0;
    toolkit::CSize size;
    visible = VisiblePixels(card, "recv_red_packet.png", &size);
    EXPECT_EQ(size, toolkit::CSize(400, 400));
    EXPECT_GT(visible, 400 * 400 / 4);

    // The card goes away when its time is up, so the later checks use the saved handle and not the
    // card pointer.
    win::HWND hwnd = card->GetHwnd();
    // One millisecond before the limit the card must still exist; the single millisecond that
    // follows closes it.
    clock_->Advance(RecvRedPacketWnd::kAutoCloseMs - 1);
    RunUntilIdle();
    EXPECT_TRUE(win::IsWindow(hwnd));
    clock_->Advance(1);
    RunUntilIdle();
    EXPECT_FALSE(win::IsWindow(hwnd));
    EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<RecvRedPacketWnd>()), nullptr);
    EXPECT_EQ(timer_.Pending(), 0u);

    // The close button ends the card and its timer at once.
    card = RecvRedPacketWnd::Open(registry_.get(), anchor);
    ASSERT_NE(card, nullptr);
    // For -5 hundredths the whole part is 0 and carries no sign in integer division, so the
    // expected text checks that the minus is kept.
    card->Show(-5, "");
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(card, "text_packet_rmb")), "￥-0.05");
    EXPECT_TRUE(card->IsAutoClosePending());
    toolkit::test::Click(toolkit::test::Find(card, "btn_close"));
    RunUntilIdle();
    EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<RecvRedPacketWnd>()), nullptr);
    EXPECT_EQ(timer_.Pending(), 0u);
    // The host goes last, after the cards that were opened over its anchor.
    host.DestroyWindow();
}

TEST_F(RedPacketWndsTest, MoneyTextsUseIntegerArithmetic) {
    // YuanText writes two decimals even for 0. ShortMoneyText below drops them for whole amounts,
    // but keeps both digits otherwise, so 10 becomes 0.10 and not 0.1.
    for (auto [hundredths, text] : {std::pair{150, "1.50"}, {0, "0.00"}, {5, "0.05"}, {13320000, "133200.00"}})
        EXPECT_EQ(RecvRedPacketWnd::YuanText(hundredths), text);
    for (auto [hundredths, text] : {std::pair{100000, "1000"}, {12345, "123.45"}, {0, "0"}, {10, "0.10"}})
        EXPECT_EQ(SendRedPacketWnd::ShortMoneyText(hundredths), text);
}

TEST_F(RedPacketWndsTest, FormRendersWithVisiblePixels) {
    toolkit::CSize size;
    const int visible = VisiblePixels(Form(), "send_red_packet.png", &size);
    EXPECT_EQ(size, toolkit::CSize(350, 432));
    // More than half of the 350 by 432 = 151200 pixels must be visible, so over 75600.
    EXPECT_GT(visible, 350 * 432 / 2);
}

}  // namespace
