// The room engine's publishing against the loopback back end and the scripted vendor: every failure of the chain
// answers the caller once with its code, the vendor's silence ends at the vendor wait limit, the push type and the
// encoder values reach the vendor and the start-push report, and stopping leaves the vendor room after the last
// publish.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/KeyValueStore.h"
#include "libVKLive/EngineParams.h"
#include "libVKLive/LiveRequest.h"
#include "libVKLive/impl/internal/CInternalStore.h"
#include "libonair/LiveServerFixture.h"
#include "libonair/LogCapture.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "win/Clock.h"

namespace {

using onair_test::LogCapture;
using onair_test::Waiter;
using VKLIVE_INTER::CInternalStore;
using VKLIVE_INTER::CStream;

constexpr char kApplyPath[] = "/live/sdk/applyPushStream.do";
constexpr char kStartPushPath[] = "/live/sdk/startPush2.do";
constexpr char kStopPushPath[] = "/live/sdk/pausePush2.do";
constexpr char kEnterPath[] = "/live/sdk/entryLiveRoom.do";
constexpr char kStatusPath[] = "/live/sdk/roomStatus.do";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";
// One stream of type 2001. Its id 77 is the name the vendor is asked and answers under, while its
// name p77 is what the start-push and stop-push bodies carry to the back end.
constexpr char kOnePush[] = R"({"code":"0","msg":"ok","data":{"encrypt":0,
    "pushStreams":[{"streamType":2001,"streamId":77,"streamName":"p77","url":"rtmp://h/a/p77"}],
    "pullStreams":[]}})";
// A publish needs exactly one push stream in the reply. Two of them end it with -5004, just as an
// empty list does.
constexpr char kTwoPush[] = R"({"code":"0","msg":"two","data":{"pushStreams":[
    {"streamType":2001,"streamId":77,"streamName":"p77"},{"streamType":3001,"streamId":78,"streamName":"p78"}]}})";
constexpr char kVendorId[] = "77";  // the push stream record's name

// The code starts at -99, which no test expects, so a completion that never ran shows up as a
// mismatch.
struct Outcome {
    std::string id;
    int code = -99;
    std::string text;
};

