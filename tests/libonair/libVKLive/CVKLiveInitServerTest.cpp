// The room engine's initialisation and uninitialisation over the scripted vendor adapter, the IM hub and the
// loopback back end: the paths of init and initEx with their states and reports, the vendor's time limit on the
// manual clock, the IM sign-out of uninit, the settings entries and the exported functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/KeyValueStore.h"
#include "im/ImHub.h"
#include "libVKLive/LiveRequest.h"
#include "libonair/LiveRequestTestSupport.h"
#include "libonair/LiveServerFixture.h"
#include "libonair/LogCapture.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "util/CUtils.h"
#include "win/Clock.h"
#include "win/ClockProbe.h"

namespace {

using onair_test::LogCapture;
using onair_test::Waiter;

constexpr char kRtcPath[] = "/live/sdk/getRtcTokenStr.do";
constexpr char kEnterPath[] = "/live/sdk/entryLiveRoom.do";

std::string B64(const std::string& text) {
    return vklive::CUtils::base64_encode(reinterpret_cast<const unsigned char*>(text.data()),
                                         static_cast<unsigned int>(text.size()));
}

// The definition order matters: kInitToken is built from kSdkToken, and variables of one file are
// initialised from top to bottom.
const std::string kSdkToken = B64("head;" + B64(R"({"at":"acc"})"));
// Semicolons separate the parts. The last one, biz7, appears again in front of the user id in the
// vendor's init arguments.
const std::string kInitToken = onair_test::MakeInitToken(kSdkToken + ";1400;imsig;biz7");
// tokenStr is itself base64 over JSON with one section per vendor; the zego values are the ones
// expected in the vendor's init call.
const std::string kRtcOk = std::string(R"({"code":"0","data":{"tokenStr":")") +
                           B64(R"({"trtc":{"trtcAppId":1400555,"trtcToken":"trtcTok","tlvbAppId":11,"tlvbBizId":22},)"
                               R"("zego":{"appId":"zegoApp","key":"zegoKey"}})") +
                           R"("}})";

// Formats the pointer through the C library because the text %p gives for null differs between
// platforms and cannot be written down as a literal.
std::string Text(const char* format, const void* p) {
    char text[128];
    std::snprintf(text, sizeof text, format, p);
    return text;
}

// Joins the loopback back end with an engine on the recording adapter. Back-end replies are set
// per path, while vendor answers stay pending until a case completes them, so each stage of an
// init can be checked on its own.
class CVKLiveInitServerTest : public onair_test::LiveServerFixture, public onair_test::RoomEngineHarness {
protected:
    // The hub and the business client are put back to a known state, and the token reply is in
    // place, before the engine starts.
    void SetUp() override {
        LiveServerFixture::SetUp();
        im::ImHub::Instance().Reset();
        business->setEnv(1);
        business->reset();
        Reply(kRtcPath, kRtcOk);
        std::strcpy(param.aId, "engApp");
        std::strcpy(param.uId, "u1");
        // The parameter holds a bare pointer with a separate length, so the text must outlive each
        // init; kInitToken lasts as long as the process.
        param.token = kInitToken.data();
        param.tokenLength = static_cast<int>(kInitToken.size());
        StartEngine();
        live().setLiveHandler(&liveHandler);
    }
    void TearDown() override {
        // A request still in flight could report to the engine, so requests have to end before it
        // is stopped.
        Waiter::WaitRequestsEnded();
        StopEngine();
        // The manual clock goes only after the engine has stopped, so nothing the engine still
        // waits on changes clocks midway.
        clock.reset();
        VKLIVE_COMMON::Settings().Remove("vksdk.room.vendorWaitMs");
        im::ImHub::Instance().Reset();
        business->reset();
        LiveServerFixture::TearDown();
    }
    // The business client parses the token, as the SDK object's own initialisation leaves it.
    void ParseToken() {
        Waiter w;
        VKLIVE_INTER::EngineInitParam p;
        p.appId = "engApp";
        p.userId = "u1";
        p.token = kInitToken;
        // The result code is ignored on purpose; the case needs only the parsed token. The
        // callback refers to the local waiter, hence the wait before returning.
        business->init(p, [&](int, const std::string&) { w.Signal(); });
        ASSERT_TRUE(w.Wait());
    }
    // Runs init and waits until the token request has been answered.
    void Init(bool ex = false) {
        // init needs ParseToken to have run, or it stops at the IM step with 6017. initEx goes to
        // the token request without that step.
        ex ? engine->initEx(&param) : live().init(&param);
        // Covers the back end's answer only. The vendor's init is still pending afterwards and the
        // state is 1 if the token was accepted.
        Waiter::WaitRequestsEnded();
    }
    // The cases see 0 when idle, 1 while an init is under way, 2 once initialised and 3 while an
    // uninit waits for the vendor.
    int State() { return CVKLiveTestAccess::State(*engine); }

