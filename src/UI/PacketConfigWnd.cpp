// The red-packet reward form shared by exams and questionnaires.
#include "UI/PacketConfigWnd.h"

#include <memory>

#include "UI/Controls/VerifyEdit.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "Util/Money.h"
#include "base/TextConv.h"
#include "toolkit/SStockControls.h"
#include "win/WindowState.h"

namespace {

const char kPages[] = "pages.ctrl";
const char kPayPages[] = "pay.ctrl";
const char kEditCount[] = "edit_count";
const char kEditMoney[] = "edit_unit_price";
const char kTotalPrice[] = "text_total_price";
const char kTotalRmb[] = "text_total_rmb";
const char kBalance[] = "mili.balance";
const char kBtnConfig[] = "btn.config";
const char kBtnReconfig[] = "btn.reconfig";
constexpr int kPageConfigure = 0;
constexpr int kPageConfigured = 1;
constexpr int kPayConfigure = 0;
constexpr int kPayTopUp = 1;
constexpr unsigned kAskLayout = 1;

}  // namespace

namespace packetinput {

// A refused text returns before the text or the value is written, so the caller's last good number
// survives.
bool ReadDigits(std::string& text, int max, int emptyValue, int* value) {
    if (text.empty()) {
        *value = emptyValue;
        return true;
    }
    int64_t read = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        if (read <= max) read = read * 10 + (c - '0');  // stops growing past max: no length overflows
    }
    // With max 666, "99999" is read as 9, 99, 999 and then grows no more; 999 is above 666, so the
    // value becomes 666 and the text "666". "0666" gives 666 and keeps its text.
    if (read > max) {
        read = max;
        text = std::to_string(max);
    }
    *value = static_cast<int>(read);
    return true;
}

bool ReadMoney(std::string& text, int* fen) {
    const std::optional<int64_t> read = money::YuanTextToFen(text);
    if (!read) return false;
    // Only the shown text changes, as ".5" becomes "0.5"; the amount has already been read.
    if (!text.empty() && text.front() == '.') text.insert(0, "0");
    // The limit is in fen and the text in yuan: 250 yuan are 25000 fen, above 20000, so the text
    // becomes "200" and the value 20000.
    if (*read > PacketConfigWnd::kMaxMoney) {
        text = std::to_string(PacketConfigWnd::kMaxMoney / 100);
        *fen = PacketConfigWnd::kMaxMoney;
        return true;
    }
    *fen = static_cast<int>(*read);
    return true;
}

}  // namespace packetinput

PacketConfigWnd::PacketConfigWnd(const std::string& layout, const std::string& id, std::string prefix,
                                 std::wstring reconfigAsk)
    : RoomPopupOf<toolkit::SHostWnd, IIdWnd>(layout, id),
      prefix_(std::move(prefix)),
      reconfigAsk_(std::move(reconfigAsk)) {
    OnCommand("btn.close", [this] { Close(); });
    OnCommand(kBtnConfig, [this] { OnConfig(); });
    OnCommand(kBtnReconfig, [this] { OnReconfig(); });
    OnCommand("btn.refresh", [this] { OnRefresh(); });
    OnCommand("btn.pay", [this] { OnPay(); });
}

bool PacketConfigWnd::OnInitDialog(win::HWND, win::LPARAM) {
    count_ = 0;
    money_ = 0;
    // Runs with both numbers at 0, so the form opens with a zero total and the configure button
    // set by CanConfigure.
    UpdateTotal();
    if (VerifyEdit* edit = Edit(kEditCount))
        edit->TextChanging += [this](std::string old, std::string& text) { OnCountChanging(old, text); };
    if (VerifyEdit* edit = Edit(kEditMoney))
        edit->TextChanging += [this](std::string old, std::string& text) { OnMoneyChanging(old, text); };
    return true;
}

VerifyEdit* PacketConfigWnd::Edit(const char* name) { return FindChildByName2<VerifyEdit>(name); }

void PacketConfigWnd::Toast(const std::string& text) { PopupTip::Show(text, PopupTip::kWarning, kToastMs, nullptr); }

// The text comes by reference, so writing to it corrects what the edit will hold. On a refusal the
// old text returns and count_ still matches it, so the total needs no update.
void PacketConfigWnd::OnCountChanging(const std::string& old, std::string& text) {
    if (!packetinput::ReadDigits(text, kMaxCount, 0, &count_)) {
        text = old;
        return;
    }
    UpdateTotal();
}

// Works as OnCountChanging does, with the amount per packet in fen.
void PacketConfigWnd::OnMoneyChanging(const std::string& old, std::string& text) {
    if (!packetinput::ReadMoney(text, &money_)) {
        text = old;
        return;
    }
    UpdateTotal();
}

// Brings all that depends on the count, the amount or the balance up to date; call it after
// changing any of them.
void PacketConfigWnd::UpdateTotal() {
    const std::wstring total = base::Utf8ToWide(money::FormatFen(Total(), true));
    if (auto* w = FindChildByName(kTotalPrice)) w->SetWindowText(total);
    if (auto* w = FindChildByName(kTotalRmb)) w->SetWindowText(L"(RMB:" + total + L")");
    // A balance equal to the total is enough. Three packets of 500 fen need 1500, so a balance of
    // 1499 selects the top-up page and 1500 the configure page.
    if (auto* pay = FindChildByName2<toolkit::STabCtrl>(kPayPages))
        pay->SetCurSel(balance_ < Total() ? kPayTopUp : kPayConfigure);
    if (auto* config = FindChildByName(kBtnConfig)) config->EnableWindow(CanConfigure(), true);
}

