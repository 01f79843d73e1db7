// The red-packet form.
#include "UI/SendRedPacketWnd.h"

#include "UI/Controls/VerifyEdit.h"
#include "UI/PopupTip.h"
#include "UI/RecvRedPacketWnd.h"
#include "base/TextConv.h"
#include "toolkit/SStockControls.h"
#include "win/WindowState.h"

namespace {

const char kLayout[] = "layout:send_red_packet";
const char kEditCount[] = "edit_count";
const char kEditAmount[] = "edit_unit_price";
const char kTotalPrice[] = "text_total_price";
const char kTotalRmb[] = "text_total_rmb";
const char kBalance[] = "text_wlt_rest";
const char kWarning[] = "text_warning";
const char kBtnSend[] = "btn_send";
const char kBtnRefresh[] = "btn_refresh";
const char kRiceCharge[] = "rice_charge";
const char kCashCharge[] = "zfb_charge";
const char kChargeInfo[] = "charge_info";
const char kMaxCountText[] = "666";
const char kMaxAmountText[] = "200";
const wchar_t kTopUpText[] = L"余额不足，充值米粒";
const wchar_t kSendText[] = L"塞米粒进红包";
const wchar_t kPayText[] = L"去支付";
const wchar_t kCashLimitText[] = L"现金红包总额不可超过5000元";
const wchar_t kNoCountText[] = L"填写个数";
const wchar_t kNoAmountText[] = L"填写金额";
constexpr int kPageBalance = 0;
constexpr int kPageCash = 1;
constexpr int kPageLoading = 2;
constexpr int kCashLimitToastMs = 1000;
// 20000 / 100 = 200, the largest whole part ParseAmount accepts before it limits the value.
constexpr int kMaxWholeUnits = SendRedPacketWnd::kMaxAmount / 100;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The count typed: digits only, limited to 666 while it is read (so no length of digits overflows). Answers false
// for a text to refuse; may rewrite `text`.
bool ParseCount(std::string& text, int* count) {
    int value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return false;
        // Once the value passes 666 further digits are checked but not added, so it never exceeds
        // 6669. "7000" stops at 700 and is then cut to 666; empty text gives 0.
        if (value <= SendRedPacketWnd::kMaxCount) value = value * 10 + (c - '0');
    }
    if (value > SendRedPacketWnd::kMaxCount) {
        text = kMaxCountText;
        value = SendRedPacketWnd::kMaxCount;
    }
    *count = value;
    return true;
}

// The amount typed, in hundredths: digits with at most one "." followed by at most two digits, limited to 200 units
// while it is read. Answers false for a text to refuse; may rewrite `text`.
bool ParseAmount(std::string& text, int* amount) {
    size_t dot = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsDigit(text[i])) continue;
        // Accepts the first dot only if at most two characters follow it: "12.34" passes, while
        // "12.345" leaves three and is refused.
        if (text[i] == '.' && dot == std::string::npos && text.size() - i - 1 <= 2) {
            dot = i;
            continue;
        }
        return false;
    }
    if (text.empty()) {
        *amount = 0;
        return true;
    }
    // ".5" becomes "0.5", so there is always a digit before the dot. A lone "." becomes "0." and
    // counts as 0, which lets the user go on typing.
    if (dot == 0) {
        text.insert(0, "0");
        dot = 1;
    }
    const size_t wholeEnd = dot == std::string::npos ? text.size() : dot;
    int whole = 0;
    for (size_t i = 0; i < wholeEnd; ++i) {
        if (whole <= kMaxWholeUnits) whole = whole * 10 + (text[i] - '0');
    }
    int cents = 0;
    if (dot != std::string::npos) {
        const std::string decimals = text.substr(dot + 1);
        // A single decimal is tens of hundredths: "1.5" gives 50, "1.05" gives 5.
        if (decimals.size() == 1) cents = (decimals[0] - '0') * 10;
        if (decimals.size() == 2) cents = (decimals[0] - '0') * 10 + (decimals[1] - '0');
    }
    // "3.5" gives 3 * 100 + 50 = 350. A whole part above 200 goes straight to 20001, and "200.01"
    // reaches the same value by the sum; both are then cut to 200 units.
    int value = whole > kMaxWholeUnits ? SendRedPacketWnd::kMaxAmount + 1 : whole * 100 + cents;
    if (value > SendRedPacketWnd::kMaxAmount) {
        text = kMaxAmountText;
        value = SendRedPacketWnd::kMaxAmount;
    }
    *amount = value;
    return true;
}

}  // namespace

SendRedPacketWnd* SendRedPacketWnd::CreateWnd(win::HWND owner) {
    auto* wnd = new SendRedPacketWnd();
    if (!wnd->CreateOwned(owner, win::WS_POPUP, win::WS_EX_TOOLWINDOW)) return nullptr;  // deleted itself
    wnd->ShowWindow(win::SW_SHOW);
    return wnd;
}

// The two payment choices only trigger a recalculation; which one is active is read from the
// control by PayWithRice.
SendRedPacketWnd::SendRedPacketWnd() : RoomPopup(kLayout) {
    OnCommand(kBtnSend, [this] { OnSend(); });
    OnCommand(kBtnRefresh, [this] { OnRefresh(); });
    OnCommand(kRiceCharge, [this] { Recompute(); });
    OnCommand(kCashCharge, [this] { Recompute(); });
}

