// The engine's process-wide state: start-up and shut-down, the browser-side queue, the pump passes and browser
// creation.
#include "browser/view/Engine.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "browser/BrowserProcessHandler.h"
#include "browser/LifeSpanHandler.h"
#include "browser/view/WebContext.h"
#include "win/Clock.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace browser {
namespace {

constexpr char kTypeSwitch[] = "type";
constexpr char kAboutBlank[] = "about:blank";
constexpr char kLineInitialized[] = "initialized, remote inspector port ";
constexpr char kLineNoDisplay[] = "ERROR no display: the engine cannot start";
constexpr char kLineCreate[] = "create browser ";
constexpr char kLineCreateWindowed[] = "create windowed browser ";
constexpr char kLineShutdown[] = "shut down";
// Each pump pass dispatches at most this many GLib sources, in at most this many rounds of tasks and sources.
constexpr int kMaxDispatches = 64;
constexpr int kMaxRounds = 8;

// Answers 0 to each message: the child window made in CreateBrowserSync has no behaviour of its
// own.
win::LRESULT ChildProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM) { return 0; }

LifeSpanHandler* LifeSpanOf(const std::shared_ptr<Client>& client) {
    return client ? client->GetLifeSpanHandler() : nullptr;
}

}  // namespace

Engine& Engine::Instance() {
    static Engine engine;
    return engine;
}

// The process is ending: GTK and WebKit are left as they are (the browsers let go of their clients only); the
// watcher thread is joined.
Engine::~Engine() {
    for (auto& [id, b] : browsers_) b->Abandon();
}

std::shared_ptr<App> Engine::GetApp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return app_;
}

Settings Engine::GetSettings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

CommandLine Engine::GetCommandLine() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commandLine_;
}

_WebKitWebContext* Engine::Context() {
    // Only a running engine makes a context; before Initialize and after Shutdown the caller gets
    // just what WebContext holds already.
    if (!initialized_) return WebContext::Get();
    return WebContext::Ensure(GetSettings(), GetCommandLine(), [this](const std::string& line) { Log(line); });
}

int Engine::ExecuteProcess(const MainArgs& args, std::shared_ptr<App> app) {
    CommandLine cl(args.argv);
    // -1 tells the caller that this is no sub-process and start-up goes on; 0 means the
    // sub-process has nothing more to do.
    if (!cl.HasSwitch(kTypeSwitch)) return -1;
    // WebKit starts its own processes from its own programs: a command line of the engine's sub-process kind only
    // shows the application its switches.
    if (app) app->OnBeforeCommandLineProcessing(cl.GetSwitchValue(kTypeSwitch), cl);
    return 0;
}

int Engine::Initialize(const MainArgs& args, const Settings& settings, std::shared_ptr<App> app) {
    // Answers 1 only for a start that succeeded. A call while the engine runs answers 0 and leaves
    // the settings and application as they were.
    if (initialized_) return 0;
    CommandLine cl(args.argv);
    if (app) app->OnBeforeCommandLineProcessing("", cl);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored before the first Log call, because Log takes the file's path from settings_.
        settings_ = settings;
        commandLine_ = cl;
        app_ = app;
        pumpThread_ = std::this_thread::get_id();
    }
    if (!settings.log_file.empty()) {
        // With an error code a failure does not throw; Log then drops its lines if the file cannot
        // be opened.
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(settings.log_file).parent_path(), ec);
    }
    // The display is checked now; GTK, WebKit's context and its processes come with the first browser.
    if (!WebContext::ToolkitCanStart()) {
        Log(kLineNoDisplay);
        std::lock_guard<std::mutex> lock(mutex_);
        // With no application held, ScheduleWork has nobody to call after a failed start.
        app_.reset();
        return 0;
    }
    trust_.Load(settings.extra_ca_file);
    // The pump outlives Shutdown, so a later Initialize uses the same one.
    if (!pump_) pump_ = std::make_unique<Pump>([this] { ScheduleWork(0); });
    initialized_ = true;
    Log(kLineInitialized + std::to_string(settings.remote_debugging_port));
    return 1;
}

