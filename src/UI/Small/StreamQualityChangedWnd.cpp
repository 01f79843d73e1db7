// Stream-quality picker: row layout by the available qualities, choices, deferred hide.
#include "UI/Small/StreamQualityChangedWnd.h"

#include "toolkit/Events.h"
#include "toolkit/SStockControls.h"
#include "win/WindowState.h"

namespace {

constexpr char kLayout[] = "layout:stream_quality_changed";
constexpr char kRowHigh[] = "window_hight";
constexpr char kRowNormal[] = "window_normal";
constexpr char kRowLow[] = "window_low";
constexpr char kBtnHigh[] = "btn_high";
constexpr char kBtnNormal[] = "btn_normal";
constexpr char kBtnLow[] = "btn_low";
constexpr int kPageSelected = 0;
constexpr int kPageUnselected = 1;
constexpr int kHeightAll = 90;
constexpr int kHeightTwo = 62;
constexpr int kHeightOne = 40;

}  // namespace

StreamQualityChangedWnd::StreamQualityChangedWnd() : WndBase(kLayout) {}

StreamQualityChangedWnd* StreamQualityChangedWnd::CreateWnd() {
    auto* wnd = new StreamQualityChangedWnd();
    if (!wnd->Create(nullptr, win::WS_POPUP, win::WS_EX_TOOLWINDOW, 0, 0, 0, 0)) return nullptr;
    // Runs the dialog setup on the still hidden window; it appears only through Show.
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}

// Nothing is cached here: LayoutRows looks the rows up on each Show.
bool StreamQualityChangedWnd::OnInitDialog(win::HWND, win::LPARAM) { return true; }

// LayoutRows changes only the size and the call after it only the position. Showing comes last, so
// the popup appears with its rows and height already right for this opening.
void StreamQualityChangedWnd::Show(int x, int y, int available, int current, std::function<void(int)> choice) {
    choice_ = std::move(choice);
    LayoutRows(available, current);
    SetWindowPos(nullptr, x, y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
    ShowWindow(win::SW_SHOW);
}

void StreamQualityChangedWnd::LayoutRows(int available, int current) {
    auto* high = FindChildByName2<toolkit::STabCtrl>(kRowHigh);
    auto* normal = FindChildByName2<toolkit::STabCtrl>(kRowNormal);
    auto* low = FindChildByName2<toolkit::STabCtrl>(kRowLow);
    const std::pair<toolkit::STabCtrl*, int> rows[] = {
        {high, kCurrentHigh}, {normal, kCurrentNormal}, {low, kCurrentLow}};
    // Every row is made visible first because the same window is reused: a row hidden for an
    // earlier stream must come back. A current value that matches no row leaves all of them on the
    // unselected page.
    for (const auto& [row, quality] : rows) {
        if (!row) continue;
        row->SetCurSel(current == quality ? kPageSelected : kPageUnselected);
        row->SetVisible(true, true);
    }
    int height = kHeightAll;
    // available is a set of bits, while current is compared as a plain value. With the high bit
    // set the height is 90 and the normal bit is not looked at. Without it the high row goes and
    // the height is 62; without the normal bit as well, only the low row is left, at 40. The low
    // row is never hidden.
    if (!(available & kHighAvailable)) {
        if (high) high->SetVisible(false, true);
        height = kHeightTwo;
        if (!(available & kNormalAvailable)) {
            if (normal) normal->SetVisible(false, true);
            height = kHeightOne;
        }
    }
    // Only the height follows the rows; the present width is passed back unchanged.
    const toolkit::CRect rc = GetNativeWindowRect();
    SetWindowPos(nullptr, 0, 0, rc.Width(), height, win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

// The popup is hidden before the callback runs, so it is off the screen when the caller acts on
// the choice. The callback is kept until the next Show replaces it.
void StreamQualityChangedWnd::Choose(int quality) {
    ShowWindow(win::SW_HIDE);
    if (choice_) choice_(quality);
}

bool StreamQualityChangedWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD) {
        // These numbers are what the callback receives: 0 high, 1 normal, 2 low. A command from
        // any other element falls through to the base.
        const std::pair<const char*, int> buttons[] = {{kBtnHigh, 0}, {kBtnNormal, 1}, {kBtnLow, 2}};
        for (const auto& [name, quality] : buttons) {
            if (evt->nameFrom != name) continue;
            Choose(quality);
            return true;
        }
    }
    return WndBase::_HandleEvent(evt);
}

bool StreamQualityChangedWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                                   win::LRESULT& result) {
    // The focus loss is not claimed here: the base still gets the message and decides the result.
    if (msg == win::WM_KILLFOCUS) HideLater();
    return WndBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
