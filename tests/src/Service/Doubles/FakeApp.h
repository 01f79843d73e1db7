// A test double of the application module: fixed folders, and the start-up and quit events for tests to fire.
#pragma once

#include <string>

#include "Module/ModuleSingleton.h"
#include "Service/App/IApp.h"

// One string serves as the answer to all the folder getters, so a single SetDir moves the work,
// log, config and temp folders together. Quit only raises a flag that IsQuit reports; the process
// goes on, and nothing here lowers the flag again.
class FakeApp : public ModuleSingleton<FakeApp, IApp> {
public:
    const std::string& GetWorkDir() override { return dir_; }
    const std::string& GetAppDir() override { return dir_; }
    const std::string& GetDocumentDir() override { return dir_; }
    const std::string& GetUiResDir() override { return dir_; }
    const std::string& GetEmoticonDir() override { return dir_; }
    const std::string& GetGiftDir() override { return dir_; }
    const std::string& GetLogDir() override { return dir_; }
    const std::string& GetYtxLogDir() override { return dir_; }
    const std::string& GetWbssLogDir() override { return dir_; }
    const std::string& GetCefLogDir() override { return dir_; }
    const std::string& GetConfigDir() override { return dir_; }
    const std::string& GetTempDir() override { return dir_; }
    void* GetInstance() override { return nullptr; }
    std::string GetVersion() override { return "5.3.4.138"; }
    // The callback is dropped without a call, so code that waits for the version gets no answer
    // from this double.
    void QueryPcVersion(PcVersionCallback) override {}
    win::HWND GetMainWndHandle() override { return nullptr; }
    void Quit() override { quit_ = true; }
    bool IsQuit() override { return quit_; }
    // Every folder becomes `dir` (ending with "/").
    void SetDir(const std::string& dir) { dir_ = dir; }
    void AddIdle(toolkit::IIdleHandler*) override {}
    int RemoveIdle(toolkit::IIdleHandler*) override { return 0; }

private:
    // The getters hand out references to this string, so a reference taken before SetDir shows the
    // new folder afterwards.
    std::string dir_ = "/tmp/";
    bool quit_ = false;
};
