// The application module: builds the program's folders and starts the log before any other module loads, brings
// the toolkit application up, runs and ends the message loop, fires the start-up and quit events and hands the
// loop's idle time to the registered idle handlers.
//
// Threads: UI thread; the folder, version and instance getters may be read from any thread after PreLoad.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "Module/ModuleSingleton.h"
#include "Service/App/IApp.h"
#include "toolkit/IIdleHandler.h"

class ISoUILoader;
class IHttpClient;

class AppService : public ModuleSingleton<AppService, IApp>, public toolkit::IIdleHandler {
public:
    AppService() = default;
    ~AppService() override = default;

    const std::string& GetWorkDir() override { return workDir_; }
    const std::string& GetAppDir() override { return appDir_; }
    const std::string& GetDocumentDir() override { return documentDir_; }
    const std::string& GetUiResDir() override { return uiResDir_; }
    const std::string& GetEmoticonDir() override { return emoticonDir_; }
    const std::string& GetGiftDir() override { return giftDir_; }
    const std::string& GetLogDir() override { return logDir_; }
    const std::string& GetYtxLogDir() override { return ytxLogDir_; }
    const std::string& GetWbssLogDir() override { return wbssLogDir_; }
    const std::string& GetCefLogDir() override { return cefLogDir_; }
    const std::string& GetConfigDir() override { return configDir_; }
    const std::string& GetTempDir() override { return tempDir_; }
    void* GetInstance() override { return instance_; }
    std::string GetVersion() override;
    void QueryPcVersion(PcVersionCallback done) override;
    win::HWND GetMainWndHandle() override;
    // Where GetMainWndHandle finds (or first makes) the main window: set by the entry point, which knows the window.
    void SetMainWndSource(std::function<win::HWND()> source);
    void Quit() override;
    bool IsQuit() override;
    void AddIdle(toolkit::IIdleHandler* handler) override;
    int RemoveIdle(toolkit::IIdleHandler* handler) override;

    void Load() override;
    void UnLoad() override {}

    // Entry-point steps.
    // Before any other module loads: keeps the instance, makes the toolkit loader, builds the folders, starts the log.
    void PreLoad(void* instance);
    // After every module has loaded: the toolkit application, the start-up event, the idle handler.
    void OnStartUp();
    // Runs the message loop until Quit; answers the loop's result.
    int Run();
    // After the loop has ended: fires the quit event (once).
    void OnQuit();

    // Idle dispatch of the message loop.
    bool OnIdle() override;

private:
    bool quit_ = false;
    bool quitEventFired_ = false;
    std::string workDir_, appDir_, documentDir_, uiResDir_, emoticonDir_, giftDir_, logDir_, ytxLogDir_, wbssLogDir_,
        cefLogDir_, configDir_, tempDir_;
    void* instance_ = nullptr;
    ISoUILoader* loader_ = nullptr;
    std::function<win::HWND()> mainWndSource_;
    IHttpClient* http_ = nullptr;
    std::set<toolkit::IIdleHandler*> idleHandlers_;
};
