// View-side browsers over WebKit web views: loads and their results, the navigation policy, TLS trust, process
// messages, painting, input, developer tools and closing.
#include "browser/view/ViewBrowser.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>

#include "base/SecretMask.h"
#include "browser/ContextMenuHandler.h"
#include "browser/LifeSpanHandler.h"
#include "browser/LoadHandler.h"
#include "browser/MenuModel.h"
#include "browser/MessageCodec.h"
#include "browser/MessageNames.h"
#include "browser/RenderHandler.h"
#include "browser/view/CertificateProbe.h"
#include "browser/view/Engine.h"
#include "browser/view/GdkInput.h"
#include "browser/view/LoadErrors.h"
#include "win/Clock.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace browser {
namespace {

// Runs one WebKit view inside an off-screen GTK window on behalf of a client. WebKit and GTK
// signals enter through small static functions that forward to the On... methods; these update the
// load flags and report load, paint and message results to the client through Post, so that such
// client code runs from the engine's task queue and not inside a signal. A failed certificate can
// make a load go a second time, and loadSerial_ ties late certificate answers to the load that
// asked. RunDue paints and enforces the load deadline. After closed_ is set, queued work does
// nothing for the client except finish the closing.
constexpr char kSchemeHttp[] = "http";
constexpr char kSchemeHttps[] = "https";
constexpr char kSchemeAbout[] = "about";
constexpr char kSchemeData[] = "data";
constexpr char kSchemeBlob[] = "blob";
constexpr char kSchemeFile[] = "file";
constexpr char kLineLoad[] = "load ";
constexpr char kLineLoadError[] = "load error ";
constexpr char kLineRefused[] = "navigation refused ";
constexpr char kLineCertificate[] = "certificate not trusted for ";
constexpr char kLineCertificateAccepted[] = "certificate accepted by the extra CA file for ";
constexpr char kLineWebProcessEnded[] = "WARN web process ended ";
constexpr char kLineClosed[] = "browser closed ";
constexpr char kLineCancelled[] =
    "secure load cancelled by the network process, asking the server for its certificate ";
constexpr char kNoProxySwitch[] = "no-proxy-server";
constexpr uint16_t kHttpsPort = 443;
constexpr int kDefaultFrameRate = 30;
constexpr int kMinViewSide = 1;

// The address without query and fragment, through the secret masker: what the engine's log may show.
std::string LoggableUrl(const std::string& url) {
    // Both marks are cut the same way: "/p?q=1" and "/p#part" are logged as "/p?...". Masking runs
    // after the cut, so it also covers what is left in the path.
    const size_t cut = url.find_first_of("?#");
    return base::MaskSecrets(cut == std::string::npos ? url : url.substr(0, cut) + "?...");
}

// g_uri_peek_scheme answers a lower-case, interned string, so the exact comparisons elsewhere also
// hold for an address written in capitals, and nothing has to be freed. An address without a
// scheme gives an empty string.
std::string SchemeOf(const std::string& url) {
    const char* scheme = g_uri_peek_scheme(url.c_str());
    return scheme ? scheme : "";
}

// Empty both for an address that does not parse and for one without a host. The host text belongs
// to the GUri, so it is copied before the GUri is released.
std::string HostOf(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return {};
    const char* host = g_uri_get_host(uri);
    std::string text = host ? host : "";
    g_uri_unref(uri);
    return text;
}

// The error a navigation to `url` is refused with, or ERR_NONE when its scheme may load. Data addresses load only
// in frames: a top-level one is refused here for the client's loads, and WebKit refuses those of pages itself.
int SchemeRefusal(const std::string& url, bool topLevel) {
    const std::string scheme = SchemeOf(url);
    if (scheme == kSchemeHttp || scheme == kSchemeHttps || scheme == kSchemeAbout || scheme == kSchemeBlob) {
        return ERR_NONE;
    }
    if (scheme == kSchemeData) return topLevel ? ERR_DISALLOWED_URL_SCHEME : ERR_NONE;
    // An empty scheme means that the text is no absolute address, which is a different error from
    // a scheme that is merely not supported. File addresses are known but barred, so they too get
    // their own number.
    if (scheme.empty()) return ERR_INVALID_URL;
    if (scheme == kSchemeFile) return ERR_DISALLOWED_URL_SCHEME;
    return ERR_UNKNOWN_URL_SCHEME;
}

// The port a secure address connects to.
uint16_t PortOf(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return kHttpsPort;
    // GLib answers -1 when the address names no port, which leads to 443; an explicit 8443 is
    // kept.
    const int port = g_uri_get_port(uri);
    g_uri_unref(uri);
    return port > 0 && port <= UINT16_MAX ? static_cast<uint16_t>(port) : kHttpsPort;
}

bool IsNetworkScheme(const std::string& url) {
    const std::string scheme = SchemeOf(url);
    return scheme == kSchemeHttp || scheme == kSchemeHttps;
}

// The signal data is a bare pointer that does not keep the browser alive. Destroy disconnects all
// handlers carrying it before the browser goes.
ViewBrowser* Self(gpointer data) { return static_cast<ViewBrowser*>(data); }

void LoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) { Self(data)->OnLoadChanged(event); }

gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    return Self(data)->OnLoadFailed(uri, error);
}

gboolean TlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags, gpointer data) {
    return Self(data)->OnTlsFailed(uri, certificate);
}

gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    return Self(data)->OnDecidePolicy(decision, type);
}