// A publish runs in steps: device check, vendor room entry unless already inside, the apply
// request, the vendor's startPublish, the vendor's answer, then the start-push report. A test
// scripts the back end by path and the vendor through api, and stops the chain at the step it is
// about. Completions can arrive on the vendor's or a request's thread, so the fixture hands
// outcomes over under a lock.
class CVKLivePublishServerTest : public onair_test::LiveServerFixture, public onair_test::RoomEngineHarness {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        business->setEnv(1);
        business->reset();
        StartEngine();
        CVKLiveTestAccess::SetUserId(*engine, "me");
        SelectVendor();
        api->SetDevices(1, {Item(1, "m1")});
        api->SetDevices(2, {Item(2, "s1")});
        // Device kinds are bits (1, 2 and 4), so one refresh with 1 | 2 | 4 = 7 loads all three
        // scripted lists. A device has to be listed here before a test can open it by id.
        api->SetDevices(4, {Item(4, "c1")});
        ASSERT_EQ(0, engine->refreshDeviceLists(1 | 2 | 4));
        // Set after the reset above. With merge type 0 a publish ends at once with -5000, which
        // one row of EarlyFailuresAnswerWithoutAskingTheBackEnd uses.
        business->setRoomMergeType(2);
    }
    void TearDown() override {
        // Comes first because the completions capture this fixture. A request still running could
        // otherwise call into members that are going away.
        Waiter::WaitRequestsEnded();
        // The store is a singleton and would carry streams into the next test. One call yields one
        // stream, so a push record and another record of the same id 77 need separate calls.
        store->findStream([](const CStream& s) { return s.isPush() && s.idText() == "77"; }, true);
        for (const char* id : {"77", "601"}) {
            store->findStream([id](const CStream& s) { return s.idText() == id; }, true);
        }
        // The wait limit is a process-wide setting. Left in place, the short value of one test
        // would cut the vendor waits of later ones.
        VKLIVE_COMMON::Settings().Remove("vksdk.room.vendorWaitMs");
        StopEngine();
        business->reset();
        LiveServerFixture::TearDown();
    }
    // Marks the engine as already inside the vendor room, so a publish goes straight on to the
    // apply request. Without this call it asks EnterRoom first, as
    // FailedVendorRoomEntrySendsNoApply shows.
    void Ready() { CVKLiveTestAccess::SetInMergeRoom(*engine, true); }
    // Opening takes two reports: the first, with 1, leaves the device still opening, and the
    // second, with 0, completes it. A device that got only the first one is refused as "not open".
    void Open(int kind, const std::string& id) {
        store->openDevice(kind, id, 1, 0);
        store->openDevice(kind, id, 0, 0);
    }
    // Lays the ids out as the fixed 256-byte slots startPublish reads, each filled up with NULs.
    // For {"c1", "m1"} the result has 512 bytes, with "c1" at offset 0 and "m1" at offset 256. An
    // id must stay below 256 bytes to keep its terminator.
    static std::string Slots(const std::vector<std::string>& ids) {
        std::string slots(ids.size() * 256, '\0');
        for (size_t i = 0; i < ids.size(); ++i) slots.replace(i * 256, ids[i].size(), ids[i]);
        return slots;
    }
    // Starts a publish; the completion counts its calls and keeps the last outcome.
    std::string Start(const std::vector<std::string>& ids, int* profile = nullptr) {
        // Holds a key of 32 characters and its terminator. The text "unset" would come back if
        // startPublish returned without writing a key.
        char key[33] = "unset";
        const std::string slots = Slots(ids);
        // The completion may run before this call returns, as in the early failures, or later on
        // another thread. Callers that expect the later case wait on done.
        live().startPublish(key, slots.data(), static_cast<int>(ids.size()), Completion(), profile);
        return key;
    }
    // Stores the outcome first, then counts, then signals. A test woken by done therefore finds
    // both the outcome and the count of that call in place.
    VKLIVE::PublishCompletion Completion() {
        return [this](const char* id, int code, const char* text) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                last = {id, code, text};
            }
            ++calls;
            done.Signal();
        };
    }
    // Returns a copy taken under the lock, since a completion on another thread may be replacing
    // the outcome meanwhile.
    Outcome Last() {
        std::lock_guard<std::mutex> lock(mutex);
        return last;
    }
    // Plays the vendor's answer to startPublish for stream 77. The id "msid77" given here has to
    // come back in the start-push body as its msid.
    void VendorStarted(int code) {
        OnVendorThread([&] { engine->onStartPublish(kVendorId, "msid77", code); });
    }
    // Plays the vendor's answer to stopPublish. Some tests check the effects right after this call
    // without waiting, so they rely on the callback having run by the time it returns.
    void VendorStopped(int code) {
        OnVendorThread([&] { engine->onStopPublish(kVendorId, code); });
    }
    // A publish of the camera and the microphone that the vendor confirmed and the back end recorded.
    std::string Published() {
        Ready();
        Open(4, "c1");
        Open(1, "m1");
        // Both replies are scripted before the publish starts, because the requests leave on their
        // own as the chain moves on.
        Reply(kApplyPath, kOnePush);
        Reply(kStartPushPath, kOk);
        const std::string key = Start({"c1", "m1"});
        // These checks are EXPECT and not ASSERT because the method returns a value, and a gtest
        // ASSERT compiles only in a function returning void.
        EXPECT_TRUE(server.WaitForRequest(0).has_value());
        // The vendor's answer may be raised only once the engine has asked for the publish, as
        // there is no pending step for it to complete before that.
        EXPECT_TRUE(WaitCalls("startPublish"));
        VendorStarted(0);
        EXPECT_TRUE(done.Wait());
        return key;
    }
    // Polls every 5 ms for up to 2000 rounds, about 10 seconds, and lets the last look decide. It
    // sleeps in real time, so it also works while a test holds the clock still. An earlier call of
    // the same name satisfies it at once.
    bool WaitCalls(const std::string& name) {
        for (int i = 0; i < 2000 && api->CallsOf(name).empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !api->CallsOf(name).empty();
    }
    static VKLiveMerge::MergeDeviceItem Item(int kind, const std::string& id) {
        return RoomEngineHarness::Item(kind, id);
    }

    VKLIVE_INTER::LiveRequest* business = VKLIVE_INTER::LiveRequest::getInstance();
    CInternalStore* store = CInternalStore::getInstance();
    std::mutex mutex;
    Outcome last;
    // Runs on over all publishes and stops of a test. A test with more than one of them reads the
    // count first and then waits for before + 1.
    std::atomic<int> calls{0};
    Waiter done;
};

