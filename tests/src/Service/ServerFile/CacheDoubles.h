// Test doubles for the file caches: an application module with folders a test chooses, and a user session whose
// user record a test sets before firing its login event.
#pragma once

#include <string>

#include "Module/ModuleSingleton.h"
#include "Service/App/IApp.h"
#include "Service/UserSession/IUserSession.h"
#include "src/Service/Doubles/UserSessionStub.h"

// Lets a test choose the document and UI resource folders. The other folders stay at a path that
// is not meant to exist, so code that starts using one of them does not touch real data.
class CacheTestApp : public ModuleSingleton<CacheTestApp, IApp> {
public:
    // Both folders are passed with a trailing slash, like the defaults. The getters return
    // references to these members, so a reference taken earlier sees the new value too.
    void SetDirs(std::string documents, std::string uiRes) {
        documents_ = std::move(documents);
        uiRes_ = std::move(uiRes);
    }
    const std::string& GetWorkDir() override { return other_; }
    const std::string& GetAppDir() override { return other_; }
    const std::string& GetDocumentDir() override { return documents_; }
    const std::string& GetUiResDir() override { return uiRes_; }
    const std::string& GetEmoticonDir() override { return other_; }
    const std::string& GetGiftDir() override { return other_; }
    const std::string& GetLogDir() override { return other_; }
    const std::string& GetYtxLogDir() override { return other_; }
    const std::string& GetWbssLogDir() override { return other_; }
    const std::string& GetCefLogDir() override { return other_; }
    const std::string& GetConfigDir() override { return other_; }
    const std::string& GetTempDir() override { return other_; }
    void* GetInstance() override { return nullptr; }
    std::string GetVersion() override { return "5.3.4.138"; }
    // The callback is dropped, so a test must not wait for a version answer.
    void QueryPcVersion(PcVersionCallback) override {}
    win::HWND GetMainWndHandle() override { return nullptr; }
    void Quit() override {}
    bool IsQuit() override { return false; }
    void AddIdle(toolkit::IIdleHandler*) override {}
    int RemoveIdle(toolkit::IIdleHandler*) override { return 0; }

private:
    std::string documents_ = "/nonexistent/";
    std::string uiRes_ = "/nonexistent/";
    std::string other_ = "/nonexistent/";
};

// Hands out its public record by reference. Fill in the record before firing LoginEvent, since
// listeners may read the user's id and folder while the event runs.
class CacheTestSession : public UserSessionStub<CacheTestSession> {
public:
    const SessionUserInfo& GetUserInfo() override { return info; }
    HttpContext* GetAppContext(int) override { return nullptr; }
    void OnForceOffline() override {}

    SessionUserInfo info;
};
