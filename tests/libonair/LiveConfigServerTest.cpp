// The live back-end client's configuration requests against the loopback server: the encoder configuration sized to
// the screen, the room engine's configuration taken over, the large-live switch, the analytics configuration and the
// IP lookup with its carrier.
#include <optional>
#include <string>

#include "LiveBackEndPaths.h"
#include "LiveServerFixture.h"
#include "common/JsonUtil.h"
#include "common/KeyValueStore.h"
#include "libVKLive/HttpEnterRoomResult.h"
#include "support/UnusedPort.h"
#include "util/TextConv.h"
#include "win/Display.h"

namespace {

using namespace onair_test::backend;

using NS_VelkanliveSdk::AnalyticsConfig;
using NS_VelkanliveSdk::AV_PARMS;
using onair_test::Waiter;

// Sends the live client's configuration requests to a loopback server and checks both what was
// sent and what the callbacks receive. The helpers Config, Large and Ip turn an asynchronous call
// into a returned pair by waiting for its callback. A test sets the reply for a path, makes the
// call, then reads the recorded requests. FailTransport points the client at an unused port, so
// tests use it as their last phase, after the checks that need the server.
class LiveConfigServerTest : public onair_test::LiveServerFixture {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        win::test::SetSystemMetric(win::SM_CXFULLSCREEN, 1920);
        // The work area is 40 lower than the full screen height of 1080, so a height clamped to
        // 1040 shows which of the two metrics was used.
        win::test::SetSystemMetric(win::SM_CYFULLSCREEN, 1040);
        win::test::SetSystemMetric(win::SM_CXSCREEN, 1920);
        win::test::SetSystemMetric(win::SM_CYSCREEN, 1080);
    }
    void TearDown() override {
        win::test::ResetDisplay();
        LiveServerFixture::TearDown();
    }
    std::pair<int, AV_PARMS> Config() {
        // The code -99 is one no test expects, so a callback that did not run fails the
        // comparison.
        std::pair<int, AV_PARMS> r{-99, {}};
        Waiter w;
        lr->GetLiveConfigInfo("app 1", [&](int code, AV_PARMS& p) {
            // The result is stored before Signal, because the waiting thread reads it as soon as
            // it wakes.
            r = {code, p};
            w.Signal();
        });
        // EXPECT is needed here: ASSERT_TRUE returns without a value, which does not compile in a
        // function that returns a pair.
        EXPECT_TRUE(w.Wait());
        return r;
    }
    std::pair<int, bool> Large() {
        // The flag starts as true so that an expected false has to come from the callback.
        std::pair<int, bool> r{-99, true};
        Waiter w;
        lr->getLargeLiveConfig("R1", "u1", [&](int l, bool aac) {
            r = {l, aac};
            w.Signal();
        });
        EXPECT_TRUE(w.Wait());
        return r;
    }
    std::pair<int, std::string> Ip() {
        std::pair<int, std::string> r{-99, ""};
        Waiter w;
        lr->queryIpInfo([&](int c, const char* t) {
            r = {c, t};
            w.Signal();
        });
        EXPECT_TRUE(w.Wait());
        return r;
    }
    void FailTransport() {
        VKLIVE_COMMON::Settings().Set("vksdk.live.host.1", "127.0.0.1:" + std::to_string(unused.Port()));
        // The IP lookup has a URL setting of its own, so changing the live host alone would leave
        // it reachable.
        VKLIVE_COMMON::Settings().Set("vksdk.ipInfo.url", "http://127.0.0.1:" + std::to_string(unused.Port()));
        // Called after the settings are written; its environment number 1 matches the suffix of
        // the host key above.
        lr->setEnv(1, false);
    }
    vktest::UnusedPort unused;
};

