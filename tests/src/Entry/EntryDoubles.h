// Module doubles for running the program's entry in-process: the browser start-up module, the user session and a
// probe module that records the order of start-up and shut-down and can hang or end start-up on request.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Module/ModuleManager.h"
#include "Module/ModuleSingleton.h"
#include "Service/App/IApp.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/cef/ICefLoader.h"
#include "src/Service/Doubles/UserSessionStub.h"

// One shared record of what happened, in order.
struct EntryTrace {
    static std::vector<std::string>& Steps() {
        static std::vector<std::string> steps;
        return steps;
    }
    static void Add(const std::string& step) {
        static std::mutex mutex;
        std::lock_guard<std::mutex> lock(mutex);
        Steps().push_back(step);
    }
};

class CefLoaderDouble : public ModuleSingleton<CefLoaderDouble, ICefLoader> {
public:
    bool ExecuteProcess() override {
        EntryTrace::Add("ExecuteProcess");
        if (onExecuteProcess) onExecuteProcess();
        return subProcess;
    }
    void InitCef() override { EntryTrace::Add("InitCef"); }
    void Reserved() override {}
    int RunMessageLoop() override { return 0; }

    static inline bool subProcess = false;
    static inline std::function<void()> onExecuteProcess;
};

class UserSessionDouble : public UserSessionStub<UserSessionDouble> {
public:
    const SessionUserInfo& GetUserInfo() override { return user; }
    HttpContext* GetAppContext(int) override { return nullptr; }
    void OnForceOffline() override { ForceOfflineEvent(); }
    SessionUserInfo user;
};

class IEntryProbe {
public:
    virtual ~IEntryProbe() = default;
};

// Loads in its row, records start-up, the quit event and shut-down, and runs the test's hooks.
class EntryProbe : public ModuleSingleton<EntryProbe, IEntryProbe> {
public:
    ~EntryProbe() override { EntryTrace::Add("Release"); }
    void Load() override {
        EntryTrace::Add("Load");
        if (onLoad) onLoad();
        app_ = Get<IApp>();
        app_->StartUpEvent += StartUp{this};
        app_->QuitEvent += Quit{this};
    }
    void UnLoad() override {
        EntryTrace::Add("UnLoad");
        app_->StartUpEvent -= StartUp{this};
        app_->QuitEvent -= Quit{this};
    }

    // Runs inside Load (for example, a hang on the clock).
    static inline std::function<void()> onLoad;
    // Runs on the start-up event; by default the program quits at once.
    static inline std::function<void(IApp*)> onStartUp = [](IApp* app) { app->Quit(); };
    static inline std::function<void()> onQuit;

private:
    struct StartUp {
        EntryProbe* self;
        void operator()() const {
            EntryTrace::Add("StartUpEvent");
            if (onStartUp) onStartUp(self->app_);
        }
    };
    struct Quit {
        EntryProbe* self;
        void operator()() const {
            EntryTrace::Add("QuitEvent");
            if (onQuit) onQuit();
        }
    };
    IApp* app_ = nullptr;
};
