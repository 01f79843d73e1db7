// The client's settings reach the shared media library: the real audio/video service hands the "vksdk." and "im."
// keys of app.config to the library through its exported call at the application's start-up, so the library's own
// requests of a password login (its initialisation) go to the loopback platform server the configuration names, over
// the scheme it names. This program links the shared library, as the client does.
#include <string>

#include "Service/AV/AVService.h"
#include "src/Service/UserSession/SessionServerBase.h"
#include "support/GlDrivers.h"
#include "util/CUtils.h"
#include "vk_sdk/AvSdkByVK.h"

namespace {

using sessiontest::Into;
using sessiontest::Result;

constexpr char kLargePath[] = "/live/largeLive/getConfig.do";
constexpr char kConfigPath[] = "/live/config/getConfig.do";
constexpr char kRtcTokenPath[] = "/live/sdk/getRtcTokenStr.do";
constexpr char kAnalyticsPath[] = "/live/config/bruried/getConfig.do";
constexpr char kIpPath[] = "/service/getIpInfo2.php";

// The live token as the platform hands it out: the text combined with the init-token key's default byte, in base64.
std::string LiveToken(const std::string& text) {
    std::string scrambled = text;
    for (char& c : scrambled) c = static_cast<char>(static_cast<unsigned char>(c) ^ 0x5A);
    return vklive::CUtils::base64_encode(reinterpret_cast<const unsigned char*>(scrambled.data()),
                                         static_cast<unsigned int>(scrambled.size()));
}

class AVServiceSettingsServerTest : public sessiontest::SessionServerBase {
protected:
    void SetUp() override {
        // The password login starts the library's local engine, whose end unloads the GL drivers under libobs's
        // graphics: kept loaded, what they keep is no leak at the program's end.
        vktest::KeepGlDriversLoaded();
        SessionServerBase::SetUp();
        AddRow<AVService>();
        for (const char* path : {kLargePath, kConfigPath, kRtcTokenPath, kAnalyticsPath, kIpPath}) {
            server.Route("POST", path, vktest::ServerReply::Text(R"({"code":"0","data":{}})", 200, "application/json"));
        }
    }
    void TearDown() override {
        if (NS_VelkanliveSdk::AvSdkByVK* adapter = NS_VelkanliveSdk::GetAvSdkByVK()) {
            Result done;
            adapter->unInitSdk([&](int code, const char* text) { Into(done)(code, text ? text : ""); });
        }
        SessionServerBase::TearDown();
        // The library keeps no setting of this program's server for the next one.
        for (const char* key : {"vksdk.live.host.prod", "vksdk.live.scheme", "vksdk.ipInfo.url",
                                "vksdk.monitor.host.prod", "vksdk.http.caFile"}) {
            NS_VelkanliveSdk::SetSdkSetting(key, nullptr);
        }
    }
    // app.config naming the loopback server as the live back end of the production environment (vksdk.env 0).
    std::string LibrarySettings() const {
        const std::string hostPort = "127.0.0.1:" + std::to_string(server.HttpPort());
        return "vksdk.env=0\nvksdk.live.host.prod=" + hostPort +
               "\nvksdk.live.scheme=http\nvksdk.ipInfo.url=" + server.HttpUrl() +
               "\nvksdk.monitor.host.prod=" + hostPort + "/mon\nvksdk.http.caFile=" + vktest::PlatformServer::CaFile() +
               "\nav.startRetryLimitMs=200\n";
    }
};

TEST_F(AVServiceSettingsServerTest, TheLibrarysRequestsGoWhereTheClientsConfigurationSays) {
    Start(LibrarySettings());
    ASSERT_NE(Get<IAVService>(), nullptr);
    server.Route("POST", kLoginPath, sessiontest::Reply("0", sessiontest::LoginBody("SID-1", "u1")));
    RouteChain("SIG-1", LiveToken("tok1;1400000001;sig-secret-1;biz_"));
    Result login = PasswordLogin();
    (void)login;  // the library's IM and engine may or may not come up here: what counts is where it asked
    EXPECT_TRUE(trdtest::PumpUntil([&] { return !server.RequestsTo(kLargePath).empty(); }))
        << "the core engine's first request";
    EXPECT_TRUE(trdtest::PumpUntil([&] { return !server.RequestsTo(kRtcTokenPath).empty(); }))
        << "the room engine's token request";
}

}  // namespace
