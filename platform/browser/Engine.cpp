// The engine's state and threads: browser-side queue and pump, renderer thread, loader threads, page commits,
// closing, painting, input, pop-ups and process messages.
#include "browser/Engine.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/SecretMask.h"
#include "browser/BrowserProcessHandler.h"
#include "browser/ContextMenuHandler.h"
#include "browser/Frame.h"
#include "browser/LifeSpanHandler.h"
#include "browser/LoadHandler.h"
#include "browser/MenuModel.h"
#include "browser/PageFetcher.h"
#include "browser/RenderHandler.h"
#include "browser/RenderProcessHandler.h"
#include "win/Clock.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace browser {
namespace {

// Runs browsers inside one process: browser tasks run when the pump thread calls
// DoMessageLoopWork, page tasks on one renderer thread, and http(s) fetches on a loader thread per
// load. A load goes from StartLoad to its loader, to Commit on the renderer thread, and back to
// FinishLoad or FailLoad as a browser task; its sequence number lets later stages drop it once it
// is outdated. Queues, browser map and records share mutex_, which is released before client or
// application callbacks, as these may call the engine again.
constexpr char kAboutBlank[] = "about:blank";
constexpr char kTypeSwitch[] = "type";
constexpr char kHttp[] = "http://";
constexpr char kHttps[] = "https://";
constexpr uint32_t kWhite = 0xFFFFFFFF;

// The address without query and fragment, through the secret masker: what the engine's log may show.
std::string LoggableUrl(const std::string& url) {
    size_t cut = url.find_first_of("?#");
    return base::MaskSecrets(cut == std::string::npos ? url : url.substr(0, cut) + "?...");
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A page's picture: white for an empty document, else an opaque colour from the address and the document.
uint32_t ColorFor(const std::string& url, const std::string& document) {
    if (document.empty()) return kWhite;
    // 32-bit FNV-1a with unsigned wrap-around, so the same address and document give the same
    // colour in each run.
    uint32_t h = 2166136261u;
    auto mix = [&h](const std::string& s) {
        for (unsigned char ch : s) {
            h ^= ch;
            h *= 16777619u;
        }
    };
    mix(url);
    // Keeps the border between the two texts in the hash: without it "ab" with "c" and "a" with
    // "bc" would be the same bytes.
    mix("\n");
    mix(document);
    // Keeps the low 24 bits and sets the top byte: 0x12345678 gives 0xFF345678.
    return 0xFF000000u | (h & 0x00FFFFFFu);
}

win::LRESULT ChildProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM) { return 0; }

// The result is a raw pointer from the client, so the caller's `keep` must outlive its use: a
// callback may close the browser, which drops its client. Null when there is no client or no
// handler.
LoadHandler* LoadHandlerOf(const BrowserPtr& b, std::shared_ptr<Client>* keep) {
    *keep = b->GetClient();
    return *keep ? (*keep)->GetLoadHandler() : nullptr;
}

LifeSpanHandler* LifeSpanOf(const BrowserPtr& b, std::shared_ptr<Client>* keep) {
    *keep = b->GetClient();
    return *keep ? (*keep)->GetLifeSpanHandler() : nullptr;
}

}  // namespace

Engine& Engine::Instance() {
    static Engine engine;
    return engine;
}

// Destroying a std::thread that is still joinable ends the program, so the renderer is joined here
// even if nobody called Shutdown.
Engine::~Engine() { Shutdown(); }

std::shared_ptr<App> Engine::GetApp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return app_;
}

int Engine::ExecuteProcess(const MainArgs& args, std::shared_ptr<App> app) {
    CommandLine cl(args.argv);
    // -1 says this is no sub-process and the caller goes on. "--type=x" gives 0 after the
    // application has seen "x".
    if (!cl.HasSwitch(kTypeSwitch)) return -1;
    // A sub-process: the application sees its command line; there is no work, as pages render in the main process.
    if (app) app->OnBeforeCommandLineProcessing(cl.GetSwitchValue(kTypeSwitch), cl);
    return 0;
}

