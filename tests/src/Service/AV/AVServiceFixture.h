// The audio/video service loaded with the real thread and timer services (the test's thread is the UI thread, the
// AV thread is a real one) under the manual clock, over the process-wide adapter bound to the scripted SDK library.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Module/ModuleManager.h"
#include "Service/AV/AVService.h"
#include "Service/Thread/ThreadService.h"
#include "Service/Timer/TimerService.h"
#include "src/Service/Doubles/FakeConfig.h"
#include "src/Service/Doubles/UserSessionStub.h"
#include "src/Service/Thread/TrdTestSupport.h"
#include "support/vksdk/ScriptedSdk.h"
#include "win/Clock.h"

namespace avtest {

class AvSession : public UserSessionStub<AvSession> {
public:
    bool IsLogin() override { return login; }
    const SessionUserInfo& GetUserInfo() override { return info; }
    void OnForceOffline() override { ++forceOffline; }
    bool login = true;
    SessionUserInfo info;
    std::atomic<int> forceOffline{0};
};

// What one completion received, and on which thread.
struct Result {
    int calls = 0;
    int code = -1000;
    std::string text;
    std::thread::id thread;
};

inline ResultCallback Into(Result& r) {
    return [&r](int code, std::string text) {
        ++r.calls;
        r.code = code;
        r.text = std::move(text);
        r.thread = std::this_thread::get_id();
    };
}

class AVServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddRow<ThreadService>();
        AddRow<TimerService>();
        AddRow<FakeConfig>();
        AddRow<AvSession>();
        AddRow<AVService>();
        sdk = NS_VelkanliveSdk::ScriptedSdk::Instance();
        sdk->Reset();
        ModuleManager::LoadAll();
        av = AVService::Create();
        session = AvSession::Create();
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            return Get<ITrd>()->Send(
                ITrd::kAvThread, [&](void*) { avThread = std::this_thread::get_id(); }, nullptr);
        }));
        uiThread = std::this_thread::get_id();
    }
    void TearDown() override {
        sdk->WaitIdle();
        trdtest::PumpOnce();
        ModuleManager::Free();
        sdk->Reset();
    }

    template <class Impl>
    static void AddRow() {
        ModuleManager::Register(typeid(typename Impl::Interface), &Impl::InstanceRow, &Impl::ModuleRow,
                                &Impl::ExistsRow);
    }

    // Pumps (and lets the scripted SDK answer) until `r` (a Result or any record with `calls`) has been answered.
    template <class R>
    bool Wait(const R& r) {
        return trdtest::PumpUntil([&] {
            sdk->WaitIdle();
            return r.calls > 0;
        });
    }
    // Runs `fn` on the AV thread and waits for it.
    void OnAv(const std::function<void()>& fn) {
        Get<ITrd>()->Send(
            ITrd::kAvThread, [&](void*) { fn(); }, nullptr);
    }
    // Waits until the tasks posted to the AV thread so far have run (a sent task would overtake them) and the
    // scripted SDK's threads have ended, a few rounds deep, as answers start further work.
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            sdk->WaitIdle();
            auto ran = std::make_shared<std::atomic<bool>>(false);
            Get<ITrd>()->Post(
                ITrd::kAvThread, [ran](void*) { ran->store(true); }, nullptr);
            EXPECT_TRUE(trdtest::PumpUntil([&] { return ran->load(); }));
        }
        sdk->WaitIdle();
        trdtest::PumpOnce();
    }
    void Advance(uint64_t ms) {
        clock->Advance(ms);
        for (int i = 0; i < 20; ++i) {
            trdtest::PumpOnce();
            sdk->WaitIdle();
        }
    }
    Result Started() {
        Result r;
        av->Start(Into(r));
        EXPECT_TRUE(Wait(r));
        return r;
    }
    Result Entered(const std::string& roomId = "r1") {
        Result r;
        av->EnterRoom(roomId, "", true, "", "", "", "file", Into(r));
        EXPECT_TRUE(Wait(r));
        return r;
    }
    Result Exited() {
        Result r;
        av->ExitRoom(Into(r));
        EXPECT_TRUE(Wait(r));
        return r;
    }
    std::string CurrentName() { return DeviceMgrName(av->CurrentDeviceMgr()); }

    ModuleManager::TestScope scope;
    win::ScopedManualClock clock{1'000'000, 1'700'000'000'000};
    NS_VelkanliveSdk::ScriptedSdk* sdk = nullptr;
    AVService* av = nullptr;
    AvSession* session = nullptr;
    std::thread::id avThread;
    std::thread::id uiThread;
};

}  // namespace avtest
