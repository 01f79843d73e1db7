// The browser start-up module: lets the program act as a browser sub-process, starts the engine with the
// program's settings and drives the engine's external message pump from thread 0: once per idle pass of the
// message loop, and on the pump requests the engine makes (at once for a delay of 0 or less, otherwise on one
// one-shot timer that a newer request replaces). Requests come to thread 0 by a post; a delayed one made on thread 0
// sets its timer there and then, so the loop still sleeps until the timer, a post or the engine's sources wake it.
//
// Threads: UI thread (thread 0), except SchedulePumpWork, which any thread may call; from another thread it only
// posts to thread 0.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "Module/ModuleSingleton.h"
#include "UI/cef/ICefLoader.h"
#include "UI/cef/IPumpScheduler.h"
#include "browser/BrowserTypes.h"
#include "toolkit/IIdleHandler.h"

class CefAppHanler;
class IApp;
class ITrd;
class ITimer;

class CefLoader : public ModuleSingleton<CefLoader, ICefLoader>, public toolkit::IIdleHandler, public IPumpScheduler {
public:
    CefLoader();
    ~CefLoader() override;

    bool ExecuteProcess() override;
    void InitCef() override;
    void Reserved() override {}
    int RunMessageLoop() override;
    void Load() override {}
    void UnLoad() override {}

    // Idle pass of the message loop: one piece of pump work; never asks for more idle time.
    bool OnIdle() override;
    // Any thread: the engine wants pump work after `delayMs`.
    void SchedulePumpWork(int64_t delayMs) override;

    // Tests.
    const browser::Settings& GetSettings() const { return settings_; }
    std::shared_ptr<CefAppHanler> GetAppHandler() const { return appHandler_; }
    uint64_t PendingTimerId() const;

private:
    struct PumpState;
    void EnsureAppHandler();

    browser::MainArgs mainArgs_;
    browser::Settings settings_;
    std::shared_ptr<CefAppHanler> appHandler_;
    IApp* app_ = nullptr;
    ITrd* trd_ = nullptr;
    std::shared_ptr<PumpState> pump_;
    std::thread::id uiThread_;  // the thread that started the engine: thread 0
};