int Engine::Initialize(const MainArgs& args, const Settings& settings, std::shared_ptr<App> app) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (initialized_) return 0;
    }
    CommandLine cl(args.argv);
    // Called without the lock, as the application may call the engine from here. Switches it
    // appends are in the copy stored below.
    if (app) app->OnBeforeCommandLineProcessing("", cl);
    std::unique_lock<std::mutex> lock(mutex_);
    settings_ = settings;
    app_ = std::move(app);
    commandLine_ = cl;
    // Shutdown leaves this flag set; without the reset a second Initialize would start a renderer
    // that stops at once.
    rendererStop_ = false;
    try {
        renderer_ = std::thread(&Engine::RendererLoop, this);
    } catch (const std::system_error&) {
        app_.reset();
        return 0;
    }
    initialized_ = true;
    std::string logFile = settings_.log_file;
    int port = settings_.remote_debugging_port;
    // Log takes mutex_ to read the settings, and std::mutex is not recursive, so the lock must go
    // first.
    lock.unlock();
    if (!logFile.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(logFile).parent_path(), ec);
    }
    Log("initialized, single process, remote debugging port " + std::to_string(port));
    return 1;
}

// The order matters: refuse new browsers, cancel and join the loaders, which post to the renderer,
// then stop and join the renderer, and last release the contexts, which its thread uses without a
// lock. Tasks still queued are dropped unrun, and clients get neither DoClose nor OnBeforeClose.
void Engine::Shutdown() {
    std::vector<BrowserPtr> browsers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        initialized_ = false;
        for (auto& [id, b] : browsers_) browsers.push_back(b);
        browsers_.clear();
    }
    for (auto& b : browsers) {
        b->CancelLoad();
        b->MarkClosed();
    }
    ReapLoaders(true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rendererStop_ = true;
    }
    rendererWake_.notify_all();
    if (renderer_.joinable()) renderer_.join();
    // Swapped into locals so that captured objects and the application are destroyed after the
    // lock is released; their destructors may need mutex_.
    std::deque<std::function<void()>> browserTasks;
    std::deque<std::function<void()>> rendererTasks;
    std::shared_ptr<App> app;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        browserTasks.swap(browserTasks_);
        rendererTasks.swap(rendererTasks_);
        app.swap(app_);
        rendererBusy_ = false;
    }
    // The renderer is gone: its contexts are let go here, without callbacks.
    for (auto& b : browsers) {
        if (b->rendererContext) b->rendererContext->Invalidate();
        b->rendererContext.reset();
        b->rendererInputListener = nullptr;
        win::HWND hwnd = b->GetWindowHandle();
        if (hwnd && win::IsWindow(hwnd)) win::DestroyWindow(hwnd);
        b->DropClient();
    }
    quiet_.notify_all();
}

bool Engine::IsInitialized() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return initialized_;
}

// Call without mutex_: GetApp takes it. The handler runs on whichever thread posted the work.
void Engine::ScheduleWork(int64_t delayMs) {
    std::shared_ptr<App> app = GetApp();
    if (!app) return;
    if (BrowserProcessHandler* h = app->GetBrowserProcessHandler()) h->OnScheduleMessagePumpWork(delayMs);
}

void Engine::PostBrowserTask(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        browserTasks_.push_back(std::move(task));
    }
    // The wake-up serves RunMessageLoop; the schedule call serves an application that pumps by
    // itself.
    browserWake_.notify_all();
    ScheduleWork(0);
}

// False means the task will not run because the renderer is not started or is stopping. The caller
// must then finish the work itself, as StartLoad does with FailLoad and Close with FinalClose.
bool Engine::PostRendererTask(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!renderer_.joinable() || rendererStop_) return false;
        rendererTasks_.push_back(std::move(task));
    }
    rendererWake_.notify_all();
    return true;
}