void Engine::Shutdown(bool endProcesses) {
    std::map<int, std::shared_ptr<ViewBrowser>> browsers;
    // The map is emptied before the browsers are discarded: a Remove during Discard then finds
    // nothing to erase and cannot upset the loop below.
    browsers.swap(browsers_);
    for (auto& [id, b] : browsers) b->Discard();
    browsers.clear();
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Queued tasks are dropped without running. They are destroyed outside the lock, since
        // releasing what they captured may run code that calls PostTask, which takes mutex_ again.
        tasks.swap(tasks_);
    }
    tasks.clear();
    if (initialized_) Log(kLineShutdown);
    initialized_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        app_.reset();
    }
    if (endProcesses) {
        // Destroying the window takes the blank view with it, before its context is released. The
        // null keeper_ makes RelatedView build a new page later; without endProcesses, page and
        // context stay for the next Initialize.
        if (keeper_) gtk_widget_destroy(keeper_);
        keeper_ = nullptr;
        WebContext::Release();
    }
    // What the views left for the main context (their last redraws and messages) is let go now.
    if (pump_) {
        int dispatched = 0;
        pump_->Run(kMaxDispatches, &dispatched);
    }
}

void Engine::ScheduleWork(int64_t delayMs) {
    // The copied pointer keeps the application alive through the call even if Shutdown drops app_
    // meanwhile, and no lock is held, so the handler may call PostTask.
    std::shared_ptr<App> app = GetApp();
    BrowserProcessHandler* handler = app ? app->GetBrowserProcessHandler() : nullptr;
    if (handler) handler->OnScheduleMessagePumpWork(delayMs);
}

void Engine::RequestWork() {
    if (inWork_ && std::this_thread::get_id() == pumpThread_) return;
    ScheduleWork(0);
}

void Engine::PostTask(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // RequestWork reaches only the application; the wakeup is for a thread blocked polling the
    // default context, as in RunMessageLoop.
    g_main_context_wakeup(g_main_context_default());
    RequestWork();
}

bool Engine::RunTasks() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The batch is taken whole and run without the lock, so a task may call PostTask. What it
        // posts waits for the next round, behind the tasks already taken.
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    // Running the tasks does not shrink the local queue, so this tells whether there were any.
    return !tasks.empty();
}

uint64_t Engine::NextDue() const {
    uint64_t due = 0;
    for (const auto& [id, b] : browsers_) {
        const uint64_t t = b->NextDue();
        // 0 stands for no deadline and must not win the minimum: deadlines 0, 500 and 300 give
        // 500, then 300.
        if (t != 0) due = due == 0 ? t : std::min(due, t);
    }
    return due;
}

bool Engine::RunDue() {
    const uint64_t due = NextDue();
    const uint64_t now = win::NowMs();
    if (due == 0 || due > now) return false;
    std::vector<std::shared_ptr<ViewBrowser>> browsers;
    // A copy, because a callback may add or remove browsers while the loop runs; the shared
    // pointers keep a removed one alive until its turn is over.
    for (const auto& [id, b] : browsers_) browsers.push_back(b);
    for (const auto& b : browsers) b->RunDue(now);
    return true;
}

void Engine::DoMessageLoopWork() {
    // A call from inside a task or a dispatched source returns at once, so passes never nest.
    if (inWork_ || !pump_) return;
    inWork_ = true;
    int64_t contextDelay = -1;
    // Tasks, sources and deadlines can each make work for the others, so rounds repeat until one
    // does nothing. The limit, 8 rounds of 64 sources or 512 in all, hands control back to the
    // host even when work keeps coming.
    for (int round = 0; round < kMaxRounds; ++round) {
        bool progressed = RunTasks();
        int dispatched = 0;
        contextDelay = pump_->Run(kMaxDispatches, &dispatched);
        // RunDue stands first because || stops at the first true value: after the others it would
        // be skipped in a busy round and deadlines would slip.
        progressed = RunDue() || dispatched > 0 || progressed;
        if (!progressed) break;
    }
    int64_t delay = contextDelay;
    if (const uint64_t due = NextDue()) {
        const uint64_t now = win::NowMs();
        const auto layerDelay = static_cast<int64_t>(due > now ? due - now : 0);
        // A negative delay means that the context has no timed source. With a context delay of 40
        // and a deadline 15 ms away the result is 15; with -1 it is 15 too.
        delay = delay < 0 ? layerDelay : std::min(delay, layerDelay);
    }
    // Tasks can be left when the rounds run out. RequestWork stayed silent for those posted on
    // this thread during the pass, so the request below has to cover them.
    if (PendingBrowserWork() > 0) delay = 0;
    // Cleared before the request, so a handler that answers by calling DoMessageLoopWork directly
    // is not turned away.
    inWork_ = false;
    if (delay >= 0) ScheduleWork(delay);
}