// In this reply the digit after a name picks the block: 1 is the camera, 2 the window and 3 the
// screen.
TEST_F(LiveConfigServerTest, SuperDefinitionRowsReachTheBlocksSizedToTheScreen) {
    Reply(kConfigPath, R"({"code":"0","data":{"config":{
        "superDefinition":{"fps1":"25","outputwidth1":"1366","outputheight1":"768","videorate1":"800",
                           "fps2":"10","outputheight2":"768","videorate2":"600",
                           "fps3":"15","outputwidth3":"1280abc","outputheight3":"720","videorate3":"1200"},
        "highDefinition":{"fps1":"20"},"standardDefinition":{"fps3":"8"},
        "colorformat1":"I420","ratecontrol1":"cbr","keyinsec1":"2","presetcpu1":"veryfast","profile1":"main",
        "samplerate1":"44100","channelsetup1":"2","audiobitrate1":"96","profile2":"high","presetcpu3":"fast"}}})");
    const auto r = Config();
    ASSERT_EQ(0, r.first);
    const AV_PARMS& p = r.second;
    EXPECT_EQ("25", p.camera.fps);
    EXPECT_EQ("1366", p.camera.outputwidth);  // camera texts as received
    EXPECT_EQ("768", p.camera.outputheight);
    EXPECT_EQ("800", p.camera.videorate);
    EXPECT_EQ("main", p.camera.profile);
    EXPECT_EQ("96", p.camera.audiobitrate);
    EXPECT_EQ("10", p.window.fps);
    EXPECT_EQ("0", p.window.outputwidth);  // missing outputwidth2
    EXPECT_EQ("768", p.window.outputheight);
    EXPECT_EQ("high", p.window.profile);
    // Leading digits are kept and the rest dropped, so "1280abc" reads as 1280.
    EXPECT_EQ("1280", p.screen.outputwidth);
    EXPECT_EQ("720", p.screen.outputheight);
    EXPECT_EQ("fast", p.screen.presetcpu);
    EXPECT_EQ("1200", p.screen.videorate);
    EXPECT_EQ("20", p.highDefinition.fps1);
    EXPECT_EQ("8", p.standardDefinition.fps3);
    // The definition block keeps a missing width as empty text, while the window block derived
    // from the same row shows "0".
    EXPECT_EQ("", p.superDefinition.outputwidth2);
    auto req = server.RequestsTo(kConfigPath);
    ASSERT_EQ(1u, req.size());
    EXPECT_EQ("3", req[0].Form("platform"));
    EXPECT_EQ("app 1", req[0].Form("appId"));
    EXPECT_EQ("1", req[0].Form("type"));
    // The operator header reads "other" as long as no IP lookup has set a code.
    EXPECT_EQ("other", req[0].Header("operator"));
}

TEST_F(LiveConfigServerTest, WindowSizesAreClampedToTheWorkAreaAndRoundedUp) {
    // A width of 1366 is rounded up to 1368 and a height of 7 to 8, while 768 stays as it is. 2560
    // by 1440 is cut to the work area, 1920 by 1040. Text without leading digits counts as 0 and
    // is not rounded up.
    struct Case {
        const char* w;
        const char* h;
        const char* expectW;
        const char* expectH;
    } cases[] = {{"1366", "768", "1368", "768"}, {"2560", "1440", "1920", "1040"}, {"abc", "7", "0", "8"}};
    for (const Case& c : cases) {
        AV_PARMS p;
        VKLIVE_COMMON::JsonPtr cfg = VKLIVE_COMMON::JsonLoad(std::string(R"({"superDefinition":{"outputwidth2":")") +
                                                             c.w + R"(","outputheight2":")" + c.h + R"("}})");
        ASSERT_TRUE(cfg);
        // Parsing is called directly, without a request, so each case needs only the two fields it
        // is about.
        NS_VelkanliveSdk::LiveRequest::parseConfig(cfg.get(), p);
        EXPECT_EQ(c.expectW, p.window.outputwidth) << c.w;
        EXPECT_EQ(c.expectH, p.window.outputheight) << c.h;
    }
}

TEST_F(LiveConfigServerTest, FailuresGive7000WithAnEmptyRecord) {
    // The bodies cover a missing config, a code other than "0", a config that is not an object,
    // and text that is not JSON.
    for (const char* body : {R"({"code":"0","data":{}})", R"({"code":"1","data":{"config":{}}})",
                             R"({"code":"0","data":{"config":"x"}})", "oops"}) {
        Reply(kConfigPath, body);
        const auto r = Config();
        EXPECT_EQ(7000, r.first) << body;
        EXPECT_EQ("", r.second.camera.fps);
        // Parsing a row without a width would give "0", so empty text shows that the record was
        // left unfilled.
        EXPECT_EQ("", r.second.window.outputwidth);
    }
    FailTransport();
    EXPECT_EQ(7000, Config().first);
}