// Takes the present queue as one batch, so a task that posts another leaves it for the next call
// and cannot hold this one for ever. A nested call from inside a task returns at once, which keeps
// tasks from overlapping.
void Engine::DoMessageLoopWork() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (inWork_) return;
        inWork_ = true;
        tasks.swap(browserTasks_);
    }
    for (auto& task : tasks) task();
    tasks.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    inWork_ = false;
}

// The quit flag is cleared on entry and looked at between batches: a quit lets the running batch
// finish and leaves later tasks queued.
void Engine::RunMessageLoop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quitLoop_ = false;
    }
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            browserWake_.wait(lock, [this] { return quitLoop_ || !browserTasks_.empty(); });
            if (quitLoop_) break;
        }
        DoMessageLoopWork();
    }
}

void Engine::QuitMessageLoop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quitLoop_ = true;
    }
    browserWake_.notify_all();
}

void Engine::RendererLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        rendererWake_.wait(lock, [this] { return rendererStop_ || !rendererTasks_.empty(); });
        // A stop wins over waiting tasks; Shutdown discards them.
        if (rendererStop_) break;
        std::function<void()> task = std::move(rendererTasks_.front());
        rendererTasks_.pop_front();
        // Set under the same lock that took the task out, so WaitForQuiet cannot see an empty
        // queue and an idle thread while the task is still to run.
        rendererBusy_ = true;
        lock.unlock();
        task();
        // Destroys the captures while the thread still counts as busy and without the lock, which
        // their destructors may need.
        task = nullptr;
        lock.lock();
        rendererBusy_ = false;
        quiet_.notify_all();
    }
}

// Registers the browser now but leaves OnAfterCreated and the first load to a later pump. True
// means queued, not loaded.
bool Engine::CreateBrowser(const WindowInfo& info, std::shared_ptr<Client> client, const std::string& url) {
    if (!client) return false;
    BrowserPtr b;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!initialized_) return false;
        b = Browser::Create(nextId_++, info, std::move(client));
        browsers_[b->GetIdentifier()] = b;
    }
    Log("create browser " + std::to_string(b->GetIdentifier()));
    PostBrowserTask([this, b, url] {
        if (b->IsClosed()) return;
        std::shared_ptr<Client> keep;
        if (LifeSpanHandler* ls = LifeSpanOf(b, &keep)) ls->OnAfterCreated(b);
        // A load the client started in OnAfterCreated replaces the first address before it is fetched.
        if (!b->HasNavigated()) StartLoad(b, url, std::nullopt);
    });
    return true;
}

// Unlike CreateBrowser, calls OnAfterCreated and starts the load before returning, and turns
// windowless rendering off whatever `info` says.
BrowserPtr Engine::CreateBrowserSync(const WindowInfo& info, std::shared_ptr<Client> client, const std::string& url) {
    if (!client) return nullptr;
    WindowInfo windowed = info;
    windowed.windowless_rendering_enabled = false;
    BrowserPtr b;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!initialized_) return nullptr;
        b = Browser::Create(nextId_++, windowed, std::move(client));
        browsers_[b->GetIdentifier()] = b;
    }
    win::HWND hwnd = win::CreateWindowEx(nullptr, &ChildProc);
    // If no window could be made, the browser goes on with a null handle; FinalClose and Shutdown
    // test for that.
    if (hwnd) {
        win::SetWindowStyle(hwnd, info.style | win::WS_CHILD);
        win::SetParent(hwnd, info.parent_window);
        win::MoveWindow(hwnd, info.x, info.y, info.width, info.height, 1);
    }
    b->SetWindowHandle(hwnd);
    Log("create windowed browser " + std::to_string(b->GetIdentifier()));
    std::shared_ptr<Client> keep;
    if (LifeSpanHandler* ls = LifeSpanOf(b, &keep)) ls->OnAfterCreated(b);
    if (!b->HasNavigated()) StartLoad(b, url, std::nullopt);
    return b;
}