TEST_F(CVKLivePublishServerTest, NoVendorWritesTheKeyFirstAndAnswers3002) {
    StopEngine();
    StartEngine();  // a fresh engine with no vendor selected
    // No wait follows: the completion has run by the time Start returns. It receives the same
    // 32-character key that the caller's buffer holds, so the key is made before the vendor is
    // looked up.
    const std::string key = Start({"c1"});
    EXPECT_EQ(32u, key.size());
    EXPECT_EQ(key, Last().id);
    EXPECT_EQ(-3002, Last().code);
    EXPECT_EQ("Audience not push stream", Last().text);
    EXPECT_EQ(1, calls.load());
}

TEST_F(CVKLivePublishServerTest, EarlyFailuresAnswerWithoutAskingTheBackEnd) {
    Ready();
    // Only the first of the two reports that Open makes, so c1 stays in the opening state for all
    // rows.
    store->openDevice(4, "c1", 1, 0);  // still opening
    Open(1, "m1");
    // The first row fails on a device that is still opening, the second on an id that was never
    // opened, and the third has a usable device but no merge type.
    struct Row {
        std::vector<std::string> ids;
        int mergeType;
        int code;
        const char* text;
    } rows[] = {
        {{"c1", "m1"}, 2, -2001, "not open"},
        {{"m1", "gone"}, 2, -2001, "not open"},
        {{"m1"}, 0, -5000, "server error"},
    };
    for (const Row& row : rows) {
        business->setRoomMergeType(row.mergeType);
        // Starting again from zero lets each row demand exactly one completion. The outcome is
        // read without a wait, since these failures are answered inside the call.
        calls = 0;
        Start(row.ids);
        EXPECT_EQ(row.code, Last().code);
        EXPECT_EQ(row.text, Last().text);
        EXPECT_EQ(1, calls.load());
    }
    EXPECT_EQ(0u, server.RequestCount());
}

TEST_F(CVKLivePublishServerTest, FailedVendorRoomEntrySendsNoApply) {
    // Ready is left out on purpose here: the engine must be outside the vendor room for the
    // publish to ask EnterRoom.
    Open(1, "m1");
    // The vendor refuses with 7 inside the EnterRoom call itself. The caller gets that code
    // unchanged, and the chain ends before any request is sent.
    api->AnswerAtOnce("EnterRoom", 7, "no room");
    const std::string key = Start({"m1"});
    EXPECT_EQ(key, Last().id);
    EXPECT_EQ(7, Last().code);
    EXPECT_EQ("", Last().text);
    EXPECT_EQ(0u, server.RequestCount());
    ASSERT_EQ(1u, api->CallsOf("EnterRoom").size());
}

