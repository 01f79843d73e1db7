// A browser in the client process: one WebKit web view in a GTK off-screen window, with its client's handlers.
// What WebKit reports reaches the client as the engine reports it, in later pumps and in order: OnAfterCreated,
// OnLoadStart, OnLoadEnd (with the HTTP status) or OnLoadError (the engine's error number; a load replaced by a
// newer one ends with ERR_ABORTED), process messages from the page, pop-ups through OnBeforePopup (never opened),
// DoClose and OnBeforeClose. A windowless browser paints the view's pixels to OnPaint on each change (load
// finished, damage, resize), at most `windowless_frame_rate` times a second; a windowed one keeps them as its
// child window's picture.
//
// Loads: only http, https and about addresses load at the top level (data and blob ones in frames); file, top-level
// data and any other scheme are refused (ERR_DISALLOWED_URL_SCHEME, ERR_UNKNOWN_URL_SCHEME). A certificate WebKit
// cannot verify is accepted only when the extra CA file signs it for the host (the load is then repeated, unseen by the
// client); otherwise the load fails with ERR_INSECURE_RESPONSE, as every load does while the CA file is refused. A
// secure load WebKit ends as cancelled without being asked to has its certificate fetched by the engine's own
// handshake (CertificateProbe) and decided the same way. A load still running after the load time-out of the clock
// layer fails with ERR_TIMED_OUT. Responses WebKit cannot show are not downloaded.
//
// Not provided: context menus (the handler sees the items; none is shown off-screen), downloads, printing,
// pop-up windows, windows of the page's own (window.open), drag and drop.
//
// Threads: the pump thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/Browser.h"
#include "browser/BrowserHost.h"
#include "browser/Client.h"
#include "browser/InputRecord.h"
#include "browser/view/ViewFrame.h"

struct _GtkWidget;
struct _WebKitWebView;
struct _GError;
struct _GTlsCertificate;
struct _WebKitPolicyDecision;
struct _WebKitUserMessage;
struct _WebKitContextMenu;
struct _WebKitNavigationAction;

namespace browser {

class ViewBrowser : public Browser, public BrowserHost, public std::enable_shared_from_this<ViewBrowser> {
public:
    // Makes the web view for `client`; `related` (may be null) is a live view whose web process it shares.
    static std::shared_ptr<ViewBrowser> Create(const WindowInfo& info, std::shared_ptr<Client> client,
                                               const BrowserSettings& settings, _WebKitWebView* related);
    ~ViewBrowser() override;
    ViewBrowser(const ViewBrowser&) = delete;
    ViewBrowser& operator=(const ViewBrowser&) = delete;

    // Browser
    int GetIdentifier() const override { return id_; }
    std::shared_ptr<Frame> GetMainFrame() const override { return mainFrame_; }
    BrowserHost* GetHost() override { return this; }
    bool IsLoading() const override { return loading_; }
    void Reload() override;
    bool SendProcessMessage(ProcessId target, ProcessMessagePtr message) override;

    // BrowserHost
    void CloseBrowser(bool force) override;
    void WasResized() override;
    void Invalidate(PaintElementType type) override;
    void SendMouseMoveEvent(const MouseEvent& event, bool mouseLeave) override;
    void SendMouseClickEvent(const MouseEvent& event, MouseButtonType type, bool mouseUp, int clickCount) override;
    void SendMouseWheelEvent(const MouseEvent& event, int deltaX, int deltaY) override;
    void SendKeyEvent(const KeyEvent& event) override;
    void SendFocusEvent(bool setFocus) override;
    void SendCaptureLostEvent() override;
    void ShowDevTools(const WindowInfo& info, std::shared_ptr<Client> client, const BrowserSettings& settings) override;
    bool IsWindowless() const override { return windowless_; }
    win::HWND GetWindowHandle() const override { return hwnd_; }

    // ---- Layer ----
    void LoadUrl(const std::string& url);
    void LoadHtml(const std::string& html, const std::string& url);
    bool HasNavigated() const { return navigated_; }
    std::string CommittedUrl() const { return committedUrl_; }
    std::shared_ptr<Client> GetClient() const { return client_; }
    bool IsClosed() const { return closed_; }
    _WebKitWebView* View() const { return view_; }
    void SetWindowHandle(win::HWND hwnd) { hwnd_ = hwnd; }
    // Sizes the view from the client's GetViewRect (windowless) or the child window (windowed).
    void SizeView();
    // The clock-layer time of the next thing due (0: nothing), and doing what is due at `nowMs`.
    uint64_t NextDue() const;
    void RunDue(uint64_t nowMs);
    // The engine stops: the view goes without callbacks to the client.
    void Discard();
    // The process ends: the client is let go, GTK's objects are left to the end of the process.
    void Abandon();

