// initSdk, unInitSdk and getVersion of the core-library engine against the loopback live back end, the IM and core
// library stand-ins and a recording local engine: the chain in order, every outcome once, the schedules on the
// manual clock, the stop order, and what the SDK's own log file shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LiveBackEndPaths.h"
#include "LiveRequestTestSupport.h"
#include "LiveServerFixture.h"
#include "RecordingLiveControl.h"
#include "SdkProbe.h"
#include "SdkServerSupport.h"
#include "avcore/AvCoreHub.h"
#include "common/TimerClock.h"
#include "im/ImHub.h"
#include "libim/IMManager.h"
#include "libim/TXIM.h"
#include "support/ReplyGate.h"
#include "support/TempDir.h"
#include "win/Clock.h"

namespace {

using namespace onair_test::backend;

using namespace NS_VelkanliveSdk;
using onair_test::RecordingLiveControl;
using onair_test::SdkProbe;
using onair_test::Waiter;
using vktest::ServerReply;

// Searched for in the SDK log, where the signature may appear as sig-*** but not in clear. The
// check proves something as long as this text equals the signature that the token carries.
constexpr char kSignature[] = "sig-secret-1";

using onair_test::InOrder;
using onair_test::Outcome;
using Calls = std::vector<std::pair<int, std::string>>;

// Fixture for a whole initSdk chain against scripted peers. A test overrides the default answers
// if it needs to, calls Init with an Outcome, lets Finish wait for the chain to go quiet, and then
// compares the completions, the hubs' recorded calls, the probe's members and the log text.
class SdkInitServerTest : public onair_test::LiveServerFixture {
protected:
    // The hubs are reset and the recording engine is installed before the probe exists, so it
    // meets no leftovers of an earlier test. The answers set here describe an ordinary room
    // (largeLive 0) with AAC on; a test that wants another room must replace them before it calls
    // Init.
    void SetUp() override {
        LiveServerFixture::SetUp();
        avcore::AvCoreHub::Instance().Reset();
        im::ImHub::Instance().Reset();
        IMManager::setIMCallback(nullptr);
        engine_ = std::make_shared<RecordingLiveControl>();
        SetLiveControl(engine_);
        Reply(kLargePath, R"({"code":"0","data":{"largeLive":0,"enableAAC":1}})");
        Reply(kConfigPath, R"({"code":"0","data":{"config":{"superDefinition":{"fps1":"25"}}}})");
        Reply(kAnalyticsPath, R"({"code":"0","data":{"isUploadFile":1,"uploadErrorLogTimeGap":30}})");
        server.Route("POST", kIpPath,
                     ServerReply::Text(R"({"code":0,"data":{"ip":"203.0.113.5","isp":"x"}})", 200, "application/json"));
        sdk_ = std::make_unique<SdkProbe>();
        sdk_->SetEnvMode(1);
        // Puts the log into this test's own directory, so Log() sees nothing written by another
        // test.
        sdk_->SetLogPath(dir_.Path().c_str());
        token_ = onair_test::MakeInitToken(kTokenText);
    }
    // The order matters: running requests end first, then the callbacks into the SDK are cut and
    // pending IM deliveries drained, and then the probe is destroyed. The recording engine is
    // taken away after that, because stopping the SDK may still call it, and the base fixture goes
    // last.
    void TearDown() override {
        Waiter::WaitRequestsEnded();
        avcore::AvCoreHub::Instance().Reset();
        IMManager::setIMCallback(nullptr);
        IMManager::getInstance()->setAnchorCheck(nullptr);
        im::ImHub::Instance().Drain();
        // Time stands still on the manual clock, so a timed wait inside the SDK's shutdown would
        // not end unless the clock is moved on meanwhile.
        WhileAdvancing([&] { sdk_.reset(); });
        im::ImHub::Instance().Reset();
        SetLiveControl(nullptr);
        LiveServerFixture::TearDown();
    }

