// The engine's process-wide state in the client process, behind Api.h and TestControl.h: the settings and
// application of the running engine, the browsers, the queue of browser-side work that the pump runs, the pump of
// GTK's and WebKit's main context, the extra CA file's trust, the engine's log and the records tests read.
//
// Guarantees: browser-side work (the clients' callbacks) runs only inside DoMessageLoopWork (or the test controls'
// own pumping), on the pump thread, in the order it was queued; each pump asks OnScheduleMessagePumpWork for the
// next one with the delay of the earliest due GLib source or layer deadline, and the watcher thread asks with 0
// when one of the context's descriptors becomes ready.
//
// Threads: PostTask, ScheduleWork, the records and GetSettings are safe from any thread; everything else runs on
// the pump thread (the thread that called cef_initialize).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browser/App.h"
#include "browser/BrowserTypes.h"
#include "browser/Client.h"
#include "browser/CommandLine.h"
#include "browser/TestControl.h"
#include "browser/view/Pump.h"
#include "browser/view/TlsTrust.h"
#include "browser/view/ViewBrowser.h"

struct _WebKitWebContext;
struct _WebKitWebView;
struct _GtkWidget;

namespace browser {

class Engine {
public:
    static Engine& Instance();
    ~Engine();

    int ExecuteProcess(const MainArgs& args, std::shared_ptr<App> app);
    int Initialize(const MainArgs& args, const Settings& settings, std::shared_ptr<App> app);
    // Closes every browser without callbacks and stops; `endProcesses` also lets go of the WebKit context, so WebKit
    // ends its processes (a later Initialize makes a new one).
    void Shutdown(bool endProcesses);
    bool IsInitialized() const { return initialized_; }
    void DoMessageLoopWork();
    void RunMessageLoop();
    void QuitMessageLoop();

    bool CreateBrowser(const WindowInfo& info, std::shared_ptr<Client> client, const std::string& url,
                       const BrowserSettings& settings);
    BrowserPtr CreateBrowserSync(const WindowInfo& info, std::shared_ptr<Client> client, const std::string& url,
                                 const BrowserSettings& settings);

    // ---- Layer ----
    // Queues browser-side work for the next pump and asks for one.
    void PostTask(std::function<void()> task);
    // Asks the application for pump work after `delayMs` (any thread).
    void ScheduleWork(int64_t delayMs);
    // Asks for pump work now, unless a pump pass is running on this thread (it asks for the next one itself).
    void RequestWork();
    // The WebKit context, made now when the engine runs and has none yet (null when it cannot be made).
    _WebKitWebContext* Context();
    const TlsTrust& Trust() const { return trust_; }
    Settings GetSettings() const;
    // One line into the engine's log file.
    void Log(const std::string& line);
    void Remove(int browserId);
    std::shared_ptr<ViewBrowser> Find(int browserId) const;
    void RecordMessage(test::MessageRecord record);
    void RecordPopup(test::Popup popup);
    void CountMenu();

    // ---- Test controls ----
    bool WaitForWork(uint64_t realTimeoutMs);
    size_t PendingBrowserWork() const;
    std::optional<std::string> EvaluateScript(int browserId, const std::string& script, uint64_t realTimeoutMs);
    std::vector<int> BrowserIds() const;
    std::vector<test::Popup> Popups() const;
    int ShownMenuCount() const;
    std::vector<test::MessageRecord> Messages() const;
    CommandLine GetCommandLine() const;
    void ResetRecords();

private:
    Engine() = default;
    std::shared_ptr<App> GetApp() const;
    bool RunTasks();
    bool RunDue();
    uint64_t NextDue() const;
    // The view new views are related to: a blank page of the engine's own that keeps the one web process alive
    // between browsers, made with the first browser.
    _WebKitWebView* RelatedView();

    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    std::shared_ptr<App> app_;
    Settings settings_;
    CommandLine commandLine_;
    std::vector<test::Popup> popups_;
    int shownMenus_ = 0;
    std::vector<test::MessageRecord> messages_;
    std::mutex logMutex_;

    std::thread::id pumpThread_;

    // Pump thread only.
    bool initialized_ = false;
    bool inWork_ = false;
    bool quit_ = false;
    std::unique_ptr<Pump> pump_;
    TlsTrust trust_;
    std::map<int, std::shared_ptr<ViewBrowser>> browsers_;
    _GtkWidget* keeper_ = nullptr;  // the off-screen window of the blank page that keeps the web process
};

}  // namespace browser
