// The SDK adapter's forwarding: registration, event hand-on, the operations that add to a plain forward, and the
// upload token's per-request callbacks.
#include <cstring>

#include "ref/vk_sdk/AdapterFixture.h"

namespace vktest {
namespace {

using namespace NS_VelkanliveSdk;

// Writes the events it receives as short texts in arrival order. The join-live and merge-switch
// handlers record too, so that an event the adapter should keep to itself would show up in the
// list.
class Listener : public ILiveRoomEvent, public ILiveQuestionEvent {
public:
    void OnStreamUpdated(RoomStreamUpdateType, const char*, const RoomStreamInfo*, int count) override {
        events.push_back("streams" + std::to_string(count));
    }
    void OnPushStop() override { events.push_back("pushStop"); }
    void OnCompleteJoinLive(int) override { events.push_back("completeJoinLive"); }
    void OnChangeRoleJoinLive(int) override { events.push_back("roleJoinLive"); }
    void OnChangeRoleRound(int) override {}
    void OnReserved5(int, int) override {}
    void OnReserved6(int, int) override {}
    void OnJoinLiveRequest(const char*, const char*) override {}
    void OnJoinLiveRespond(int, const char*) override {}
    void OnMonitor(const char*) override {}
    void OnRound(int) override {}
    void OnMergeSwitch(int) override { events.push_back("mergeSwitch"); }
    void OnReceiveLiveMessage(const char* data, int size, void*) override {
        // The data is appended as a C string, so it must be null-terminated; the size is recorded
        // as given and is not used to limit the read.
        events.push_back(std::string("live:") + data + ":" + std::to_string(size));
    }
    std::vector<std::string> events;
};

// The test makes no registration call, so constructing the adapter must have done it. The casts
// pick the base part for each interface, whose addresses can differ within one object.
TEST_F(AdapterTest, RegistersItselfAsTheSdksRoomAndQuestionListener) {
    EXPECT_EQ(sdk.RoomListener(), static_cast<ILiveRoomEvent*>(&adapter));
    EXPECT_EQ(sdk.QuestionListener(), static_cast<ILiveQuestionEvent*>(&adapter));
}

TEST_F(AdapterTest, EventsBeforeAListenerAreDroppedAndMergeSwitchNeverArrives) {
    Listener listener;
    // No listener is set yet, so this event must be neither delivered nor kept for later: the
    // final list holds a single pushStop.
    sdk.RoomListener()->OnPushStop();
    adapter.SetLiveRoomEventCallback(&listener);
    // The listener's vector has no lock, so reading it below relies on the lambda having finished
    // when this call returns.
    sdk.RunOnSdkThread([&] {
        sdk.RoomListener()->OnStreamUpdated(ROOM_STREAM_ADDED, "r1", nullptr, 0);
        sdk.RoomListener()->OnMergeSwitch(1);
        sdk.RoomListener()->OnPushStop();
        sdk.QuestionListener()->OnReceiveLiveMessage("abc", 4, nullptr);
        sdk.RoomListener()->OnCompleteJoinLive(0);
    });
    // Five events go in and three come out. The merge switch and the join completion stay with the
    // adapter, while the live message arrives although only the room callback was set.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"streams0", "pushStop", "live:abc:4"}));
    // Setting the listener does not touch the SDK: the adapter stays its listener.
    EXPECT_EQ(sdk.RoomListener(), static_cast<ILiveRoomEvent*>(&adapter));
}

TEST_F(AdapterTest, ForwardersThatAddToTheCall) {
    // The fraction is cut off, not rounded: 12.9 comes back as 12.
    sdk.ScriptDouble("GetPingLatency", 12.9);
    sdk.ScriptResult("GetPushBandwidth", 300);
    EXPECT_EQ(adapter.GetPingLatency(), 12);
    EXPECT_DOUBLE_EQ(adapter.GetPushBandwidth("s1"), 300.0);

    // Resuming resets the business type first, so the log must end with SetBizType(0) and then the
    // resume, in that order.
    adapter.resumePushStream("s1", 3);
    EXPECT_EQ(CallsOf("SetBizType").back(), "SetBizType(0)");
    const auto calls = sdk.Calls();
    // size() is unsigned, so with fewer than two calls the index below would wrap round.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "SetBizType(0)");
    EXPECT_EQ(calls.back(), "resumePushStream(s1,3)");

    adapter.SetBizType(true);
    EXPECT_EQ(sdk.Calls().back(), "SetBizType(1)");
    // The caller gives no length. The adapter counts the terminator, so three letters are sent as
    // 4.
    adapter.SendLiveMessage("abc");
    EXPECT_EQ(sdk.Calls().back(), "sendLiveMessage(abc,4)");
    // The 9 between the stream id and null is supplied by the adapter; the caller does not pass
    // it.
    adapter.SetPlayVideoCallback("s9", nullptr, nullptr);
    EXPECT_EQ(sdk.Calls().back(), "SetPlayVideoCallback(s9,9,null)");
    adapter.ChangePullStreamQuality("s9", 2);
    EXPECT_EQ(sdk.Calls().back(), "ChangePullStreamQuality(s9,2)");
    adapter.EnterLiveRoom("r1", 2, 1, 1, "", "", "", "", "", nullptr);
    EXPECT_EQ(sdk.Calls().back(), "entryRoom(r1,2,1,1,,,,,)");
}

TEST_F(AdapterTest, UnInitClearsTheDeviceCallbackEvenWhenTheSdkFails) {
    sdk.ScriptUnInit(7, "failed");
    // Starting at -1 tells a callback that never ran from one that reported a result.
    int code = -1;
    adapter.unInitSdk([&](int c, const char*) { code = c; });
    sdk.WaitIdle();
    EXPECT_EQ(code, 7);
    const auto calls = sdk.Calls();
    ASSERT_GE(calls.size(), 2u);
    // The device callback is cleared before the SDK is asked to shut down, so the failure answered
    // afterwards cannot prevent it.
    EXPECT_EQ(calls[calls.size() - 2], "SetDeviceChangeCallback(null)");
    EXPECT_EQ(calls.back(), "unInitSdk()");
}

// Zero from the SDK means opened and makes the adapter return true; the refusal with 1 returns
// false. Only the successful open leaves something for stop-all to close, hence one
// CloseAccompany.
TEST_F(AdapterTest, AccompanyFlagFollowsTheSdksAnswer) {
    sdk.ScriptResult("OpenAccompany", 1);  // refused
    EXPECT_FALSE(adapter.OpenAccompany());
    sdk.ScriptResult("OpenAccompany", 0);
    EXPECT_TRUE(adapter.OpenAccompany());
    adapter.OnViewerPlay("v1");  // stop-all closes the open accompaniment
    EXPECT_EQ(CountOf("CloseAccompany"), 1u);
}

// Both requests are pending together and are answered in the order they were made. One entry in
// each vector shows that neither callback ran twice or took the other's result.
TEST_F(AdapterTest, TwoUploadTokenRequestsAreEachAnsweredOnceWithTheirOwnResult) {
    std::vector<std::string> first;
    std::vector<std::string> second;
    adapter.GetFileUploadToken([&](std::string f, std::string t, std::string r) { first.push_back(f + t + r); });
    adapter.GetFileUploadToken([&](std::string f, std::string t, std::string r) { second.push_back(f + t + r); });
    UploadTokenInfo token;
    std::strcpy(token.fileName, "a.txt");
    std::strcpy(token.uploadToken, "TOK");
    std::strcpy(token.requestId, "R1");
    EXPECT_TRUE(sdk.AnswerUploadToken(&token));
    // A null token must still answer the waiting request, with three empty texts that join to one
    // empty string.
    EXPECT_TRUE(sdk.AnswerUploadToken(nullptr));
    EXPECT_EQ(first, (std::vector<std::string>{"a.txtTOKR1"}));
    EXPECT_EQ(second, (std::vector<std::string>{""}));
}

TEST_F(AdapterTest, ARefusedUploadTokenRequestIsAnsweredAtOnceWithEmptyTexts) {
    sdk.ScriptResult("GetFileUploadToken", 1);
    int calls = 0;
    adapter.GetFileUploadToken([&](std::string f, std::string t, std::string r) {
        ++calls;
        EXPECT_EQ(f + t + r, "");
    });
    // Checked without draining, so the callback must run inside GetFileUploadToken itself.
    EXPECT_EQ(calls, 1);
    // False means no request is left waiting, so the refused one cannot be answered a second time.
    EXPECT_FALSE(sdk.AnswerUploadToken(nullptr));
}

}  // namespace
}  // namespace vktest
