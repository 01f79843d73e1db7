// The pass-code room dialog.
#include "UI/Login/LoginSecretWnd.h"

#include "UI/MyMsgBox.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SRichEdit.h"
#include "win/WindowState.h"

namespace {

const char kLayout[] = "layout:login_secret.wnd";
const char kBtnEnter[] = "btn.enter";
const char kBtnClose[] = "btn.close";
const char kGroupRoomId[] = "group.secret.roomId";
const char kGroupSecret[] = "group.secret.secreet";
const char kEditRoomId[] = "edit.roomId";
const char kEditSecret[] = "edit.secret";
// Codes for EndDialog; the callback gets different ones, 0 for entered and 1 for closed.
constexpr int kEnterCode = 1;
constexpr int kCloseCode = 2;

// The last room id and pass code entered successfully, for the rest of the run.
std::string& LastRoomId() {
    // Returned by reference, so OnEnter assigns through the call and OnInitDialog of a later
    // dialog reads the same string.
    static std::string value;
    return value;
}
std::string& LastSecret() {
    static std::string value;
    return value;
}

}  // namespace

LoginSecretWnd::LoginSecretWnd() : toolkit::SHostDialog(kLayout) {}

// The fields are set before the base runs the dialog, since its handlers read them. Clearing
// ended_ lets the same object be shown again after it was closed.
int LoginSecretWnd::DoModal(win::HWND owner, ResultFunc result) {
    result_ = std::move(result);
    owner_ = owner;
    ended_ = false;
    return toolkit::SHostDialog::DoModal(owner);
}

bool LoginSecretWnd::OnInitDialog(win::HWND, win::LPARAM) {
    // Disabled before the edits are filled, so that an EN_UPDATE raised by the fill can still
    // enable it.
    if (auto* enter = FindChildByName(kBtnEnter)) enter->EnableWindow(false, true);
    if (!LastRoomId().empty())
        if (auto* edit = FindChildByName(kEditRoomId)) edit->SetWindowText(base::Utf8ToWide(LastRoomId()));
    if (!LastSecret().empty())
        if (auto* edit = FindChildByName(kEditSecret)) edit->SetWindowText(base::Utf8ToWide(LastSecret()));
    return true;
}

void LoginSecretWnd::UpdateEnter() {
    auto* roomId = FindChildByName(kEditRoomId);
    auto* secret = FindChildByName(kEditSecret);
    auto* enter = FindChildByName(kBtnEnter);
    if (!roomId || !secret || !enter) return;
    // Blanks count as text here: a room id of two spaces enables the button, and OnEnter refuses
    // it after trimming.
    enter->EnableWindow(!roomId->GetWindowText().empty() && !secret->GetWindowText().empty(), true);
}

bool LoginSecretWnd::_HandleEvent(toolkit::EventArgs* evt) {
    const std::string& from = evt->nameFrom;
    if (evt->GetID() == toolkit::EVT_RE_NOTIFY && (from == kEditRoomId || from == kEditSecret)) {
        if (static_cast<toolkit::EventRENotify*>(evt)->iNotify == toolkit::EN_UPDATE) UpdateEnter();
    } else if (evt->GetID() == toolkit::EVT_SETFOCUS && (from == kEditRoomId || from == kEditSecret)) {
        // One group is visible at a time, the one belonging to the focused edit. The event still
        // goes on to the base.
        const bool roomIdFocused = from == kEditRoomId;
        if (auto* g = FindChildByName(kGroupRoomId)) g->SetVisible(roomIdFocused, true);
        if (auto* g = FindChildByName(kGroupSecret)) g->SetVisible(!roomIdFocused, true);
    } else if (evt->GetID() == toolkit::EVT_CMD && from == kBtnEnter) {
        OnEnter();
        return true;
    } else if (evt->GetID() == toolkit::EVT_CMD && from == kBtnClose) {
        OnClose();
        return true;
    }
    return toolkit::SHostDialog::_HandleEvent(evt);
}

bool LoginSecretWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                          win::LRESULT& result) {
    if (msg == win::WM_KEYDOWN && wp == toolkit::VK_RETURN) {
        auto* enter = FindChildByName(kBtnEnter);
        // Return follows the button's state; while the button is disabled the key goes on to the
        // base.
        if (enter && !enter->IsDisabled()) {
            OnEnter();
            result = 0;
            return true;
        }
    } else if (msg == win::WM_KEYDOWN && wp == toolkit::VK_ESCAPE) {
        OnClose();
        result = 0;
        return true;
    }
    // Other keys go to the focused control.
    return toolkit::SHostDialog::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void LoginSecretWnd::OnEnter() {
    if (!result_ || ended_) return;
    auto* roomIdEdit = FindChildByName(kEditRoomId);
    auto* secretEdit = FindChildByName(kEditSecret);
    if (!roomIdEdit || !secretEdit) return;
    const std::string roomId = base::TrimText(base::WideToUtf8(roomIdEdit->GetWindowText()), " ");
    const std::string secret = base::TrimText(base::WideToUtf8(secretEdit->GetWindowText()), " ");
    if (roomId.empty() || secret.empty()) {
        MyMsgBox::Show(GetHwnd(), kEmptyText, kErrorCaption, 0);
        return;
    }
    // Set before the callback, so that a second Return or an Escape handled while it runs does
    // nothing. The exit for empty text comes earlier and leaves the dialog usable.
    ended_ = true;
    roomIdEdit->EnableWindow(false, true);
    secretEdit->EnableWindow(false, true);
    if (auto* b = FindChildByName(kBtnEnter)) b->EnableWindow(false, true);
    if (auto* b = FindChildByName(kBtnClose)) b->EnableWindow(false, true);
    LastRoomId() = roomId;
    LastSecret() = secret;
    // A copy is called, so the running function stays alive even if result_ is replaced meanwhile.
    // It runs while the dialog is still open; OnClose calls it after EndDialog instead.
    ResultFunc result = result_;
    result(0, roomId, secret);
    if (owner_ && win::IsWindow(owner_)) win::SetActiveWindow(owner_);
    EndDialog(kEnterCode);
}

void LoginSecretWnd::OnClose() {
    if (ended_) return;
    ended_ = true;
    if (owner_ && win::IsWindow(owner_)) win::SetActiveWindow(owner_);
    EndDialog(kCloseCode);
    // Closing works without a callback, whereas OnEnter does nothing without one. Code 1 comes
    // with two empty strings.
    if (result_) {
        ResultFunc result = result_;
        result(1, std::string(), std::string());
    }
}
