// The circle, rectangle and arrow tools.
#include "ShapeProcess_TowPoint.h"

#include "CArrow.h"
#include "CCircle.h"
#include "CDoc.h"
#include "CPage.h"
#include "CRect.h"
#include "win/WindowState.h"

namespace VKLiveWbss {

// Turns a press, drag and release into one shape on the current page. Each subclass supplies a new
// shape of its kind, and the shared mouse handler runs the gesture. The page receives the shape at
// the press, so the drag edits it in place, and the release either commits it and saves the
// document or removes it.
std::unique_ptr<CTowPointShape> ShapeProcess_Circle::NewShape() { return std::make_unique<CCircle>(); }
std::unique_ptr<CTowPointShape> ShapeProcess_Rect::NewShape() { return std::make_unique<CRect>(); }
std::unique_ptr<CTowPointShape> ShapeProcess_Arrow::NewShape() { return std::make_unique<CArrow>(); }

bool ShapeProcess_TowPoint::OnMouse(win::UINT message, win::WPARAM, win::LPARAM lParam, win::LPARAM) {
    const int x = win::GET_X_LPARAM(lParam);
    const int y = win::GET_Y_LPARAM(lParam);
    switch (message) {
        case win::WM_LBUTTONDOWN: {
            if (!page_) return true;
            std::unique_ptr<CTowPointShape> shape = NewShape();
            shape->SetStart(x, y);
            shape->SetEnd(x, y);
            // Taken before the move below, which leaves the unique_ptr empty.
            shape_ = shape.get();
            page_->AddShape(std::move(shape));
            return true;
        }
        case win::WM_MOUSEMOVE:
            if (pressed_ && shape_) {
                shape_->SetEnd(x, y);
                PostRender();
            }
            return true;
        case win::WM_LBUTTONUP:
            if (pressed_ && shape_ && page_) {
                shape_->SetEnd(x, y);
                if (shape_->IsValid()) {
                    page_->CommitShape(shape_);
                    PostRender();
                    doc_->Save();
                } else {
                    // The call names no shape, so it relies on the pressed shape still being the
                    // page's last one.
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