void Engine::RunMessageLoop() {
    // A quit asked for before this point is forgotten; QuitMessageLoop ends only a loop already
    // running.
    quit_ = false;
    while (!quit_) {
        DoMessageLoopWork();
        if (quit_ || !pump_) break;
        const uint64_t due = NextDue();
        const uint64_t now = win::NowMs();
        const int wait = due == 0 ? -1 : static_cast<int>(due > now ? due - now : 0);
        // Sleeps only with an empty queue, until the next deadline or, with none, practically
        // without limit. A deadline already past gives a wait of 0.
        if (PendingBrowserWork() == 0) pump_->WaitReady(wait < 0 ? INT32_MAX : wait);
    }
}

void Engine::QuitMessageLoop() {
    quit_ = true;
    // Wakes a loop blocked in its wait, so that it sees quit_ now and not at the next event.
    g_main_context_wakeup(g_main_context_default());
}

WebKitWebView* Engine::RelatedView() {
    if (keeper_) return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(keeper_)));
    WebKitWebContext* context = Context();
    if (!context) return nullptr;
    // Like a single-process engine, the client keeps one web process from its first page to its end.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    keeper_ = gtk_offscreen_window_new();
    // The new view has a floating reference, which the container takes over: the window owns the
    // view from here on.
    gtk_container_add(GTK_CONTAINER(keeper_), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, kAboutBlank);
    return view;
}

bool Engine::CreateBrowser(const WindowInfo& info, std::shared_ptr<Client> client, const std::string& url,
                           const BrowserSettings& settings) {
    // True means only that the creation is queued: ViewBrowser::Create can still fail in the task,
    // and then OnAfterCreated is not called.
    if (!client || !initialized_) return false;
    PostTask([this, info, client, url, settings] {
        // Checked again because a batch already taken by RunTasks runs on even if an earlier task
        // in it called Shutdown.
        if (!initialized_) return;
        std::shared_ptr<ViewBrowser> b = ViewBrowser::Create(info, client, settings, RelatedView());
        if (!b) return;
        // Registered before OnAfterCreated, so the client's callback can already reach the browser
        // by its identifier.
        browsers_[b->GetIdentifier()] = b;
        Log(kLineCreate + std::to_string(b->GetIdentifier()));
        b->SizeView();
        if (LifeSpanHandler* handler = LifeSpanOf(client)) handler->OnAfterCreated(b);
        // A load the client started in OnAfterCreated replaces the first address.
        if (!b->HasNavigated() && !b->IsClosed()) b->LoadUrl(url);
    });
    return true;
}

BrowserPtr Engine::CreateBrowserSync(const WindowInfo& info, std::shared_ptr<Client> client, const std::string& url,
                                     const BrowserSettings& settings) {
    if (!client || !initialized_) return nullptr;
    WindowInfo windowed = info;
    windowed.windowless_rendering_enabled = false;
    // Unlike CreateBrowser, all of this happens within the call: OnAfterCreated has run by the
    // time the caller gets the browser.
    std::shared_ptr<ViewBrowser> b = ViewBrowser::Create(windowed, client, settings, RelatedView());
    if (!b) return nullptr;
    browsers_[b->GetIdentifier()] = b;
    // The child window stands where the toolkit will have a real window; the view paints into its picture.
    win::HWND hwnd = win::CreateWindowEx(nullptr, &ChildProc);
    if (hwnd) {
        win::SetWindowStyle(hwnd, info.style | win::WS_CHILD);
        win::SetParent(hwnd, info.parent_window);
        win::MoveWindow(hwnd, info.x, info.y, info.width, info.height, 1);
    }
    b->SetWindowHandle(hwnd);
    Log(kLineCreateWindowed + std::to_string(b->GetIdentifier()));
    b->SizeView();
    if (LifeSpanHandler* handler = LifeSpanOf(client)) handler->OnAfterCreated(b);
    // The client may have started its own load or closed the browser in OnAfterCreated; in both
    // cases the first address is left out.
    if (!b->HasNavigated() && !b->IsClosed()) b->LoadUrl(url);
    return b;
}