// Takes one of three routes: given html or about:blank goes straight to the renderer with status
// 200, an address that is not http(s) fails, and the rest gets a loader thread. Failures are
// posted, so the client hears of them in a later pump and not inside its own call.
void Engine::StartLoad(const BrowserPtr& b, const std::string& url, std::optional<std::string> html) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    uint64_t seq = 0;
    std::string aborted;
    if (!b->BeginLoad(url, cancel, &seq, &aborted)) return;
    // An address here belongs to an earlier load that this one cut short; the client is told
    // separately.
    if (!aborted.empty()) {
        PostBrowserTask([b, aborted] {
            std::shared_ptr<Client> keep;
            if (LoadHandler* lh = LoadHandlerOf(b, &keep)) {
                lh->OnLoadError(b, b->GetMainFrame(), ERR_ABORTED, ErrorText(ERR_ABORTED), aborted);
            }
        });
    }
    Log("load " + LoggableUrl(url));
    if (html || url == kAboutBlank) {
        std::string document = html ? *html : std::string();
        if (!PostRendererTask([this, b, seq, url, document] { Commit(b, seq, url, document, 200); })) {
            PostBrowserTask([this, b, seq, url] { FailLoad(b, seq, ERR_FAILED, url); });
        }
        return;
    }
    if (!StartsWith(url, kHttp) && !StartsWith(url, kHttps)) {
        int error = url.find(':') == std::string::npos ? ERR_INVALID_URL : ERR_UNKNOWN_URL_SCHEME;
        PostBrowserTask([this, b, seq, url, error] { FailLoad(b, seq, error, url); });
        return;
    }
    Settings settings = GetSettings();
    auto done = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted before the thread starts, so WaitForQuiet does not take the gap for quiet.
        ++fetching_;
    }
    std::thread loader([this, b, seq, url, settings, cancel, done] {
        FetchResult r = PageFetcher::Fetch(url, settings, *cancel);
        if (!r.logLine.empty()) Log(r.logLine);
        // A cancelled fetch ends without a report. A cancel can still come after this test, which
        // is why Commit and FailLoad check the sequence number again.
        if (!cancel->load()) {
            if (r.error != ERR_NONE) {
                PostBrowserTask([this, b, seq, url, error = r.error] { FailLoad(b, seq, error, url); });
            } else {
                // After redirects the page is committed, and its program looked up, under the
                // address it ended at; errors name the address asked for.
                std::string finalUrl = r.finalUrl.empty() ? url : r.finalUrl;
                std::string body = std::move(r.body);
                int status = static_cast<int>(r.status);
                if (!PostRendererTask(
                        [this, b, seq, finalUrl, body, status] { Commit(b, seq, finalUrl, body, status); })) {
                    PostBrowserTask([this, b, seq, url] { FailLoad(b, seq, ERR_FAILED, url); });
                }
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Lowered after the commit is queued; any earlier, WaitForQuiet could return with the
            // page still on its way.
            --fetching_;
        }
        quiet_.notify_all();
        // The thread's last step, so ReapLoaders hardly waits when it joins a loader marked done.
        done->store(true);
    });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loaders_.push_back(Loader{std::move(loader), done});
    }
    ReapLoaders(false);
}

// Joins the finished loaders, or with `all` also those still fetching. They are moved out first
// and joined without the lock: a loader takes mutex_ near its end, so joining under it would
// deadlock.
void Engine::ReapLoaders(bool all) {
    std::list<Loader> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = loaders_.begin(); it != loaders_.end();) {
            if (all || it->done->load()) {
                // `it++` steps on before splice moves the node, so the iterator stays within
                // loaders_.
                finished.splice(finished.end(), loaders_, it++);
            } else {
                ++it;
            }
        }
    }
    for (auto& l : finished) {
        if (l.thread.joinable()) l.thread.join();
    }
}

PageProgram Engine::FindProgram(const std::string& url) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = programs_.find(url);
    if (it != programs_.end()) return it->second;
    size_t cut = url.find_first_of("?#");
    if (cut == std::string::npos) return nullptr;
    it = programs_.find(url.substr(0, cut));
    return it == programs_.end() ? nullptr : it->second;
}

