// A host's picture and test rectangles on its X window.
#include "toolkit/SHostDisplay.h"

#include <cstdlib>
#include <cstring>

#include "toolkit/SApplication.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SRenderTarget.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/StrUtil.h"
#include "win/XWindows.h"

// Last: Xlib's macros (None, Status, Bool, ...) must not meet the toolkit's names.
#include <cairo-xlib.h>

namespace toolkit {

namespace {

// The last non-empty line of what the control shows (an edit box as drawn: a password box gives its mask), cut to
// `limit` characters; tabs become spaces so the published line keeps its two fields.
std::string ShownLine(const SWindow* c, size_t limit) {
    const auto* edit = dynamic_cast<const SRichEdit*>(c);
    const std::wstring text = edit ? edit->DisplayText() : c->GetWindowText();
    // Trailing line breaks are dropped before the last line is looked for: in "a\nb\n" the last
    // other character is at 2 and the break before it at 1, which leaves "b". A text of nothing
    // but breaks gives an empty string.
    size_t end = text.find_last_not_of(L"\r\n");
    if (end == std::wstring::npos) return std::string();
    const size_t start = text.find_last_of(L"\r\n", end);
    std::wstring line = text.substr(start == std::wstring::npos ? 0 : start + 1,
                                    end + 1 - (start == std::wstring::npos ? 0 : start + 1));
    if (line.size() > limit) line.resize(limit);
    for (wchar_t& ch : line) {
        if (ch == L'\t') ch = L' ';
    }
    return ToUtf8(line);
}

// Every visible named control of the tree: screen rectangles, and the shown line of those with a text, in tree order.
void CollectControls(SWindow* wnd, CPoint origin, std::string* rects, std::string* texts) {
    for (size_t i = 0; i < wnd->GetChildrenCount(); ++i) {
        SWindow* c = wnd->GetChild(i);
        if (!c->IsVisible()) continue;  // a hidden control hides its children too
        const CRect r = c->GetWindowRect();
        // A control without a name or with an empty rectangle is left out itself, but its children
        // are still visited below.
        if (!c->GetName().empty() && !r.IsRectEmpty()) {
            *rects += std::to_string(origin.x + r.left) + " " + std::to_string(origin.y + r.top) + " " +
                      std::to_string(r.Width()) + " " + std::to_string(r.Height()) + " " + c->GetName() + "\n";
            const std::string line = ShownLine(c, SHostDisplay::kPublishedTextChars);
            if (!line.empty()) *texts += c->GetName() + "\t" + line + "\n";
        }
        CollectControls(c, origin, rects, texts);
    }
}

}  // namespace

// The switch is read once, here; a later change of the environment has no effect on this host.
SHostDisplay::SHostDisplay(SHostWnd* host) : host_(host) {
    const char* test = std::getenv(kTestSwitch);
    publish_ = test != nullptr && std::strcmp(test, "1") == 0;
}

SHostDisplay::~SHostDisplay() {
    if (window_ != nullptr) cairo_surface_destroy(window_);
}

// The picture lives on between frames, so normally just the changed area is drawn again. Without a
// render factory, or with an empty client area, nothing is painted.
void SHostDisplay::Paint(const CRect& rc) {
    SApplication* app = SApplication::getSingletonPtr();
    IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
    const CSize size = host_->GetClientSize();
    if (factory == nullptr || size.cx <= 0 || size.cy <= 0) return;
    CRect area = rc.Intersect(CRect(CPoint(0, 0), size));
    // A new picture holds nothing of the old frame, so the requested area grows to the whole
    // client area.
    if (!picture_ || pictureSize_ != size) {
        picture_ = factory->CreateRenderTarget(size.cx, size.cy);
        pictureSize_ = size;
        area = CRect(CPoint(0, 0), size);
    }
    auto* target = dynamic_cast<SRenderTarget*>(picture_.get());
    if (target == nullptr || !target->IsValid() || area.IsRectEmpty()) return;
    // The old pixels of the area go first; otherwise translucent parts would be blended over the
    // previous frame again and again.
    target->ClearRect(area);
    target->SelectFont(app->GetDefaultFont());
    target->PushClipRect(area);
    host_->PaintTree(target);
    target->PopClip();
    Present(area);
}

// Relies on Paint having checked that the picture is a valid SRenderTarget, which is why a static
// cast is enough here.
void SHostDisplay::Present(const CRect& rc) {
    auto* target = static_cast<SRenderTarget*>(picture_.get());
    win::XDrawable drawable;
    if (!win::GetXDrawable(host_->GetHwnd(), &drawable)) return;
    if (window_ == nullptr) {
        window_ = cairo_xlib_surface_create(drawable.display, drawable.window, static_cast<Visual*>(drawable.visual),
                                            pictureSize_.cx, pictureSize_.cy);
        windowSize_ = pictureSize_;
    } else if (windowSize_ != pictureSize_) {
        // A cairo-xlib surface does not notice that its window was resized; it has to be told, or
        // drawing stays clipped to the old size.
        cairo_xlib_surface_set_size(window_, pictureSize_.cx, pictureSize_.cy);
        windowSize_ = pictureSize_;
    }
    cairo_t* cr = cairo_create(window_);
    // SOURCE replaces the window's pixels, alpha included, instead of blending the new frame over
    // the old one.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, target->GetSurface()->Handle(), 0, 0);
    cairo_rectangle(cr, rc.left, rc.top, rc.Width(), rc.Height());
    cairo_fill(cr);
    cairo_destroy(cr);
    // Cairo may hold drawing back, so its surface is flushed before the X connection is.
    cairo_surface_flush(window_);
    win::FlushXWindows();
}

// Both strings are rebuilt in full on each call and compared with the last published ones, so a
// property is written just when its content differs. Both start out empty, so a host without named
// controls writes nothing.
void SHostDisplay::PublishControls() {
    if (!publish_) return;
    CPoint origin(0, 0);
    host_->ClientToScreen(&origin);
    std::string rects;
    std::string texts;
    CollectControls(host_, origin, &rects, &texts);
    if (rects != published_) {
        published_ = rects;
        win::SetXWindowTextProperty(host_->GetHwnd(), kControlsProperty, rects);
    }
    if (texts != publishedTexts_) {
        publishedTexts_ = texts;
        win::SetXWindowTextProperty(host_->GetHwnd(), kTextsProperty, texts);
    }
}

void SHostDisplay::ShowCursor(win::HCURSOR cursor) { win::SetXWindowCursor(host_->GetHwnd(), cursor); }

}  // namespace toolkit
