// The web-process module's entry and the page side's signal handlers.
#include "browser/page/PageExtension.h"

#include <webkit2/webkit-web-extension.h>

#include "browser/MessageCodec.h"
#include "browser/MessageNames.h"
#include "browser/RenderEntry.h"
#include "browser/RenderProcessHandler.h"

namespace browser {
namespace {

// Connects WebKit's page signals to the program's render-side handler. Start makes the application
// and listens for new pages and cleared window objects; PageCreated then adds each page's message
// and request signals. The free functions unpack signal arguments and pass them to the one
// PageExtension, which maps page ids to PageBrowser records. A frame's script context is replaced
// whenever its window object is cleared, and Release retires the old one, as it also does when
// WebKit drops a page or a watched frame.
constexpr char kBlank[] = "about:blank";

// What a frame's weak reference needs to find its record again.
struct FrameKey {
    // Ids rather than pointers, because the frame is already going away when the notification
    // runs.
    uint64_t pageId;
    int64_t frameId;
};

void OnFrameFinalized(gpointer data, GObject*) {
    auto* key = static_cast<FrameKey*>(data);
    PageExtension::Instance().FrameGone(key->pageId, key->frameId);
    // A weak reference notifies once, so the key allocated in WindowObjectCleared is freed here.
    delete key;
}

void OnPageFinalized(gpointer data, GObject*) {
    // The pointer is no address: BrowserFor packed the page id into it, which spares an
    // allocation.
    PageExtension::Instance().PageGone(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data)));
}

void OnWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    PageExtension::Instance().WindowObjectCleared(page, frame);
}

gboolean OnUserMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    const char* name = webkit_user_message_get_name(message);
    ProcessMessagePtr decoded =
        MessageCodec::Decode(name ? name : "", webkit_user_message_get_parameters(message), nullptr);
    const bool handled = decoded && PageExtension::Instance().MessageReceived(page, decoded);
    // A reply goes out even when decoding failed or there is no handler; it then carries false, so
    // the view side is not left waiting.
    webkit_user_message_send_reply(message, webkit_user_message_new(kReplyName, g_variant_new_boolean(handled)));
    return TRUE;
}

gboolean OnSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirectedFrom, gpointer) {
    // The page's main document: the request for the address the page is loading, not a redirect's follow-up.
    const char* url = webkit_uri_request_get_uri(request);
    const char* pageUrl = webkit_web_page_get_uri(page);
    // With the page at address A, a request for A goes on to the handler, while an image at B or a
    // redirected request returns here untouched.
    if (redirectedFrom || !url || !pageUrl || g_strcmp0(url, pageUrl) != 0) return FALSE;
    // Copied because `url` belongs to the request, whose address is changed below while the
    // message still needs the original one.
    const std::string target = url;
    if (!PageExtension::Instance().BeforeNavigation(page, target)) return FALSE;
    // WebKit goes on with a main document whatever the answer: the request is turned to an empty page, so nothing is
    // fetched, and the view ends the load as aborted.
    webkit_uri_request_set_uri(request, kBlank);
    auto cancelled = ProcessMessage::Create(kNavigationCancelled);
    cancelled->GetArgumentList()->SetString(0, target);
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(kNavigationCancelled, MessageCodec::Encode(*cancelled, MessageSource{})), nullptr,
        nullptr, nullptr);
    // FALSE lets the request continue, now with the blank address.
    return FALSE;
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) { PageExtension::Instance().PageCreated(page); }

}  // namespace

PageExtension& PageExtension::Instance() {
    static PageExtension extension;
    return extension;
}

RenderProcessHandler* PageExtension::Handler() const { return app_ ? app_->GetRenderProcessHandler() : nullptr; }

void PageExtension::Start(WebKitWebExtension* extension) {
    // Made before the signals are connected, so that the first page already finds its handler.
    app_ = CreateRenderApp();
    g_signal_connect(extension, "page-created", G_CALLBACK(&OnPageCreated), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(&OnWindowObjectCleared),
                     nullptr);
}

std::shared_ptr<PageBrowser> PageExtension::BrowserFor(WebKitWebPage* page) {
    const uint64_t id = webkit_web_page_get_id(page);
    auto it = pages_.find(id);
    if (it != pages_.end()) return it->second;
    auto browser = std::make_shared<PageBrowser>(page);
    pages_[id] = browser;
    // Added only when the record is made, so a page is watched once however often it is looked up.
    g_object_weak_ref(G_OBJECT(page), &OnPageFinalized, reinterpret_cast<gpointer>(static_cast<uintptr_t>(id)));
    return browser;
}