void Engine::Commit(const BrowserPtr& b, uint64_t seq, const std::string& url, const std::string& document,
                    int status) {
    // Runs on the renderer thread. The load may be outdated by the time its task comes up, and the
    // present page must then stay.
    if (!b->IsCurrentLoad(seq)) return;
    std::shared_ptr<App> app = GetApp();
    RenderProcessHandler* rph = app ? app->GetRenderProcessHandler() : nullptr;
    std::shared_ptr<Frame> frame = b->GetMainFrame();
    // True refuses the page: the old context stays and the load ends with ERR_ABORTED.
    if (rph && rph->OnBeforeNavigation(b, frame, url)) {
        PostBrowserTask([this, b, seq, url] { FailLoad(b, seq, ERR_ABORTED, url); });
        return;
    }
    // Must come before the new context is stored, as ReleaseContext acts on whatever
    // b->rendererContext holds.
    ReleaseContext(b, true);
    b->Commit(url, document, ColorFor(url, document));
    auto context = std::make_shared<ScriptContext>(b, frame);
    b->rendererContext = context;
    if (rph) rph->OnContextCreated(b, frame, context);
    if (PageProgram program = FindProgram(url)) RunProgram(b, program);
    // Posted after the page program, so browser tasks the program queued run ahead of OnLoadEnd.
    PostBrowserTask([this, b, seq, status] { FinishLoad(b, seq, status); });
}

void Engine::RunProgram(const BrowserPtr& b, const PageProgram& program) {
    ScriptContextPtr context = b->rendererContext;
    if (!context || !context->IsValid()) return;
    context->Enter();
    Page page(b, context);
    try {
        program(page);
    } catch (const ScriptError& e) {
        Log("uncaught page error: " + e.message);
    }
    context->Exit();
}

void Engine::ReleaseContext(const BrowserPtr& b, bool notify) {
    ScriptContextPtr context = b->rendererContext;
    if (!context) return;
    if (notify) {
        std::shared_ptr<App> app = GetApp();
        if (RenderProcessHandler* rph = app ? app->GetRenderProcessHandler() : nullptr) {
            // The handler gets the context while it is still valid; it is invalidated just after.
            rph->OnContextReleased(b, b->GetMainFrame(), context);
        }
    }
    context->Invalidate();
    b->rendererContext.reset();
    // The listener belongs to the page that goes; left in place, it would get input meant for the
    // next one.
    b->rendererInputListener = nullptr;
}

void Engine::FinishLoad(const BrowserPtr& b, uint64_t seq, int status) {
    if (!b->EndLoad(seq)) return;
    std::shared_ptr<Client> keep;
    if (LoadHandler* lh = LoadHandlerOf(b, &keep)) lh->OnLoadEnd(b, b->GetMainFrame(), status);
    // Paint checks for a closed browser again, as the client may close it inside OnLoadEnd.
    Paint(b);
}

void Engine::FailLoad(const BrowserPtr& b, uint64_t seq, int error, const std::string& url) {
    if (!b->EndLoad(seq)) return;
    Log("load error " + std::to_string(error) + " " + LoggableUrl(url));
    std::shared_ptr<Client> keep;
    if (LoadHandler* lh = LoadHandlerOf(b, &keep)) lh->OnLoadError(b, b->GetMainFrame(), error, ErrorText(error), url);
}

// Closing crosses both threads: DoClose here, then the context release behind the tasks the
// renderer already has, then FinalClose as a browser task. The browser is marked closed before the
// hop, so input and pop-up tasks still waiting do nothing.
void Engine::Close(const BrowserPtr& b) {
    if (b->IsClosed()) return;
    std::shared_ptr<Client> keep;
    if (LifeSpanHandler* ls = LifeSpanOf(b, &keep)) ls->DoClose(b);
    b->CancelLoad();
    b->MarkClosed();
    bool posted = PostRendererTask([this, b] {
        ReleaseContext(b, true);
        PostBrowserTask([this, b] { FinalClose(b); });
    });
    // Without a renderer the close completes inside this call.
    if (!posted) FinalClose(b);
}

