// Test fixture of the SDK object as one party against the loopback live back end and the IM, core-library and player
// hubs: the hubs reset, the local engine's double installed, the back end's init replies routed, the SDK object of
// type `Sdk` made and initialised for real; the other parties are hub peers. The object goes while the manual clock
// moves on, since its status tick sleeps on the clock.
//
// Subclasses route what their tests need and adjust the object in BeforeInit (after the object is made, before
// initSdk), act on the initialised object in AfterInit, and undo their settings in CleanUp (after the object went).
#pragma once

#include <gtest/gtest.h>
#include <jansson.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LiveBackEndPaths.h"
#include "LiveRequestTestSupport.h"
#include "LiveServerFixture.h"
#include "RecordingLiveControl.h"
#include "SdkServerSupport.h"
#include "avcore/AvCoreHub.h"
#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "libim/IMManager.h"
#include "libim/TXIM.h"
#include "livecontrol/LiveControl.h"
#include "player/PlayerControls.h"
#include "support/TempDir.h"
#include "win/Clock.h"

namespace onair_test {

template <class Sdk>
class SdkHubFixture : public LiveServerFixture {
protected:
    static constexpr char kSelf[] = "u1";
    static constexpr char kOkReply[] = R"({"code":"0","msg":"ok","data":{}})";
    static constexpr char kLiveCmdDesc[] = "VKIM_LIVE_CMD_DESC";  // the description of live system messages

    void SetUp() override {
        LiveServerFixture::SetUp();
        avcore::AvCoreHub::Instance().Reset();
        im::ImHub::Instance().Reset();
        playersdk::PlayerControls::Instance().Reset();
        playersdk::PlayerControls::Instance().SetAudioSink([](const playersdk::Samples&) {});
        IMManager::setIMCallback(nullptr);
        engine_ = std::make_shared<RecordingLiveControl>();
        NS_VelkanliveSdk::SetLiveControl(engine_);
        Reply(backend::kLargePath, R"({"code":"0","data":{"largeLive":0,"enableAAC":1}})");
        Reply(backend::kConfigPath, R"({"code":"0","data":{"config":{"superDefinition":{"fps1":"25"}}}})");
        Reply(backend::kAnalyticsPath, R"({"code":"0","data":{"isUploadFile":0,"isUpload2":0}})");
        server.Route(
            "POST", backend::kIpPath,
            vktest::ServerReply::Text(R"({"code":0,"data":{"ip":"203.0.113.5","isp":"cm"}})", 200, "application/json"));
        Reply(backend::kLeavePath, kOkReply);
        Reply(backend::kLeaveAnchorPath, kOkReply);
        sdk_ = std::make_unique<Sdk>();
        sdk_->SetLogPath(dir_.Path().c_str());
        sdk_->SetLiveRoomEventCallback(&events_);
        BeforeInit();
        Outcome init;
        sdk_->initSdk("app1", kSelf, MakeInitToken(backend::kTokenText).c_str(), "acct", init.Fn());
        ASSERT_TRUE(init.Wait());
        ASSERT_EQ((SdkCalls{{0, "success"}}), init.Calls());
        Settle();
        AfterInit();
    }
    void TearDown() override {
        Settle();
        avcore::AvCoreHub::Instance().Reset();
        IMManager::setIMCallback(nullptr);
        IMManager::getInstance()->setAnchorCheck(nullptr);
        im::ImHub::Instance().Drain();
        WhileAdvancing([&] { sdk_.reset(); });
        im::ImHub::Instance().Reset();
        playersdk::PlayerControls::Instance().Reset();
        NS_VelkanliveSdk::SetLiveControl(nullptr);
        CleanUp();
        LiveServerFixture::TearDown();
    }
    virtual void BeforeInit() {}
    virtual void AfterInit() {}
    virtual void CleanUp() {}