TEST_F(LiveConfigServerTest, RoomEngineConfigurationIsTakenOver) {
    VKLIVE_INTER::HttpEnterRoomResult result;
    VKLIVE_COMMON::JsonPtr data = VKLIVE_COMMON::JsonLoad(R"({"config":{"fps1":"24","outputwidth1":"1366",
        "outputheight1":"768","outputwidth3":"2560","outputheight3":"1440","outputwidth2":"1280abc",
        "superDefinition":{"fps1":"30","fps2":"12","fps3":"9"},"highDefinition":{"videorate3":"700"}}})");
    // The engine's own parser reads the data first; getConfigInfo then maps its result to the
    // client's blocks.
    ASSERT_TRUE(result.config.parseConfig(data.get()));
    AV_PARMS p;
    NS_VelkanliveSdk::LiveRequest::getConfigInfo(result, p);
    EXPECT_EQ("24", p.camera.fps);
    EXPECT_EQ("1366", p.camera.outputwidth);
    // The JSON has no sample rate, so this value comes from the engine configuration's default.
    EXPECT_EQ("44100", p.camera.samplerate);
    // The received 2560 by 1440 is cut to the work area, just as for a window size read from the
    // live reply.
    EXPECT_EQ("1920", p.window.outputwidth);  // engine digit 3 is the window
    EXPECT_EQ("1040", p.window.outputheight);
    EXPECT_EQ("1280", p.screen.outputwidth);  // engine digit 2 is the screen
    EXPECT_EQ("30", p.superDefinition.fps1);
    EXPECT_EQ("9", p.superDefinition.fps2);   // row 2: window
    EXPECT_EQ("12", p.superDefinition.fps3);  // row 3: screen
    // The swap of rows 2 and 3 applies to this block too: the received videorate3 ends up as
    // videorate2.
    EXPECT_EQ("700", p.highDefinition.videorate2);
    EXPECT_EQ("", p.standardDefinition.fps1);
}

TEST_F(LiveConfigServerTest, LargeLiveSwitch) {
    // A missing largeLive gives -1, which keeps it apart from an explicit 0. The AAC flag must be
    // the number 1, as the text "1" gives false. A code other than "0" discards the data, so the
    // last case gives -1 although largeLive is 1.
    struct Case {
        const char* body;
        int largeLive;
        bool aac;
    } cases[] = {
        {R"({"code":"0","data":{"largeLive":1,"enableAAC":1}})", 1, true},
        {R"({"code":"0","data":{"largeLive":0,"enableAAC":"1"}})", 0, false},
        {R"({"code":"0","data":{"enableAAC":1}})", -1, true},
        {R"({"code":"0","data":[]})", -1, false},
        {R"({"code":"2","data":{"largeLive":1}})", -1, false},
    };
    // The ampersand would split the form body if sent unescaped, so reading it back whole checks
    // the encoding.
    lr->setAppId("app&1");
    for (const Case& c : cases) {
        Reply(kLargePath, c.body);
        EXPECT_EQ(std::make_pair(c.largeLive, c.aac), Large()) << c.body;
    }
    auto req = server.RequestsTo(kLargePath);
    ASSERT_FALSE(req.empty());
    EXPECT_EQ("app&1", req[0].Form("appId"));
    EXPECT_EQ("R1", req[0].Form("liveId"));
    EXPECT_EQ("u1", req[0].Form("userId"));
    FailTransport();
    EXPECT_EQ(std::make_pair(-1, false), Large());
}

