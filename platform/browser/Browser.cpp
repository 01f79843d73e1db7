// Browsers: state shared by the pump, renderer and loader threads, and the host operations, which queue their
// work for the pump.
#include "browser/Browser.h"

#include "browser/Client.h"
#include "browser/Engine.h"
#include "browser/Frame.h"

namespace browser {

// Holds what several threads need to know about one browser: its client, the load in progress, the
// committed page, paint overrides and received input, all read and written under mutex_.
// Operations that do real work go to the Engine, either directly or as a posted task that holds a
// shared pointer to the browser. Loads are told apart by a growing sequence number: BeginLoad
// issues it, IsCurrentLoad tests it and EndLoad retires it, so a superseded load can be recognised
// and ignored.
std::shared_ptr<Browser> Browser::Create(int id, const WindowInfo& info, std::shared_ptr<Client> client) {
    auto b = std::make_shared<Browser>(id, info, std::move(client));
    b->frame_ = std::make_shared<Frame>(b);
    return b;
}

Browser::Browser(int id, const WindowInfo& info, std::shared_ptr<Client> client)
    : id_(id),
      windowless_(info.windowless_rendering_enabled),
      parent_(info.parent_window),
      client_(std::move(client)) {}

Browser::~Browser() = default;

std::shared_ptr<Client> Browser::GetClient() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return client_;
}

bool Browser::IsLoading() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Sequence numbers start at 1, which leaves 0 to mean that no load is running.
    return activeSeq_ != 0;
}

void Browser::Reload() {
    std::string url = GetCommittedUrl();
    // Before the first commit there is no committed address, so the one last requested is tried
    // again; with neither, the call does nothing.
    if (url.empty()) url = GetLoadingUrl();
    if (url.empty()) return;
    Engine::Instance().StartLoad(shared_from_this(), url, std::nullopt);
}

// True means only that the message was handed to the engine, not that anyone handled it. Every
// target other than PID_BROWSER goes to the renderer.
bool Browser::SendProcessMessage(ProcessId target, ProcessMessagePtr message) {
    if (!message) return false;
    if (target == PID_BROWSER) {
        Engine::Instance().DeliverToBrowser(shared_from_this(), std::move(message));
        return true;
    }
    Engine::Instance().DeliverToRenderer(shared_from_this(), std::move(message));
    return true;
}

void Browser::CloseBrowser(bool /*force*/) {
    auto self = shared_from_this();
    // The captured self keeps the browser alive until the task runs, even if the caller drops its
    // last reference first.
    Engine::Instance().PostBrowserTask([self] { Engine::Instance().Close(self); });
}

void Browser::WasResized() {
    auto self = shared_from_this();
    Engine::Instance().PostBrowserTask([self] { Engine::Instance().Paint(self); });
}

void Browser::Invalidate(PaintElementType) { WasResized(); }

// Like the other input methods, fills only the fields that belong to its kind and leaves the rest
// at their defaults, so a reader must look at kind first.
void Browser::SendMouseMoveEvent(const MouseEvent& event, bool mouseLeave) {
    InputRecord r;
    r.kind = InputRecord::Kind::MouseMove;
    r.mouse = event;
    r.mouseLeave = mouseLeave;
    Engine::Instance().DeliverInput(shared_from_this(), r);
}

void Browser::SendMouseClickEvent(const MouseEvent& event, MouseButtonType type, bool mouseUp, int clickCount) {
    InputRecord r;
    r.kind = InputRecord::Kind::MouseClick;
    r.mouse = event;
    r.button = type;
    r.mouseUp = mouseUp;
    r.clickCount = clickCount;
    Engine::Instance().DeliverInput(shared_from_this(), r);
}

void Browser::SendMouseWheelEvent(const MouseEvent& event, int deltaX, int deltaY) {
    InputRecord r;
    r.kind = InputRecord::Kind::MouseWheel;
    r.mouse = event;
    r.deltaX = deltaX;
    r.deltaY = deltaY;
    Engine::Instance().DeliverInput(shared_from_this(), r);
}

void Browser::SendKeyEvent(const KeyEvent& event) {
    InputRecord r;
    r.kind = InputRecord::Kind::Key;
    r.key = event;
    Engine::Instance().DeliverInput(shared_from_this(), r);
}

