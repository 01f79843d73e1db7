// A program whose SDK object fails its first init (the room engine's real-time token is refused by the loopback back
// end) and then goes on as a client would: with "again", an uninit, a second init (the token now granted) and a
// second uninit; with "exit", straight to the end of the process. Exit status: 0 when every step answered as it must
// and the process ended cleanly; 2 when the first init did not fail, 3 when an uninit gave no answer, 4 when the
// second init failed, 5 for a bad argument.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "LiveRequestTestSupport.h"
#include "RecordingLiveControl.h"
#include "common/KeyValueStore.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "livecontrol/LiveControl.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"

namespace {

using NS_VelkanliveSdk::VelkanLiveSDK;

constexpr char kOk[] = R"({"code":"0","data":{}})";
constexpr char kTokenText[] = "tok1;1400000001;sig-secret-1;biz_";
constexpr int kAnswerLimitS = 60;

// One completion's answer, awaited in real time with a limit.
class Answer {
public:
    NS_VelkanliveSdk::SdkCompletion Fn() {
        return [this](int code, const char* text) {
            std::lock_guard<std::mutex> lock(mutex_);
            code_ = code;
            text_ = text != nullptr ? text : "";
            ++calls_;
            changed_.notify_all();
        };
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(kAnswerLimitS), [this] { return calls_ > 0; });
    }
    int Code() {
        std::lock_guard<std::mutex> lock(mutex_);
        return code_;
    }
    std::string Text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    int code_ = 0;
    std::string text_;
};

void Route(vktest::PlatformServer& server, const char* path, const char* body) {
    server.Route("POST", path, vktest::ServerReply::Text(body, 200, "application/json"));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "again" && mode != "exit") return 5;
    vktest::PlatformServer server;
    Route(server, "/live/largeLive/getConfig.do", R"({"code":"0","data":{"largeLive":0,"enableAAC":1}})");
    Route(server, "/live/config/getConfig.do", R"({"code":"0","data":{"config":{}}})");
    Route(server, "/live/config/bruried/getConfig.do", R"({"code":"0","data":{"isUploadFile":0,"isUpload2":0}})");
    Route(server, "/service/getIpInfo2.php", R"({"code":0,"data":{"ip":"203.0.113.5","isp":"x"}})");
    server.RouteSequence("POST", "/live/sdk/getRtcTokenStr.do",
                         {vktest::ServerReply::Text(R"({"code":"5","msg":"refused"})", 200, "application/json"),
                          vktest::ServerReply::Text(kOk, 200, "application/json")});
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.HttpPort());
    for (const char* key : {"vksdk.live.host.prod", "vksdk.monitor.host.prod"}) {
        NS_VelkanliveSdk::SetSdkSetting(key, hostPort.c_str());
    }
    NS_VelkanliveSdk::SetSdkSetting("vksdk.live.scheme", "http");
    NS_VelkanliveSdk::SetSdkSetting("vksdk.ipInfo.url", server.HttpUrl().c_str());
    NS_VelkanliveSdk::SetSdkSetting("vksdk.room.vendorWaitMs", "5000");
    NS_VelkanliveSdk::SetLiveControl(std::make_shared<onair_test::RecordingLiveControl>());
    vktest::TempDir logs("failedinit");

    VelkanLiveSDK* sdk = VelkanLiveSDK::getInstance();
    sdk->SetEnvMode(0);
    sdk->SetLogPath(logs.Path().c_str());
    const std::string token = onair_test::MakeInitToken(kTokenText);
    Answer first;
    sdk->initSdk("app1", "u1", token.c_str(), "acct", first.Fn());
    if (!first.Wait() || first.Code() == 0) return 2;
    std::printf("first init: %d %s\n", first.Code(), first.Text().c_str());
    if (mode == "exit") return 0;

    Answer uninit;
    sdk->unInitSdk(uninit.Fn());
    if (!uninit.Wait()) return 3;
    std::printf("uninit after the failure: %d %s\n", uninit.Code(), uninit.Text().c_str());
    Answer second;
    sdk->initSdk("app1", "u1", token.c_str(), "acct", second.Fn());
    if (!second.Wait()) return 4;
    std::printf("second init: %d %s\n", second.Code(), second.Text().c_str());
    if (second.Code() != 0) return 4;
    Answer last;
    sdk->unInitSdk(last.Fn());
    if (!last.Wait()) return 3;
    std::printf("uninit: %d %s\n", last.Code(), last.Text().c_str());
    std::fflush(stdout);
    return 0;
}
