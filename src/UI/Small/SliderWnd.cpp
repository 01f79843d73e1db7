// Volume popup: inverted slider value, placement above a point, hide on focus loss.
#include "UI/Small/SliderWnd.h"

#include "toolkit/Events.h"
#include "toolkit/SSliderBar.h"

namespace {

constexpr char kSlider[] = "slider_live_volume";
constexpr int kDefaultMax = 100;

}  // namespace

SliderWnd::SliderWnd(const std::string& id) : WndBaseOf(id, id) {}

SliderWnd* SliderWnd::Create(const std::string& id) {
    auto* wnd = new SliderWnd(id);
    if (!wnd->toolkit::SHostWnd::Create(nullptr, win::WS_POPUP, win::WS_EX_TOOLWINDOW, 0, 0, 0, 0)) {
        // A window that failed on WM_CREATE had its final message: the object is gone already.
        return nullptr;
    }
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}

SliderWnd* SliderWnd::CreateWnd(win::HWND, const std::string& id) { return Create(id); }

bool SliderWnd::OnInitDialog(win::HWND, win::LPARAM) {
    slider_ = FindChildByName2<toolkit::SSliderBar>(kSlider);
    if (!slider_) return true;
    slider_->SetRange(0, kDefaultMax);
    slider_->SetValue(0);
    slider_->SubscribeEvent(toolkit::EVT_SLIDER_POS, [this](toolkit::EventArgs* evt) {
        auto* pos = static_cast<toolkit::EventSliderPos*>(evt);
        ValueChanged(Maximum() - pos->nPos);
        return true;
    });
    return true;
}

int SliderWnd::Maximum() const {
    int lo = 0;
    int hi = 0;
    if (slider_) slider_->GetRange(&lo, &hi);
    return hi;
}

void SliderWnd::ShowAt(int value, int x, int y) {
    if (slider_) slider_->SetValue(Maximum() - value);
    toolkit::CRect rc = GetNativeWindowRect();
    SetWindowPos(nullptr, x - rc.Width() / 2, y - rc.Height(), 0, 0,
                 win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    ShowWindow(win::SW_SHOW);
}

void SliderWnd::SetMax(int maximum) {
    if (slider_) slider_->SetRange(0, maximum);
}

bool SliderWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                     win::LRESULT& result) {
    if (msg == win::WM_KILLFOCUS) {
        const bool handled = WndBaseOf::ProcessWindowMessage(hwnd, msg, wp, lp, result);
        ShowWindow(win::SW_HIDE);
        return handled;
    }
    // The base fires the destroyed event, without which the registry would keep a freed slider and answer it to
    // the next get-or-create by the same id.
    if (msg == win::WM_DESTROY) slider_ = nullptr;
    return WndBaseOf::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