    VKLIVE_INTER::LiveRequest* business = VKLIVE_INTER::LiveRequest::getInstance();
    VKLIVE::EngineInitParam param;
    // Set only by the time-limit cases; elsewhere it stays null and the normal clock runs.
    std::unique_ptr<win::ScopedManualClock> clock;
};

TEST_F(CVKLiveInitServerTest, InitRunsImTokenAndVendorThenReportsOnceInitialised) {
    ParseToken();
    // Drops what ParseToken sent, so the single token request counted below is the engine's own.
    server.ClearRequests();
    Init();
    EXPECT_EQ(1, State());
    EXPECT_TRUE(im::ImHub::Instance().SelfInitialised());
    ASSERT_EQ(1u, server.RequestsTo(kRtcPath).size());
    EXPECT_EQ("engApp", server.RequestsTo(kRtcPath)[0].Header("appId"));
    ASSERT_EQ(1u, api->Pending("init"));
    const auto init = api->CallsOf("init");
    ASSERT_EQ(1u, init.size());
    // biz7u1 is the token's last part followed by the user id, and the last two values come from
    // the zego section of kRtcOk. Only the first six arguments are compared.
    EXPECT_EQ((std::vector<std::string>{"2", "1", "biz7u1", "", "zegoApp", "zegoKey"}),
              std::vector<std::string>(init[0].args.begin(), init[0].args.begin() + 6));
    EXPECT_EQ(1u, api->CallsOf("setCallback").size());

    OnVendorThread([&] { api->Complete("init", 0, ""); });
    EXPECT_EQ(2, State());
    EXPECT_TRUE(CVKLiveTestAccess::Stat(*engine).running());
    // The frame callbacks are installed once the vendor has accepted the init, with the engine as
    // their user pointer.
    EXPECT_NE(nullptr, api->FrameCallback("SetRemoteAudioCallback").first);
    EXPECT_EQ(engine.get(), api->FrameCallback("SetLocalVideoCallback").second);

    // A second init on an initialised engine reports success at once with its own text and leaves
    // the state at 2.
    live().init(&param);
    EXPECT_EQ(2, State());
    EXPECT_EQ((std::vector<std::string>{"init:0:", "init:0:init sdk has initialized"}), liveHandler.log.Events());
}

