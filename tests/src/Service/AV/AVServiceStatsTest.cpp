// The service's statistics getters, system status, upload token, camera-stream pause and state dump: which thread
// calls the SDK, which thread answers, and what comes back.
#include <cstring>

#include "src/Service/AV/AVServiceFixture.h"

namespace avtest {
namespace {

using Getter = int (IAVService::*)(ValueCallback, bool);

// Pairs each getter with the exact text the scripted SDK records for it, so both loop tests below
// run the same checks on every row. `name` labels the failure trace and also selects the expected
// value.
struct GetterRow {
    const char* name;
    Getter getter;
    const char* call;
};

const GetterRow kGetters[] = {
    {"GetPushBandwidth", &IAVService::GetPushBandwidth, "GetPushBandwidth()"},
    {"GetPushStreamStat", &IAVService::GetPushStreamStat, "GetPushStreamStat()"},
    {"GetPingLatency", &IAVService::GetPingLatency, "GetPingLatency(fn)"},
};

class AVServiceStatsTest : public AVServiceTest {
protected:
    // Must run before a getter is called. The three results differ (1200, 33, 35.9), so a getter
    // wired to another getter's SDK call fails the comparison.
    void Script() {
        sdk->ScriptResult("GetPushBandwidth", 1200);
        sdk->ScriptResult("GetPushStreamStat", 33);
        // A fraction above one half tells truncation from rounding: 35.9 becomes 35, where
        // rounding would give 36.
        sdk->ScriptDouble("GetPingLatency", 35.9);
    }
    // Any name not matched falls through to 35, so a new row in kGetters needs its own branch here
    // and its own scripted result.
    static int Expected(const std::string& name) {
        if (name == "GetPushBandwidth") return 1200;
        if (name == "GetPushStreamStat") return 33;
        return 35;  // 35.9 truncated
    }
};

TEST_F(AVServiceStatsTest, SynchronousGettersReturnTheValueOnTheCallersThreadAndCallNothing) {
    Settle();
    Script();
    for (const GetterRow& row : kGetters) {
        SCOPED_TRACE(row.name);
        // Drops the previous row's record, because the comparison below expects exactly one call
        // in the whole list.
        sdk->ClearCalls();
        int calls = 0;
        EXPECT_EQ((av->*row.getter)([&](int) { ++calls; }, false), Expected(row.name));
        // A callback queued by mistake gets its chance to run here, before the count is checked.
        Settle();
        EXPECT_EQ(calls, 0);
        ASSERT_EQ(sdk->Calls(), (std::vector<std::string>{row.call}));
        EXPECT_EQ(sdk->CallRecords().at(0).thread, uiThread);
    }
}

TEST_F(AVServiceStatsTest, AsynchronousGettersReturnZeroAndCallBackOnceOnTheUiThread) {
    Settle();
    Script();
    for (const GetterRow& row : kGetters) {
        SCOPED_TRACE(row.name);
        sdk->ClearCalls();
        std::vector<int> values;
        std::thread::id answeredOn;
        // The 0 is no measurement: for GetPushBandwidth the 1200 arrives through the callback
        // alone.
        EXPECT_EQ((av->*row.getter)(
                      [&](int value) {
                          values.push_back(value);
                          answeredOn = std::this_thread::get_id();
                      },
                      true),
                  0);
        // The answer is due on this same thread, which has not pumped its tasks since the call, so
        // nothing can have arrived yet.
        EXPECT_TRUE(values.empty());
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !values.empty(); }));
        // Leaves room for a second answer; comparing the whole vector then proves that there was
        // just one.
        Settle();
        EXPECT_EQ(values, (std::vector<int>{Expected(row.name)}));
        EXPECT_EQ(answeredOn, uiThread);
        ASSERT_EQ(sdk->Calls(), (std::vector<std::string>{row.call}));
        EXPECT_EQ(sdk->CallRecords().at(0).thread, avThread);
    }
}