TEST_F(CVKLivePublishServerTest, BackEndRefusalsAnswerWithTheirCodes) {
    Ready();
    Open(1, "m1");
    // A refusal hands on the reply's own code, here 3. A reply that succeeds but does not hold
    // exactly one push stream gives -5004, with the text "success" beside it.
    struct Row {
        std::string reply;
        int code;
        std::string text;
    } rows[] = {
        {R"({"code":"3","msg":"refused","data":{}})", 3, "rsp code error"},
        {kTwoPush, -5004, "success"},
        {R"({"code":"0","msg":"none","data":{"pushStreams":[]}})", -5004, "success"},
    };
    for (const Row& row : rows) {
        Reply(kApplyPath, row.reply);
        Waiter& w = done;
        // The rows share one waiter that keeps counting, so they wait for 1, 2 and 3 completions
        // in turn. Waiting for 1 each time would read the outcome of the row before.
        const int before = calls.load();
        Start({"m1"});
        ASSERT_TRUE(w.Wait(before + 1));
        EXPECT_EQ(row.code, Last().code);
        EXPECT_EQ(row.text, Last().text);
    }
    EXPECT_TRUE(api->CallsOf("startPublish").empty());
}

TEST_F(CVKLivePublishServerTest, FailedVendorPublishReleasesTheStreamAndDevices) {
    Ready();
    Open(4, "c1");
    Reply(kApplyPath, kOnePush);
    const std::string key = Start({"c1"});
    ASSERT_TRUE(WaitCalls("startPublish"));
    // The camera is marked in use while the vendor's answer is still open. The failure has to give
    // it back, or it would stay taken after a publish that never began.
    EXPECT_TRUE(store->findDeviceById("c1")->isInUse());
    VendorStarted(9);
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(key, Last().id);
    EXPECT_EQ(9, Last().code);
    EXPECT_EQ("failed", Last().text);
    EXPECT_FALSE(store->findDeviceById("c1")->isInUse());
    // Either end is accepted: the stream is gone from the store, or it is still held but back in
    // state 0.
    const auto stream = store->findStream(key, true);
    EXPECT_TRUE(!stream || stream->state() == 0);
    EXPECT_EQ(0u, server.RequestsTo(kStartPushPath).size());
}

TEST_F(CVKLivePublishServerTest, SilentVendorAnswersOnceAtTheLimit) {
    // Installed before the publish so that the vendor wait is measured on this clock and passes
    // only when the test advances it.
    win::ScopedManualClock clock;
    VKLIVE_COMMON::Settings().SetInt("vksdk.room.vendorWaitMs", 1000);
    Ready();
    Open(4, "c1");
    Reply(kApplyPath, kOnePush);
    const std::string key = Start({"c1"});
    ASSERT_TRUE(WaitCalls("startPublish"));
    // With a limit of 1000 ms, 999 must not end the wait and the one further millisecond must.
    // This pins the limit to the exact value.
    clock->Advance(999);
    EXPECT_EQ(0, calls.load());
    clock->Advance(1);
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(-1, Last().code);
    EXPECT_EQ("failed", Last().text);
    // Giving up also asks the vendor to stop stream 77, since the vendor had already been asked to
    // start it.
    ASSERT_EQ(1u, api->CallsOf("stopPublish").size());
    EXPECT_EQ(kVendorId, api->CallsOf("stopPublish")[0].args[0]);
    EXPECT_FALSE(store->findDeviceById("c1")->isInUse());
    VendorStarted(0);  // too late: nothing more happens
    EXPECT_EQ(1, calls.load());
    EXPECT_EQ(0u, server.RequestsTo(kStartPushPath).size());
}

TEST_F(CVKLivePublishServerTest, FailingStartPushStopsTheVendorAndRecordsNoKey) {
    Ready();
    Open(4, "c1");
    Reply(kApplyPath, kOnePush);
    // The vendor has confirmed by now, so this refusal has to undo a running publish: the vendor
    // is told to stop, the caller gets 4 and no key is recorded.
    Reply(kStartPushPath, R"({"code":"4","msg":"no push","data":{}})");
    const std::string key = Start({"c1"});
    ASSERT_TRUE(WaitCalls("startPublish"));
    VendorStarted(0);
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(4, Last().code);
    EXPECT_EQ("rsp code error", Last().text);
    ASSERT_EQ(1u, api->CallsOf("stopPublish").size());
    EXPECT_EQ(0u, CVKLiveTestAccess::PublishedKeys(*engine));
    EXPECT_EQ("", CVKLiveTestAccess::KeyOfKinds(*engine, 4));
}

