// The emoticon picker: placement, the reported pick and the hide on focus loss.
#include "UI/EmoticonSelector.h"

#include <utility>

#include "win/WindowState.h"

namespace {
constexpr char kLayout[] = "layout:emoticon_selector";
}  // namespace

EmoticonSelector::EmoticonSelector() : WndBase(kLayout) {}

EmoticonSelector* EmoticonSelector::CreateWnd() {
    auto* wnd = new EmoticonSelector();
    if (!wnd->Create(nullptr, win::WS_POPUP, win::WS_EX_TOOLWINDOW, 0, 0, 0, 0)) return nullptr;
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}

void EmoticonSelector::Popup(int x, int y, Selection selection) {
    selection_ = std::move(selection);
    poppedAt_ = toolkit::CPoint(x, y);
    SetWindowPos(nullptr, x - kWidth / 2, y - kHeight, kWidth, kHeight, win::SWP_SHOWWINDOW | win::SWP_NOZORDER);
}

void EmoticonSelector::Select(const std::string& code) {
    ShowWindow(win::SW_HIDE);
    Selection selection = std::exchange(selection_, nullptr);
    if (selection) selection(code);
}

bool EmoticonSelector::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                            win::LRESULT& result) {
    if (msg == win::WM_KILLFOCUS) HideLater();
    return WndBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
