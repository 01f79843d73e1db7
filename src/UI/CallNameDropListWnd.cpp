// The call-name drop-down menu: its entries and the reported choice.
#include "UI/CallNameDropListWnd.h"

#include <string>
#include <utility>

#include "toolkit/Events.h"
#include "win/WindowState.h"

namespace {

constexpr char kLayout[] = "layout:call_name_droplist";
constexpr char kBtnRaiseHand[] = "btn_raisehand";
constexpr int kWidth = 110;
constexpr int kHeightWithRaiseHand = 128;
constexpr int kHeight = 88;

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
    choice_ = std::move(choice);
    raiseHand_ = raiseHand;
    shownAt_ = toolkit::CPoint(x, y);
    if (toolkit::SWindow* button = FindChildByName(kBtnRaiseHand)) button->SetVisible(raiseHand, true);
    // The two call entries move up when the hand-raising entry is hidden.
    const int top = raiseHand ? 48 : 12;
    if (toolkit::SWindow* button = FindChildByName("btn_randcall")) {
        button->SetAttributeUtf8("pos", "14," + std::to_string(top) + ",-8,@32");
    }
    if (toolkit::SWindow* button = FindChildByName("btn_rollcall")) {
        button->SetAttributeUtf8("pos", "14," + std::to_string(top + 36) + ",-8,@32");
    }
    SetWindowPos(nullptr, x, y, kWidth, raiseHand ? kHeightWithRaiseHand : kHeight,
                 win::SWP_SHOWWINDOW | win::SWP_NOZORDER);
}

void CallNameDropListWnd::Choose(int index) {
    ShowWindow(win::SW_HIDE);
    Choice choice = std::exchange(choice_, nullptr);
    if (choice) choice(index);
}

bool CallNameDropListWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD) {
        const std::pair<const char*, int> buttons[] = {{kBtnRaiseHand, 0}, {"btn_rollcall", 1}, {"btn_randcall", 2}};
        for (const auto& [name, index] : buttons) {
            if (evt->nameFrom != name) continue;
            Choose(index);
            return true;
        }
    }
    return WndBase::_HandleEvent(evt);
}