GtkWidget* CreateView(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    Self(data)->OnCreate(action);
    // A null answer tells WebKit that no view was made, so the page gets no new window; OnCreate
    // deals with the request instead.
    return nullptr;
}

gboolean UserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    return Self(data)->OnUserMessage(message);
}

gboolean ContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) {
    return Self(data)->OnContextMenu(menu);
}

gboolean Damage(GtkWidget*, GdkEvent*, gpointer data) {
    Self(data)->OnDamage();
    // FALSE lets the other damage handlers of the window run as well.
    return FALSE;
}

void WebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    Self(data)->OnWebProcessEnded(reason);
}

// The page's answer to a message from the view: whether its handler took it.
struct Reply {
    int browserId;
    std::string name;
};

// Finishes a message sent by SendProcessMessage and takes over its Reply, which is freed on every
// path. A failed send, or an answer that is not a boolean, is recorded as not handled. The value
// is owned by the answer and so is read before the answer is released.
void OnReply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
    GError* error = nullptr;
    WebKitUserMessage* answer = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
    bool handled = false;
    if (answer) {
        GVariant* value = webkit_user_message_get_parameters(answer);
        handled = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        g_object_unref(answer);
    }
    if (error) g_error_free(error);
    Engine::Instance().RecordMessage({PID_RENDERER, reply->browserId, reply->name, handled});
}

// A load waiting for the certificate exception WebKit's network process was given.
struct ExceptionWait {
    // Weak, so that a pending wait does not keep a browser alive that is dropped meanwhile.
    std::weak_ptr<ViewBrowser> browser;
    uint64_t load;
};

// The fetched cookie data is thrown away: the arrival of the answer is what counts. An error also
// lets the load go on, since waiting longer would leave it hanging until its deadline.
void OnExceptionDelivered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ExceptionWait> wait(static_cast<ExceptionWait*>(data));
    GError* error = nullptr;
    GList* items = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
    g_list_free_full(items, reinterpret_cast<GDestroyNotify>(&webkit_website_data_unref));
    if (error) g_error_free(error);
    if (std::shared_ptr<ViewBrowser> self = wait->browser.lock()) self->OnCertificateAllowed(wait->load);
}

// The inspector opens in a window of its own, titled as the client asked.
struct InspectorWindow {
    std::string title;
    // Points at the browser's inspectorWindow_, so that Destroy can find the window opened here.
    GtkWidget** window;
};

gboolean OpenInspector(WebKitWebInspector* inspector, gpointer data) {
    auto* target = static_cast<InspectorWindow*>(data);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), target->title.c_str());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webkit_web_inspector_get_web_view(inspector)));
    gtk_widget_show_all(window);
    *target->window = window;
    // TRUE tells WebKit that the inspector has been given a window, so it does not open one
    // itself.
    return TRUE;
}

// Runs when the signal connection goes away, which makes the connection the owner of its
// InspectorWindow.
void FreeInspectorWindow(gpointer data, GClosure*) { delete static_cast<InspectorWindow*>(data); }

}  // namespace

// A rate of 0 or less falls back to 30 frames a second, which gives 1000 / 30 = 33 ms between
// paints. The rate also sets the pace for views with a window.
ViewBrowser::ViewBrowser(const WindowInfo& info, std::shared_ptr<Client> client, const BrowserSettings& settings)
    : windowless_(info.windowless_rendering_enabled),
      frameIntervalMs_(
          1000 / std::max(1, settings.windowless_frame_rate > 0 ? settings.windowless_frame_rate : kDefaultFrameRate)),
      windowWidth_(info.width),
      windowHeight_(info.height),
      client_(std::move(client)) {}

std::shared_ptr<ViewBrowser> ViewBrowser::Create(const WindowInfo& info, std::shared_ptr<Client> client,
                                                 const BrowserSettings& settings, WebKitWebView* related) {
    WebKitWebContext* context = Engine::Instance().Context();
    if (!context || !client) return nullptr;
    std::shared_ptr<ViewBrowser> b(new ViewBrowser(info, std::move(client), settings));
    // Views made together share one web process; the first one of the context starts it.
    gpointer view = related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, nullptr)
                            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr);
    // The new view's floating reference is taken by the container below, so view_ is a borrowed
    // pointer that is valid as long as window_ exists.
    b->view_ = WEBKIT_WEB_VIEW(view);
    b->id_ = static_cast<int>(webkit_web_view_get_page_id(b->view_));
    b->mainFrame_ = std::make_shared<ViewFrame>(b, true, 1, "");
    WebKitSettings* ws = webkit_web_view_get_settings(b->view_);
    webkit_settings_set_enable_developer_extras(ws, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(ws, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(ws, FALSE);
    const std::string product = Engine::Instance().GetSettings().product_version;
    if (!product.empty()) {
        const char* agent = webkit_settings_get_user_agent(ws);
        // The product is appended to WebKit's own user agent, separated by a blank, so sites still
        // see the usual engine text.
        webkit_settings_set_user_agent(ws, (std::string(agent ? agent : "") + " " + product).c_str());
    }
    b->window_ = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(b->window_), GTK_WIDGET(b->view_));
    // The real size is not known yet; the view starts at one by one pixel and SizeView gives it
    // its proper size.
    b->SetViewSize(kMinViewSide, kMinViewSide);
    gtk_widget_show_all(b->window_);
    // The handlers read view_, window_ and mainFrame_, so they are connected once all of these are
    // set.
    b->Connect();
    return b;
}

ViewBrowser::~ViewBrowser() { Destroy(); }

