// The player on https locations of the loopback platform server: a file served under a certificate of the run's CA
// plays when the extra CA file names that CA, and is refused (status 4, no frame) when the server's certificate comes
// from another CA, when no extra CA file is named, and when the named file is no CA file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "PlayerTestSupport.h"
#include "net/MediaTls.h"
#include "player/PlayerControls.h"
#include "player/PlayerSDK.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"

namespace {

using namespace playersdk;
using playertest::Probe;
using playertest::TestMedia;
using playertest::WaitFor;

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PlayerHttpsServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerControls::Instance().Reset();
        PlayerControls::Instance().SetAudioSink([](const Samples&) {});
    }
    void TearDown() override {
        player_.reset();
        net::MediaTls::SetCaFileSource(nullptr);
        PlayerControls::Instance().Reset();
    }
    static void Serve(vktest::PlatformServer& server) {
        server.Route("GET", "/media/clip.mp4",
                     vktest::ServerReply::Bytes(FileBytes(TestMedia::Get().Clip()), "video/mp4"));
    }
    void TrustFile(const std::string& path) {
        net::MediaTls::SetCaFileSource([path] { return path; });
    }
    // Plays `url` until it ends or fails; answers the statuses.
    std::vector<int> Play(const std::string& url, Probe& probe) {
        probe.Attach(*player_);
        EXPECT_EQ(0, player_->Attach(url, nullptr, 0));
        EXPECT_EQ(0, player_->Play());
        EXPECT_TRUE(WaitFor([&] {
            return probe.HasStatus(kStatusFinished) || probe.HasStatus(kStatusConnectError) ||
                   probe.HasStatus(kStatusReadError);
        }));
        return probe.Statuses();
    }

    std::unique_ptr<PlayerSDK> player_ = std::make_unique<PlayerSDK>();
};

TEST_F(PlayerHttpsServerTest, AFileFromAServerOfTheTrustedCaPlays) {
    vktest::PlatformServer server;
    Serve(server);
    TrustFile(vktest::PlatformServer::CaFile());
    Probe probe;
    const std::vector<int> statuses = Play(server.HttpsUrl() + "/media/clip.mp4", probe);
    EXPECT_TRUE(probe.HasStatus(kStatusFinished)) << ::testing::PrintToString(statuses);
    EXPECT_FALSE(probe.Frames().empty());
    EXPECT_FALSE(server.RequestsTo("/media/clip.mp4").empty());
}

TEST_F(PlayerHttpsServerTest, APeerTheTrustDoesNotVouchForIsRefused) {
    vktest::PlatformServerOptions other;
    other.otherCa = true;
    vktest::PlatformServer untrusted(other);
    Serve(untrusted);
    vktest::PlatformServer trusted;
    Serve(trusted);
    vktest::TempDir dir("mediatls");
    const std::string notCa = dir.Write("not-a-ca.pem", "no certificate in here\n");
    struct Case {
        const char* what;
        vktest::PlatformServer* server;
        std::string caFile;  // empty: the system's trust alone
    } cases[] = {
        {"a certificate of another CA", &untrusted, vktest::PlatformServer::CaFile()},
        {"the run's CA without the extra file", &trusted, ""},
        {"an extra file that holds no certificate", &trusted, notCa},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrustFile(c.caFile);
        player_ = std::make_unique<PlayerSDK>();
        Probe probe;
        const std::vector<int> statuses = Play(c.server->HttpsUrl() + "/media/clip.mp4", probe);
        EXPECT_EQ((std::vector<int>{kStatusConnectError}), statuses);
        EXPECT_TRUE(probe.Frames().empty());
        player_->Stop();
    }
    EXPECT_TRUE(untrusted.RequestsTo("/media/clip.mp4").empty()) << "no request reached the untrusted peer";
}

}  // namespace