TEST_F(CVKLivePublishServerTest, SuccessRecordsTheKeyAndReportsTheEncoderValues) {
    // The room's camera configuration: the high tier that profile 2 selects.
    Reply(kEnterPath, R"({"code":"0","data":{"roomId":55,"msu":"localhost","config":{"highDefinition":
        {"fps1":"15","outputwidth1":"1280","outputheight1":"720","videorate1":"1200"}}}})");
    // The entry goes through the business client alone, not the engine. Its purpose here is to
    // load the camera configuration that the publish reads later.
    VKLIVE_INTER::EngineEnterParam enter;
    enter.type = 2;
    enter.liveId = "R1";
    enter.userId = "me";
    Waiter entered;
    ASSERT_TRUE(business->enterRoom(enter, [&](int, const VKLIVE_INTER::HttpEnterRoomResult&) { entered.Signal(); }));
    ASSERT_TRUE(entered.Wait());
    // The entry reply above names no merge type, so the test sets it again before publishing.
    business->setRoomMergeType(2);
    // Drops the entry request, so the counts further down cover the publish alone.
    server.ClearRequests();
    // The vendor layer hands the bitrate back in bit/s.
    std::vector<VKLiveMerge::MergeEncParam> seen;
    // The recorder passes the parameter's address as decimal text. The hook turns it back into a
    // pointer and uses it during the call, while the engine's structure is still there.
    api->OnCall("setStreamEncParam", [&](const onair_test::RecordingMergeApi::Call& call) {
        auto* param = reinterpret_cast<VKLiveMerge::MergeEncParam*>(std::strtoull(call.args[1].c_str(), nullptr, 10));
        // Copied before the change, so seen keeps the 1200 the engine sent while the engine's own
        // structure goes back with 1200000. The start-push body must still say 1200.
        seen.push_back(*param);
        param->bitrate *= 1000;
    });
    // The vendor answers on its own thread before startPublish returns.
    api->OnCall("startPublish", [this](const onair_test::RecordingMergeApi::Call&) { VendorStarted(0); });
    Ready();
    Open(4, "c1");
    Open(1, "m1");
    Open(2, "s1");
    Reply(kApplyPath, kOnePush);
    Reply(kStartPushPath, kOk);
    int profile = 2;
    // The devices are of kinds 2, 4 and 1. The key is then found under 1 | 4 = 5, so the kind 2
    // device is not part of what the publish is recorded for.
    const std::string key = Start({"s1", "c1", "m1"}, &profile);
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(0, Last().code);
    // The vendor's answer arrives while startPublish is still on the stack, and it must still lead
    // to a single completion.
    EXPECT_EQ(1, calls.load());
    EXPECT_EQ(1, CVKLiveTestAccess::Role(*engine));
    EXPECT_EQ(key, CVKLiveTestAccess::KeyOfKinds(*engine, 1 | 4));
    EXPECT_EQ(1u, CVKLiveTestAccess::PublishedKeys(*engine));
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(720, seen[0].height);
    EXPECT_EQ(1280, seen[0].width);
    EXPECT_EQ(15, seen[0].fps);
    EXPECT_EQ(1200, seen[0].bitrate);
    const auto apply = server.RequestsTo(kApplyPath);
    ASSERT_EQ(1u, apply.size());
    EXPECT_NE(std::string::npos, apply[0].body.find("streamType=2001"));
    const auto push = server.RequestsTo(kStartPushPath);
    ASSERT_EQ(1u, push.size());
    EXPECT_NE(std::string::npos, push[0].body.find(R"("streamName":"p77")"));
    EXPECT_NE(std::string::npos, push[0].body.find(R"("audio":1)"));
    // The rate 1200 and the 15 frames come from the tier's videorate1 and fps1 texts, and msid77
    // from the vendor's answer.
    EXPECT_NE(std::string::npos, push[0].body.find(R"("msid":"msid77","tag":0,"rate":1200,"vfps":15,"afps":21)"));
    const auto publish = api->CallsOf("startPublish");
    ASSERT_EQ(1u, publish.size());
    EXPECT_EQ(kVendorId, publish[0].args.back());
}

