// The application module: the program's folders, instance handle and version, the start-up and quit events, the
// message loop's end and its idle handlers, and the main window's handle.
//
// Threads: UI thread, except the folder, version and instance getters, which any thread may read after start-up.
#pragma once

#include <functional>
#include <string>

#include "Module/HandlerList.h"
#include "win/Message.h"

namespace toolkit {
class IIdleHandler;
}

class IApp {
public:
    virtual ~IApp() = default;

    // Folders, each ending with "/".
    virtual const std::string& GetWorkDir() = 0;
    virtual const std::string& GetAppDir() = 0;
    virtual const std::string& GetDocumentDir() = 0;
    virtual const std::string& GetUiResDir() = 0;
    virtual const std::string& GetEmoticonDir() = 0;
    virtual const std::string& GetGiftDir() = 0;
    virtual const std::string& GetLogDir() = 0;
    virtual const std::string& GetYtxLogDir() = 0;
    virtual const std::string& GetWbssLogDir() = 0;
    virtual const std::string& GetCefLogDir() = 0;
    virtual const std::string& GetConfigDir() = 0;
    virtual const std::string& GetTempDir() = 0;
    // An opaque, pointer-sized program handle.
    virtual void* GetInstance() = 0;
    virtual std::string GetVersion() = 0;
    // Asks the platform for the newest client: (code, version number, caption, download URL), on the UI thread.
    using PcVersionCallback = std::function<void(int, std::string, std::string, std::string)>;
    virtual void QueryPcVersion(PcVersionCallback done) = 0;
    // The main window's handle, creating the main window first when it does not exist; null without a registry.
    virtual win::HWND GetMainWndHandle() = 0;
    // Ends the message loop (once).
    virtual void Quit() = 0;
    // True when the message loop is not running.
    virtual bool IsQuit() = 0;
    // Adds an idle handler unless null or present.
    virtual void AddIdle(toolkit::IIdleHandler* handler) = 0;
    // Removes an idle handler; answers how many were removed (0 or 1).
    virtual int RemoveIdle(toolkit::IIdleHandler* handler) = 0;

    // Fired once when start-up has finished loading the modules and the toolkit.
    HandlerList<void()> StartUpEvent;
    // Fired once on the UI thread after the message loop has ended and before the modules are freed, while windows
    // and timers still exist.
    HandlerList<void()> QuitEvent;
};
