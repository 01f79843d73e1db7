// The outside program over the shared media library: the loopback platform server plays the live back end and nginx
// the CDN; the program, built from the library's public headers alone, points the library at the server, enters a
// room, pushes a media file (made by the ffmpeg program) to nginx and pulls the stream back at the file's rate. The
// back end hears the whole run, in order.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/PlatformServer.h"
#include "support/RtmpServer.h"
#include "support/TempDir.h"

namespace {

constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";
constexpr char kFilmFps[] = "15";

// The live token as the platform hands it out: the text combined with the init-token key's default byte, in base64.
std::string LiveToken(const std::string& text) {
    std::string scrambled = text;
    for (char& c : scrambled) c = static_cast<char>(static_cast<unsigned char>(c) ^ 0x5A);
    std::string out(4 * ((scrambled.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(scrambled.data()), static_cast<int>(scrambled.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

class OutsideRunMediaTest : public ::testing::Test {
protected:
    void Reply(const std::string& path, const std::string& body) {
        server.Route("POST", path, vktest::ServerReply::Text(body, 200, "application/json"));
    }
    // The back end's answers: the anchor's room lists the push "s60" among the streams its CDN (nginx) serves.
    void RouteBackEnd() {
        const std::string cdn = "@127.0.0.1:" + std::to_string(rtmp.Port());
        Reply("/live/largeLive/getConfig.do", R"({"code":"0","data":{"largeLive":0,"enableAAC":1}})");
        Reply("/live/config/getConfig.do", R"({"code":"0","data":{"config":{}}})");
        Reply("/live/config/bruried/getConfig.do", R"({"code":"0","data":{"isUploadFile":0,"isUpload2":0}})");
        Reply("/service/getIpInfo2.php", R"({"code":0,"data":{"ip":"203.0.113.5","isp":"x"}})");
        Reply("/live/sdk/getRtcTokenStr.do", R"({"code":"0","data":{"tokenStr":""}})");
        const std::string room = R"({"code":"0","msg":"ok","data":{"masterId":"anchor1","di_v2":0,"mix":0,)"
                                 R"("meeting":0,"multiPush":0,"roomId":77,"msu":"127.0.0.1","msp":1935,"txid":3,)"
                                 R"("pf":0,"config":{},"pullStreams":[{"uid":"peer","mid":"anchor1","sn":"s60",)"
                                 R"("sid":60,"st":3001,"ss":1,"di_v2":0,"t":1,"dn":")" +
                                 cdn + R"(","can":"live"}]}})";
        Reply("/live/sdk/entryLiveRoomAnchor.do", room);
        Reply("/live/sdk/entryLiveRoom.do", room);
        Reply("/live/sdk/applyPushStream.do",
              R"({"code":"0","data":{"direction":1,"encrypt":0,"pushStreams":[{"url":")" + rtmp.Url("s60") +
                  R"(","streamType":3001,"streamName":"s60","streamId":60}],"pullStreams":[]}})");
        Reply("/live/sdk/startPush2.do", R"({"code":"0","msg":"push stream succ","data":{}})");
        Reply("/live/sdk/pausePush2.do", kOk);
        Reply("/live/sdk/leaveLiveRoomAnchor.do", kOk);
        Reply("/live/sdk/leaveLiveRoom.do", kOk);
    }

    // Makes the film and runs the program with it; its exit status must be 0. Answers its output.
    std::string Run(vktest::TempDir& dir) {
        const std::string film = dir.File("film.mp4");
        EXPECT_EQ(0, vktest::ChildProcess::Run(
                         {"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                          std::string("testsrc=duration=30:size=320x240:rate=") + kFilmFps, "-f", "lavfi", "-i",
                          "sine=frequency=440:duration=30", "-shortest", "-pix_fmt", "yuv420p", film},
                         dir.File("ffmpeg.txt"), 60'000))
            << dir.Read("ffmpeg.txt");
        const std::vector<std::string> argv = {VK_OUTSIDE_RUN,
                                               "127.0.0.1:" + std::to_string(server.HttpPort()),
                                               LiveToken("tok1;1400000001;sig-secret-1;biz_"),
                                               dir.Path(),
                                               film,
                                               kFilmFps};
        const int status = vktest::ChildProcess::Run(argv, dir.File("run.log"), 240'000);
        const std::string run = dir.Read("run.log");
        EXPECT_EQ(0, status) << run << rtmp.Log();
        return run;
    }

    vktest::PlatformServer server;
    vktest::RtmpServer rtmp;
};

TEST_F(OutsideRunMediaTest, AProgramOverTheSharedLibraryEntersPushesPullsBackAndLeaves) {
    ASSERT_TRUE(rtmp.Ok()) << rtmp.Log();
    RouteBackEnd();
    vktest::TempDir dir("outside_run");
    const std::string run = Run(dir);
    EXPECT_NE(std::string::npos, run.find("outside run: every step done")) << run;
    // The library's requests went to the server the settings named, in the run's order. The stop's report and the
    // leave go out on request threads of their own once the push has started, so they may arrive in either order.
    std::vector<std::string> paths;
    for (const auto& request : server.Requests()) {
        if (request.path.rfind("/live/sdk/", 0) == 0) paths.push_back(request.path);
    }
    const std::vector<std::string> wanted = {"/live/sdk/entryLiveRoomAnchor.do", "/live/sdk/applyPushStream.do",
                                             "/live/sdk/startPush2.do"};
    size_t at = 0;
    size_t started = paths.size();
    for (size_t i = 0; i < paths.size(); ++i) {
        if (at < wanted.size() && paths[i] == wanted[at] && ++at == wanted.size()) started = i;
    }
    EXPECT_EQ(wanted.size(), at) << ::testing::PrintToString(paths);
    for (const char* last : {"/live/sdk/pausePush2.do", "/live/sdk/leaveLiveRoomAnchor.do"}) {
        EXPECT_NE(
            std::find(paths.begin() + static_cast<std::ptrdiff_t>(std::min(started, paths.size())), paths.end(), last),
            paths.end())
            << last << " after the start: " << ::testing::PrintToString(paths);
    }
}

}  // namespace