void ViewBrowser::Connect() {
    g_signal_connect(view_, "load-changed", G_CALLBACK(&LoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&LoadFailed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(&TlsFailed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&DecidePolicy), this);
    g_signal_connect(view_, "create", G_CALLBACK(&CreateView), this);
    g_signal_connect(view_, "user-message-received", G_CALLBACK(&UserMessage), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(&ContextMenu), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&WebProcessTerminated), this);
    g_signal_connect(window_, "damage-event", G_CALLBACK(&Damage), this);
}

// Can be called repeatedly: a null window_ means that there is nothing left to take down. The
// inspector goes first because it is reached through view_. Handlers are disconnected before the
// window is destroyed, so that the teardown cannot call back into this object, and destroying the
// window destroys the view it contains.
void ViewBrowser::Destroy() {
    if (inspectorWindow_) {
        webkit_web_inspector_close(webkit_web_view_get_inspector(view_));
        gtk_widget_destroy(inspectorWindow_);
        inspectorWindow_ = nullptr;
    }
    if (!window_) return;
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
    window_ = nullptr;
    view_ = nullptr;
}

// Ends the browser without telling the client, unlike CloseBrowser. closed_ is set first, so tasks
// already queued find it and leave the client alone.
void ViewBrowser::Discard() {
    closed_ = true;
    loading_ = false;
    Destroy();
    if (hwnd_ && win::IsWindow(hwnd_)) win::DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    client_.reset();
}

// Forgets the widgets without destroying them. With window_ and inspectorWindow_ null, the Destroy
// call in the destructor does nothing.
void ViewBrowser::Abandon() {
    closed_ = true;
    window_ = nullptr;
    view_ = nullptr;
    inspectorWindow_ = nullptr;
    client_.reset();
}

void ViewBrowser::Post(std::function<void(ViewBrowser&)> task) {
    // A queued task must not keep the browser alive, so it holds a weak pointer and is dropped
    // when the browser is gone. While it runs, the locked pointer keeps the object valid. A task
    // still runs after closed_ is set, so each one that matters checks the flag itself.
    std::weak_ptr<ViewBrowser> weak = weak_from_this();
    Engine::Instance().PostTask([weak, task = std::move(task)] {
        if (std::shared_ptr<ViewBrowser> self = weak.lock()) task(*self);
    });
}

// ---- Sizes and painting ----

void ViewBrowser::SetViewSize(int width, int height) {
    if (!view_) return;
    width = std::max(width, kMinViewSide);
    height = std::max(height, kMinViewSide);
    // A GTK window does not shrink below what its child requests, so the request is changed before
    // the window is resized.
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
}

// With a window, the size follows its client area, and the last known size is used when that
// cannot be read. Windowless, the client's render handler decides, and the view keeps its size if
// there is no handler or it gives no rectangle.
void ViewBrowser::SizeView() {
    if (closed_ || !view_) return;
    if (!windowless_) {
        win::RECT rc{};
        if (hwnd_ && win::GetClientRect(hwnd_, &rc)) {
            windowWidth_ = rc.right - rc.left;
            windowHeight_ = rc.bottom - rc.top;
        }
        SetViewSize(windowWidth_, windowHeight_);
        return;
    }
    RenderHandler* render = client_ ? client_->GetRenderHandler() : nullptr;
    Rect view;
    if (!render || !render->GetViewRect(shared_from_this(), view)) return;
    SetViewSize(view.width, view.height);
}

// Only marks the view and asks for work, so a burst of damage leads to one paint when RunDue next
// finds a frame due.
void ViewBrowser::OnDamage() {
    dirty_ = true;
    Engine::Instance().RequestWork();
}

// The earliest time at which RunDue has something to do, or 0 for nothing. Since 0 is taken, a
// first paint that is due at once is given as 1, a time long past. With the last paint at 1000, a
// 33 ms interval and a deadline at 5000, the answer is 1033.
uint64_t ViewBrowser::NextDue() const {
    uint64_t due = 0;
    auto earlier = [&due](uint64_t t) { due = due == 0 ? t : std::min(due, t); };
    if (dirty_ && !closed_) earlier(painted_ ? lastPaint_ + static_cast<uint64_t>(frameIntervalMs_) : 1);
    if (loading_ && deadline_ != 0) earlier(deadline_);
    return due;
}

// Enforces the deadline before painting. failed_ keeps a load that is still waiting for WebKit's
// finish from timing out a second time.
void ViewBrowser::RunDue(uint64_t nowMs) {
    if (closed_) return;
    if (loading_ && deadline_ != 0 && nowMs >= deadline_ && !failed_) {
        const std::string url = loadUrl_;
        // Between two attempts (the next one not yet sent) WebKit runs nothing that could end the load.
        Fail(ERR_TIMED_OUT, url, retryPending_ && !started_ && !repeatSent_);
        // Stopping comes after Fail: the cancellation WebKit then reports finds failed_ set and is
        // not passed on as another error.
        webkit_web_view_stop_loading(view_);
    }
    if (dirty_ && (!painted_ || nowMs >= lastPaint_ + static_cast<uint64_t>(frameIntervalMs_))) Paint(nowMs);
}