TEST_F(CVKLiveInitServerTest, RefusedPathsReportTheirCodeAndTheTextOfTheirLine) {
    struct Row {
        const char* name;
        std::function<void()> run;
        std::string report;
    };
    // Row order matters: the third row needs a client that has not parsed a token yet, and the
    // fourth parses one before scripting the IM failure.
    const std::vector<Row> rows = {
        {"init without a parameter", [&] { live().init(nullptr); },
         "init:-1000:" + Text("init param(%p) is none.", nullptr)},
        {"initEx without a parameter", [&] { engine->initEx(nullptr); },
         "init:-1001:" + Text("init param(%p) is invalid.", nullptr)},
        {"IM init before any token", [&] { Init(); }, "init:-1001:init signal ec:6017"},
        {"IM init refused",
         [&] {
             ParseToken();
             im::ImHub::Instance().ScriptReturn("TIMInit", 5);
             Init();
         },
         "init:-1001:init signal ec:5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        liveHandler.log.Clear();
        // Starting from 1 makes the check for 0 meaningful: the refused path has to reset the
        // state itself.
        CVKLiveTestAccess::SetState(*engine, 1);
        row.run();
        EXPECT_EQ(0, State());
        EXPECT_EQ(std::vector<std::string>{row.report}, liveHandler.log.Events());
        EXPECT_EQ(0u, api->CallsOf("init").size());
    }
}

TEST_F(CVKLiveInitServerTest, AFailedTokenRequestReportsMinus1000WithTheTokenMasked) {
    ParseToken();
    Reply(kRtcPath, R"({"code":"5","data":{}})");
    LogCapture log;
    Init();
    ASSERT_TRUE(liveHandler.log.WaitFor(1));
    // Only the first four characters may appear, in the report as well as in the log; the loop
    // below searches each captured line for the full token.
    const std::string masked = kInitToken.substr(0, 4) + "***";
    EXPECT_EQ(std::vector<std::string>{"init:-1000:init token(" + masked + ") failed."}, liveHandler.log.Events());
    EXPECT_EQ(0, State());
    EXPECT_TRUE(log.Contains("init token(" + masked + ") failed."));
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(std::string::npos, line.text.find(kInitToken)) << line.text;
    }

    // A token pointer with length 0 sends an empty token.
    liveHandler.log.Clear();
    // The length decides, not the pointer: with 0 the token counts as empty, and the text then has
    // no asterisks either.
    param.tokenLength = 0;
    Init(true);
    ASSERT_TRUE(liveHandler.log.WaitFor(1));
    EXPECT_EQ(std::vector<std::string>{"init:-1000:init token() failed."}, liveHandler.log.Events());
}

TEST_F(CVKLiveInitServerTest, ABackEndHostThatDoesNotResolveIsToldAsALookupFailure) {
    ParseToken();
    // The .invalid ending is reserved and never resolves, so the lookup fails without depending on
    // the network.
    VKLIVE_COMMON::Settings().Set("vksdk.live.host.1", "no-such-host.invalid");  // dropped again by TearDown
    LogCapture log;
    Init();
    ASSERT_TRUE(liveHandler.log.WaitFor(1));
    // A failed lookup has its own code, -1002, so it can be told from a refused token, which gives
    // -1000.
    EXPECT_EQ(std::vector<std::string>{"init:-1002:host name lookup failed"}, liveHandler.log.Events());
    EXPECT_EQ(0, State());
    EXPECT_TRUE(log.Contains("init: the live back end's host name does not resolve"));
    EXPECT_FALSE(log.Contains("init token("));
    EXPECT_EQ(0u, api->CallsOf("init").size());
}

TEST_F(CVKLiveInitServerTest, UninitAfterAnInitThatFailedBeforeTheVendorStopsOnlyAVendorAnEarlierInitStarted) {
    ParseToken();
    Reply(kRtcPath, R"({"code":"5","data":{}})");
    Init();
    ASSERT_TRUE(liveHandler.log.WaitFor(1));
    LogCapture log;
    engine->uninitEx();
    // The init ended at the token, before the vendor was started, so there is nothing to stop; the
    // host still gets a success report.
    EXPECT_EQ(0u, api->CallsOf("uninit").size());
    EXPECT_TRUE(log.Contains("the vendor was not started"));
    EXPECT_EQ(0, State());
    ASSERT_EQ(2u, liveHandler.log.Count());
    EXPECT_EQ("uninit:0:success", liveHandler.log.Events()[1]);

    // A started engine initialised again whose token then fails: its vendor is still up and is stopped.
    liveHandler.log.Clear();
    Reply(kRtcPath, kRtcOk);
    Init(true);
    OnVendorThread([&] { api->Complete("init", 0, ""); });
    ASSERT_EQ(2, State());
    Reply(kRtcPath, R"({"code":"5","data":{}})");
    // initEx does not stop at an already initialised engine as init does: it asks for a token
    // again, and this time that fails while the vendor is still running.
    Init(true);
    ASSERT_TRUE(liveHandler.log.WaitFor(2));
    engine->uninitEx();
    // The failed second init must not make the engine forget the running vendor, or it would never
    // be stopped.
    ASSERT_EQ(1u, api->Pending("uninit"));
    OnVendorThread([&] { api->Complete("uninit", 0, ""); });
    EXPECT_EQ(0, State());
    const std::string masked = kInitToken.substr(0, 4) + "***";
    EXPECT_EQ(
        (std::vector<std::string>{"init:0:", "init:-1000:init token(" + masked + ") failed.", "uninit:0:success"}),
        liveHandler.log.Events());
}

