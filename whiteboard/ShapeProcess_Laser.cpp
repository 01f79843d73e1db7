// The laser pointer tool.
#include "ShapeProcess_Laser.h"

#include "CDoc.h"
#include "CLaser.h"
#include "CPage.h"
#include "win/Cursor.h"
#include "win/WindowState.h"

namespace VKLiveWbss {

// Ends the dot on the page it was added to, so it must run while page_ still names that page. With
// nothing shown it does nothing, and it posts no render itself.
void ShapeProcess_Laser::Finish() {
    if (cursorHidden_) {
        win::ShowCursor(true);
        cursorHidden_ = false;
    }
    if (laser_ && page_) page_->RemoveLastShapeIf(laser_);  // deleted here when it is still the last shape
    laser_ = nullptr;
}

bool ShapeProcess_Laser::OnMouse(win::UINT message, win::WPARAM, win::LPARAM lParam, win::LPARAM) {
    const int x = win::GET_X_LPARAM(lParam);
    const int y = win::GET_Y_LPARAM(lParam);
    switch (message) {
        case win::WM_LBUTTONDOWN: {
            if (!page_) return true;
            // Without this, laser_ would be overwritten and the earlier dot would stay on the
            // page.
            if (laser_) Finish();  // a second press without a release
            auto laser = std::make_unique<CLaser>(x, y);
            // Taken before the move, which leaves the unique_ptr empty.
            laser_ = laser.get();
            page_->AddShape(std::move(laser));
            PostRender();
            win::ShowCursor(false);
            // Pairs this hide with a single show in Finish, however the press ends.
            cursorHidden_ = true;
            return true;
        }
        case win::WM_MOUSEMOVE:
            if (pressed_ && laser_) {
                laser_->MoveTo(x, y);
                PostRender();
            }
            return true;
        case win::WM_LBUTTONUP:
            if (pressed_ && laser_) {
                Finish();
                PostRender();
            }
            return true;
        case win::WM_LBUTTONDBLCLK:
            return true;
        default:
            return false;
    }
}

void ShapeProcess_Laser::Reset(CPage* page) {
    // Finish goes first because the base Reset replaces page_, which is needed to remove the dot.
    if (pressed_ || laser_) Finish();
    ShapeProcess::Reset(page);
}

// Unlike Reset, this keeps page_.
void ShapeProcess_Laser::EndPress() {
    if (pressed_ || laser_) Finish();
    pressed_ = false;
}

}  // namespace VKLiveWbss
