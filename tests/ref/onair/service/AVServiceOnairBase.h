// Base of the audio/video service's fixtures over the real media library: the session's loopback fixture with the
// service module, the library's live back end on the same loopback server (its configuration and address routes
// answered), the IM and core-library hubs reset and the local engine the test installs. TearDown stops the library,
// moving the manual clock on while it does (its status tick sleeps on that clock). Tests whose media runs put the
// manual clock on libobs's own clock (the real monotonic one) and let it follow that clock while the media runs.
#pragma once

#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "Service/AV/AVService.h"
#include "avcore/AvCoreHub.h"
#include "im/ImHub.h"
#include "libim/IMManager.h"
#include "libonair/LiveRequestTestSupport.h"
#include "libonair/LiveServerFixture.h"
#include "livecontrol/LiveControl.h"
#include "src/Service/UserSession/SessionServerBase.h"

namespace onair_service_test {

class AVServiceOnairBase : public sessiontest::SessionServerBase {
protected:
    static constexpr const char* kLargePath = "/live/largeLive/getConfig.do";
    static constexpr const char* kConfigPath = "/live/config/getConfig.do";
    static constexpr const char* kAnalyticsPath = "/live/config/bruried/getConfig.do";
    static constexpr const char* kIpPath = "/service/getIpInfo2.php";

    // Installs `engine` as the library's local engine, answers the library's start-up routes, loads the modules and
    // makes the service. With `media`, the manual clock first moves to libobs's clock, before anything waits on it.
    void SetUpService(std::shared_ptr<NS_VelkanliveSdk::LiveControl> engine, bool media = false) {
        if (media) CatchUpWithRealTime();
        SessionServerBase::SetUp();
        AddRow<AVService>();
        onair_test::UseLoopbackBackEnd(server);
        avcore::AvCoreHub::Instance().Reset();
        im::ImHub::Instance().Reset();
        IMManager::setIMCallback(nullptr);
        NS_VelkanliveSdk::SetLiveControl(std::move(engine));
        Live(kLargePath, R"({"code":"0","data":{"largeLive":0,"enableAAC":1}})");
        Live(kConfigPath, R"({"code":"0","data":{"config":{"superDefinition":{"fps1":"25"}}}})");
        // Media tests move the clock far ahead: they let the library upload no logs on its timers.
        Live(kAnalyticsPath, media ? R"({"code":"0","data":{"isUploadFile":0,"isUpload2":0}})"
                                   : R"({"code":"0","data":{"isUploadFile":1,"uploadErrorLogTimeGap":30}})");
        Live(kIpPath, R"({"code":0,"data":{"ip":"203.0.113.5","isp":"x"}})");
        Start();
        av = AVService::Create();
    }
    void TearDown() override {
        StopFollowingRealTime();
        onair_test::Waiter::WaitRequestsEnded();
        std::atomic<bool> done{false};
        std::thread worker([&] {
            NS_VelkanliveSdk::VelkanLiveSDK::getInstance()->unInitSdk(nullptr);
            done.store(true);
        });
        while (!done.load()) {
            if (std::optional<uint64_t> deadline = clock->PendingDeadline()) {
                clock->Advance(*deadline - clock->NowMs());
            } else {
                std::this_thread::yield();
            }
        }
        worker.join();
        im::ImHub::Instance().Drain();
        SessionServerBase::TearDown();
        im::ImHub::Instance().Reset();
        avcore::AvCoreHub::Instance().Reset();
        NS_VelkanliveSdk::SetLiveControl(nullptr);
        onair_test::ForgetLoopbackBackEnd();
        onair_test::ResetLiveRequest();
    }

    void Live(const char* path, const char* body) {
        server.Route("POST", path, vktest::ServerReply::Text(body, 200, "application/json"));
    }

    // Frames carry the clock layer's time and libobs mixes and encodes them on the real monotonic clock: while media
    // runs, the manual clock keeps up with that clock.
    void FollowRealTime() {
        CatchUpWithRealTime();
        following = true;
        follower = std::thread([this] {
            while (following.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                CatchUpWithRealTime();
            }
        });
    }
    void StopFollowingRealTime() {
        following = false;
        if (follower.joinable()) follower.join();
    }

    AVService* av = nullptr;

private:
    void CatchUpWithRealTime() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const uint64_t realMs =
            static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1'000'000;
        const uint64_t manualMs = clock->NowMs();
        if (realMs > manualMs) clock->Advance(realMs - manualMs);
    }

    std::atomic<bool> following{false};
    std::thread follower;
};

}  // namespace onair_service_test