    // Test records: the input sent to the host, and the windowed browser's picture (width, height, BGRA rows).
    std::vector<InputRecord> Inputs() const { return inputs_; }
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> bgra;
    };
    const Picture& WindowPicture() const { return picture_; }

    // ---- WebKit's signals (layer) ----
    void OnLoadChanged(int event);
    bool OnLoadFailed(const char* uri, const _GError* error);
    bool OnTlsFailed(const char* uri, _GTlsCertificate* certificate);
    bool OnDecidePolicy(_WebKitPolicyDecision* decision, int type);
    void OnCreate(_WebKitNavigationAction* action);
    bool OnUserMessage(_WebKitUserMessage* message);
    bool OnContextMenu(_WebKitContextMenu* menu);
    void OnDamage();
    void OnWebProcessEnded(int reason);
    // The network process holds the exception for a certificate the extra CA file signs (load `load`).
    void OnCertificateAllowed(uint64_t load);
    // The server's certificate as the engine's own handshake saw it, for the cancelled load `load`.
    void OnCertificateProbed(uint64_t load, const std::string& host, _GTlsCertificate* certificate, bool systemTrusted);

private:
    ViewBrowser(const WindowInfo& info, std::shared_ptr<Client> client, const BrowserSettings& settings);
    void Connect();
    void SetViewSize(int width, int height);
    // A load of the main frame begins: one the client asked for (WebKit starts it later) or one WebKit started.
    void BeginLoad(const std::string& url, bool html, bool started);
    void EndLoad();
    // The client replaces a running load: it ends as aborted, and what WebKit still reports of it is dropped.
    void AbortRunning();
    // Reports the current load's failure once; the load ends when WebKit finishes it (or at once when `now`).
    void Fail(int code, const std::string& url, bool now);
    // Refuses a navigation the client asked for (nothing was started in WebKit).
    bool RefuseAtStart(const std::string& url);
    void CheckCommittedCertificate();
    // Lets WebKit accept `certificate` for `host`; the load goes again once the network process holds the exception.
    void AllowCertificate(_GTlsCertificate* certificate, const std::string& host);
    // Repeats the load once the failed attempt is over and its certificate decided.
    void RepeatWhenReady();
    void Paint(uint64_t nowMs);
    void Post(std::function<void(ViewBrowser&)> task);
    void Input(const InputRecord& record, std::function<void(_GtkWidget*)> send);
    void Destroy();

    int id_ = 0;
    const bool windowless_;
    win::HWND hwnd_ = nullptr;
    int frameIntervalMs_;
    int windowWidth_;
    int windowHeight_;
    std::shared_ptr<Client> client_;
    std::shared_ptr<ViewFrame> mainFrame_;
    _GtkWidget* window_ = nullptr;  // the off-screen window; owns the view
    _WebKitWebView* view_ = nullptr;
    _GtkWidget* inspectorWindow_ = nullptr;
    bool inspectorConnected_ = false;
    bool closed_ = false;

    // The main frame's load as the client sees it.
    bool navigated_ = false;
    bool loading_ = false;
    bool htmlLoad_ = false;
    bool started_ = false;        // WebKit has started the current load (events before belong to an older one)
    bool startReported_ = false;  // the client was told of the current load's start
    bool failed_ = false;
    bool retryPending_ = false;     // the load goes again, unseen by the client
    bool attemptOver_ = false;      // WebKit has finished the attempt that is to be repeated
    bool decisionPending_ = false;  // the certificate of the attempt to repeat is still being decided
    bool repeatSent_ = false;       // the next attempt is sent to WebKit and has not started yet
    bool retried_ = false;          // repeated after its certificate was accepted
    bool cancelRetried_ = false;    // repeated after the network process cancelled it
    uint64_t loadSerial_ = 0;       // counts the loads, for answers that come after their load
    std::string loadUrl_;
    std::string committedUrl_;
    uint64_t deadline_ = 0;

    // Painting.
    bool dirty_ = false;
    uint64_t lastPaint_ = 0;
    bool painted_ = false;
    Picture picture_;

    std::vector<InputRecord> inputs_;
};

}  // namespace browser