void PageExtension::PageCreated(WebKitWebPage* page) {
    BrowserFor(page);
    g_signal_connect(page, "user-message-received", G_CALLBACK(&OnUserMessage), nullptr);
    g_signal_connect(page, "send-request", G_CALLBACK(&OnSendRequest), nullptr);
}

void PageExtension::Release(const std::shared_ptr<PageBrowser>& browser, const std::shared_ptr<PageFrame>& frame) {
    // The context is taken out of the record first, so a second Release of the same frame finds
    // none and the handler hears of each context once.
    ScriptContextPtr old = frame->SwapContext(nullptr);
    if (!old) return;
    if (RenderProcessHandler* handler = Handler()) handler->OnContextReleased(browser, frame, old);
    // Only after the callback, so that the handler can still reach the global object. Later uses
    // of the context find it invalid, even if the handler kept a reference.
    old->Invalidate();
}

void PageExtension::PageGone(uint64_t pageId) {
    auto it = pages_.find(pageId);
    if (it == pages_.end()) return;
    // This reference keeps the browser alive through the handler's calls and past its removal from
    // the map.
    std::shared_ptr<PageBrowser> browser = it->second;
    for (const auto& frame : browser->Frames()) Release(browser, frame);
    pages_.erase(pageId);
}

void PageExtension::FrameGone(uint64_t pageId, int64_t frameId) {
    auto it = pages_.find(pageId);
    // When the page went first, its contexts were released in PageGone and nothing is left to do.
    if (it == pages_.end()) return;
    std::shared_ptr<PageBrowser> browser = it->second;
    std::shared_ptr<PageFrame> frame = browser->FindFrame(frameId);
    if (!frame) return;
    Release(browser, frame);
    browser->ForgetFrame(frameId);
}

void PageExtension::WindowObjectCleared(WebKitWebPage* page, WebKitFrame* frame) {
    std::shared_ptr<PageBrowser> browser = BrowserFor(page);
    // Asked before FrameFor, which would add the record and make the answer true every time.
    const bool known = browser->FindFrame(static_cast<int64_t>(webkit_frame_get_id(frame))) != nullptr;
    std::shared_ptr<PageFrame> record = browser->FrameFor(frame);
    if (!known) {
        g_object_weak_ref(G_OBJECT(frame), &OnFrameFinalized,
                          new FrameKey{webkit_web_page_get_id(page), record->GetIdentifier()});
    }
    // Reloading a page clears the window object again: the first time there is no old context and
    // this does nothing, the second time the former document's context is released before the new
    // one is announced.
    Release(browser, record);
    JSCContext* jsc = webkit_frame_get_js_context(frame);
    auto context = std::make_shared<ScriptContext>(browser, record, jsc);
    // ScriptContext took a reference of its own, so the one from the getter is dropped.
    g_object_unref(jsc);
    // Stored before the handler is looked up, so the record has its current context even in a
    // program without a render-side handler.
    record->SwapContext(context);
    RenderProcessHandler* handler = Handler();
    if (!handler) return;
    // Entered so that values the handler makes during the call belong to this page's context.
    context->Enter();
    handler->OnContextCreated(browser, record, context);
    context->Exit();
}

bool PageExtension::MessageReceived(WebKitWebPage* page, const ProcessMessagePtr& message) {
    RenderProcessHandler* handler = Handler();
    if (!handler) return false;
    std::shared_ptr<PageBrowser> browser = BrowserFor(page);
    // The handler is given the page's main frame whatever the message, and that may be null when
    // the page has none.
    return handler->OnProcessMessageReceived(browser, browser->GetMainFrame(), PID_BROWSER, message);
}

bool PageExtension::BeforeNavigation(WebKitWebPage* page, const std::string& url) {
    RenderProcessHandler* handler = Handler();
    if (!handler) return false;
    std::shared_ptr<PageBrowser> browser = BrowserFor(page);
    return handler->OnBeforeNavigation(browser, browser->GetMainFrame(), url);
}

}  // namespace browser

// The entry WebKit calls in every web process that loads the module.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant*) {
    browser::PageExtension::Instance().Start(extension);
}