TEST_F(LiveConfigServerTest, AnalyticsConfigurationFillsTheSwitchesAndTheUploadUrl) {
    // A blank prefix and a missing one differ: text that trims to nothing is stored as an empty
    // URL, while a missing field falls back to the base URL. Refused addresses fall back as well,
    // including a known host name that only begins a longer one or that follows a user part.
    struct Case {
        const char* body;
        std::string uploadUrl;
    } cases[] = {
        {R"({"code":"0","data":{"id":3,"isUpload2":1,"uploadUrlPrefix":" https://live-stg3.quibra.com/up "}})",
         "https://live-stg3.quibra.com/up"},
        {R"({"code":"0","data":{"uploadUrlPrefix":"  "}})", ""},
        {R"({"code":"0","data":{"isUploadFile":1}})", lr->getBaseUrl()},
        // An address from the reply serves only over https on one of the platform's hosts.
        {R"({"code":"0","data":{"uploadUrlPrefix":" http://live-stg3.quibra.com/up "}})", lr->getBaseUrl()},
        {R"({"code":"0","data":{"uploadUrlPrefix":"https://up.example.com"}})", lr->getBaseUrl()},
        {R"({"code":"0","data":{"uploadUrlPrefix":"https://live-stg3.quibra.com.example.com/"}})", lr->getBaseUrl()},
        {R"({"code":"0","data":{"uploadUrlPrefix":"https://x@live-stg3.quibra.com/"}})", lr->getBaseUrl()},
    };
    for (const Case& c : cases) {
        Reply(kAnalyticsPath, c.body);
        std::pair<int, std::string> r{-99, ""};
        Waiter w;
        lr->GetAnalyticsConfigIno([&](int code, const char* t) {
            r = {code, t};
            w.Signal();
        });
        ASSERT_TRUE(w.Wait());
        EXPECT_EQ(std::make_pair(0, std::string("succ")), r);
        const AnalyticsConfig a = lr->getAnalyticsConfig();
        EXPECT_EQ(c.uploadUrl, a.uploadUrl) << c.body;
        // Only the first case sends these switches; those its reply leaves out read -1.
        if (c.uploadUrl == "https://live-stg3.quibra.com/up") {
            EXPECT_EQ(3, a.id);
            EXPECT_EQ(1, a.isUpload2);
            EXPECT_EQ(-1, a.cpuPercent);
            EXPECT_EQ(-1, a.uploadErrorLogTimeGap);
        }
    }
    auto req = server.RequestsTo(kAnalyticsPath);
    ASSERT_FALSE(req.empty());
    // Comparing the whole body also shows that no application id is sent with this request.
    EXPECT_EQ("platform=3", req[0].body);
}

TEST_F(LiveConfigServerTest, FailedAnalyticsRequestCallsNothingAndKeepsTheConfiguration) {
    AnalyticsConfig before;
    // The refused reply carries 1, so a 7 that survives proves its data was not taken over.
    before.isUpload2 = 7;
    lr->setAnalyticsConfig(before);
    Waiter w;
    Reply(kAnalyticsPath, R"({"code":"1","data":{"isUpload2":1}})");
    lr->GetAnalyticsConfigIno([&](int, const char*) { w.Signal(); });
    // No callback is expected, so there is nothing to wait on: the test first waits for the
    // request to arrive, then for it to end. Without both steps the count below could be read too
    // early.
    ASSERT_TRUE(server.WaitForRequests(1));
    Waiter::WaitRequestsEnded();
    FailTransport();
    lr->GetAnalyticsConfigIno([&](int, const char*) { w.Signal(); });
    // The lambda refers to the local waiter, so the request must have ended before the test
    // returns.
    Waiter::WaitRequestsEnded();
    // Both requests signal the same waiter, so one check covers the refused reply and the failed
    // connection.
    EXPECT_EQ(0, w.Calls());
    EXPECT_EQ(7, lr->getAnalyticsConfig().isUpload2);
}

TEST_F(LiveConfigServerTest, IpLookupSetsTheCarrierAndTheOperatorCode) {
    server.Route(
        "POST", kIpPath,
        vktest::ServerReply::Text(R"({"code":0,"data":{"ip":"203.0.113.5","isp":"移动"}})", 200, "application/json"));
    EXPECT_EQ(std::make_pair(0, std::string("success")), Ip());
    auto req = server.RequestsTo(kIpPath);
    ASSERT_EQ(1u, req.size());
    EXPECT_EQ("myip", req[0].Query("ip"));
    EXPECT_EQ("a=a", req[0].body);
    // Unlike the live requests, this lookup goes to a separate service and must not carry the live
    // token.
    EXPECT_FALSE(req[0].HasHeader("token"));
    const AnalyticsConfig a = lr->getAnalyticsConfig();
    EXPECT_EQ("203.0.113.5", a.publicIp);
    // The reply is UTF-8 but the carrier is stored in the ANSI code page, so the expected text is
    // converted the same way.
    EXPECT_EQ(vklive::Utf8ToAnsi("移动"), a.carrier);
    EXPECT_EQ("cm", lr->getOperator());

    // A later live request carries the operator code.
    Reply(kLargePath, R"({"code":"0","data":{"largeLive":1}})");
    Large();
    auto large = server.RequestsTo(kLargePath);
    ASSERT_EQ(1u, large.size());
    EXPECT_EQ("cm", large[0].Header("operator"));

    server.Route("POST", kIpPath,
                 vktest::ServerReply::Text(R"({"code":0,"data":{"isp":"其他"}})", 200, "application/json"));
    Ip();
    // The previous lookup left "cm", so this shows that an unlisted carrier resets the code
    // instead of keeping the old one.
    EXPECT_EQ("other", lr->getOperator());
}

TEST_F(LiveConfigServerTest, IpLookupFailuresCompleteWithMinusOne) {
    // This service reports success as the number 0, so the text "0", which the live replies use,
    // is refused here. The carrier name in the data is then ignored and the operator stays
    // "other".
    server.Route("POST", kIpPath,
                 vktest::ServerReply::Text(R"({"code":"0","data":{"isp":"电信"}})", 200, "application/json"));
    EXPECT_EQ(std::make_pair(-1, std::string("queryIpInfo data failed")), Ip());
    EXPECT_EQ("other", lr->getOperator());
    FailTransport();
    // The code is -1 in both failures; only the text tells an unreachable server from an unusable
    // reply.
    EXPECT_EQ(std::make_pair(-1, std::string("queryIpInfo info. server failed")), Ip());
}

}  // namespace
