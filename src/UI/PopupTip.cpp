// Self-closing toasts.
#include "UI/PopupTip.h"

#include <vector>

#include "Module/ModuleManager.h"
#include "Service/Timer/ITimer.h"
#include "base/TextConv.h"
#include "toolkit/SApplication.h"
#include "toolkit/SStockControls.h"
#include "win/WindowState.h"

namespace {

// Makes, times and tears down the program's toasts. Each Show and ShowAt overload ends in Make,
// which records the request, creates the window and sends WM_INITDIALOG, so that OnInitDialog
// fills, sizes and times the tip before it is shown. From then on the tip owns itself: the timer
// or an outside close leads to OnDestroy, which drops a pending timer, and then to OnFinalMessage,
// which deletes the object. The live count and the record list are plain globals without a lock.
const char kLayout[] = "layout:popup_tip";
constexpr int kShortDurationMs = 1500;
constexpr int kPadWidth = 20;
constexpr int kPadHeight = 30;
int g_live = 0;
constexpr size_t kShownKept = 256;  // the newest tips a test may look at
std::vector<PopupTip::Record> g_shown;

}  // namespace

PopupTip::PopupTip() : toolkit::SHostWnd(kLayout) { g_live++; }

PopupTip::~PopupTip() { g_live--; }

int PopupTip::LiveCount() { return g_live; }

const std::vector<PopupTip::Record>& PopupTip::Shown() { return g_shown; }
void PopupTip::ClearShown() { g_shown.clear(); }

PopupTip* PopupTip::Make(const std::wstring& text, int kind, int subKind, int durationMs, win::HWND parent) {
    // Drops the oldest record first, so the list never holds more than 256.
    if (g_shown.size() >= kShownKept) g_shown.erase(g_shown.begin());
    // Recorded before the window exists: a tip that could not be created is listed too, with the
    // parent handle as it was passed in.
    g_shown.push_back({text, kind, subKind, durationMs, parent});
    auto* tip = new PopupTip();
    // These fields must be set before WM_INITDIALOG, because OnInitDialog reads them.
    tip->durationMs_ = durationMs;
    tip->kind_ = kind;
    tip->subKind_ = subKind;
    tip->text_ = text;
    if (parent && !win::IsWindow(parent)) parent = nullptr;
    win::HWND hwnd = tip->Create(parent, win::WS_POPUP, win::WS_EX_TOPMOST | win::WS_EX_TOOLWINDOW, 0, 0, 0, 0);
    if (!hwnd) {
        // A window that failed on WM_CREATE had its final message: the tip is gone already.
        return nullptr;
    }
    // Sent, not posted: the callers centre or move the tip right after Make and need its final
    // size.
    tip->SendMessage(win::WM_INITDIALOG, 0, 0);
    return tip;
}

PopupTip* PopupTip::Show(const std::wstring& text, int kind, int durationMs, win::HWND owner) {
    if (owner && !win::IsWindow(owner)) owner = nullptr;
    // The owner serves only for centring. Make gets a null parent, so the record shows none
    // either.
    PopupTip* tip = Make(text, kind, 0, durationMs, nullptr);
    if (!tip) return nullptr;
    tip->CenterWindow(owner);
    tip->ShowWindow(win::SW_SHOWNORMAL);
    return tip;
}

PopupTip* PopupTip::Show(const std::string& utf8, int kind, int durationMs, win::HWND owner) {
    return Show(base::Utf8ToWide(utf8), kind, durationMs, owner);
}

PopupTip* PopupTip::Show(const std::wstring& text, int kind, win::HWND owner) {
    return Show(text, kind, kShortDurationMs, owner);
}

PopupTip* PopupTip::Show(const std::string& utf8, int kind, win::HWND owner) {
    return Show(base::Utf8ToWide(utf8), kind, kShortDurationMs, owner);
}

PopupTip* PopupTip::ShowWarning(const std::wstring& text, win::HWND owner) {
    return Show(text, kWarning, kShortDurationMs, owner);
}

PopupTip* PopupTip::ShowWarning(const std::string& utf8, win::HWND owner) {
    return ShowWarning(base::Utf8ToWide(utf8), owner);
}