    void WhileAdvancing(const std::function<void()>& fn, uint64_t before = UINT64_MAX) {
        onair_test::WhileAdvancing(clock_, fn, before);
    }
    // Waits until the back end's requests, the IM entry threads, both hubs' reports and the double's calls are done.
    void Settle() {
        Waiter::WaitRequestsEnded();
        static_cast<TXIM*>(IMManager::getInstance())->WaitEntryThreads(10'000);
        im::ImHub::Instance().Drain();
        avcore::AvCoreHub::Instance().Drain();
        Waiter::WaitRequestsEnded();
        engine_->Flush();
        im::ImHub::Instance().Drain();
    }
    // Waits (real time) until `pred` holds.
    static bool Eventually(const std::function<bool()>& pred) {
        for (int i = 0; i < 4000; ++i) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pred();
    }
    // Moves the clock on, deadline by deadline (the join worker's pause, the status tick, the live-message pause),
    // until `pred` holds.
    bool AdvanceUntil(const std::function<bool()>& pred) {
        return Eventually([&] {
            Settle();
            if (pred()) return true;
            if (const std::optional<uint64_t> deadline = clock_->PendingDeadline()) {
                clock_->Advance(*deadline - clock_->NowMs());
            }
            return false;
        });
    }
    // Lets `ms` pass on the clock, deadline by deadline, and what that starts settle. Time moves on to the end when no
    // wait is pending before it (with nothing waiting, no deadline would ever come).
    void AdvanceBy(uint64_t ms) {
        const uint64_t until = clock_->NowMs() + ms;
        while (clock_->NowMs() < until) {
            Settle();
            const std::optional<uint64_t> deadline = clock_->PendingDeadline();
            clock_->Advance(std::min(deadline.value_or(until), until) - clock_->NowMs());
        }
        Settle();
    }
    // A peer logged in to the IM hub as `identifier`, a member of `group`.
    static std::shared_ptr<im::ImPeer> GroupPeer(const std::string& identifier, const std::string& group) {
        auto peer = im::ImHub::Instance().AddPeer();
        EXPECT_EQ(0, peer->Login(identifier));
        EXPECT_EQ(0, peer->Join(group));
        return peer;
    }
    // The live commands a peer received, each as "<cmd>" or "<cmd>:<answer>".
    static std::vector<std::string> LiveCommands(const im::ImPeer& peer) {
        std::vector<std::string> commands;
        for (const std::string& message : peer.Received()) {
            json_t* root = json_loads(message.c_str(), 0, nullptr);
            const json_t* elem = json_array_get(json_object_get(root, "message_elem_array"), 0);
            const char* desc = json_string_value(json_object_get(elem, "custom_elem_desc"));
            const char* data = json_string_value(json_object_get(elem, "custom_elem_data"));
            if (desc != nullptr && data != nullptr && std::string(desc) == kLiveCmdDesc) {
                json_t* command = json_loads(data, 0, nullptr);
                std::string text = std::to_string(json_integer_value(json_object_get(command, "cmd")));
                if (const json_t* answer = json_object_get(command, "a")) {
                    text += ":" + std::to_string(json_integer_value(answer));
                }
                commands.push_back(text);
                json_decref(command);
            }
            json_decref(root);
        }
        return commands;
    }
    // The live commands the peer received once it has `count` of them (some are sent from the SDK's own threads).
    std::vector<std::string> CommandsOnceThere(const im::ImPeer& peer, size_t count) {
        Eventually([&] {
            Settle();
            return LiveCommands(peer).size() >= count;
        });
        return LiveCommands(peer);
    }
    // A device of the local engine's lists.
    static NS_VelkanliveSdk::DeviceInfo Device(const std::string& id, int type) {
        NS_VelkanliveSdk::DeviceInfo info;
        std::strncpy(info.id, id.c_str(), sizeof(info.id) - 1);
        info.type = type;
        return info;
    }
    // The arguments of the core library's last call of that name, empty when none.
    static std::vector<std::string> CoreArgs(const std::string& call) {
        const auto calls = avcore::AvCoreHub::Instance().CallsOf(call);
        return calls.empty() ? std::vector<std::string>{} : calls.back().args;
    }
    static size_t CoreCount(const std::string& call) { return avcore::AvCoreHub::Instance().CallsOf(call).size(); }

    win::ScopedManualClock clock_;
    vktest::TempDir dir_;
    std::shared_ptr<RecordingLiveControl> engine_;
    RecordingRoomEvent events_;
    std::unique_ptr<Sdk> sdk_;
};

}  // namespace onair_test