    void WhileAdvancing(const std::function<void()>& fn) { onair_test::WhileAdvancing(clock_, fn); }
    // The token is the one initSdk argument that varies between tests. atCall is passed to the
    // outcome so that a test can sample state at the moment of completion rather than after
    // everything has settled.
    void Init(Outcome& outcome, const std::string& token, std::function<void()> atCall = {}) {
        sdk_->initSdk("app1", "u1", token.c_str(), "acct", outcome.Fn(std::move(atCall)));
    }
    // Waits for the outcome, then for every request and IM delivery to settle, so a second call would show.
    Calls Finish(Outcome& outcome, size_t count = 1) {
        // A timeout is recorded as a failure but does not end the test. The calls received so far
        // are still returned, so the caller's comparison shows what did arrive.
        EXPECT_TRUE(outcome.Wait(count));
        Settle();
        return outcome.Calls();
    }
    // The request wait stands at both ends because the steps feed each other: a finished request
    // can lead on to the IM login, and a delivery drained here can start further requests.
    void Settle() {
        Waiter::WaitRequestsEnded();
        static_cast<TXIM*>(IMManager::getInstance())->WaitEntryThreads(10'000);
        im::ImHub::Instance().Drain();
        avcore::AvCoreHub::Instance().Drain();
        Waiter::WaitRequestsEnded();
    }
    // Reads the whole file afresh on each call. A log that cannot be opened gives an empty string,
    // with which a check that some text is absent would pass, so pair such checks with one for
    // text that must be present.
    std::string Log() const {
        std::ifstream in(sdk_->m_logFile.fullPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::vector<std::string> CoreCalls() { return avcore::AvCoreHub::Instance().CallNames(); }
    static std::vector<std::string> ImCalls() { return im::ImHub::Instance().CallNames(); }

    // Members are destroyed in reverse order, so the manual clock, declared first, is in place
    // before the probe is built and outlasts it. The directory likewise outlives the probe that
    // logs into it.
    win::ScopedManualClock clock_;
    vktest::TempDir dir_;
    std::shared_ptr<RecordingLiveControl> engine_;
    std::unique_ptr<SdkProbe> sdk_;
    std::string token_;
};

// ---- The ordinary chain.

TEST_F(SdkInitServerTest, OrdinaryChainRunsInOrderAndCompletesOnceAfterLoginAndEngine) {
    Outcome outcome;
    bool loggedInAtCompletion = false;
    size_t engineInitsAtCompletion = 0;
    // Both values are sampled inside the completion. Read after Finish, they would also look right
    // if success had been reported before the login or the engine start was done.
    Init(outcome, token_, [&] {
        loggedInAtCompletion = im::ImHub::Instance().SelfLoggedIn();
        engineInitsAtCompletion = engine_->CallsTo("Init").size();
    });
    EXPECT_EQ((Calls{{0, "success"}}), Finish(outcome));
    EXPECT_TRUE(loggedInAtCompletion);
    EXPECT_EQ(1u, engineInitsAtCompletion);
    // The low bits follow the IM login and 0x8 stays set as long as no live room is entered: 0x9
    // (0x1 and 0x8) at the start, 0xA (0x2 and 0x8) while logging in, 0xC (0x4 and 0x8) once
    // logged in.
    EXPECT_EQ(0x4u | 0x8u, sdk_->sdkState.get());
    EXPECT_TRUE(sdk_->m_initSdk.load());
    EXPECT_FALSE(sdk_->m_initInProgress.load());

    // The back end: large-live first, then the IP information and the configuration, then analytics.
    ASSERT_EQ(1u, server.RequestsTo(kLargePath).size());
    EXPECT_EQ(1u, server.RequestsTo(kIpPath).size());
    EXPECT_EQ("app1", server.RequestsTo(kConfigPath).at(0).Form("appId"));
    EXPECT_EQ(1u, server.RequestsTo(kAnalyticsPath).size());
    // The core library: AAC on, the four callbacks, then Init(1, server text, length).
    EXPECT_TRUE(InOrder(CoreCalls(), {"EnableAACCodec", "SetRoomCallback", "SetPlayerCallback", "SetPublisherCallback",
                                      "SetRenderCallback", "Init"}))
        << testing::PrintToString(CoreCalls());
    EXPECT_EQ("1", avcore::AvCoreHub::Instance().CallsOf("EnableAACCodec").at(0).args.at(0));
    EXPECT_EQ((std::vector<std::string>{"1", ""}), avcore::AvCoreHub::Instance().CallsOf("Init").at(0).args);
    // IM: initialised with the engine as receiver, then the login.
    EXPECT_TRUE(InOrder(ImCalls(), {"TIMInit", "TIMLogin"})) << testing::PrintToString(ImCalls());
    EXPECT_EQ("biz_u1", im::ImHub::Instance().SelfIdentifier());
    // The encoder configuration reached the local engine; the tick runs.
    EXPECT_EQ("25", sdk_->m_avParams.camera.fps);
    EXPECT_TRUE(sdk_->m_timerQueue->isStarted());

    // One snapshot serves all the searches below, so the offsets compared with each other belong
    // to the same text.
    const std::string log = Log();
    const size_t assigned = log.find("m_userState =NOTLOGIN_USERSTATE | NOTENTERLIVE_USERSTATE sdkstate==9");
    const size_t loggingIn = log.find("|= LOGINIMINPROCESS_USERSTATE(0x2) = 0xA");
    // Both finds must succeed before the offsets are compared. npos is the largest size_t, so a
    // missing second line would otherwise satisfy the less-than check.
    ASSERT_NE(std::string::npos, assigned);
    ASSERT_NE(std::string::npos, loggingIn);
    EXPECT_LT(assigned, loggingIn);
    EXPECT_NE(std::string::npos, log.find("sdk:init call imLogin ret=1 user(1400000001//biz_u1/sig-***)"));
    EXPECT_EQ(std::string::npos, log.find(kSignature));
    EXPECT_EQ(std::string::npos, log.find(token_));
    EXPECT_NE(std::string::npos, log.find("token:" + std::to_string(token_.size())));
    // Without a raw socket the ping probe only logs and the chain goes on.
    const bool pingRuns = sdk_->m_ping && sdk_->m_ping->GetResult(0, nullptr, nullptr, nullptr) != 17;
    EXPECT_EQ(!pingRuns, log.find("Start ping manager failed. ") != std::string::npos);
}

TEST_F(SdkInitServerTest, AnalyticsAnswerArmsTheSchedulesAndFloorsTheUploadGap) {
    // The gap arrives in seconds and is kept in milliseconds with a floor of 12000: 5 would give
    // 5000 and is raised to 12000, while 30 gives 30000 and stays.
    for (const auto& [gap, period] : {std::pair{5, 12000}, std::pair{30, 30000}}) {
        SCOPED_TRACE(gap);
        Reply(kAnalyticsPath,
              R"({"code":"0","data":{"isUploadFile":1,"uploadErrorLogTimeGap":)" + std::to_string(gap) + "}}");
        Outcome outcome;
        Init(outcome, token_);
        ASSERT_EQ((Calls{{0, "success"}}), Finish(outcome));
        {
            // Finish does not move the manual clock, so this is still the time at which the
            // schedules were set and the deadline can be compared exactly.
            const uint32_t now = Timer::nowMs();
            // Guards the schedules against the running tick while they are read. The enclosing
            // block ends before unInitSdk, so the lock is not held during the stop.
            std::lock_guard<std::mutex> lock(sdk_->m_scheduleLock);
            EXPECT_TRUE(sdk_->m_statusSchedule.armed);
            EXPECT_EQ(now + 1000, sdk_->m_statusSchedule.deadline);
            EXPECT_TRUE(sdk_->m_secondSchedule.armed);
            EXPECT_EQ(25000, sdk_->m_secondSchedule.interval);
            // The upload and third schedules get their intervals from this step but stay disarmed;
            // the status and second ones are armed at once.
            EXPECT_FALSE(sdk_->m_uploadSchedule.armed);
            EXPECT_EQ(period, sdk_->m_uploadSchedule.interval);
            EXPECT_FALSE(sdk_->m_thirdSchedule.armed);
            EXPECT_EQ(20000, sdk_->m_thirdSchedule.interval);
            EXPECT_EQ(period, lr->getAnalyticsConfig().uploadErrorLogTimeGap);
            EXPECT_EQ(static_cast<uint32_t>(period), sdk_->m_logUploader.interval());
            EXPECT_TRUE(sdk_->m_exceptionLog.load());
        }
        // Without this stop the second round's initSdk would be answered with 7001, "repeat init".
        WhileAdvancing([&] { sdk_->unInitSdk(nullptr); });
    }
}

// Analytics is optional to the chain: its failure leaves the schedules off, yet initSdk still
// reports success.
TEST_F(SdkInitServerTest, FailedAnalyticsRequestLeavesTheSchedulesDisarmed) {
    Reply(kAnalyticsPath, R"({"code":"1","data":{}})");
    Outcome outcome;
    Init(outcome, token_);
    ASSERT_EQ((Calls{{0, "success"}}), Finish(outcome));
    std::lock_guard<std::mutex> lock(sdk_->m_scheduleLock);
    EXPECT_FALSE(sdk_->m_statusSchedule.armed);
    EXPECT_FALSE(sdk_->m_secondSchedule.armed);
}

// ---- Outcomes.

TEST_F(SdkInitServerTest, SecondCallBeforeTheCoreStepIsRefusedAndTheFirstGoesOn) {
    // Holding the large-live answer keeps the first call at its first request, so the second call
    // surely arrives while the first is in progress.
    vktest::ReplyGate gate;
    server.RouteHandler(
        "POST", kLargePath,
        gate.Hold(ServerReply::Text(R"({"code":"0","data":{"largeLive":0}})", 200, "application/json")));
    Outcome first;
    Outcome second;
    Init(first, token_);
    ASSERT_TRUE(gate.WaitForHeld(1));
    Init(second, token_);
    // Read without waiting, because the refusal is delivered before initSdk returns. The counts of
    // one further down show that the refused call started no chain of its own.
    EXPECT_EQ((Calls{{9300, "sdk:init env param fail"}}), second.Calls());
    gate.Open();
    EXPECT_EQ((Calls{{0, "success"}}), Finish(first));
    EXPECT_EQ(1u, server.RequestsTo(kLargePath).size());
    EXPECT_EQ(1u, avcore::AvCoreHub::Instance().CallsOf("Init").size());
}

TEST_F(SdkInitServerTest, SecondCallWhileLoggingInIsRefusedThenAfterSuccessIsARepeat) {
    im::ImHub::Instance().Hold("TIMLogin");
    Outcome first;
    Init(first, token_);
    Waiter::WaitRequestsEnded();
    // Polls in real time, at most 2000 times 5 ms or about 10 seconds, until the login is held.
    // The second call would otherwise possibly land in an earlier step.
    for (int i = 0; i < 2000 && im::ImHub::Instance().HeldCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(1u, im::ImHub::Instance().HeldCount());
    Outcome second;
    Init(second, token_);
    EXPECT_EQ((Calls{{9300, "sdk:init env param fail"}}), second.Calls());
    im::ImHub::Instance().Release("TIMLogin");
    EXPECT_EQ((Calls{{0, "success"}}), Finish(first));
    Outcome third;
    Init(third, token_);
    // The code depends on the stage: 9300 while an init is running, 7001 once one has succeeded.
    EXPECT_EQ((Calls{{7001, "repeat init"}}), third.Calls());
}

TEST_F(SdkInitServerTest, FailuresCompleteOnceWithTheirCodes) {
    // One failing step per case. arrange runs just before initSdk, and state is the value sdkState
    // must have once the failure has settled.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string token;
        Calls expected;
        uint32_t state;
    };
    const std::string bad = onair_test::MakeInitToken("only;three;parts");
    const Case cases[] = {
        {"bad token", [] {}, bad, {{9300, "sdk:init env param fail"}}, 0x9},
        {"IM init fails",
         [] { im::ImHub::Instance().ScriptReturn("TIMInit", 6999); },
         token_,
         {{7000, "sdk init env param fail"}},
         0x9},
        {"core library fails",
         [] { avcore::AvCoreHub::Instance().ScriptReturn("Init", 5); },
         token_,
         {{7000, "sdk:init AVCore av sdk fail"}},
         0x9},
        {"IM login fails",
         [] { im::ImHub::Instance().ScriptCompletion("TIMLogin", 70001, "bad sig"); },
         token_,
         {{7004, "onError login fail"}},
         0x9},
        {"local engine fails", [this] { engine_->SetInitResult(false); }, token_, {{8002, "av init failed"}}, 0x9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The engine's result stays as set, so it is restored before each case. The hub scripts
        // are not undone anywhere in this loop, so each must be used up by its own case or it
        // would spoil the next one.
        engine_->SetInitResult(true);
        c.arrange();
        Outcome outcome;
        Init(outcome, c.token);
        EXPECT_EQ(c.expected, Finish(outcome));
        EXPECT_EQ(c.state, sdk_->sdkState.get());
        EXPECT_FALSE(sdk_->m_initSdk.load());
        EXPECT_FALSE(sdk_->m_initInProgress.load());
    }
    // After all of them a working initSdk starts afresh.
    engine_->SetInitResult(true);
    Outcome outcome;
    Init(outcome, token_);
    EXPECT_EQ((Calls{{0, "success"}}), Finish(outcome));
}

// The transport throws on the calling thread, so the outcome can be read as soon as initSdk
// returns. The in-progress flag must be cleared on this path too, or the second initSdk would be
// refused with 9300.
TEST_F(SdkInitServerTest, ExceptionInsideInitSdkCompletesWith7000) {
    lr->setTransport([](const std::string&, const std::string&, LiveRequest::HeaderProvider,
                        LiveRequest::TransferReplyFn) { throw std::runtime_error("transport down"); },
                     nullptr);
    Outcome outcome;
    Init(outcome, token_);
    lr->resetTransport();
    EXPECT_EQ((Calls{{7000, "sdk:init ception"}}), outcome.Calls());
    EXPECT_FALSE(sdk_->m_initInProgress.load());
    Outcome again;
    Init(again, token_);
    EXPECT_EQ((Calls{{0, "success"}}), Finish(again));
}

TEST_F(SdkInitServerTest, LargeRoomSkipsConfigurationTickAndAnalytics) {
    Reply(kLargePath, R"({"code":"0","data":{"largeLive":1,"enableAAC":0}})");
    Outcome outcome;
    // This token has no usable content. An ordinary room answers a bad token with 9300, but a
    // large room goes on without it.
    Init(outcome, onair_test::MakeInitToken("not a token"));
    EXPECT_EQ((Calls{{0, "success"}}), Finish(outcome));
    EXPECT_TRUE(server.RequestsTo(kConfigPath).empty());
    EXPECT_TRUE(server.RequestsTo(kAnalyticsPath).empty());
    EXPECT_FALSE(sdk_->m_timerQueue->isStarted());
    EXPECT_EQ(1, sdk_->m_downFlag.load());
    // With the manual clock at rest, each deadline is exactly now plus 10000000 ms, nearly three
    // hours away, on top of the schedule being disarmed.
    const uint32_t now = Timer::nowMs();
    std::lock_guard<std::mutex> lock(sdk_->m_scheduleLock);
    for (const SdkSchedule* s :
         {&sdk_->m_statusSchedule, &sdk_->m_secondSchedule, &sdk_->m_uploadSchedule, &sdk_->m_thirdSchedule}) {
        EXPECT_FALSE(s->armed);
        EXPECT_EQ(10000000, s->interval);
        EXPECT_EQ(now + 10000000u, s->deadline);
    }
}

TEST_F(SdkInitServerTest, LargeRoomImLoginFailureSucceedsWhenTheEngineStarts) {
    Reply(kLargePath, R"({"code":"0","data":{"largeLive":1}})");
    // In an ordinary room the same login error ends in 7004. Here the local engine decides: if it
    // starts, the result is success and the state 0xC although the IM login failed; if not, the
    // result is 8002 and the state 0x9.
    for (const auto& [engineStarts, expected] :
         {std::pair{true, Calls{{0, "success"}}}, std::pair{false, Calls{{8002, "av init failed"}}}}) {
        SCOPED_TRACE(engineStarts);
        // Has nothing to stop in the first round. In the second it ends the successful init of the
        // first, which would otherwise lead to "repeat init".
        WhileAdvancing([&] { sdk_->unInitSdk(nullptr); });
        engine_->SetInitResult(engineStarts);
        im::ImHub::Instance().ScriptCompletion("TIMLogin", 70001, "bad sig");
        Outcome outcome;
        Init(outcome, token_);
        EXPECT_EQ(expected, Finish(outcome));
        EXPECT_EQ(engineStarts ? 0xCu : 0x9u, sdk_->sdkState.get());
    }
}

TEST_F(SdkInitServerTest, LargeRoomModeTwoParsesNoTokenAndGoesOnAsALargeRoom) {
    Reply(kLargePath, R"({"code":"0","data":{"largeLive":2}})");
    Outcome outcome;
    Init(outcome, onair_test::MakeInitToken("not a token"));
    EXPECT_EQ((Calls{{0, "success"}}), Finish(outcome));
    // The flag keeps the server's own value, 2 rather than 1, and the missing configuration
    // request shows that it is still handled as a large room.
    EXPECT_EQ(2, sdk_->m_downFlag.load());
    EXPECT_TRUE(server.RequestsTo(kConfigPath).empty());
}

// The chain does not stop on this failure. It falls back to largeLive 0 with AAC off, so the core
// library is given "0" and the configuration is requested as usual.
TEST_F(SdkInitServerTest, FailedLargeLiveRequestIsAnOrdinaryRoomWithoutAac) {
    Reply(kLargePath, R"({"code":"500","message":"down"})", 500);
    Outcome outcome;
    Init(outcome, token_);
    EXPECT_EQ((Calls{{0, "success"}}), Finish(outcome));
    EXPECT_EQ(0, sdk_->m_downFlag.load());
    EXPECT_EQ("0", avcore::AvCoreHub::Instance().CallsOf("EnableAACCodec").at(0).args.at(0));
    EXPECT_EQ(1u, server.RequestsTo(kConfigPath).size());
}

TEST_F(SdkInitServerTest, FailedConfigurationStartsWithZeroedParameters) {
    // A value left from before, to show that a failed configuration clears the parameters instead
    // of keeping the old ones. The log line gives 7000, not the back end's own code 1.
    sdk_->m_avParams.camera.fps = "stale";
    Reply(kConfigPath, R"({"code":"1","message":"no"})");
    Outcome outcome;
    Init(outcome, token_);
    EXPECT_EQ((Calls{{0, "success"}}), Finish(outcome));
    EXPECT_EQ("", sdk_->m_avParams.camera.fps);
    EXPECT_NE(std::string::npos, Log().find("[ERROR] sdk:init get config ec:7000 ,use default config"));
}

TEST_F(SdkInitServerTest, ReleaseBetweenStepsCallsNoCompletion) {
    vktest::ReplyGate gate;
    server.RouteHandler(
        "POST", kLargePath,
        gate.Hold(ServerReply::Text(R"({"code":"0","data":{"largeLive":0}})", 200, "application/json")));
    Outcome outcome;
    Init(outcome, token_);
    ASSERT_TRUE(gate.WaitForHeld(1));
    // Released while the first answer is still held, so the chain finds out when that answer comes
    // in and must stop before the core library step.
    sdk_->Release();
    gate.Open();
    // Settle is used instead of Finish because no completion is expected, and Finish would wait
    // for one and fail.
    Settle();
    EXPECT_TRUE(outcome.Calls().empty());
    EXPECT_FALSE(sdk_->m_initInProgress.load());
    EXPECT_TRUE(avcore::AvCoreHub::Instance().CallsOf("Init").empty());
}

// ---- unInitSdk and getVersion.

TEST_F(SdkInitServerTest, UnInitStopsEverythingInItsOrder) {
    Outcome outcome;
    Init(outcome, token_);
    ASSERT_EQ((Calls{{0, "success"}}), Finish(outcome));
    // Drops the calls recorded during the init, so the exact comparison with a lone UnInit below
    // covers just the stop.
    avcore::AvCoreHub::Instance().ClearCalls();
    im::ImHub::Instance().ClearCalls();
    Outcome stopped;
    WhileAdvancing([&] { sdk_->unInitSdk(stopped.Fn()); });
    EXPECT_EQ((Calls{{0, "uninit success"}}), stopped.Calls());
    EXPECT_FALSE(sdk_->m_initSdk.load());
    EXPECT_EQ(nullptr, sdk_->m_ping);
    EXPECT_FALSE(sdk_->m_timerQueue->isStarted());
    EXPECT_EQ(1u, engine_->CallsTo("UnInit").size());
    EXPECT_EQ((std::vector<std::string>{"UnInit"}), CoreCalls());
    EXPECT_EQ(1u, im::ImHub::Instance().CallsOf("TIMLogout").size());
    const std::string log = Log();
    // Each search starts where the previous line was found, so the loop fails if a line is missing
    // and also if it is logged too early.
    size_t at = 0;
    for (const char* line : {"sdk:uninit cb:OK, sdk is has init", "Stoped ping manager. ", "~DispTimerTask() binit = 1",
                             "sdk:uninit set m_initSdk false.", "set im cb:(", "sdk:uninit setIMCallback nullptr",
                             "sdk:uninit m_unInitSdkCb call ."}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(std::string::npos, found) << line;
        at = found;
    }
}

// Success is reported even though there is nothing to stop, and neither the core library nor the
// local engine is called. getVersion does not need an init either.
TEST_F(SdkInitServerTest, UnInitWithoutInitAnswersAtOnce) {
    Outcome stopped;
    sdk_->unInitSdk(stopped.Fn());
    EXPECT_EQ((Calls{{0, "uninit success"}}), stopped.Calls());
    EXPECT_TRUE(CoreCalls().empty());
    EXPECT_TRUE(engine_->CallsTo("UnInit").empty());
    EXPECT_EQ("2.0", std::string(sdk_->getVersion()));
}

TEST_F(SdkInitServerTest, UnInitAfterASecondAnchorsPushKeepsTheImLoginButClearsTheReceiver) {
    Outcome outcome;
    Init(outcome, token_);
    ASSERT_EQ((Calls{{0, "success"}}), Finish(outcome));
    // Sets directly the flag that makes unInitSdk skip the IM logout. The receiver must be cleared
    // all the same, or IM could go on delivering to an engine that has been stopped.
    sdk_->m_secondAnchorFrame.store(true);
    im::ImHub::Instance().ClearCalls();
    Outcome stopped;
    WhileAdvancing([&] { sdk_->unInitSdk(stopped.Fn()); });
    EXPECT_EQ((Calls{{0, "uninit success"}}), stopped.Calls());
    EXPECT_TRUE(im::ImHub::Instance().CallsOf("TIMLogout").empty());
    EXPECT_TRUE(im::ImHub::Instance().SelfLoggedIn());
    EXPECT_NE(std::string::npos, Log().find("sdk:uninit setIMCallback nullptr"));
}

}  // namespace
