// The engine's process-wide state behind Api.h and TestControl.h: settings, application, browsers, the
// browser-side work queue run by the pump, the renderer thread and its queue, page loads on loader threads,
// page programs and the records tests read.
//
// Threads: every method is safe from any thread unless it says otherwise. Browser-side tasks run only in
// DoMessageLoopWork on the pump thread; renderer tasks only on the renderer thread, one at a time in posting order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browser/App.h"
#include "browser/Browser.h"
#include "browser/BrowserTypes.h"
#include "browser/Client.h"
#include "browser/CommandLine.h"
#include "browser/Page.h"
#include "browser/TestControl.h"

namespace browser {

class Engine {
public:
    static Engine& Instance();
    ~Engine();

    int ExecuteProcess(const MainArgs& args, std::shared_ptr<App> app);
    int Initialize(const MainArgs& args, const Settings& settings, std::shared_ptr<App> app);
    void Shutdown();
    bool IsInitialized() const;
    void DoMessageLoopWork();
    void RunMessageLoop();
    void QuitMessageLoop();

    bool CreateBrowser(const WindowInfo& info, std::shared_ptr<Client> client, const std::string& url);
    BrowserPtr CreateBrowserSync(const WindowInfo& info, std::shared_ptr<Client> client, const std::string& url);

    // Queues browser-side work and asks the application to pump.
    void PostBrowserTask(std::function<void()> task);
    // Queues renderer work; false when the renderer is not running.
    bool PostRendererTask(std::function<void()> task);

    // Starts a load in the browser's main frame: an address, or `html` shown under the address.
    void StartLoad(const BrowserPtr& browser, const std::string& url, std::optional<std::string> html);
    void Close(const BrowserPtr& browser);
    void Paint(const BrowserPtr& browser);
    void DeliverInput(const BrowserPtr& browser, const InputRecord& record);
    void ContextMenu(const BrowserPtr& browser);
    void OpenPopup(const BrowserPtr& browser, const std::string& url);
    void ShowDevTools(const BrowserPtr& browser, const WindowInfo& info);
    void DeliverToBrowser(const BrowserPtr& browser, ProcessMessagePtr message);
    void DeliverToRenderer(const BrowserPtr& browser, ProcessMessagePtr message);

    // One line into the engine's log file (no query strings: they may hold session ids).
    void Log(const std::string& line);

    // ---- Test controls ----
    void SetPageProgram(const std::string& url, PageProgram program);
    void ClearPagePrograms();
    bool RunInPage(int browserId, PageProgram program);
    bool WaitForQuiet(uint64_t realTimeoutMs);
    size_t PendingBrowserWork() const;
    BrowserPtr FindBrowser(int id) const;
    std::vector<int> BrowserIds() const;
    std::vector<test::Popup> Popups() const;
    int ShownMenuCount() const;
    std::vector<test::MessageRecord> Messages() const;
    Settings GetSettings() const;
    CommandLine GetCommandLine() const;
    void ResetRecords();

private:
    Engine() = default;
    void RendererLoop();
    void Commit(const BrowserPtr& browser, uint64_t seq, const std::string& url, const std::string& document,
                int status);
    void FinishLoad(const BrowserPtr& browser, uint64_t seq, int status);
    void FailLoad(const BrowserPtr& browser, uint64_t seq, int error, const std::string& url);
    void ReleaseContext(const BrowserPtr& browser, bool notify);
    void FinalClose(const BrowserPtr& browser);
    std::shared_ptr<App> GetApp() const;
    void RunProgram(const BrowserPtr& browser, const PageProgram& program);
    PageProgram FindProgram(const std::string& url) const;
    void ScheduleWork(int64_t delayMs);
    void ReapLoaders(bool all);
    void Record(test::MessageRecord record);

    mutable std::mutex mutex_;
    bool initialized_ = false;
    Settings settings_;
    std::shared_ptr<App> app_;
    CommandLine commandLine_;
    std::map<int, BrowserPtr> browsers_;
    int nextId_ = 1;

    // Browser side.
    std::deque<std::function<void()>> browserTasks_;
    std::condition_variable browserWake_;
    bool inWork_ = false;
    bool quitLoop_ = false;

    // Renderer.
    std::thread renderer_;
    std::deque<std::function<void()>> rendererTasks_;
    std::condition_variable rendererWake_;
    std::condition_variable quiet_;
    bool rendererStop_ = false;
    bool rendererBusy_ = false;

    // Loader threads (one per running fetch).
    struct Loader {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Loader> loaders_;
    int fetching_ = 0;

    // Test state.
    std::map<std::string, PageProgram> programs_;
    std::vector<test::Popup> popups_;
    int shownMenus_ = 0;
    std::vector<test::MessageRecord> messages_;
    std::mutex logMutex_;
};

}  // namespace browser