PopupTip* PopupTip::ShowAt(toolkit::CPoint screenPt, const std::wstring& text, int kind, int subKind, int durationMs,
                           win::HWND parent) {
    PopupTip* tip = Make(text, kind, subKind, durationMs, parent);
    if (!tip) return nullptr;
    tip->ShowWindow(win::SW_SHOWNORMAL);
    if (parent && win::IsWindow(parent)) tip->SetParent(parent);
    win::POINT p{screenPt.x, screenPt.y};
    // Once SetParent has run, the position counts from the parent's client area, so the screen
    // point is converted first. With p.x at 300 and a tip 120 wide, the left edge lands at 240.
    if (parent && win::IsWindow(parent)) win::ScreenToClient(parent, &p);
    toolkit::CRect rc = tip->GetNativeWindowRect();
    tip->SetWindowPos(nullptr, p.x - rc.Width() / 2, p.y, 0, 0,
                      win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    return tip;
}

PopupTip* PopupTip::ShowAt(toolkit::CPoint screenPt, const std::string& utf8, int kind, int subKind, int durationMs,
                           win::HWND parent) {
    return ShowAt(screenPt, base::Utf8ToWide(utf8), kind, subKind, durationMs, parent);
}

bool PopupTip::OnInitDialog(win::HWND, win::LPARAM) {
    toolkit::SWindow* bgNormal = FindChildByName("bg_normal");
    toolkit::SWindow* bgWarn = FindChildByName("bg_warn");
    if (toolkit::SWindow* t = FindChildByName("tip_text")) t->SetWindowText(text_);
    if (kind_ == kNormal) {
        if (bgNormal) bgNormal->SetVisible(true, true);
    } else if (kind_ == kTabTip) {
        if (auto* tab = FindChildByName2<toolkit::STabCtrl>("tab_popup")) tab->SetCurSel(1);
        // Sub-kind 1 selects the second bubble page and its own text control; any other value
        // selects the first.
        if (auto* tab = FindChildByName2<toolkit::STabCtrl>("tab_popup_tip")) tab->SetCurSel(subKind_ == 1 ? 1 : 0);
        if (toolkit::SWindow* t = FindChildByName(subKind_ == 1 ? "tip_text_tip_warning" : "tip_text_tip")) {
            t->SetWindowText(text_);
        }
    } else {
        if (bgWarn) bgWarn->SetVisible(true, true);
    }
    // Size: the measured text (the render target's default font) plus padding.
    toolkit::SApplication* app = toolkit::SApplication::getSingletonPtr();
    toolkit::IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
    if (factory) {
        if (auto rt = factory->CreateRenderTarget(1, 1)) {
            toolkit::CSize sz = rt->MeasureText(text_);
            // A text measured as 100 by 16 gives a window of 120 by 46. Without a render factory
            // the size stays as created.
            SetWindowPos(nullptr, 0, 0, sz.cx + kPadWidth, sz.cy + kPadHeight,
                         win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
        }
    }
    if (ITimer* timer = Get<ITimer>()) {
        // The callback holds a bare pointer to the tip, which is why OnDestroy has to kill the
        // timer. Without a timer service the tip stays until something else closes it.
        timerId_ = timer->SetOnceTimer(durationMs_, [this](uint64_t) { OnTimerFired(); });
    }
    return true;
}

void PopupTip::OnTimerFired() {
    if (timerId_ != 0) {
        if (ITimer* timer = Get<ITimer>()) timer->KillTimer(timerId_);
        // Cleared before WM_CLOSE, so OnDestroy does not kill the same timer again. Closing may
        // delete the tip, so no member may be touched after the SendMessage below.
        timerId_ = 0;
    }
    SendMessage(win::WM_CLOSE, 0, 0);
}

void PopupTip::OnDestroy() {
    // Closed before its time (its owner went away): the pending timer must not reach a deleted tip.
    if (timerId_ != 0) {
        if (ITimer* timer = Get<ITimer>()) timer->KillTimer(timerId_);
        timerId_ = 0;
    }
    toolkit::SHostWnd::OnDestroy();
}

void PopupTip::OnFinalMessage(win::HWND hwnd) {
    toolkit::SHostWnd::OnFinalMessage(hwnd);
    // Must stay last: the base handler still needs the object.
    delete this;
}