void Engine::FinalClose(const BrowserPtr& b) {
    std::shared_ptr<Client> keep;
    // Comes while the browser is still registered and its window still exists; the client is
    // dropped last.
    if (LifeSpanHandler* ls = LifeSpanOf(b, &keep)) ls->OnBeforeClose(b);
    win::HWND hwnd = b->GetWindowHandle();
    if (hwnd && win::IsWindow(hwnd)) win::DestroyWindow(hwnd);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        browsers_.erase(b->GetIdentifier());
    }
    Log("browser closed " + std::to_string(b->GetIdentifier()));
    b->DropClient();
}

void Engine::Paint(const BrowserPtr& b) {
    if (!b->IsWindowless() || b->IsClosed()) return;
    std::shared_ptr<Client> client = b->GetClient();
    RenderHandler* rh = client ? client->GetRenderHandler() : nullptr;
    if (!rh) return;
    Rect view;
    if (!rh->GetViewRect(b, view)) return;
    int width = view.width;
    int height = view.height;
    b->GetPaintSizeOverride(&width, &height);
    if (width <= 0 || height <= 0) return;
    // Widened before multiplying, so a large view does not overflow int: 800 x 600 gives 480000
    // pixels of one colour. The buffer goes when Paint returns, so the handler must copy what it
    // wants to keep.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), b->GetPaintColor());
    rh->OnPaint(b, PET_VIEW, {Rect{0, 0, width, height}}, pixels.data(), width, height);
}

void Engine::DeliverInput(const BrowserPtr& b, const InputRecord& record) {
    PostBrowserTask([this, b, record] {
        if (b->IsClosed()) return;
        b->AddInput(record);
        // The listener is read on the renderer thread, where contexts and their listeners are
        // replaced. Both queues are first in, first out, so input keeps its order.
        PostRendererTask([b, record] {
            if (b->rendererInputListener) b->rendererInputListener(record);
        });
        if (record.kind == InputRecord::Kind::MouseClick && record.button == MBT_RIGHT && record.mouseUp) {
            ContextMenu(b);
        }
    });
}

void Engine::ContextMenu(const BrowserPtr& b) {
    MenuModel model;
    model.AddItem(100, "Back");
    model.AddItem(101, "Forward");
    model.AddItem(102, "Reload");
    model.AddItem(131, "Print");
    model.AddItem(132, "View source");
    std::shared_ptr<Client> client = b->GetClient();
    if (ContextMenuHandler* h = client ? client->GetContextMenuHandler() : nullptr) {
        h->OnBeforeContextMenu(b, b->GetMainFrame(), model);
    }
    // A client that removed all five items leaves nothing to count.
    if (model.GetCount() == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++shownMenus_;
}

void Engine::OpenPopup(const BrowserPtr& b, const std::string& url) {
    PostBrowserTask([this, b, url] {
        if (b->IsClosed()) return;
        std::shared_ptr<Client> keep;
        LifeSpanHandler* ls = LifeSpanOf(b, &keep);
        // True from the client suppresses the pop-up. Otherwise it is recorded, and no window
        // opens.
        if (ls && ls->OnBeforePopup(b, b->GetMainFrame(), url)) return;
        std::lock_guard<std::mutex> lock(mutex_);
        popups_.push_back(test::Popup{b->GetIdentifier(), url, "", false});
    });
}

void Engine::ShowDevTools(const BrowserPtr& b, const WindowInfo& info) {
    std::lock_guard<std::mutex> lock(mutex_);
    popups_.push_back(test::Popup{b->GetIdentifier(), "", info.window_name, true});
}

void Engine::Record(test::MessageRecord record) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(record));
}