TEST_F(CVKLiveInitServerTest, AVendorThatNeverAnswersUninitFailsAtTheLimitAndItsLateAnswerOnlyLogs) {
    clock = std::make_unique<win::ScopedManualClock>();
    VKLIVE_COMMON::Settings().SetInt("vksdk.room.vendorWaitMs", 4000);
    Init(true);
    OnVendorThread([&] { api->Complete("init", 0, ""); });
    ASSERT_EQ(2, State());
    liveHandler.log.Clear();
    engine->uninitEx();
    ASSERT_EQ(1u, api->Pending("uninit"));
    // Waits for a waiter with exactly this deadline, so the clock moves only once the uninit's own
    // limit is being timed.
    ASSERT_TRUE(win::WaitForBlockedUntil((*clock)->NowMs() + 4000));
    (*clock)->Advance(3999);
    // At 3999 ms nothing is reported; the next millisecond reaches the limit of 4000.
    EXPECT_EQ(0u, liveHandler.log.Count());
    (*clock)->Advance(1);
    ASSERT_TRUE(liveHandler.log.WaitFor(1));
    EXPECT_EQ(std::vector<std::string>{"uninit:-1:failed"}, liveHandler.log.Events());
    EXPECT_EQ(0, State());

    LogCapture log;
    // The late success changes nothing for the host: the failure already reported stays the only
    // event.
    OnVendorThread([&] { api->Complete("uninit", 0, ""); });
    EXPECT_TRUE(log.Contains("merge.onUnInit ec:0 arrived after its time limit; ignored"));
    EXPECT_EQ(1u, liveHandler.log.Count());
}

TEST_F(CVKLiveInitServerTest, AFailedVendorInitLeavesTheEngineIdleWithoutStatistics) {
    Init(true);
    ASSERT_EQ(1u, api->Pending("init"));
    // The vendor's code goes into both the report and its text, while the vendor's own message,
    // "no", appears in neither.
    OnVendorThread([&] { api->Complete("init", -1, "no"); });
    EXPECT_EQ(0, State());
    EXPECT_FALSE(CVKLiveTestAccess::Stat(*engine).running());
    EXPECT_EQ(nullptr, api->FrameCallback("SetLocalVideoCallback").first);
    EXPECT_EQ(std::vector<std::string>{"init:-1:merge.onInit ec:-1"}, liveHandler.log.Events());
}