// The room's list names the anchor's own stream as well (the platform lists every stream on air to everyone): it is
// not held as a stream to pull, so his next publish of that id is recorded, answered and reported to the back end.
TEST_F(CVKLivePublishServerTest, OwnStreamInTheRoomListLeavesTheNextPublishOfItWhole) {
    // Stream 77 belongs to "me", the user id that SetUp gave the engine, and 601 to another user.
    // Ownership by uid decides which of the two is held for pulling.
    Reply(kStatusPath, R"({"code":"0","msg":"ok","data":{"pullStreams":[
        {"sid":77,"ss":1,"uid":"me","sn":"p77"},{"sid":601,"ss":1,"uid":"u2","sn":"p601"}]}})");
    door().roomStatus();
    Waiter::WaitRequestsEnded();
    ASSERT_EQ(1u, server.RequestsTo(kStatusPath).size());
    const auto other = store->findStream("601", false);
    ASSERT_NE(nullptr, other) << "another user's stream stays pullable";
    EXPECT_TRUE(other->isPull());
    EXPECT_EQ(nullptr, store->findStream("77", false)) << "the user's own stream is not held as one to pull";

    // Repeats the usual publish, whose apply reply hands out the same id 77. A pull record left
    // under that id would get in the way of the new push record.
    const std::string key = Published();
    EXPECT_EQ(key, Last().id);
    EXPECT_EQ(0, Last().code);
    EXPECT_EQ(1, calls.load());
    EXPECT_EQ(1u, CVKLiveTestAccess::PublishedKeys(*engine));
    const auto push = server.RequestsTo(kStartPushPath);
    ASSERT_EQ(1u, push.size());
    EXPECT_NE(std::string::npos, push[0].body.find(R"("streamName":"p77")"));
}

TEST_F(CVKLivePublishServerTest, AudioOnlyPushTypeFollowsTheBusinessType) {
    Ready();
    Open(1, "m1");
    // Business type 0 asks for push type 9001 when there is only a microphone. For type 1 the
    // check accepts whatever value follows the parameter.
    struct Row {
        int bizType;
        const char* body;
    } rows[] = {{0, "streamType=9001"}, {1, "streamType="}, {5, ""}};
    for (const Row& row : rows) {
        CVKLiveTestAccess::SetBizType(*engine, row.bizType);
        server.ClearRequests();
        // The refusal ends each publish right after the apply request, so the body can be checked
        // without playing the vendor's part.
        Reply(kApplyPath, R"({"code":"3","msg":"x","data":{}})");
        const int before = calls.load();
        Start({"m1"});
        ASSERT_TRUE(done.Wait(before + 1));
        const auto apply = server.RequestsTo(kApplyPath);
        ASSERT_EQ(1u, apply.size());
        EXPECT_NE(std::string::npos, apply[0].body.find(row.body)) << apply[0].body;
    }
}