void Engine::DeliverToBrowser(const BrowserPtr& b, ProcessMessagePtr message) {
    PostBrowserTask([this, b, message] {
        bool handled = false;
        // Closing is checked when the task runs, not when the message was sent; a message
        // overtaken by the close is recorded as unhandled.
        std::shared_ptr<Client> client = b->IsClosed() ? nullptr : b->GetClient();
        if (client) handled = client->OnProcessMessageReceived(b, b->GetMainFrame(), PID_RENDERER, message);
        Record({PID_BROWSER, b->GetIdentifier(), message->GetName(), handled});
    });
}

void Engine::DeliverToRenderer(const BrowserPtr& b, ProcessMessagePtr message) {
    bool posted = PostRendererTask([this, b, message] {
        bool handled = false;
        std::shared_ptr<App> app = GetApp();
        if (RenderProcessHandler* rph = app ? app->GetRenderProcessHandler() : nullptr) {
            handled = rph->OnProcessMessageReceived(b, b->GetMainFrame(), PID_BROWSER, message);
        }
        Record({PID_RENDERER, b->GetIdentifier(), message->GetName(), handled});
    });
    // The renderer did not take the task, so the message is recorded here as unhandled.
    if (!posted) Record({PID_RENDERER, b->GetIdentifier(), message->GetName(), false});
}

// Call without mutex_, which GetSettings takes. Several threads log, and logMutex_ keeps their
// lines apart.
void Engine::Log(const std::string& line) {
    std::string file = GetSettings().log_file;
    if (file.empty()) return;
    std::lock_guard<std::mutex> lock(logMutex_);
    std::ofstream out(file, std::ios::app);
    if (!out) return;
    out << "[" << win::WallMs() << "] " << line << "\n";
}

void Engine::SetPageProgram(const std::string& url, PageProgram program) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (program) {
        programs_[url] = std::move(program);
    } else {
        programs_.erase(url);
    }
}

void Engine::ClearPagePrograms() {
    // Declared before the lock and so destroyed after its release: what the programs captured may
    // call the engine as it goes.
    std::map<std::string, PageProgram> doomed;
    std::lock_guard<std::mutex> lock(mutex_);
    doomed.swap(programs_);
}

bool Engine::RunInPage(int browserId, PageProgram program) {
    BrowserPtr b = FindBrowser(browserId);
    if (!b || !program) return false;
    // True means queued; RunProgram still does nothing if the browser has no valid context by
    // then.
    return PostRendererTask([this, b, program] { RunProgram(b, program); });
}

// Quiet means no fetch under way and no page task queued or running. Browser tasks do not count,
// so a later pump can start new work. One fixed deadline covers repeated wake-ups, and a timeout
// still checks the state once more.
bool Engine::WaitForQuiet(uint64_t realTimeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
    std::unique_lock<std::mutex> lock(mutex_);
    auto isQuiet = [this] { return fetching_ == 0 && rendererTasks_.empty() && !rendererBusy_; };
    while (!isQuiet()) {
        if (quiet_.wait_until(lock, deadline) == std::cv_status::timeout) return isQuiet();
    }
    return true;
}

size_t Engine::PendingBrowserWork() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return browserTasks_.size();
}

BrowserPtr Engine::FindBrowser(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = browsers_.find(id);
    return it == browsers_.end() ? nullptr : it->second;
}

std::vector<int> Engine::BrowserIds() const {
    std::lock_guard<std::mutex> lock(mutex_);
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

Settings Engine::GetSettings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

CommandLine Engine::GetCommandLine() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commandLine_;
}

// ClearPagePrograms takes mutex_ itself and so runs before the lock. Ids start at 1 again, so no
// browser may be left: a new one would replace its entry in browsers_.
void Engine::ResetRecords() {
    ClearPagePrograms();
    std::lock_guard<std::mutex> lock(mutex_);
    popups_.clear();
    shownMenus_ = 0;
    messages_.clear();
    settings_ = Settings{};
    commandLine_ = CommandLine{};
    nextId_ = 1;
}

}  // namespace browser