// Only exact multiples of 100 lose their decimals: 12300 gives "123", while 12345 goes through
// YuanText.
std::string SendRedPacketWnd::ShortMoneyText(int hundredths) {
    if (hundredths % 100 == 0) return std::to_string(hundredths / 100);
    return RecvRedPacketWnd::YuanText(hundredths);
}

bool SendRedPacketWnd::OnInitDialog(win::HWND, win::LPARAM) {
    // The loading page stays until Recompute selects another: the balance page once a balance is
    // known, or the cash page.
    if (auto* pages = FindChildByName2<toolkit::STabCtrl>(kChargeInfo)) pages->SetCurSel(kPageLoading);
    if (auto* edit = FindChildByName2<VerifyEdit>(kEditCount))
        edit->TextChanging += [this](std::string old, std::string& text) { OnCountChanging(old, text); };
    if (auto* edit = FindChildByName2<VerifyEdit>(kEditAmount))
        edit->TextChanging += [this](std::string old, std::string& text) { OnAmountChanging(old, text); };
    return true;
}

// `text` is the edit's pending content, so writing to it changes what the user sees. Refused input
// restores the old text; the parser stores a count only on success, so count_ still matches it and
// nothing is recalculated.
void SendRedPacketWnd::OnCountChanging(const std::string& old, std::string& text) {
    if (!ParseCount(text, &count_)) {
        text = old;
        return;
    }
    Recompute();
}

void SendRedPacketWnd::OnAmountChanging(const std::string& old, std::string& text) {
    if (!ParseAmount(text, &amount_)) {
        text = old;
        return;
    }
    Recompute();
}

bool SendRedPacketWnd::PayWithRice() {
    toolkit::SWindow* rice = FindChildByName(kRiceCharge);
    // When the layout has no such control, paying with rice is assumed.
    return !rice || rice->IsChecked();
}

void SendRedPacketWnd::Show(SendFunc send) {
    send_ = std::move(send);
    ShowWindow(win::SW_SHOW);
}

void SendRedPacketWnd::SetBalance(int balance) {
    // The opener has to call Show with a send function first, or the balance is discarded.
    if (!send_) return;
    balanceKnown_ = true;
    balance_ = balance;
    if (auto* text = FindChildByName(kBalance)) text->SetWindowText(base::Utf8ToWide(ShortMoneyText(balance)));
    Recompute();
}

// Brings the total, page, warning and send button in line with the current count, amount, balance
// and payment choice. It runs after a change to any of them. The largest total, 666 * 20000 =
// 13320000, fits an int.
void SendRedPacketWnd::Recompute() {
    const int total = GetTotal();
    const std::wstring totalText = base::Utf8ToWide(RecvRedPacketWnd::YuanText(total));
    if (auto* w = FindChildByName(kTotalPrice)) w->SetWindowText(totalText);
    if (auto* w = FindChildByName(kTotalRmb)) w->SetWindowText(L"(RMB:" + totalText + L")");
    auto* pages = FindChildByName2<toolkit::STabCtrl>(kChargeInfo);
    toolkit::SWindow* send = FindChildByName(kBtnSend);
    const bool rice = PayWithRice();
    if (rice) {
        if (balanceKnown_ && pages) pages->SetCurSel(kPageBalance);
        // The button stays enabled when the balance is too small, because OnSend then turns the
        // click into a top-up.
        if (send) send->EnableWindow(balanceKnown_ && total != 0, true);
    } else {
        // 25 packets of 20000 make exactly 500000 and are allowed; 26 make 520000, which shows the
        // notice and disables the button.
        if (total > kMaxCashTotal) PopupTip::Show(kCashLimitText, PopupTip::kWarning, kCashLimitToastMs, nullptr);
        if (pages) pages->SetCurSel(kPageCash);
        if (send) send->EnableWindow(total > 0 && total <= kMaxCashTotal, true);
    }
    // balance_ starts at -1, so no shortage is reported before a balance has arrived.
    insufficient_ = balance_ >= 0 && total > balance_;
    if (auto* w = FindChildByName(kWarning)) w->SetVisible(insufficient_, true);
    if (send) send->SetWindowText(!rice ? kPayText : insufficient_ ? kTopUpText : kSendText);
}

void SendRedPacketWnd::OnSend() {
    // The count is tested first, so when both fields are empty the notice asks for the count.
    if (count_ == 0 || amount_ == 0) {
        // Nothing to send: the form says what is missing.
        PopupTip::ShowWarning(count_ == 0 ? kNoCountText : kNoAmountText, GetHwnd());
        return;
    }
    const bool rice = PayWithRice();
    if (rice && insufficient_) {
        if (topUp_) topUp_();
        return;
    }
    if (send_) {
        // Calling a copy keeps the function alive if it replaces send_ or closes the window while
        // running.
        SendFunc send = send_;
        send(count_, amount_, rice);
    }
}

void SendRedPacketWnd::OnRefresh() {
    if (!refresh_) return;
    // The loading page is selected before the callback runs, since the callback may supply the
    // balance at once and SetBalance would then switch to the balance page. In the other order the
    // loading page would cover it.
    if (auto* pages = FindChildByName2<toolkit::STabCtrl>(kChargeInfo)) pages->SetCurSel(kPageLoading);
    std::function<void()> refresh = refresh_;
    refresh();
}
