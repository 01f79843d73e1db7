// The live-room fixture set up for the controller's network speed test: the test file and the upload on the
// loopback HTTPS server, a scripted echo probe, and the upload token answered through the scripted SDK.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "libVkLiveSdk/UploadTokenInfo.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "support/LiveRoomFixture.h"

namespace speedtest {

constexpr char kDownload[] = "/qblive/upload/networkDownloadTest.mp4";
constexpr char kUpload[] = "/speedtest/upload";

class SpeedTestFixture : public liveroomtest::LiveRoomFixture {
protected:
    using Peer = LiveRoomManagerTestPeer;

    void SetUp() override {
        LiveRoomFixture::SetUp();
        ConfigStore* global = Get<IConfig>()->GlobalStore();
        global->SetString("http.caFile", vktest::PlatformServer::CaFile());
        global->SetString("speedTest.downloadUrl", server.HttpsUrl() + kDownload);
        global->SetString("speedTest.uploadUrl", server.HttpsUrl() + kUpload);
        server.Route("GET", kDownload, vktest::ServerReply::Large(300 * 1024, "video/mp4"));
        Echo(120);
    }
    // Every request answered after `ms`.
    void Echo(int ms) {
        Peer::SetPingProbe(mgr, [ms](int argc, char** argv, const PingCallback& report) {
            EXPECT_EQ(argc, 2);
            EXPECT_STREQ(argv[1], "127.0.0.1");
            int stop = 0;
            for (int i = 0; i < 3 && !stop; ++i) {
                report(-1, stop);
                if (!stop) report(ms, stop);
            }
            return 0;
        });
    }
    bool AnswerToken(const char* key, const char* token, const char* requestId) {
        NS_VelkanliveSdk::UploadTokenInfo info;
        std::snprintf(info.fileName, sizeof(info.fileName), "%s", key);
        std::snprintf(info.uploadToken, sizeof(info.uploadToken), "%s", token);
        std::snprintf(info.requestId, sizeof(info.requestId), "%s", requestId);
        return trdtest::PumpUntil([&] { return sdk->AnswerUploadToken(&info); });
    }
    bool Ended() {
        return trdtest::PumpUntil([&] { return !Peer::SpeedTestRunning(mgr); });
    }
};

}  // namespace speedtest