void PacketConfigWnd::SetBalance(int64_t fen) {
    // Stored before UpdateTotal, which compares it with the total.
    balance_ = fen;
    if (auto* w = FindChildByName(kBalance)) w->SetWindowText(base::Utf8ToWide(money::FormatFen(fen, false)));
    UpdateTotal();
}

void PacketConfigWnd::ResetInputs() {
    for (const char* name : {kEditCount, kEditMoney}) {
        if (VerifyEdit* edit = Edit(name)) edit->SetText("");
    }
    // Set here as well, so the numbers are 0 even when an edit is missing from the layout. The
    // total on screen is not redrawn; ShowConfigPage does that through SetBalance.
    count_ = 0;
    money_ = 0;
}

void PacketConfigWnd::ShowConfiguredPage(int moneyFen, int count) {
    // The page shows the money of all packets together, not of one: 10 packets of 250 fen give
    // 2500 fen.
    const int64_t total = static_cast<int64_t>(count) * moneyFen;
    if (auto* w = FindChildByName(prefix_ + ".config.count"))
        w->SetWindowText(L"红包" + std::to_wstring(count) + L"个");
    if (auto* w = FindChildByName(prefix_ + ".config.money"))
        w->SetWindowText(L"金额" + base::Utf8ToWide(money::FormatFen(total, true)) + L"元");
    if (auto* w = FindChildByName(kBtnReconfig)) w->EnableWindow(true, true);
    if (auto* pages = FindChildByName2<toolkit::STabCtrl>(kPages)) pages->SetCurSel(kPageConfigured);
    if (!win::IsWindowVisible(GetHwnd())) ShowWindow(win::SW_SHOW);
}

// The page is switched only after the balance has been read. Without a refresh callback nothing
// happens.
void PacketConfigWnd::ShowConfigPage() {
    if (!refresh_) return;
    std::weak_ptr<RoomPopupOf> alive = Alive();
    refresh_([this, alive](int code, const std::string& text, int balance) {
        // Must come first: once the window is gone, `this` may not be touched. The other
        // completions here follow the same rule.
        if (alive.expired()) return;
        const bool visible = win::IsWindowVisible(GetHwnd());
        if (code != 0) {
            Toast(text);
            // A first balance that cannot be read leaves nothing to show: the window goes.
            if (visible) {
                ShowCurrentConfigured();
            } else {
                Close();
            }
            return;
        }
        // Inputs are cleared before the balance is set, so that the update inside SetBalance works
        // with the zeroed numbers.
        ResetInputs();
        SetBalance(balance);
        if (auto* pages = FindChildByName2<toolkit::STabCtrl>(kPages)) pages->SetCurSel(kPageConfigure);
        if (!visible) ShowWindow(win::SW_SHOW);
    });
}

void PacketConfigWnd::OnConfig() {
    // The button is enabled only for a total above 0; a command that still arrives with 0 packets or 0 fen (or
    // more than the limits) configures nothing.
    if (!CanConfigure() || count_ < 1 || count_ > kMaxCount || money_ < 1 || money_ > kMaxMoney) return;
    // Off while the request is under way, so a second click cannot start another configuration.
    if (auto* w = FindChildByName(kBtnConfig)) w->EnableWindow(false, true);
    std::weak_ptr<RoomPopupOf> alive = Alive();
    Configure([this, alive](int code, const std::string& text) {
        if (alive.expired()) return;
        if (auto* w = FindChildByName(kBtnConfig)) w->EnableWindow(true, true);
        if (code != 0) {
            Toast(text);
            return;
        }
        ShowCurrentConfigured();
    });
}

void PacketConfigWnd::OnReconfig() {
    // Only OK, answer 1, goes on; cancel and the close button answer 2 and leave the reward as it
    // is.
    if (MyMsgBox::Show(GetHwnd(), reconfigAsk_, L"", kAskLayout) != 1) return;
    if (!refund_) return;
    // Stays off after a successful refund, until ShowConfiguredPage turns it on again. A failed
    // refund turns it on at once for another try.
    if (auto* w = FindChildByName(kBtnReconfig)) w->EnableWindow(false, true);
    std::weak_ptr<RoomPopupOf> alive = Alive();
    refund_(GetId(), [this, alive](int code, const std::string& text) {
        if (alive.expired()) return;
        if (code != 0) {
            if (auto* w = FindChildByName(kBtnReconfig)) w->EnableWindow(true, true);
            Toast(text);
            return;
        }
        ShowConfigPage();
    });
}

// Unlike ShowConfigPage it keeps the typed numbers and the window's page; a failed read leaves the
// old balance in place.
void PacketConfigWnd::OnRefresh() {
    if (!refresh_) return;
    std::weak_ptr<RoomPopupOf> alive = Alive();
    refresh_([this, alive](int code, const std::string& text, int balance) {
        if (alive.expired()) return;
        if (code != 0) {
            Toast(text);
            return;
        }
        SetBalance(balance);
    });
}

void PacketConfigWnd::OnPay() {
    if (!pay_) return;
    std::weak_ptr<RoomPopupOf> alive = Alive();
    // Whatever the top-up page answers, the balance is read again.
    pay_([this, alive](int, const std::string&) {
        if (!alive.expired()) OnRefresh();
    });
}
