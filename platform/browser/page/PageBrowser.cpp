// Pages of the web process as browsers: frame records and messages to the view.
#include "browser/page/PageBrowser.h"

#include <webkit2/webkit-web-extension.h>

#include "browser/MessageCodec.h"

namespace browser {

// Keeps a page's frame records by frame id and sends the page's messages to the view. FrameFor
// makes the records, and GetMainFrame goes through it, so even that const lookup can add one. The
// page is held by a weak pointer registered here: page_ turns null when the page goes, after which
// GetMainFrame answers null and SendProcessMessage false.
PageBrowser::PageBrowser(WebKitWebPage* page) : page_(page), id_(static_cast<int>(webkit_web_page_get_id(page))) {
    g_object_add_weak_pointer(G_OBJECT(page_), reinterpret_cast<gpointer*>(&page_));
}

PageBrowser::~PageBrowser() {
    // Without this, GLib would later write null into a field that no longer exists.
    if (page_) g_object_remove_weak_pointer(G_OBJECT(page_), reinterpret_cast<gpointer*>(&page_));
}

std::shared_ptr<Frame> PageBrowser::GetMainFrame() const {
    if (!page_) return nullptr;
    // The page's main frame is what the view side calls the browser's main frame.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* main = webkit_web_page_get_main_frame(page_);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!main) return nullptr;
    return const_cast<PageBrowser*>(this)->FrameFor(main);
}

std::shared_ptr<PageFrame> PageBrowser::FrameFor(WebKitFrame* frame) {
    const auto id = static_cast<int64_t>(webkit_frame_get_id(frame));
    auto it = frames_.find(id);
    // An id found with a different frame object behind it counts as a miss, and the new record
    // takes the old one's place.
    if (it != frames_.end() && it->second->Raw() == frame) return it->second;
    auto record = std::make_shared<PageFrame>(weak_from_this(), frame);
    frames_[id] = record;
    return record;
}

std::shared_ptr<PageFrame> PageBrowser::FindFrame(int64_t id) const {
    auto it = frames_.find(id);
    return it == frames_.end() ? nullptr : it->second;
}

void PageBrowser::ForgetFrame(int64_t id) { frames_.erase(id); }

std::vector<std::shared_ptr<PageFrame>> PageBrowser::Frames() const {
    std::vector<std::shared_ptr<PageFrame>> all;
    for (const auto& [id, frame] : frames_) all.push_back(frame);
    return all;
}

bool PageBrowser::SendProcessMessage(ProcessId target, ProcessMessagePtr message) {
    if (target != PID_BROWSER || !message || !page_) return false;
    std::shared_ptr<Frame> from;
    if (ScriptContextPtr entered = ScriptContext::GetEnteredContext()) {
        BrowserPtr owner = entered->GetBrowser();
        // A context entered for another browser's page must not lend its frame to this message.
        if (owner && owner.get() == this) from = entered->GetFrame();
    }
    if (!from) from = GetMainFrame();
    MessageSource source;
    if (from) {
        source.frameId = from->GetIdentifier();
        source.isMain = from->IsMain();
        source.url = from->GetURL();
    }
    GVariant* parameters = MessageCodec::Encode(*message, source);
    WebKitUserMessage* out = webkit_user_message_new(message->GetName().c_str(), parameters);
    // No callback is passed, so the true below means handed to WebKit, not handled by the view.
    webkit_web_page_send_message_to_view(page_, out, nullptr, nullptr, nullptr);
    return true;
}

}  // namespace browser
