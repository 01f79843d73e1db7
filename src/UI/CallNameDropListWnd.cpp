// The call-name drop-down menu: its entries, the reported choice and the hide after a click or a focus loss.
#include "UI/CallNameDropListWnd.h"

#include <string>
#include <utility>

#include "toolkit/Events.h"
#include "win/WindowState.h"

namespace {

// SetWindowPos's SWP_NOSENDCHANGING: no WM_WINDOWPOSCHANGING is sent (the window layer sends none anyway).
constexpr win::UINT kSwpNoSendChanging = 0x0400;
constexpr char kLayout[] = "layout:callname_droplist";
constexpr char kBtnRaiseHand[] = "btn_raisehand";
constexpr char kBtnRandCall[] = "btn_randcall";
constexpr char kBtnRollCall[] = "btn_rollcall";
constexpr int kWidth = 110;
constexpr int kHeightWithRaiseHand = 128;
constexpr int kHeight = 88;
// Entries are 22 high and 14 apart, centred in the window's height.
constexpr int kEntryHeight = 22;
constexpr int kEntryGap = 14;

std::string EntryPos(int top) { return "14," + std::to_string(top) + ",-8,@" + std::to_string(kEntryHeight); }

}  // namespace

CallNameDropListWnd::CallNameDropListWnd() : WndBase(kLayout) {}

CallNameDropListWnd* CallNameDropListWnd::CreateWnd() {
    auto* wnd = new CallNameDropListWnd();
    if (!wnd->Create(nullptr, win::WS_POPUP, win::WS_EX_TOOLWINDOW, 0, 0, 0, 0)) return nullptr;
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}

void CallNameDropListWnd::ShowWithRaiseHand(int x, int y, Choice choice) { Open(x, y, true, std::move(choice)); }

void CallNameDropListWnd::Show(int x, int y, Choice choice) { Open(x, y, false, std::move(choice)); }

void CallNameDropListWnd::Open(int x, int y, bool raiseHand, Choice choice) {
    // A hide still pending from the last opening must not reach this one.
    CancelHideLater();
    choice_ = std::move(choice);
    raiseHand_ = raiseHand;
    shownAt_ = toolkit::CPoint(x, y);
    const int height = raiseHand ? kHeightWithRaiseHand : kHeight;
    const int entries = raiseHand ? 3 : 2;
    int top = (height - entries * kEntryHeight - (entries - 1) * kEntryGap) / 2;
    if (toolkit::SWindow* button = FindChildByName(kBtnRaiseHand)) {
        button->SetVisible(raiseHand, true);
        if (raiseHand) {
            button->SetAttributeUtf8("pos", EntryPos(top));
            top += kEntryHeight + kEntryGap;
        }
    }
    for (const char* name : {kBtnRandCall, kBtnRollCall}) {
        if (toolkit::SWindow* button = FindChildByName(name)) button->SetAttributeUtf8("pos", EntryPos(top));
        top += kEntryHeight + kEntryGap;
    }
    SetWindowPos(nullptr, x, y, kWidth, height, win::SWP_SHOWWINDOW | win::SWP_NOZORDER | kSwpNoSendChanging);
}

void CallNameDropListWnd::Choose(int index) {
    // The choice may close or reopen this menu: it runs on a copy.
    if (Choice choice = choice_) choice(index);
    if (IsWindow()) HideLater();
}

bool CallNameDropListWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD) {
        const std::pair<const char*, int> buttons[] = {
            {kBtnRaiseHand, kRaiseHand}, {kBtnRollCall, kRollCall}, {kBtnRandCall, kRandCall}};
        for (const auto& [name, index] : buttons) {
            if (evt->nameFrom != name) continue;
            Choose(index);
            return true;
        }
    }
    return WndBase::_HandleEvent(evt);
}

bool CallNameDropListWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                               win::LRESULT& result) {
    if (msg == win::WM_KILLFOCUS) {
        // A click outside the menu closes it without a choice.
        choice_ = nullptr;
        HideLater();
    }
    return WndBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
