// The room engine's merge changes (live commands 300 and 301) as the IM hub delivers them: the change without pushes,
// the switch of the anchor's pushes with its stops on the loopback back end and the scripted vendor, its closes and
// reopens through the SDK object, its republish reports, and the limit on each of its waits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/KeyValueStore.h"
#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "libVKLive/LiveRequest.h"
#include "libVKLive/impl/internal/CInternalStore.h"
#include "libim/IMLiveSysMsg.h"
#include "libim/TXIM.h"
#include "libonair/ImRoomPeers.h"
#include "libonair/ImTestSupport.h"
#include "libonair/LiveServerFixture.h"
#include "libonair/libVKLive/MergeSwitchTestSupport.h"
#include "libonair/libVKLive/StoreTestSupport.h"
#include "support/PollUntil.h"
#include "win/Clock.h"

namespace {

using onair_test::StoreDevice;
using VKLIVE_INTER::CDevice;
using VKLIVE_INTER::CInternalStore;

constexpr char kPrefix[] = "biz7";
constexpr char kRoom[] = "R1";
constexpr char kSelf[] = "me";
constexpr char kAdmin[] = "administrator";
constexpr char kStopPushPath[] = "/live/sdk/pausePush2.do";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";
constexpr char kWaitKey[] = "vksdk.room.mergeSwitchWaitMs";
constexpr char kVendorWaitKey[] = "vksdk.room.vendorWaitMs";
// Moves from road 2, which SetUp selects, to road 0, after which the tests expect the vendor road
// to be off.
constexpr char kToCore[] = R"({"cmd":300,"vs":1,"ts":5,"spf":2,"tpf":0})";
constexpr char kMedia[] = "/v/a.mp4";

// This and the next function do nothing; the tests need only their addresses, to see that a switch
// hands the same callbacks back when it reopens a media file.
void StatusCallback(int, const char*, void*) {}
void FrameCallback(NS_VelkanliveSdk::VideoFrame*, void*, void*) {}

// Keeps text messages only, as sender and text, for the test that chat still arrives during a
// switch.
class MessageLog : public VKLIVE_COMMON::VKMessageHandler {
public:
    void onTextMessage(const IMSender* sender, const char* text) override {
        log.Add(std::string("text:") + sender->userId + ":" + text);
    }
    void onCustomMessage(const IMSender*, const IMCustomMsg*) override {}
    void onGroupReportMessage(int, const char*, int) override {}
    void onGroupTipsMessage(const char*, int, int) override {}
    onair_test::EventLog log;
};

// Runs the whole path of a merge command: an IM peer sends it, the engine receives it and its
// merge worker carries it out. The back end answers over loopback, the vendor through StopAsked,
// and the SDK object and room handler write into one log, so the tests can compare the order of
// steps across both.
class CVKLiveMergeSwitchServerTest : public onair_test::LiveServerFixture, public onair_test::RoomEngineHarness {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        business->setEnv(1);
        business->reset();
        // The hub and the stream store are shared by the whole process, so leftovers of an earlier
        // test are cleared before the engine starts and again in TearDown.
        im::ImHub::Instance().Reset();
        onair_test::ClearStoreStreams();
        StartEngine();
        live().setRoomHandler(&room);
        CVKLiveTestAccess::SetRoomIds(*engine, kRoom, kSelf, "anchor");
        CVKLiveTestAccess::SetUserId(*engine, kSelf);
        // The recording SDK object stands where the switch closes and reopens devices, so no real
        // device is touched and each call lands in room.log.
        CVKLiveTestAccess::SetSwitchSdk(*engine, &sdk);
        CVKLiveTestAccess::StartMergeWorker(*engine);
        IMManager* m = IMManager::getInstance();
        ASSERT_EQ(0, m->init(IMManager::InitParams{"1400", "/tmp/imlog", kPrefix}));
        engine->setMergeType(2);  // the vendor road; the engine becomes the IM receiver
        SelectVendor();
        m->login(onair_test::LoginInfo(std::string(kPrefix) + kSelf));
        // The login has to be through before the group is entered, and the entry before a test
        // sends its command to that group.
        Settle();
        m->EntryChatGroup(kRoom);
        Settle();
        Reply(kStopPushPath, kOk);
        // Drops what the setup itself logged, since the tests compare the complete list of events.
        room.log.Clear();
        api->OnCall("stopPublish", [this](const onair_test::RecordingMergeApi::Call& call) { StopAsked(call); });
    }
    void TearDown() override {
        // Lets IM work still under way finish before the engine it reports to is stopped.
        Settle();
        StopEngine();
        vendor.reset();
        IMManager::getInstance()->setAnchorCheck(nullptr);
        im::ImHub::Instance().Reset();
        onair_test::ClearStoreStreams();
        onair_test::Waiter::WaitRequestsEnded();
        // The settings outlive the test, so a short limit left here would cut the waits of later
        // ones.
        VKLIVE_COMMON::Settings().Remove(kWaitKey);
        VKLIVE_COMMON::Settings().Remove(kVendorWaitKey);
        business->reset();
        LiveServerFixture::TearDown();
    }
    static void Settle() { onair_test::ImRoomPeers::Settle(); }
    std::shared_ptr<im::ImPeer> Peer(const std::string& identifier) { return peers.Peer(identifier); }
    void Command(const std::string& from, const std::string& json) { peers.Command(from, json); }
    // The vendor's stop answers in order of the stops (none: withheld); on the one vendor thread when it runs.
    void StopAsked(const onair_test::RecordingMergeApi::Call& call) {
        std::optional<int> code;
        {
            // The lock covers only the two lists and is released before the answer goes out. An
            // answer given on this same thread could otherwise lead back here for the next stop
            // and block on a mutex already held.
            std::lock_guard<std::mutex> lock(mutex);
            stopIds.push_back(call.args[0]);
            // An empty list and an explicit nullopt both withhold the answer. The entries are used
            // up from the front: with {-9, 0} the first stop fails and the second succeeds.
            if (!stopAnswers.empty()) {
                code = stopAnswers.front();
                stopAnswers.erase(stopAnswers.begin());
            }
        }
        if (!code) return;
        // The id and the code are copied, as a posted answer can run after `call` and `code` are
        // gone.
        auto answer = [this, id = call.args[0], c = *code] { engine->onStopPublish(id.c_str(), c); };
        // Without a vendor thread the answer comes inside the stopPublish call itself, before that
        // call has returned to the engine.
        vendor ? vendor->Post(answer) : answer();
    }
    std::vector<std::string> StopIds() {
        std::lock_guard<std::mutex> lock(mutex);
        return stopIds;
    }
    // Waits (real time, at most 20 s) until the vendor was asked for `count` stops.
    bool WaitStops(size_t count) {
        return vktest::PollUntil([&] { return StopIds().size() >= count; }, 20'000);
    }
    // Waits (real time, at most 20 s) until the log holds `event`.
    static bool WaitEvent(const onair_test::EventLog& log, const std::string& event) {
        // 4000 rounds of 5 ms make the 20 seconds. The sleep is in real time, so this also works
        // while a manual clock stands still.
        for (int i = 0; i < 4000; ++i) {
            for (const std::string& e : log.Events()) {
                if (e == event) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Moves a manual clock to each deadline at most `withinMs` ahead until the log holds `event`.
    static bool AdvanceUntil(win::ScopedManualClock& clock, uint64_t withinMs, const onair_test::EventLog& log,
                             const std::string& event) {
        for (int i = 0; i < 4000; ++i) {
            for (const std::string& e : log.Events()) {
                if (e == event) return true;
            }
            const std::optional<uint64_t> due = clock->PendingDeadline();
            // Deadlines further off than `withinMs` are left alone, so only the limit under test
            // can run out. With the clock at 1000 and `withinMs` 500, a deadline at 1500 is
            // reached by a step of 500, while one at 601000 is passed over.
            if (due && *due <= clock->NowMs() + withinMs) clock->Advance(*due - clock->NowMs());
            // Gives the woken thread real time to log its event or to start its next wait before
            // the next look.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The camera and microphone push under k1.
    void PushCameraAndMic() { onair_test::LinkPushedStream(77, "k1", StoreDevice(1, "m1"), StoreDevice(4, "c1")); }

    VKLIVE_INTER::LiveRequest* business = VKLIVE_INTER::LiveRequest::getInstance();
    onair_test::SwitchRoomHandler room;
    onair_test::RecordingSwitchSdk sdk{room.log};
    onair_test::ImRoomPeers peers{std::string(kPrefix) + kRoom};
    std::mutex mutex;
    // Filled before the command is sent, one entry for each expected stop; a missing entry counts
    // as withheld.
    std::vector<std::optional<int>> stopAnswers;
    std::vector<std::string> stopIds;
    // Null unless a test makes one. It must then exist before the command goes out, because
    // StopAsked looks at it on each stop.
    std::unique_ptr<onair_test::OneThread> vendor;
};

// ---- Without pushes

TEST_F(CVKLiveMergeSwitchServerTest, ChangeWithoutPushesRemovesPulledStreamsThenSelectsTheRoad) {
    // The rows build on each other: the first leaves the vendor road, the second returns to it,
    // and the third keeps it selected only because the second did. The unknown type 9 is still
    // stored in the room and in the business data.
    struct Row {
        const char* json;
        bool selected;  // the vendor road after the change
        int type;
    } rows[] = {
        {R"({"cmd":301,"vs":1,"ts":1,"spf":2,"tpf":0})", false, 0},
        {R"({"cmd":300,"vs":1,"ts":2,"spf":0,"tpf":2})", true, 2},  // 300 while nothing is pushed
        {R"({"cmd":301,"vs":1,"ts":3,"spf":2,"tpf":9})", true, 9},  // an unknown road keeps the proxy's
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        // Gives each row a pulled stream to remove, which is the streams:2:1 event that must come
        // before stage 0.
        CInternalStore::getInstance()->updateStream(onair_test::PullInfo(21), true);
        Command(kAdmin, row.json);
        ASSERT_TRUE(WaitEvent(room.log, "stage:0:-:0:-"));
        EXPECT_EQ((std::vector<std::string>{"streams:2:1", "stage:0:-:0:-"}), room.log.Events());
        EXPECT_EQ(row.selected, engine->isMergeSelected());
        EXPECT_EQ(row.type, CVKLiveTestAccess::RoomMergeType(*engine));
        EXPECT_EQ(row.type, business->getRoom().pf);
        // Without this, WaitEvent would find the previous row's stage event and return before the
        // new change has run.
        room.log.Clear();
    }
}

TEST_F(CVKLiveMergeSwitchServerTest, GuestCommandsChangeNothing) {
    // With a push in the store, an accepted kToCore would start a switch and ask the vendor for a
    // stop; the empty StopIds below rules that out.
    PushCameraAndMic();
    const std::string guest = std::string(kPrefix) + "guest";
    Command(guest, kToCore);
    Command(guest, R"({"cmd":301,"vs":1,"ts":1,"spf":2,"tpf":0})");
    Command(guest, R"({"cmd":9993,"vs":1})");
    // A platform change after them runs after anything they could have queued.
    onair_test::ClearStoreStreams();
    // The target is road 2 again, so the road and type checked at the end are the same as before
    // the guest's commands. The single stage event belongs to this change alone.
    Command(kAdmin, R"({"cmd":301,"vs":1,"ts":1,"spf":2,"tpf":2})");
    ASSERT_TRUE(WaitEvent(room.log, "stage:0:-:0:-"));
    EXPECT_EQ((std::vector<std::string>{"stage:0:-:0:-"}), room.log.Events());
    EXPECT_TRUE(StopIds().empty());
    EXPECT_TRUE(engine->isMergeSelected());
    EXPECT_EQ(2, CVKLiveTestAccess::RoomMergeType(*engine));
}

// ---- The switch of the anchor's pushes

TEST_F(CVKLiveMergeSwitchServerTest, TwoPushesStopCloseReopenAndRepublishInListOrder) {
    PushCameraAndMic();
    CDevice::OpenParams media;
    media.mediaStatusCallback = reinterpret_cast<uintptr_t>(&StatusCallback);
    // 0x55 comes back as 85 in the reopen call and the 0x66 of the frame callback as 102, since
    // the log writes user pointers in decimal.
    media.mediaUser = 0x55;
    onair_test::LinkPushedStream(78, "k2", nullptr, StoreDevice(32, kMedia, media));
    engine->setMediaFileVideoFrameCallBack(kMedia, &FrameCallback, reinterpret_cast<void*>(0x66));
    // The position the SDK object reports before the close; the switch has to seek to it after
    // sharing the file again.
    sdk.mediaPosition = 42;
    stopAnswers = {0, 0};
    Command(kAdmin, kToCore);
    ASSERT_TRUE(WaitEvent(room.log, "result:1"));
    const std::string status = std::to_string(reinterpret_cast<uintptr_t>(&StatusCallback));
    const std::string frames = std::to_string(reinterpret_cast<uintptr_t>(&FrameCallback));
    // Each push is stopped and its devices closed before the next is touched. Stage 1 comes once,
    // after the last close, and only then are the devices reopened. The media position is read
    // while the file is still open, and the frame callback is set before the file is shared again.
    // The republish reports follow when all devices are back, so both streams go out on the new
    // road.
    EXPECT_EQ((std::vector<std::string>{
                  "start",
                  "stage:2:-:1:k1",
                  "closeMic:m1",
                  "closeCamera:c1",
                  "stage:2:-:1:k2",
                  "GetMediaFilePosition",
                  "CloseMediaFile:/v/a.mp4",
                  "stage:1:-:0:-",
                  "openMic:m1",
                  "openCamera:c1,0",
                  "setMediaFileVideoFrameCallBack:/v/a.mp4," + frames + ",102",
                  "ShareMediaFile:/v/a.mp4,0," + status + ",85",
                  "SetMediaFilePosition:/v/a.mp4,42",
                  "stage:3:m1;c1:2:k1",
                  "stage:3:/v/a.mp4:2:k2",
                  "result:1",
              }),
              room.log.Events());
    // The vendor and the back end are each asked once per push: two ids here, two stop requests
    // below.
    EXPECT_EQ((std::vector<std::string>{"77", "78"}), StopIds());
    EXPECT_EQ(2u, server.RequestsTo(kStopPushPath).size());
    EXPECT_FALSE(engine->isMergeSelected());
    EXPECT_EQ(0, CVKLiveTestAccess::RoomMergeType(*engine));
    EXPECT_EQ(0, business->getRoom().pf);
    // This is the flag under which a media close raises no media event; here the switch has set it
    // itself.
    EXPECT_TRUE(CVKLiveTestAccess::MediaSwitchClosed(*engine));
}

TEST_F(CVKLiveMergeSwitchServerTest, ScreenAndWindowLinksAndAFailedReopenStillRepublishButEndWithZero) {
    PushCameraAndMic();
    CDevice::OpenParams screen;
    // Five distinct values, so that a swapped edge or frame rate would show in the openScreenShare
    // line, which expects 1,2,3,4,15.
    screen.left = 1;
    screen.top = 2;
    screen.right = 3;
    screen.bottom = 4;
    screen.fps = 15;
    onair_test::LinkPushedStream(79, "k3", nullptr, StoreDevice(8, "scr1", screen));
    // The window is closed and reopened by its handle, 4660, while the republish names it by its
    // id, w1. Its open parameters are left empty, and the reopen then carries 10 as its last
    // value.
    onair_test::LinkPushedStream(80, "k4", nullptr, StoreDevice(16, "w1", {}, 4660));
    // The failure does not stop the remaining reopens or republishes, and k1 is still reported
    // with c1 in its device list; it only turns the final result to 0. The new road stays
    // selected.
    sdk.openResults["c1"] = -7;  // the camera does not open on the new road
    stopAnswers = {0, 0, 0};
    Command(kAdmin, kToCore);
    ASSERT_TRUE(WaitEvent(room.log, "result:0"));
    EXPECT_EQ((std::vector<std::string>{"start", "stage:2:-:1:k1", "closeMic:m1", "closeCamera:c1", "stage:2:-:1:k3",
                                        "closeScreenShare:scr1", "stage:2:-:1:k4", "closeWindowShare:4660",
                                        "stage:1:-:0:-", "openMic:m1", "openCamera:c1,0",
                                        "openScreenShare:scr1,1,2,3,4,15", "openWindowShare:4660,10",
                                        "stage:3:m1;c1:2:k1", "stage:3:scr1:2:k3", "stage:3:w1:2:k4", "result:0"}),
              room.log.Events());
    EXPECT_FALSE(engine->isMergeSelected());
}

TEST_F(CVKLiveMergeSwitchServerTest, FailedFirstStopStillStopsTheSecondAndKeepsTheOldRoad) {
    PushCameraAndMic();
    onair_test::LinkPushedStream(79, "k3", nullptr, StoreDevice(8, "scr1"));
    // The stop of k1 fails, so neither its stage 2 nor the close of m1 and c1 appears, while k3 is
    // stopped and closed as usual. One failed stop is enough to end the switch before stage 1,
    // with nothing reopened or republished.
    stopAnswers = {-9, 0};
    Command(kAdmin, kToCore);
    ASSERT_TRUE(WaitEvent(room.log, "result:0"));
    EXPECT_EQ((std::vector<std::string>{"start", "stage:2:-:1:k3", "closeScreenShare:scr1", "result:0"}),
              room.log.Events());
    EXPECT_EQ((std::vector<std::string>{"77", "79"}), StopIds());
    EXPECT_TRUE(engine->isMergeSelected());
    EXPECT_EQ(2, CVKLiveTestAccess::RoomMergeType(*engine));
}

TEST_F(CVKLiveMergeSwitchServerTest, SilentStopEndsAtTheLimitAndItsLateAnswerChangesNothing) {
    win::ScopedManualClock clock;
    // The vendor's own limit is set far beyond the 500 ms of the switch, so only the switch's
    // limit can end this wait.
    VKLIVE_COMMON::Settings().SetInt(kVendorWaitKey, 600000);
    VKLIVE_COMMON::Settings().SetInt(kWaitKey, 500);
    PushCameraAndMic();
    stopAnswers = {std::nullopt};
    Command(kAdmin, kToCore);
    // The switch's limit runs once the vendor was asked: its answer is the one withheld, not the back end's.
    ASSERT_TRUE(WaitStops(1));
    ASSERT_TRUE(AdvanceUntil(clock, 500, room.log, "result:0"));
    EXPECT_EQ((std::vector<std::string>{"start", "result:0"}), room.log.Events());
    ASSERT_EQ(1u, StopIds().size());
    // The answer withheld until now arrives as a success after the switch has given up. It must
    // neither log anything nor select the new road.
    OnVendorThread([&] { engine->onStopPublish(StopIds()[0].c_str(), 0); });
    EXPECT_EQ((std::vector<std::string>{"start", "result:0"}), room.log.Events());
    EXPECT_TRUE(engine->isMergeSelected());
    EXPECT_EQ(2, CVKLiveTestAccess::RoomMergeType(*engine));
}

TEST_F(CVKLiveMergeSwitchServerTest, WithheldRepublishEndsAtTheLimitAndALateAnswerChangesNothing) {
    win::ScopedManualClock clock;
    VKLIVE_COMMON::Settings().SetInt(kWaitKey, 500);
    PushCameraAndMic();
    stopAnswers = {0};
    std::mutex heldMutex;
    std::vector<onair_test::SwitchRoomHandler::StageCompletion> held;
    // Keeps the completion instead of calling it, so the switch stays waiting for its republish
    // until the limit.
    room.stage3 = [&](onair_test::SwitchRoomHandler::StageCompletion done) {
        std::lock_guard<std::mutex> lock(heldMutex);
        held.push_back(std::move(done));
    };
    Command(kAdmin, kToCore);
    // The clock may move only once the republish has been asked for; time advanced earlier would
    // count against other waits.
    ASSERT_TRUE(WaitEvent(room.log, "stage:3:m1;c1:2:k1"));
    ASSERT_TRUE(AdvanceUntil(clock, 500, room.log, "result:0"));
    // Taken after the result, so that one more event caused by the late completion would show as a
    // higher count.
    const size_t before = room.log.Count();
    {
        std::lock_guard<std::mutex> lock(heldMutex);
        ASSERT_EQ(1u, held.size());
        held[0](0);
    }
    EXPECT_EQ(before, room.log.Count());
    EXPECT_EQ("result:0", room.log.Events().back());
    EXPECT_FALSE(engine->isMergeSelected());  // the new road stays selected
}

TEST_F(CVKLiveMergeSwitchServerTest, EveryAnswerOnOneVendorThreadFinishes) {
    vendor = std::make_unique<onair_test::OneThread>();
    PushCameraAndMic();
    onair_test::LinkPushedStream(79, "k3", nullptr, StoreDevice(8, "scr1"));
    stopAnswers = {0, 0};
    // Stop answers and republish completions share one thread. If the engine waited on that thread
    // for a later answer, the answer could never run and the switch would not finish with 1.
    room.stage3 = [this](onair_test::SwitchRoomHandler::StageCompletion done) { vendor->Post([done] { done(0); }); };
    Command(kAdmin, kToCore);
    ASSERT_TRUE(WaitEvent(room.log, "result:1"));
    EXPECT_EQ(2u, StopIds().size());
}

TEST_F(CVKLiveMergeSwitchServerTest, ChatReachesTheClientWhileASwitchWaits) {
    MessageLog messages;
    engine->setSignalCallback(&messages);
    PushCameraAndMic();
    stopAnswers = {0};
    std::mutex heldMutex;
    std::vector<onair_test::SwitchRoomHandler::StageCompletion> held;
    room.stage3 = [&](onair_test::SwitchRoomHandler::StageCompletion done) {
        std::lock_guard<std::mutex> lock(heldMutex);
        held.push_back(std::move(done));
    };
    const std::string guest = std::string(kPrefix) + "guest";
    // The guest is connected and settled before the switch begins, so only the delivery of its
    // message falls into the wait.
    Peer(guest);
    Settle();
    Command(kAdmin, kToCore);
    // From here the switch hangs on the held completion, as no manual clock or short limit is set
    // in this test.
    ASSERT_TRUE(WaitEvent(room.log, "stage:3:m1;c1:2:k1"));
    Peer(guest)->SendText(2, std::string(kPrefix) + kRoom, "hello");
    Settle();
    ASSERT_TRUE(WaitEvent(messages.log, "text:guest:hello"));
    // No result yet means the chat message arrived during the switch and not after its end. rfind
    // with position 0 tests for the prefix only.
    for (const std::string& e : room.log.Events()) EXPECT_NE(0u, e.rfind("result:", 0)) << e;
    {
        std::lock_guard<std::mutex> lock(heldMutex);
        ASSERT_EQ(1u, held.size());
        held[0](0);
    }
    ASSERT_TRUE(WaitEvent(room.log, "result:1"));
    // The log is a local object, so the engine must let go of it before the test returns; TearDown
    // still runs IM work after that.
    engine->setSignalCallback(nullptr);
}

TEST_F(CVKLiveMergeSwitchServerTest, UninitFromTheResultHandlerEndsTheWorkerAndANewInitStartsAnother) {
    PushCameraAndMic();
    stopAnswers = {0};
    room.afterResult = [this] { live().uninit(); };  // on the worker itself
    Command(kAdmin, kToCore);
    ASSERT_TRUE(WaitEvent(room.log, "result:1"));
    room.afterResult = nullptr;
    // The result is logged before the hook has run uninit to its end, so the test polls for the
    // vendor's uninit, for about 8 seconds at most.
    for (int i = 0; i < 4000 && api->CallsOf("uninit").empty(); ++i) {  // the uninit's last step
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(api->CallsOf("uninit").empty());
    room.log.Clear();
    CVKLiveTestAccess::StartMergeWorker(*engine);      // joins the worker that stopped itself
    NS_VelkanliveSdk::LiveSysMsgMergeCMD change(301);  // the IM manager is down: delivered as it would deliver it
    change.spf = 0;
    change.tpf = 2;
    IMSender sender{};
    engine->onSysMsg(sender, &change);
    // Nothing is pushed after the uninit, so the change takes the short way with a single stage 0;
    // its arrival shows that the new worker takes commands.
    ASSERT_TRUE(WaitEvent(room.log, "stage:0:-:0:-"));
}

}  // namespace