TEST_F(CVKLivePublishServerTest, LastStopLeavesTheVendorRoomAnsweringFirst) {
    const std::string key = Published();
    Reply(kStopPushPath, kOk);
    // Published has already used up one completion, so the stop is the next one to wait for.
    const int before = calls.load();
    live().stopPublish(key.c_str(), Completion());
    ASSERT_TRUE(WaitCalls("stopPublish"));
    VendorStopped(0);
    ASSERT_TRUE(done.Wait(before + 1));
    EXPECT_EQ(0, Last().code);
    EXPECT_EQ("ok", Last().text);
    // The vendor room is left because no other publish remains. The caller has its answer although
    // onExitRoom is never raised here, so this form of stop does not wait for the leave.
    EXPECT_EQ(1u, api->CallsOf("LeaveRoom").size());
    EXPECT_EQ(2, CVKLiveTestAccess::Role(*engine));
    EXPECT_EQ(0u, CVKLiveTestAccess::PublishedKeys(*engine));
    const auto stop = server.RequestsTo(kStopPushPath);
    ASSERT_EQ(1u, stop.size());
    // The report names the stream as p77, the name from the apply reply, and not by the caller's
    // key.
    EXPECT_EQ(R"({"liveId":"","streams":[{"streamName":"p77","action":1,"tag":0}]})", stop[0].body);
}

TEST_F(CVKLivePublishServerTest, SwitchStopAnswersAfterTheLeave) {
    const std::string key = Published();
    Reply(kStopPushPath, kOk);
    std::atomic<int> switchCalls{0};
    int switchCode = -99;
    // The completion without an id selects the other form of stop, which holds its answer back
    // until the vendor room has been left.
    engine->stopPublish(key.c_str(), std::function<void(int, const char*)>([&](int code, const char*) {
                            switchCode = code;
                            ++switchCalls;
                        }));
    ASSERT_TRUE(WaitCalls("stopPublish"));
    VendorStopped(0);
    ASSERT_EQ(1u, api->CallsOf("LeaveRoom").size());
    // The vendor has confirmed the stop and LeaveRoom has been asked, yet nothing is answered
    // until onExitRoom arrives.
    EXPECT_EQ(0, switchCalls.load());
    OnVendorThread([&] { engine->onExitRoom(0); });
    EXPECT_EQ(1, switchCalls.load());
    EXPECT_EQ(0, switchCode);
}

TEST_F(CVKLivePublishServerTest, SilentVendorStopAnswersAtTheLimit) {
    const std::string key = Published();
    // Installed only after the publish is complete, so that just the stop's wait runs on the
    // manual clock.
    win::ScopedManualClock clock;
    VKLIVE_COMMON::Settings().SetInt("vksdk.room.vendorWaitMs", 500);
    Reply(kStopPushPath, kOk);
    const int before = calls.load();
    live().stopPublish(key.c_str(), Completion());
    ASSERT_TRUE(WaitCalls("stopPublish"));
    clock->Advance(500);
    ASSERT_TRUE(done.Wait(before + 1));
    EXPECT_EQ(-1, Last().code);
    EXPECT_EQ("failed", Last().text);
    // The late answer finds the stop already ended and must not call the completion a second time.
    VendorStopped(0);
    EXPECT_EQ(before + 1, calls.load());
}

TEST_F(CVKLivePublishServerTest, UnknownStreamStopsAndPauses) {
    Ready();
    // The forms treat an unknown key differently: this one reports success with 0, the one without
    // an id gives -5004, and pausing returns -3001. None of them sends a request.
    live().stopPublish("nope", Completion());
    EXPECT_EQ(0, Last().code);
    EXPECT_EQ("", Last().text);
    int switchCode = 0;
    engine->stopPublish("nope",
                        std::function<void(int, const char*)>([&](int code, const char*) { switchCode = code; }));
    EXPECT_EQ(-5004, switchCode);
    EXPECT_EQ(-3001, live().pausePublish("nope", 2));
    EXPECT_EQ(0u, server.RequestCount());
}

TEST_F(CVKLivePublishServerTest, PausePictureAsksTheVendorWithKindFour) {
    const std::string key = Published();
    // The caller's value 2 reaches the vendor as kind 4, and the caller's key is replaced by the
    // vendor's stream id 77.
    EXPECT_EQ(0, live().pausePublish(key.c_str(), 2));
    const auto pause = api->CallsOf("pausePublish");
    ASSERT_EQ(1u, pause.size());
    EXPECT_EQ(kVendorId, pause[0].args[0]);
    EXPECT_EQ("4", pause[0].args[1]);
}

}  // namespace