void ViewBrowser::Paint(uint64_t nowMs) {
    // Cleared up front, so a paint that finds nothing to show is not tried again until new damage
    // or a resize marks the view. painted_ stays false in that case, which lets Invalidate mark it
    // too.
    dirty_ = false;
    if (!view_) return;
    RenderHandler* render = windowless_ && client_ ? client_->GetRenderHandler() : nullptr;
    if (windowless_) {
        Rect view;
        if (!render || !render->GetViewRect(shared_from_this(), view) || view.width <= 0 || view.height <= 0) return;
    }
    // The surface belongs to the off-screen window and must not be destroyed here.
    cairo_surface_t* surface = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(window_));
    const int width = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
    const int height = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
    if (!surface || width <= 0 || height <= 0) return;
    painted_ = true;
    lastPaint_ = nowMs;
    // Four bytes a pixel with rows packed tightly: 100 by 50 takes 20000 bytes. The sizes are
    // widened before multiplying, so the product is not computed in int.
    auto pixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    cairo_surface_t* target =
        cairo_image_surface_create_for_data(pixels->data(), CAIRO_FORMAT_ARGB32, width, height, width * 4);
    cairo_t* cr = cairo_create(target);
    // The source operator replaces the target pixels including their alpha, where the default
    // operator would blend over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing until a flush. The target surface also points into the pixel
    // buffer, so it is finished and destroyed before the buffer is moved away or handed on.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    // A view with a window keeps the picture in picture_ and makes no OnPaint call.
    if (!windowless_) {
        picture_.width = width;
        picture_.height = height;
        picture_.bgra = std::move(*pixels);
        return;
    }
    // The task shares ownership of the pixels, so the buffer outlives this method and stays valid
    // throughout OnPaint.
    Post([pixels, width, height](ViewBrowser& self) {
        RenderHandler* handler = self.client_ ? self.client_->GetRenderHandler() : nullptr;
        if (!handler || self.closed_) return;
        handler->OnPaint(self.shared_from_this(), PET_VIEW, {Rect{0, 0, width, height}}, pixels->data(), width, height);
    });
}

void ViewBrowser::WasResized() {
    Post([](ViewBrowser& self) {
        self.SizeView();
        self.dirty_ = true;
    });
}

void ViewBrowser::Invalidate(PaintElementType) {
    // Every change is painted already: only a view that has not painted yet paints now. (A host that invalidates
    // the view from its own paint would otherwise paint for ever.)
    Post([](ViewBrowser& self) {
        if (!self.painted_) self.dirty_ = true;
    });
}

// ---- Loads ----

void ViewBrowser::BeginLoad(const std::string& url, bool html, bool started) {
    navigated_ = true;
    loading_ = true;
    htmlLoad_ = html;
    started_ = started;
    failed_ = false;
    retryPending_ = false;
    attemptOver_ = false;
    decisionPending_ = false;
    repeatSent_ = false;
    startReported_ = false;
    retried_ = false;
    cancelRetried_ = false;
    // Certificate answers carry the number of the load they were asked for. Once it has moved on,
    // an answer for the older load is ignored.
    ++loadSerial_;
    loadUrl_ = url;
    const uint64_t limit = Engine::Instance().GetSettings().load_timeout_ms;
    // 0 stands for no limit. The deadline covers the load as a whole: a repeat after a certificate
    // decision does not pass through here and so gets no extra time.
    deadline_ = limit > 0 ? win::NowMs() + limit : 0;
    Engine::Instance().Log(kLineLoad + LoggableUrl(url));
}

// Reports the load that is about to be replaced. It has to run before BeginLoad, which overwrites
// loadUrl_ and the flags tested here; a load that already failed has been reported. The error is
// queued ahead of whatever the new load queues.
void ViewBrowser::AbortRunning() {
    if (!loading_ || failed_) return;
    const std::string aborted = loadUrl_;
    Engine::Instance().Log(kLineLoadError + std::to_string(ERR_ABORTED) + " " + LoggableUrl(aborted));
    Post([aborted](ViewBrowser& self) {
        LoadHandler* handler = self.client_ && !self.closed_ ? self.client_->GetLoadHandler() : nullptr;
        if (handler) {
            handler->OnLoadError(self.shared_from_this(), self.mainFrame_, ERR_ABORTED, ErrorText(ERR_ABORTED),
                                 aborted);
        }
    });
}

// Leaves failed_, started_ and the addresses as they are; BeginLoad resets the flags for the next
// load.
void ViewBrowser::EndLoad() {
    loading_ = false;
    htmlLoad_ = false;
    deadline_ = 0;
    retryPending_ = false;
    attemptOver_ = false;
    decisionPending_ = false;
    repeatSent_ = false;
}

// The first error of a load wins, and later ones are ignored. With `now` the load ends here, for
// cases where WebKit will not report a finish; otherwise it stays marked as loading until
// WEBKIT_LOAD_FINISHED ends it without an OnLoadEnd.
void ViewBrowser::Fail(int code, const std::string& url, bool now) {
    if (failed_) return;
    failed_ = true;
    Engine::Instance().Log(kLineLoadError + std::to_string(code) + " " + LoggableUrl(url));
    if (now) EndLoad();
    Post([code, url](ViewBrowser& self) {
        LoadHandler* handler = self.client_ && !self.closed_ ? self.client_->GetLoadHandler() : nullptr;
        if (handler) handler->OnLoadError(self.shared_from_this(), self.mainFrame_, code, ErrorText(code), url);
    });
}

// Needs BeginLoad first, since Fail does nothing while failed_ is still set from an earlier load.
// A refused CA file blocks plain http as well as https, but not about or blob addresses.
bool ViewBrowser::RefuseAtStart(const std::string& url) {
    int code = SchemeRefusal(url, true);
    if (code == ERR_NONE && IsNetworkScheme(url) && Engine::Instance().Trust().Refused()) {
        Engine::Instance().Log(Engine::Instance().Trust().RefusalLine());
        code = ERR_INSECURE_RESPONSE;
    }
    if (code == ERR_NONE) return false;
    Fail(code, url, true);
    return true;
}

