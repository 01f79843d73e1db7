// Shared set-up of the browser module's tests: the UI fixture (toolkit application over the program's resources,
// a timer double on thread timers), in-memory configuration, a user session whose record tests fill, the real
// thread service with the test thread as thread 0, and the browser module started through CefLoader::InitCef.
// PumpUntil runs thread 0's messages and waits (real time, bounded) for WebKit's processes in between; pages come
// from files beside the tests (tests/src/UI/cef/pages).
#pragma once

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Module/ModuleRegistrar.h"
#include "Service/App/IApp.h"
#include "Service/Org/Company.h"
#include "Service/Thread/ThreadService.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/cef/CefLoader.h"
#include "UI/cef/OsrWebCtrl.h"
#include "browser/Api.h"
#include "browser/TestControl.h"
#include "src/Service/Doubles/FakeConfig.h"
#include "src/Service/Doubles/UserSessionStub.h"
#include "src/UI/UiTestEnv.h"
#include "support/SourcePaths.h"
#include "support/TempDir.h"
#include "toolkit/IIdleHandler.h"
#include "win/InputState.h"

namespace ceftest {

inline std::string PageText(const std::string& name) {
    std::ifstream in(vktest::SourceRoot() + "/tests/src/UI/cef/pages/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The user session with records tests fill directly (no current company until a test sets one).
class SessionDouble : public UserSessionStub<SessionDouble> {
public:
    const SessionUserInfo& GetUserInfo() override { return user; }
    const PersonInfo& GetPersonInfo() override { return person; }
    Company* GetCurCompany() override { return hasCompany ? &company : nullptr; }
    SessionUserInfo user;
    PersonInfo person;
    Company company;
    bool hasCompany = false;
};

// The application module with folders in a temporary folder and a record of the idle handlers, which it runs, as
// the real one does, when a modal loop (a message box) hands it its idle time.
class AppDouble : public ModuleSingleton<AppDouble, IApp>, public toolkit::IIdleHandler {
public:
    AppDouble() : dir_(temp_.Path() + "/"), cefDir_(dir_ + "cef/") {}
    const std::string& GetWorkDir() override { return dir_; }
    const std::string& GetAppDir() override { return dir_; }
    const std::string& GetDocumentDir() override { return dir_; }
    const std::string& GetUiResDir() override { return dir_; }
    const std::string& GetEmoticonDir() override { return dir_; }
    const std::string& GetGiftDir() override { return dir_; }
    const std::string& GetLogDir() override { return dir_; }
    const std::string& GetYtxLogDir() override { return dir_; }
    const std::string& GetWbssLogDir() override { return dir_; }
    const std::string& GetCefLogDir() override { return cefDir_; }
    const std::string& GetConfigDir() override { return dir_; }
    const std::string& GetTempDir() override { return dir_; }
    void* GetInstance() override { return this; }
    std::string GetVersion() override { return "5.3.4.138"; }
    void QueryPcVersion(PcVersionCallback) override {}
    win::HWND GetMainWndHandle() override { return nullptr; }
    void Quit() override {}
    bool IsQuit() override { return false; }
    void AddIdle(toolkit::IIdleHandler* handler) override { idle.push_back(handler); }
    int RemoveIdle(toolkit::IIdleHandler* handler) override {
        const auto old = idle.size();
        std::erase(idle, handler);
        return static_cast<int>(old - idle.size());
    }
    bool OnIdle() override {
        bool more = false;
        const std::vector<toolkit::IIdleHandler*> handlers = idle;  // a handler may remove itself
        for (toolkit::IIdleHandler* handler : handlers) {
            if (std::find(idle.begin(), idle.end(), handler) != idle.end() && handler->OnIdle()) more = true;
        }
        return more;
    }
    std::vector<toolkit::IIdleHandler*> idle;

private:
    vktest::TempDir temp_{"cef"};
    std::string dir_;
    std::string cefDir_;
};

template <class Impl>
void AddRow() {
    ModuleManager::Register(typeid(typename Impl::Interface), &Impl::InstanceRow, &Impl::ModuleRow, &Impl::ExistsRow);
}

template <class Impl>
void ReleaseIfMade() {
    if (Impl::ExistsRow()) Impl::ModuleRow()->Release();
}

class CefFixture : public uitest::UiFixture {
protected:
    void SetUp() override {
        // A quit left in this thread's queue by an earlier test would hold back every timer.
        win::MSG quit;
        while (win::PeekMessage(&quit, nullptr, win::WM_QUIT, win::WM_QUIT, win::PM_REMOVE)) {
        }
        uitest::UiFixture::SetUp();
        win::test::ResetInputState();
        AddRow<AppDouble>();
        AddRow<FakeConfig>();
        AddRow<ThreadService>();
        AddRow<SessionDouble>();
        AddRow<CefLoader>();
        app_->RegisterWindowClass<OsrWebCtrl>();
        ASSERT_TRUE(Get<ITrd>()->RegThread(ITrd::kUiThread));
        Global()->SetString("browser.pageHosts", "127.0.0.1");
    }
    void TearDown() override {
        toolkit::test::RunUntilIdle();
        browser::test::Reset();
        toolkit::test::RunUntilIdle();
        Get<ITrd>()->UnregThread(ITrd::kUiThread);
        ReleaseIfMade<CefLoader>();
        ReleaseIfMade<SessionDouble>();
        ReleaseIfMade<ThreadService>();
        ReleaseIfMade<FakeConfig>();
        ReleaseIfMade<AppDouble>();
        win::test::ResetInputState();
        uitest::UiFixture::TearDown();
    }

    ConfigStore* Global() { return Get<IConfig>()->GlobalStore(); }
    SessionUserInfo& User() { return SessionDouble::Create()->user; }
    CefLoader* Loader() { return CefLoader::Create(); }
    void StartBrowser() { Loader()->InitCef(); }

    // Runs thread 0 until `pred` holds (at most sixty seconds of real time: WebKit's first start on a loaded machine
    // takes many seconds in a sanitizer build).
    template <class Pred>
    bool PumpUntil(Pred pred) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            toolkit::test::RunUntilIdle();
            if (pred()) return true;
            browser::test::WaitForWork(50);
        }
        return pred();
    }
    // Lets the work the engine has at hand finish.
    void Settle() {
        for (int i = 0; i < 5; ++i) {
            toolkit::test::RunUntilIdle();
            browser::test::WaitForWork(10);
        }
        toolkit::test::RunUntilIdle();
    }
    // Runs `script` in the page of browser `id` and answers its result ("<no result>" when it threw).
    std::string Script(int id, const std::string& script) {
        return browser::test::EvaluateScript(id, script).value_or("<no result>");
    }
};

}  // namespace ceftest