// Drops only the engine's reference, and an unknown identifier does nothing; a copy held
// elsewhere, as in RunDue, keeps the object alive.
void Engine::Remove(int browserId) { browsers_.erase(browserId); }

std::shared_ptr<ViewBrowser> Engine::Find(int browserId) const {
    auto it = browsers_.find(browserId);
    return it == browsers_.end() ? nullptr : it->second;
}

void Engine::Log(const std::string& line) {
    // GetSettings takes and frees mutex_ before logMutex_ is locked. Log must therefore not be
    // called with mutex_ held: the mutex is not recursive and the thread would block itself.
    const std::string file = GetSettings().log_file;
    if (file.empty()) return;
    std::lock_guard<std::mutex> lock(logMutex_);
    std::ofstream out(file, std::ios::app);
    if (!out) return;
    out << "[" << win::WallMs() << "] " << line << "\n";
}

void Engine::RecordMessage(test::MessageRecord record) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(record));
}

void Engine::RecordPopup(test::Popup popup) {
    std::lock_guard<std::mutex> lock(mutex_);
    popups_.push_back(std::move(popup));
}

void Engine::CountMenu() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++shownMenus_;
}

bool Engine::WaitForWork(uint64_t realTimeoutMs) {
    if (PendingBrowserWork() > 0) return true;
    if (!pump_) return false;
    const uint64_t due = NextDue();
    const uint64_t now = win::NowMs();
    uint64_t wait = realTimeoutMs;
    // The nearest deadline shortens the wait: a time-out of 20 with a deadline 5 ms away waits 5.
    if (due != 0) wait = std::min(wait, due > now ? due - now : 0);
    // The queue is looked at again because a task posted during the wait also ends it.
    return pump_->WaitReady(static_cast<int>(std::min<uint64_t>(wait, INT32_MAX))) || PendingBrowserWork() > 0;
}

size_t Engine::PendingBrowserWork() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

std::optional<std::string> Engine::EvaluateScript(int browserId, const std::string& script, uint64_t realTimeoutMs) {
    std::shared_ptr<ViewBrowser> b = Find(browserId);
    if (!b || !b->View()) return std::nullopt;
    struct Result {
        bool done = false;
        std::optional<std::string> value;
    };
    auto result = std::make_shared<Result>();
    // The callback gets its own reference on the heap: the script may finish after the time-out,
    // when this method has returned, and must still have a Result to write to.
    auto* keep = new std::shared_ptr<Result>(result);
    webkit_web_view_evaluate_javascript(
        b->View(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* res, gpointer data) {
            // Takes the heap reference over, so each return below frees it.
            std::unique_ptr<std::shared_ptr<Result>> holder(static_cast<std::shared_ptr<Result>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &error);
            Result& r = **holder;
            // Set for failures too, so the wait ends at once; the value then stays empty, as it
            // does after a time-out.
            r.done = true;
            if (error) g_error_free(error);
            if (!value) return;
            // A string comes back as its bare text, other values as JSON: 'ab' gives ab without
            // quotes, while [1,2] gives [1,2].
            gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
            r.value = text ? text : "";
            g_free(text);
            g_object_unref(value);
        },
        keep);
    // Real time: a test's manual clock must not hold the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
    while (!result->done && std::chrono::steady_clock::now() < end) {
        DoMessageLoopWork();
        // Waits in slices of at most 20 ms, so the end time is checked often even when nothing
        // happens.
        if (!result->done) WaitForWork(20);
    }
    return result->value;
}

std::vector<int> Engine::BrowserIds() const {
    std::vector<int> ids;
    for (const auto& [id, b] : browsers_) ids.push_back(id);
    return ids;
}

std::vector<test::Popup> Engine::Popups() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return popups_;
}

int Engine::ShownMenuCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shownMenus_;
}

std::vector<test::MessageRecord> Engine::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

void Engine::ResetRecords() {
    std::lock_guard<std::mutex> lock(mutex_);
    popups_.clear();
    shownMenus_ = 0;
    messages_.clear();
    // The settings and command line go back to their defaults along with the records; the
    // browsers, queued tasks, application and loaded trust stay.
    settings_ = Settings{};
    commandLine_ = CommandLine{};
}

}  // namespace browser