TEST_F(CVKLiveInitServerTest, AVendorThatNeverAnswersFailsAtTheLimitAndItsLateAnswerOnlyLogs) {
    clock = std::make_unique<win::ScopedManualClock>();
    VKLIVE_COMMON::Settings().SetInt("vksdk.room.vendorWaitMs", 4000);
    Init(true);
    ASSERT_EQ(1u, api->Pending("init"));
    // The wait must have begun before the clock moves, otherwise its deadline would lie beyond
    // 4000 ms from here.
    ASSERT_TRUE((*clock)->WaitForBlocked(1));
    (*clock)->Advance(3999);
    EXPECT_EQ(1, State());
    EXPECT_EQ(0u, liveHandler.log.Count());
    (*clock)->Advance(1);
    ASSERT_TRUE(liveHandler.log.WaitFor(1));
    EXPECT_EQ(0, State());
    // The timeout reads exactly like a vendor answer of -1, so the host cannot tell the two apart
    // by the report.
    EXPECT_EQ(std::vector<std::string>{"init:-1:merge.onInit ec:-1"}, liveHandler.log.Events());

    LogCapture log;
    // Even a success must not bring the engine up now: the host has been told of a failure, so
    // state and statistics stay off.
    OnVendorThread([&] { api->Complete("init", 0, ""); });
    EXPECT_TRUE(log.Contains("merge.onInit ec:0 arrived with no init waiting"));
    EXPECT_EQ(0, State());
    EXPECT_FALSE(CVKLiveTestAccess::Stat(*engine).running());
    EXPECT_EQ(1u, liveHandler.log.Count());
}

TEST_F(CVKLiveInitServerTest, UninitSignsOutOfImWhileUninitExTouchesNoImCall) {
    ParseToken();
    Init();
    OnVendorThread([&] { api->Complete("init", 0, ""); });
    ASSERT_EQ(2, State());
    im::ImHub::Instance().ClearCalls();
    LogCapture log;
    live().uninit();
    // Statistics stop and IM signs out right away, but the state stays at 3 until the vendor
    // answers.
    EXPECT_EQ(3, State());
    EXPECT_FALSE(CVKLiveTestAccess::Stat(*engine).running());
    EXPECT_TRUE(log.Contains("signal.logout"));
    EXPECT_TRUE(log.Contains("sdk:uninitEx exit:0"));
    EXPECT_EQ(1u, im::ImHub::Instance().CallsOf("TIMLogout").size());
    EXPECT_EQ(1u, im::ImHub::Instance().CallsOf("TIMUninit").size());
    ASSERT_EQ(1u, api->Pending("uninit"));
    OnVendorThread([&] { api->Complete("uninit", 0, ""); });
    EXPECT_EQ(0, State());

    im::ImHub::Instance().ClearCalls();
    engine->uninitEx();
    EXPECT_TRUE(im::ImHub::Instance().Calls().empty());
    // A vendor code other than 0 is passed on unchanged, with the text "failed".
    OnVendorThread([&] { api->Complete("uninit", 3, ""); });
    EXPECT_EQ((std::vector<std::string>{"init:0:", "uninit:0:success", "uninit:3:failed"}), liveHandler.log.Events());

    // A user who was kicked off is not logged out again, but the IM library is still shut down.
    CVKLiveTestAccess::SetKickedOff(*engine, true);
    im::ImHub::Instance().ClearCalls();
    live().uninit();
    EXPECT_EQ(0u, im::ImHub::Instance().CallsOf("TIMLogout").size());
    EXPECT_EQ(1u, im::ImHub::Instance().CallsOf("TIMUninit").size());
}