void ViewBrowser::LoadUrl(const std::string& url) {
    if (closed_ || !view_) return;
    AbortRunning();
    BeginLoad(url, false, false);
    if (RefuseAtStart(url)) {
        // The new load was never given to WebKit, but the one it replaced may still be running
        // there.
        webkit_web_view_stop_loading(view_);
        return;
    }
    webkit_web_view_load_uri(view_, url.c_str());
}

void ViewBrowser::LoadHtml(const std::string& html, const std::string& url) {
    if (closed_ || !view_) return;
    AbortRunning();
    BeginLoad(url, true, false);
    // The address serves both as the one shown for the document and as the base for its relative
    // links. No scheme check is made here, and OnDecidePolicy lets this address pass because
    // htmlLoad_ is set.
    webkit_web_view_load_alternate_html(view_, html.c_str(), url.c_str(), url.c_str());
}

void ViewBrowser::Reload() {
    // Prefers the document actually shown, which may differ from the requested address after a
    // redirect. Before anything has been committed, the last requested address is tried again.
    const std::string url = !committedUrl_.empty() ? committedUrl_ : loadUrl_;
    if (!url.empty()) LoadUrl(url);
}

// WebKit reports events for the view without saying which load they belong to. started_ says
// whether the current load's start has been seen, and together with retryPending_ it sorts out
// starts and ends that belong to a replaced load or a failed attempt.
void ViewBrowser::OnLoadChanged(int event) {
    switch (event) {
        case WEBKIT_LOAD_STARTED: {
            if (retryPending_ && !started_) {
                // The repeated load after an accepted certificate: the client saw its start already.
                retryPending_ = false;
                repeatSent_ = false;
                started_ = true;
                return;
            }
            if (loading_ && !started_) {
                started_ = true;
                // The start of a load taken at first for the start of a replaced one (see OnLoadFailed): the client
                // saw it then.
                if (startReported_) return;
            } else {
                // A navigation of the page's own (a link, a script).
                const char* uri = webkit_web_view_get_uri(view_);
                // Passes `started` as true because this very event is the start of that load.
                BeginLoad(uri ? uri : "", false, true);
            }
            startReported_ = true;
            Post([](ViewBrowser& self) {
                LoadHandler* handler = self.client_ && !self.closed_ ? self.client_->GetLoadHandler() : nullptr;
                if (handler) handler->OnLoadStart(self.shared_from_this(), self.mainFrame_);
            });
            return;
        }
        case WEBKIT_LOAD_COMMITTED: {
            if (!loading_ || !started_) return;
            const char* uri = webkit_web_view_get_uri(view_);
            // For HTML text the address given by the client is kept, not the one WebKit reports.
            committedUrl_ = htmlLoad_ ? loadUrl_ : std::string(uri ? uri : "");
            CheckCommittedCertificate();
            return;
        }
        case WEBKIT_LOAD_FINISHED: {
            // The end of a load that a newer one replaced, reported while the newer one runs.
            if (webkit_web_view_is_loading(view_)) return;
            if (retryPending_ && loading_ && started_) {
                // The attempt that failed (on its certificate, or cancelled by the network process) is over: the
                // load goes again once the certificate is decided, and its own start ends the wait.
                started_ = false;
                attemptOver_ = true;
                RepeatWhenReady();
                return;
            }
            // What remains here is an end that belongs to no running load, or one that comes while
            // the repeated attempt has yet to start.
            if (retryPending_ || !loading_ || !started_) return;
            const bool failed = failed_;
            EndLoad();
            dirty_ = true;
            // The client has already been given OnLoadError by Fail, so a failed load gets no
            // OnLoadEnd.
            if (failed) return;
            int status = 0;
            if (WebKitWebResource* main = webkit_web_view_get_main_resource(view_)) {
                if (WebKitURIResponse* response = webkit_web_resource_get_response(main)) {
                    status = static_cast<int>(webkit_uri_response_get_status_code(response));
                }
            }
            // Documents that did not come over HTTP (HTML texts, about:blank) count as found.
            if (status == 0) status = 200;
            Post([status](ViewBrowser& self) {
                LoadHandler* handler = self.client_ && !self.closed_ ? self.client_->GetLoadHandler() : nullptr;
                if (handler) handler->OnLoadEnd(self.shared_from_this(), self.mainFrame_, status);
            });
            return;
        }
        default:
            return;
    }
}

