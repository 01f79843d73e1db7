// Base of the audio/video service's fixtures over the real media library: the session's loopback fixture with the
// service module, the library's live back end on the same loopback server (its configuration and address routes
// answered), the IM and core-library hubs reset and the local engine the test installs. TearDown stops the library,
// moving the manual clock on while it does (its status tick sleeps on that clock).
#pragma once

#include <atomic>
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
    // makes the service.
    void SetUpService(std::shared_ptr<NS_VelkanliveSdk::LiveControl> engine) {
        SessionServerBase::SetUp();
        AddRow<AVService>();
        onair_test::UseLoopbackBackEnd(server);
        avcore::AvCoreHub::Instance().Reset();
        im::ImHub::Instance().Reset();
        IMManager::setIMCallback(nullptr);
        NS_VelkanliveSdk::SetLiveControl(std::move(engine));
        Live(kLargePath, R"({"code":"0","data":{"largeLive":0,"enableAAC":1}})");
        Live(kConfigPath, R"({"code":"0","data":{"config":{"superDefinition":{"fps1":"25"}}}})");
        Live(kAnalyticsPath, R"({"code":"0","data":{"isUploadFile":1,"uploadErrorLogTimeGap":30}})");
        Live(kIpPath, R"({"code":0,"data":{"ip":"203.0.113.5","isp":"x"}})");
        Start();
        av = AVService::Create();
    }
    void TearDown() override {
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

    AVService* av = nullptr;
};

}  // namespace onair_service_test