TEST_F(CVKLiveInitServerTest, SettingsEntriesAndTheLiveMessage) {
    EXPECT_STREQ("4.4.1", live().getVersion());
    EXPECT_EQ(300, live().getLogLevel());
    live().setLogLevel(250);
    live().setLogLevel(400);
    EXPECT_EQ(400, live().getLogLevel());
    live().setLogLevel(250);
    // getLogLevel gives back the host's number, while the vendor receives a mapped one: 250
    // becomes 0 and 400 becomes 4.
    EXPECT_EQ(250, live().getLogLevel());
    const auto levels = api->CallsOf("SetLogLevel");
    ASSERT_EQ(3u, levels.size());
    EXPECT_EQ(std::vector<std::string>{"0"}, levels[0].args);
    EXPECT_EQ(std::vector<std::string>{"4"}, levels[1].args);

    live().setLogPath("/tmp/room-logs");
    // Null keeps the stored path, yet the call still reaches the vendor, which makes two recorded
    // calls.
    live().setLogPath(nullptr);
    EXPECT_STREQ("/tmp/room-logs", live().getLogPath());
    EXPECT_EQ(2u, api->CallsOf("SetLogPath").size());

    const uint8_t bytes[] = {1, 2, 3};
    VKLIVE::LiveMessageParam message{bytes, 3, 2};
    EXPECT_EQ(-1, live().sendLiveMessage(&message));  // no vendor selected
    SelectVendor();
    api->ScriptResult("sendSEIMsg", 7);
    // With a vendor selected, its result, 7, is returned unchanged; a null message or null data
    // gives -1.
    EXPECT_EQ(7, live().sendLiveMessage(&message));
    VKLIVE::LiveMessageParam empty{nullptr, 3, 2};
    EXPECT_EQ(-1, live().sendLiveMessage(&empty));
    EXPECT_EQ(-1, live().sendLiveMessage(nullptr));

    engine->setMergeType(2);
    EXPECT_TRUE(engine->isMergeSelected());
    EXPECT_EQ(2, CVKLiveTestAccess::RoomMergeType(*engine));
    // Setting the merge type also reaches the business client's room, so the two do not drift
    // apart.
    EXPECT_EQ(2, business->getRoom().pf);
    engine->setMergeType(0);  // keeps the selection
    EXPECT_TRUE(engine->isMergeSelected());
    EXPECT_EQ(0, CVKLiveTestAccess::RoomMergeType(*engine));
}

TEST_F(CVKLiveInitServerTest, TheCameraOpensWithTheRoomsEncoderValuesWhenAllAreSet) {
    SelectVendor();
    // Enters a room through the business client with only the video rate varying, so a single
    // value decides whether the encoder settings count as complete.
    const auto enter = [&](const std::string& videorate) {
        Reply(kEnterPath, R"({"code":"0","data":{"roomId":55,"pf":2,"config":{"superDefinition":{"fps1":"15",)"
                          R"("outputwidth1":"640","outputheight1":"360","videorate1":")" +
                              videorate + R"("},"highDefinition":{},"standardDefinition":{}}}})");
        Waiter w;
        VKLIVE_INTER::EngineEnterParam p;
        p.type = 2;
        p.liveId = "R1";
        p.userId = "u1";
        business->enterRoom(p, [&](int, const VKLIVE_INTER::HttpEnterRoomResult&) { w.Signal(); });
        ASSERT_TRUE(w.Wait());
    };
    enter("500");
    live().openCamera("c1", 0x1234);
    // The proxy hands its preview pair on after each camera open.
    EXPECT_EQ((std::vector<std::string>{"setCameraEncParam", "openCamera", "SetPreVideoCallback"}), api->CallNames());
    // The height comes before the width: 360,640 from a configured width of 640 and height of 360,
    // then the frame rate 15 and the video rate 500.
    EXPECT_EQ("360,640,15,500", api->CallsOf("setCameraEncParam")[0].args[1]);
    EXPECT_EQ((std::vector<std::string>{"c1", "0"}), api->CallsOf("openCamera")[0].args);

    api->ClearCalls();
    // One zero is enough to drop setCameraEncParam altogether; the camera still opens.
    enter("0");
    live().openCamera("c1", 0x1234);
    EXPECT_EQ((std::vector<std::string>{"openCamera", "SetPreVideoCallback"}), api->CallNames());
}

// Needs no fixture, since it works on the process's own engine. Release must not destroy it: a
// pointer taken earlier has to remain usable, as the last check does.
TEST(RoomEngineExportsTest, GetInstanceAlwaysAnswersOneEngineAndReleaseKeepsIt) {
    VKLIVE_COMMON::CVKLive* first = getInstance();
    ASSERT_NE(nullptr, first);
    Release();
    EXPECT_EQ(first, getInstance());
    EXPECT_EQ(first, VKLIVE_COMMON::CVKLive::instance());
    EXPECT_STREQ("4.4.1", first->getVersion());
}

}  // namespace
