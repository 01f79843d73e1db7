// Mouse routing of the drawing tools.
#include "ShapeProcess.h"

#include "CDoc.h"
#include "CPage.h"
#include "win/WindowState.h"

namespace VKLiveWbss {

bool ShapeProcess::Dispatch(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LPARAM extra) {
    // Other messages, and mouse messages while no page is set, reach the tool with lParam
    // unchanged.
    win::LPARAM converted = lParam;
    const bool mouse = message == win::WM_MOUSEMOVE || message == win::WM_LBUTTONDOWN || message == win::WM_LBUTTONUP;
    if (mouse && page_) {
        const int x = win::GET_X_LPARAM(lParam);
        const int y = win::GET_Y_LPARAM(lParam);
        const float scale = page_->Scale();
        // The offset comes off before scaling: x 110 with offset 10 and scale 2 gives 200. The
        // cast drops the fraction toward zero.
        const int px = static_cast<int>(static_cast<float>(x - page_->OffsetX()) * scale);
        const int py = static_cast<int>(static_cast<float>(y - page_->OffsetY()) * scale);
        converted = win::MAKELPARAM(px, py);
    }
    // Set before OnMouse and cleared after it, so a tool sees pressed_ true during both press and
    // release; the release branches of the pen and laser depend on that.
    if (message == win::WM_LBUTTONDOWN) pressed_ = true;
    const bool answer = OnMouse(message, wParam, converted, extra);
    if (message == win::WM_LBUTTONUP) pressed_ = false;
    return answer;
}

bool ShapeProcess::OnMouse(win::UINT, win::WPARAM, win::LPARAM, win::LPARAM) { return false; }

void ShapeProcess::Reset(CPage* page) {
    pressed_ = false;
    page_ = page;
}

void ShapeProcess::PostRender() { doc_->PostRender(); }

}  // namespace VKLiveWbss