TEST_F(AVServiceStatsTest, SystemStatusIsReadOnTheAvThreadAndAnsweredOnTheUiThread) {
    Settle();
    sdk->ClearCalls();
    sdk->ScriptResult("GetSysStatusInfo", 42);
    std::vector<double> values;
    std::thread::id answeredOn;
    av->GetSysStatusInfo([&](double value) {
        values.push_back(value);
        answeredOn = std::this_thread::get_id();
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !values.empty(); }));
    Settle();
    EXPECT_EQ(values, (std::vector<double>{42.0}));
    EXPECT_EQ(answeredOn, uiThread);
    ASSERT_EQ(sdk->CallsOf("GetSysStatusInfo").size(), 1u);
    EXPECT_EQ(sdk->CallsOf("GetSysStatusInfo").at(0).thread, avThread);
}

TEST_F(AVServiceStatsTest, TheUploadTokenIsAskedForOnTheAvThreadAndAnsweredOnceOnTheSdkThread) {
    // Atomic because the callback counts on the SDK thread while the test reads here. It is raised
    // last, after the strings and the thread id are written.
    std::atomic<int> calls{0};
    std::string got;
    std::thread::id answeredOn;
    av->GetFileUploadToken([&](std::string file, std::string token, std::string request) {
        got = file + "|" + token + "|" + request;
        answeredOn = std::this_thread::get_id();
        ++calls;
    });
    Settle();
    ASSERT_EQ(sdk->CallsOf("GetFileUploadToken").size(), 1u);
    EXPECT_EQ(sdk->CallsOf("GetFileUploadToken").at(0).thread, avThread);
    // The request has reached the SDK, but the caller hears nothing until the SDK supplies a
    // token.
    EXPECT_EQ(calls.load(), 0);
    NS_VelkanliveSdk::UploadTokenInfo token;
    std::strcpy(token.fileName, "a.txt");
    std::strcpy(token.uploadToken, "TOK");
    std::strcpy(token.requestId, "R1");
    std::thread::id sdkThread;
    sdk->RunOnSdkThread([&] {
        sdkThread = std::this_thread::get_id();
        EXPECT_TRUE(sdk->AnswerUploadToken(&token));
        // The first answer used up the pending request, so a second one finds none and the count
        // below stays at 1.
        EXPECT_FALSE(sdk->AnswerUploadToken(&token));
    });
    Settle();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(got, "a.txt|TOK|R1");
    // Unlike the getters above, this answer is not carried over to the UI thread; a callback that
    // touches UI state has to post that work itself.
    EXPECT_EQ(answeredOn, sdkThread);
}

TEST_F(AVServiceStatsTest, DumpStateOfAFreshServiceNamesTheCameraAndShareStates) {
    EXPECT_EQ(av->DumpState(), "\r\nAVCameraState: AV_DEVICE_CLOSE\r\nAVShareState: AV_SHARE_EXIT_OK");
}

TEST_F(AVServiceStatsTest, CameraStreamPauseWithoutACameraPushAnswersTheRoomManagersRefusalOnTheUiThread) {
    ASSERT_EQ(Entered().code, 0);
    ASSERT_STREQ(CurrentName().c_str(), "AVRoomDeviceMgr");
    Result r;
    av->HandleCameraStream(1, true, Into(r));
    ASSERT_TRUE(Wait(r));
    Settle();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.text, "camera stream is not push");
    EXPECT_EQ(r.thread, uiThread);
    // The refusal is decided before the SDK is involved, so no pause request is recorded.
    EXPECT_TRUE(sdk->CallsOf("pausePushStream").empty());

    // Outside a room the idle manager answers that it does not do it.
    ASSERT_EQ(Exited().code, 0);
    Result idle;
    av->HandleCameraStream(0, false, Into(idle));
    ASSERT_TRUE(Wait(idle));
    EXPECT_EQ(idle.code, 9102);
    EXPECT_EQ(idle.thread, uiThread);
}

}  // namespace
}  // namespace avtest
