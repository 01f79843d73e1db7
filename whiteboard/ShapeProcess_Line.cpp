// The pen and marker tools.
#include "ShapeProcess_Line.h"

#include "CDoc.h"
#include "CLine.h"
#include "CPage.h"
#include "win/WindowState.h"

namespace VKLiveWbss {

// OnMouse gets its stroke here, so a derived tool changes the shape and inherits the mouse
// handling.
std::unique_ptr<CLine> ShapeProcess_Line::NewShape() { return std::make_unique<CLine>(); }

bool ShapeProcess_Line::OnMouse(win::UINT message, win::WPARAM, win::LPARAM lParam, win::LPARAM) {
    const int x = win::GET_X_LPARAM(lParam);
    const int y = win::GET_Y_LPARAM(lParam);
    switch (message) {
        case win::WM_LBUTTONDOWN: {
            if (!page_) return true;
            std::unique_ptr<CLine> shape = NewShape();
            shape->AddPoint(x, y);
            // Borrowed pointer, taken before the page receives ownership. No render is posted for
            // the press; the first accepted move does that.
            shape_ = shape.get();
            page_->AddShape(std::move(shape));
            return true;
        }
        case win::WM_MOUSEMOVE:
            if (pressed_ && shape_ && shape_->AddPoint(x, y)) PostRender();  // a full stroke takes no more points
            return true;
        case win::WM_LBUTTONUP:
            if (pressed_ && shape_ && page_) {
                // The result is ignored: a stroke that is already full is still checked and
                // committed.
                shape_->AddPoint(x, y);
                if (shape_->IsValid()) {
                    // Committed before the save, so the document is saved with the finished
                    // stroke.
                    page_->CommitShape(shape_);
                    PostRender();
                    doc_->Save();
                } else {
                    // Removes whatever shape is last, so this relies on the stroke still being the
                    // page's newest.
                    page_->PopLastShape();
                }
                shape_ = nullptr;
            }
            return true;
        default:
            return false;
    }
}

}  // namespace VKLiveWbss