// TRUE on every path keeps WebKit from showing an error page of its own. Failures that follow from
// a stop after Fail, or from an attempt that is to be repeated, are swallowed by the first test.
bool ViewBrowser::OnLoadFailed(const char* uri, const GError* error) {
    const std::string url = uri ? uri : "";
    if (!loading_ || !started_ || failed_ || retryPending_) return TRUE;
    const int code = LoadErrors::ToErrorCode(error);
    // The cancellation of a load that a newer one replaced (reported as aborted when it was replaced). WebKit may
    // report the replaced load's start only after the client asked for the new one: that start was taken for the new
    // load's, whose own start is still to come (the replaced load's end, reported next, is not the new load's).
    if (code == ERR_ABORTED && url != loadUrl_) {
        // Example: A is loading and the client asks for B. A's late start is taken for B's and
        // reported; A's cancellation then clears started_. When B really starts, startReported_ is
        // already set, so the client sees one start.
        started_ = false;
        return TRUE;
    }
    // WebKit's network process connects ahead of each load the client starts; a load that comes upon that connection
    // just as WebKit refuses the certificate ends merely cancelled, the certificate unreported. The layer cancelled
    // nothing: the server is asked for its certificate, and the load goes again once it is decided.
    if (error && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED && SchemeOf(url) == kSchemeHttps &&
        !cancelRetried_) {
        Engine::Instance().Log(kLineCancelled + LoggableUrl(url));
        // Allows one such retry for each load, so a second cancellation is reported as an ordinary
        // failure.
        cancelRetried_ = true;
        retryPending_ = true;
        decisionPending_ = true;
        const std::string host = HostOf(url);
        std::weak_ptr<ViewBrowser> weak = weak_from_this();
        // The probe answers later, when another load may be running; the number lets
        // OnCertificateProbed tell.
        const uint64_t load = loadSerial_;
        CertificateProbe::Start(host, PortOf(url), Engine::Instance().GetCommandLine().HasSwitch(kNoProxySwitch),
                                [weak, load, host](const CertificateProbe::Answer& answer) {
                                    if (std::shared_ptr<ViewBrowser> self = weak.lock()) {
                                        self->OnCertificateProbed(load, host, answer.certificate, answer.systemTrusted);
                                    }
                                });
        return TRUE;
    }
    Fail(code, url, false);
    return TRUE;
}

bool ViewBrowser::OnTlsFailed(const char* uri, GTlsCertificate* certificate) {
    const std::string url = uri ? uri : "";
    const std::string host = HostOf(url);
    const TlsTrust& trust = Engine::Instance().Trust();
    if (!loading_ || !started_) return TRUE;
    // retried_ allows one exception for each load. If the repeated attempt fails on its
    // certificate again, the load ends as insecure and does not loop.
    if (!failed_ && !retried_ && trust.Accepts(certificate, host)) {
        // The load is repeated once WebKit has finished the failed attempt (see WEBKIT_LOAD_FINISHED).
        retryPending_ = true;
        AllowCertificate(certificate, host);
        return TRUE;
    }
    Engine::Instance().Log(kLineCertificate + host);
    Fail(ERR_INSECURE_RESPONSE, url, false);
    return TRUE;
}

void ViewBrowser::AllowCertificate(GTlsCertificate* certificate, const std::string& host) {
    Engine::Instance().Log(kLineCertificateAccepted + host);
    retried_ = true;
    // Holds the repeat back until OnCertificateAllowed clears it. After a probe the flag is
    // already set and simply stays so.
    decisionPending_ = true;
    webkit_web_context_allow_tls_certificate_for_host(Engine::Instance().Context(), certificate, host.c_str());
    // WebKit hands the exception to its network process on a channel of its own, while the repeated load reaches
    // that process through the web process: a load sent at once may be checked before the exception is in place.
    // The load waits for the answer to a question sent behind the exception on the same channel.
    webkit_website_data_manager_fetch(webkit_web_view_get_website_data_manager(view_), WEBKIT_WEBSITE_DATA_COOKIES,
                                      nullptr, &OnExceptionDelivered, new ExceptionWait{weak_from_this(), loadSerial_});
}

void ViewBrowser::OnCertificateAllowed(uint64_t load) {
    // The answer may come after the load was replaced, timed out or closed; it then has nothing
    // left to release.
    if (load != loadSerial_ || closed_ || !retryPending_) return;
    decisionPending_ = false;
    RepeatWhenReady();
}

// Settles a load that was cancelled without a reported certificate. It is repeated as it is,
// repeated after an exception for the host, or failed as insecure. When an exception is needed,
// decisionPending_ stays set until the network process has it.
void ViewBrowser::OnCertificateProbed(uint64_t load, const std::string& host, GTlsCertificate* certificate,
                                      bool systemTrusted) {
    if (load != loadSerial_ || closed_ || !view_ || !retryPending_ || failed_) return;
    // No handshake (the server is gone, or speaks no TLS), or a certificate WebKit verifies itself: WebKit's own
    // answer to the repeated load is the result.
    if (!certificate || systemTrusted) {
        decisionPending_ = false;
        RepeatWhenReady();
        return;
    }
    if (Engine::Instance().Trust().Accepts(certificate, host)) {
        AllowCertificate(certificate, host);
        return;
    }
    Engine::Instance().Log(kLineCertificate + host);
    retryPending_ = false;
    decisionPending_ = false;
    // The load ends now when WebKit has finished the cancelled attempt, else with that attempt's end.
    const bool over = attemptOver_;
    attemptOver_ = false;
    Fail(ERR_INSECURE_RESPONSE, loadUrl_, over);
}

// A repeat needs two things that can come in either order: WebKit's end of the failed attempt and
// the decision on the certificate. Both sides call this method, and whichever comes last sends the
// load.
void ViewBrowser::RepeatWhenReady() {
    if (!retryPending_ || !attemptOver_ || decisionPending_) return;
    attemptOver_ = false;
    const std::string url = loadUrl_;
    const uint64_t load = loadSerial_;
    Post([url, load](ViewBrowser& self) {
        // Everything is tested again because the load may have timed out, been replaced or been
        // closed while the task was queued.
        if (self.closed_ || !self.view_ || !self.retryPending_ || self.failed_ || self.loadSerial_ != load) return;
        // From here on WebKit has a load running that will report its end, so a timeout in RunDue
        // no longer has to end the load itself.
        self.repeatSent_ = true;
        webkit_web_view_load_uri(self.view_, url.c_str());
    });
}

