// A host's picture and test rectangles on its X window.
#include "toolkit/SHostDisplay.h"

#include <cstdlib>
#include <cstring>

#include "toolkit/SApplication.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SRenderTarget.h"
#include "win/XWindows.h"

// Last: Xlib's macros (None, Status, Bool, ...) must not meet the toolkit's names.
#include <cairo-xlib.h>

namespace toolkit {

namespace {

// Every visible named control of the tree, screen rectangles, in tree order.
void CollectControls(SWindow* wnd, CPoint origin, std::string* out) {
    for (size_t i = 0; i < wnd->GetChildrenCount(); ++i) {
        SWindow* c = wnd->GetChild(i);
        if (!c->IsVisible()) continue;  // a hidden control hides its children too
        const CRect r = c->GetWindowRect();
        if (!c->GetName().empty() && !r.IsRectEmpty()) {
            *out += std::to_string(origin.x + r.left) + " " + std::to_string(origin.y + r.top) + " " +
                    std::to_string(r.Width()) + " " + std::to_string(r.Height()) + " " + c->GetName() + "\n";
        }
        CollectControls(c, origin, out);
    }
}

}  // namespace

SHostDisplay::SHostDisplay(SHostWnd* host) : host_(host) {
    const char* test = std::getenv(kTestSwitch);
    publish_ = test != nullptr && std::strcmp(test, "1") == 0;
}

SHostDisplay::~SHostDisplay() {
    if (window_ != nullptr) cairo_surface_destroy(window_);
}

void SHostDisplay::Paint(const CRect& rc) {
    SApplication* app = SApplication::getSingletonPtr();
    IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
    const CSize size = host_->GetClientSize();
    if (factory == nullptr || size.cx <= 0 || size.cy <= 0) return;
    CRect area = rc.Intersect(CRect(CPoint(0, 0), size));
    if (!picture_ || pictureSize_ != size) {
        picture_ = factory->CreateRenderTarget(size.cx, size.cy);
        pictureSize_ = size;
        area = CRect(CPoint(0, 0), size);
    }
    auto* target = dynamic_cast<SRenderTarget*>(picture_.get());
    if (target == nullptr || !target->IsValid() || area.IsRectEmpty()) return;
    target->ClearRect(area);
    target->SelectFont(app->GetDefaultFont());
    target->PushClipRect(area);
    host_->PaintTree(target);
    target->PopClip();
    Present(area);
}

void SHostDisplay::Present(const CRect& rc) {
    auto* target = static_cast<SRenderTarget*>(picture_.get());
    win::XDrawable drawable;
    if (!win::GetXDrawable(host_->GetHwnd(), &drawable)) return;
    if (window_ == nullptr) {
        window_ = cairo_xlib_surface_create(drawable.display, drawable.window, static_cast<Visual*>(drawable.visual),
                                            pictureSize_.cx, pictureSize_.cy);
        windowSize_ = pictureSize_;
    } else if (windowSize_ != pictureSize_) {
        cairo_xlib_surface_set_size(window_, pictureSize_.cx, pictureSize_.cy);
        windowSize_ = pictureSize_;
    }
    cairo_t* cr = cairo_create(window_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, target->GetSurface()->Handle(), 0, 0);
    cairo_rectangle(cr, rc.left, rc.top, rc.Width(), rc.Height());
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(window_);
    win::FlushXWindows();
}

void SHostDisplay::PublishControls() {
    if (!publish_) return;
    CPoint origin(0, 0);
    host_->ClientToScreen(&origin);
    std::string text;
    CollectControls(host_, origin, &text);
    if (text == published_) return;
    published_ = text;
    win::SetXWindowTextProperty(host_->GetHwnd(), kControlsProperty, text);
}

void SHostDisplay::ShowCursor(win::HCURSOR cursor) { win::SetXWindowCursor(host_->GetHwnd(), cursor); }

}  // namespace toolkit
