// Frames of pages in the web process.
#include "browser/page/PageFrame.h"

#include <webkit2/webkit-web-extension.h>

namespace browser {

PageFrame::PageFrame(std::weak_ptr<Browser> browser, WebKitFrame* frame)
    : browser_(std::move(browser)),
      frame_(frame),
      id_(static_cast<int64_t>(webkit_frame_get_id(frame))),
      main_(webkit_frame_is_main_frame(frame)) {
    // GLib keeps the address of frame_ itself and writes null there when the frame is finalised,
    // so this object must stay at one address.
    g_object_add_weak_pointer(G_OBJECT(frame_), reinterpret_cast<gpointer*>(&frame_));
}

PageFrame::~PageFrame() {
    // Without this, a frame that outlives the record would have GLib write into freed memory.
    if (frame_) g_object_remove_weak_pointer(G_OBJECT(frame_), reinterpret_cast<gpointer*>(&frame_));
}

std::string PageFrame::GetURL() const {
    const char* uri = frame_ ? webkit_frame_get_uri(frame_) : nullptr;
    return uri ? uri : "";
}

ScriptContextPtr PageFrame::SwapContext(ScriptContextPtr context) {
    // The old context leaves through the by-value parameter, so its release falls to the caller.
    std::swap(context_, context);
    return context;
}

}  // namespace browser