void ViewBrowser::CheckCommittedCertificate() {
    // A certificate once accepted for a host stays accepted in WebKit: the document is kept only while the extra CA
    // file still signs it.
    if (htmlLoad_ || SchemeOf(committedUrl_) != kSchemeHttps) return;
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors = static_cast<GTlsCertificateFlags>(0);
    // No error flags means that the system's own trust verified the certificate, so the extra CA
    // file is not consulted.
    if (!webkit_web_view_get_tls_info(view_, &certificate, &errors) || errors == 0) return;
    if (Engine::Instance().Trust().Accepts(certificate, HostOf(committedUrl_))) return;
    Engine::Instance().Log(kLineCertificate + HostOf(committedUrl_));
    // Failing before stopping makes the insecure result the one reported, not the cancellation
    // caused by the stop.
    Fail(ERR_INSECURE_RESPONSE, committedUrl_, false);
    webkit_web_view_stop_loading(view_);
}

// Answers every decision itself, which is what TRUE tells WebKit. Responses are judged by their
// type, new windows go to OnCreate, and other navigations by scheme and by the state of the CA
// file.
bool ViewBrowser::OnDecidePolicy(WebKitPolicyDecision* decision, int type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // What WebKit cannot show is never downloaded.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = target ? target : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        OnCreate(action);
        return TRUE;
    }
    // An HTML text may carry an address whose scheme would be refused, so it is let through before
    // the scheme is tested.
    if (htmlLoad_ && url == loadUrl_) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    const bool trustRefused = IsNetworkScheme(url) && Engine::Instance().Trust().Refused();
    // Asked as not top-level because frames come through here as well: a data address passes at
    // this point, while RefuseAtStart has already refused one requested by the client.
    if (SchemeRefusal(url, false) != ERR_NONE || trustRefused) {
        Engine::Instance().Log(kLineRefused + LoggableUrl(url));
        if (trustRefused) Engine::Instance().Log(Engine::Instance().Trust().RefusalLine());
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
}

// Reached both from the new-window policy decision and from the create signal. A client that
// answers true from OnBeforePopup has dealt with the pop-up, and it is then not recorded.
void ViewBrowser::OnCreate(WebKitNavigationAction* action) {
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = target ? target : "";
    Post([url](ViewBrowser& self) {
        LifeSpanHandler* handler = self.client_ && !self.closed_ ? self.client_->GetLifeSpanHandler() : nullptr;
        if (handler && handler->OnBeforePopup(self.shared_from_this(), self.mainFrame_, url)) return;
        // The layer opens no window by itself: the pop-up the engine would open is only recorded.
        Engine::Instance().RecordPopup({self.id_, url, "", false});
    });
}

void ViewBrowser::OnWebProcessEnded(int reason) {
    Engine::Instance().Log(kLineWebProcessEnded + std::to_string(id_) + " " + std::to_string(reason));
}

// ---- Process messages ----

bool ViewBrowser::OnUserMessage(WebKitUserMessage* message) {
    const char* name = webkit_user_message_get_name(message);
    MessageSource source;
    ProcessMessagePtr decoded =
        MessageCodec::Decode(name ? name : "", webkit_user_message_get_parameters(message), &source);
    // FALSE leaves a message that does not decode to other handlers.
    if (!decoded) return FALSE;
    if (decoded->GetName() == kNavigationCancelled) {
        // Before WebKit reports the (empty) document that replaced the cancelled one.
        if (loading_ && started_ && loadUrl_ == decoded->GetArgumentList()->GetString(0)) {
            Fail(ERR_ABORTED, loadUrl_, false);
            webkit_web_view_stop_loading(view_);
        }
        return TRUE;
    }
    std::shared_ptr<Frame> frame = mainFrame_;
    // A message from a subframe gets a frame object of its own, built from the sender's id and
    // address, while the main frame is always the same object.
    if (!source.isMain) frame = std::make_shared<ViewFrame>(weak_from_this(), false, source.frameId, source.url);
    Post([decoded, frame](ViewBrowser& self) {
        bool handled = false;
        if (self.client_ && !self.closed_) {
            handled = self.client_->OnProcessMessageReceived(self.shared_from_this(), frame, PID_RENDERER, decoded);
        }
        Engine::Instance().RecordMessage({PID_BROWSER, self.id_, decoded->GetName(), handled});
    });
    return TRUE;
}

// True means that the message was handed to WebKit, not that the page took it; OnReply records
// that later. The Reply passed along is freed there.
bool ViewBrowser::SendProcessMessage(ProcessId target, ProcessMessagePtr message) {
    if (target != PID_RENDERER || !message || closed_ || !view_) return false;
    GVariant* parameters = MessageCodec::Encode(*message, MessageSource{});
    WebKitUserMessage* out = webkit_user_message_new(message->GetName().c_str(), parameters);
    webkit_web_view_send_message_to_page(view_, out, nullptr, &OnReply, new Reply{id_, message->GetName()});
    return true;
}

// ---- Context menu ----

bool ViewBrowser::OnContextMenu(WebKitContextMenu* menu) {
    // The menu is rebuilt as a model with WebKit's stock action as the command id and the action's
    // name as the label. The client may change the model, but nothing is copied back to WebKit's
    // menu.
    MenuModel model;
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        GAction* action = webkit_context_menu_item_get_gaction(entry);
        const char* label = action ? g_action_get_name(action) : nullptr;
        model.AddItem(static_cast<int>(webkit_context_menu_item_get_stock_action(entry)), label ? label : "");
    }
    ContextMenuHandler* handler = client_ && !closed_ ? client_->GetContextMenuHandler() : nullptr;
    if (handler) handler->OnBeforeContextMenu(shared_from_this(), mainFrame_, model);
    // Counted after the client had its turn, so a client that clears the model suppresses the
    // count. TRUE then keeps WebKit from showing its own menu.
    if (model.GetCount() > 0) Engine::Instance().CountMenu();
    return TRUE;
}