void Browser::SendFocusEvent(bool setFocus) {
    InputRecord r;
    r.kind = InputRecord::Kind::Focus;
    r.focus = setFocus;
    Engine::Instance().DeliverInput(shared_from_this(), r);
}

void Browser::SendCaptureLostEvent() {
    InputRecord r;
    r.kind = InputRecord::Kind::CaptureLost;
    Engine::Instance().DeliverInput(shared_from_this(), r);
}

void Browser::ShowDevTools(const WindowInfo& info, std::shared_ptr<Client>, const BrowserSettings&) {
    auto self = shared_from_this();
    // info is captured by copy because the caller's reference may be gone by the time the task
    // runs.
    Engine::Instance().PostBrowserTask([self, info] { Engine::Instance().ShowDevTools(self, info); });
}

// Starts a new load and supersedes the running one in a single locked step. If load 3 is active,
// its cancel flag is set, its address is returned in abortedUrl and the new load becomes 4; if
// none is active, abortedUrl comes back empty. On a closed browser it returns false and writes
// neither output.
bool Browser::BeginLoad(const std::string& url, std::shared_ptr<std::atomic<bool>> cancel, uint64_t* seq,
                        std::string* abortedUrl) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    abortedUrl->clear();
    if (activeSeq_ != 0) {
        // The old flag has to be set before the new one replaces it below, since this reference to
        // it is then lost.
        if (cancel_) cancel_->store(true);
        *abortedUrl = loadingUrl_;
    }
    *seq = ++seq_;
    activeSeq_ = *seq;
    loadingUrl_ = url;
    cancel_ = std::move(cancel);
    return true;
}

bool Browser::HasNavigated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // seq_ never goes back, so this stays true after the load ends or is cancelled, unlike
    // IsLoading.
    return seq_ != 0;
}

bool Browser::IsCurrentLoad(uint64_t seq) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !closed_ && activeSeq_ == seq;
}

// Succeeds once at most for a given load: the first call clears activeSeq_, and a superseded,
// cancelled or closed load gets false. A caller can use the answer to report the end only once.
bool Browser::EndLoad(uint64_t seq) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || activeSeq_ != seq) return false;
    activeSeq_ = 0;
    cancel_.reset();
    return true;
}

// With activeSeq_ at 0, a later EndLoad for the cancelled number returns false. seq_ is kept so
// that the number is not issued again.
void Browser::CancelLoad() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancel_) cancel_->store(true);
    cancel_.reset();
    activeSeq_ = 0;
}

std::string Browser::GetLoadingUrl() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return loadingUrl_;
}

std::string Browser::GetCommittedUrl() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return url_;
}

std::string Browser::GetDocument() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return document_;
}

void Browser::Commit(const std::string& url, const std::string& document, uint32_t color) {
    std::lock_guard<std::mutex> lock(mutex_);
    url_ = url;
    document_ = document;
    color_ = color;
}

uint32_t Browser::GetPaintColor() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return color_;
}

void Browser::SetPaintColor(uint32_t argb) {
    std::lock_guard<std::mutex> lock(mutex_);
    color_ = argb;
}

void Browser::SetPaintSizeOverride(int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    overrideWidth_ = width;
    overrideHeight_ = height;
}

bool Browser::GetPaintSizeOverride(int* width, int* height) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both sides must be positive for the override to apply, so setting 0 x 0 turns it off; the
    // outputs are then left untouched.
    if (overrideWidth_ <= 0 || overrideHeight_ <= 0) return false;
    *width = overrideWidth_;
    *height = overrideHeight_;
    return true;
}

void Browser::AddInput(const InputRecord& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    inputs_.push_back(record);
}

std::vector<InputRecord> Browser::Inputs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inputs_;
}

bool Browser::IsClosed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

void Browser::MarkClosed() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
}

void Browser::DropClient() {
    // Declared before the lock so that it is destroyed after the unlock. If this was the last
    // reference, the client's destructor runs without mutex_ held and can call back into the
    // browser without deadlock.
    std::shared_ptr<Client> doomed;
    std::lock_guard<std::mutex> lock(mutex_);
    doomed.swap(client_);
}

}  // namespace browser