// ---- Input ----

void ViewBrowser::Input(const InputRecord& record, std::function<void(GtkWidget*)> send) {
    // Recording and sending happen in the same task, so inputs_ holds events in the order in which
    // the view got them. Input for a closed browser is neither recorded nor sent.
    Post([record, send = std::move(send)](ViewBrowser& self) {
        if (self.closed_ || !self.view_) return;
        self.inputs_.push_back(record);
        send(GTK_WIDGET(self.view_));
    });
}

void ViewBrowser::SendMouseMoveEvent(const MouseEvent& event, bool mouseLeave) {
    InputRecord r;
    r.kind = InputRecord::Kind::MouseMove;
    r.mouse = event;
    r.mouseLeave = mouseLeave;
    // The event is captured by value because the caller's object may be gone by the time the task
    // runs.
    Input(r, [event, mouseLeave](GtkWidget* view) { GdkInput::MouseMove(view, event, mouseLeave); });
}

void ViewBrowser::SendMouseClickEvent(const MouseEvent& event, MouseButtonType type, bool mouseUp, int clickCount) {
    InputRecord r;
    r.kind = InputRecord::Kind::MouseClick;
    r.mouse = event;
    r.button = type;
    r.mouseUp = mouseUp;
    r.clickCount = clickCount;
    Input(r, [=](GtkWidget* view) { GdkInput::MouseClick(view, event, type, mouseUp, clickCount); });
}

void ViewBrowser::SendMouseWheelEvent(const MouseEvent& event, int deltaX, int deltaY) {
    InputRecord r;
    r.kind = InputRecord::Kind::MouseWheel;
    r.mouse = event;
    r.deltaX = deltaX;
    r.deltaY = deltaY;
    Input(r, [=](GtkWidget* view) { GdkInput::MouseWheel(view, event, deltaX, deltaY); });
}

void ViewBrowser::SendKeyEvent(const KeyEvent& event) {
    InputRecord r;
    r.kind = InputRecord::Kind::Key;
    r.key = event;
    Input(r, [event](GtkWidget* view) { GdkInput::Key(view, event); });
}

void ViewBrowser::SendFocusEvent(bool setFocus) {
    InputRecord r;
    r.kind = InputRecord::Kind::Focus;
    r.focus = setFocus;
    Input(r, [setFocus](GtkWidget* view) { GdkInput::Focus(view, setFocus); });
}

void ViewBrowser::SendCaptureLostEvent() {
    InputRecord r;
    r.kind = InputRecord::Kind::CaptureLost;
    Input(r, [](GtkWidget* view) { GdkInput::CaptureLost(view); });
}

// ---- Developer tools and closing ----

void ViewBrowser::ShowDevTools(const WindowInfo& info, std::shared_ptr<Client>, const BrowserSettings&) {
    const std::string title = info.window_name;
    Post([title](ViewBrowser& self) {
        if (self.closed_ || !self.view_) return;
        webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(self.view_), TRUE);
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(self.view_);
        // The inspector stays the same for the life of the view, so a second connection would open
        // a second window. The title of the first call is therefore the one used from then on.
        if (!self.inspectorConnected_) {
            self.inspectorConnected_ = true;
            g_signal_connect_data(inspector, "open-window", G_CALLBACK(&OpenInspector),
                                  new InspectorWindow{title, &self.inspectorWindow_}, &FreeInspectorWindow,
                                  static_cast<GConnectFlags>(0));
        }
        webkit_web_inspector_show(inspector);
        Engine::Instance().RecordPopup({self.id_, "", title, true});
    });
}

// Closes in two queued steps. The first calls DoClose, sets closed_ and destroys the view; the
// second calls OnBeforeClose, destroys the native window and removes the browser from the engine.
// Load and paint tasks queued between them find closed_ set and do not call the client.
void ViewBrowser::CloseBrowser(bool) {
    Post([](ViewBrowser& self) {
        if (self.closed_) return;
        std::shared_ptr<ViewBrowser> keep = self.shared_from_this();
        if (LifeSpanHandler* handler = self.client_ ? self.client_->GetLifeSpanHandler() : nullptr) {
            handler->DoClose(keep);
        }
        self.closed_ = true;
        self.EndLoad();
        // The page goes with its view: the web process releases its script contexts.
        self.Destroy();
        self.Post([](ViewBrowser& closing) {
            // Remove makes the engine give the browser up, so this reference keeps the object
            // valid until the last line has run.
            std::shared_ptr<ViewBrowser> hold = closing.shared_from_this();
            if (LifeSpanHandler* handler = closing.client_ ? closing.client_->GetLifeSpanHandler() : nullptr) {
                handler->OnBeforeClose(hold);
            }
            if (closing.hwnd_ && win::IsWindow(closing.hwnd_)) win::DestroyWindow(closing.hwnd_);
            closing.hwnd_ = nullptr;
            Engine::Instance().Log(kLineClosed + std::to_string(closing.id_));
            Engine::Instance().Remove(closing.id_);
            // The client is released last, since OnBeforeClose above still needs it.
            closing.client_.reset();
        });
    });
}

}  // namespace browser
