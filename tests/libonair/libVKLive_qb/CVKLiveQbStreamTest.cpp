// The SDK object's IM, join-live, stream, statistics and recording operations on both roads, its IM receivers, and
// the room engine's stream and merge-type reports, over a room engine whose stream entries are recorded (StreamProbe):
// on the core road every row is the core engine's and the room engine hears nothing; on the vendor road each row is
// its room-engine operation with the object's changes of the arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "libVKLive/impl/internal/CInternalStore.h"
#include "libim/IMManager.h"
#include "libim/TXIM.h"
#include "libonair/ImTestSupport.h"
#include "libonair/LiveServerFixture.h"
#include "libonair/LogCapture.h"
#include "libonair/SdkServerSupport.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "libonair/libVKLive/StoreTestSupport.h"
#include "libonair/libVKLive_qb/QbStreamProbe.h"
#include "liveMerge/proxy/MergeAdapterFactory.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::Outcome;
using onair_test::SdkCalls;
using onair_test::StreamProbe;
using onair_test::StreamSdk;
using Strings = std::vector<std::string>;

// The client's IM callback: "text:<sender>:<text>", "custom:<sender>:<data>:<desc>", "report:<event>:<room>:<value>",
// "tips:<room>:<event>:<count>".
class ImListener : public TVelkanExIMCallback {
public:
    void onTextMessage(const IMSender* sender, const char* text) override {
        Add(std::string("text:") + sender->userId + ":" + text);
    }
    void onCustomMessage(const IMSender* sender, const IMCustomMsg* msg) override {
        Add(std::string("custom:") + sender->userId + ":" + msg->data + ":" + msg->desc);
    }
    void onGroupReportMessage(int event, const char* roomId, int value) override {
        Add("report:" + std::to_string(event) + ":" + roomId + ":" + std::to_string(value));
    }
    void onGroupTipsMessage(const char* roomId, int event, int count) override {
        Add("tips:" + std::string(roomId) + ":" + std::to_string(event) + ":" + std::to_string(count));
    }
    // Swapping the list out empties it, so each check sees only the events since the previous
    // Take.
    Strings Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        Strings out;
        out.swap(events_);
        return out;
    }

private:
    // Messages may be delivered on the IM hub's threads while the test thread reads, so both sides
    // take the lock.
    void Add(std::string event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::mutex mutex_;
    Strings events_;
};

// The room events the stream reports become, with every field the object fills.
class StreamEvents : public onair_test::RecordingRoomEvent {
public:
    // The array belongs to the caller and is copied for checks after the callback returns. Each
    // report replaces the one before it, and only the counter tells how many came.
    void OnStreamUpdated(RoomStreamUpdateType type, const char* roomId, const RoomStreamInfo* streams,
                         int count) override {
        updateType = type;
        room = roomId;
        infos.assign(streams, streams + count);
        ++updates;
    }
    RoomStreamUpdateType updateType = ROOM_STREAM_BROKEN;
    std::string room;
    std::vector<RoomStreamInfo> infos;
    int updates = 0;
};

// The engine is a StreamProbe that records the calls the SDK object makes, and Road picks which
// road the object takes. A test typically switches the road, calls the object, then compares
// engine->Take() with the expected call texts; an empty list means that the room engine heard
// nothing.
class CVKLiveQbStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        onair_test::RoomEngineHarness::ClearStoreDevices();
        // The maker is set only while the engine is constructed, so that the engine gets the
        // recording adapter, and is cleared right after it. The engine owns the adapter; `api` is
        // a plain pointer to it and is valid only as long as the engine lives.
        VKLiveMergeProxy::test::SetMergeAdapterMaker([this]() -> std::unique_ptr<VKLiveMerge::iVKLiveAPI> {
            auto made = std::make_unique<onair_test::RecordingMergeApi>();
            api = made.get();
            return made;
        });
        engine = std::make_unique<StreamProbe>();
        VKLiveMergeProxy::test::SetMergeAdapterMaker(nullptr);
        sdk = std::make_unique<StreamSdk>(engine.get());
    }
    void TearDown() override {
        onair_test::Waiter::WaitRequestsEnded();  // the core road's back-end requests end before the object goes
        sdk.reset();
        // The IM receiver and the anchor check are held by the shared IM manager, and tests point
        // them at this fixture's objects. They are cleared so that later tests do not deliver into
        // destroyed ones.
        IMManager::setIMCallback(nullptr);
        IMManager::getInstance()->setAnchorCheck(nullptr);
        engine.reset();
        RemovePushed();
        onair_test::RoomEngineHarness::ClearStoreDevices();
    }
    // Merge type 2 selects the vendor road and 0 the core road. The final Take drops whatever the
    // switch itself recorded, so a test starts with an empty call list after each change of road.
    void Road(bool vendor) {
        CVKLiveTestAccess::Proxy(*engine).selectMerge(vendor ? 2 : 0);
        ASSERT_EQ(vendor, sdk->vendorSelected());
        engine->Take();
    }
    // `count` streams of the store published on the vendor road (the room engine's published-stream count).
    void AddPushed(int count) {
        VKLIVE_INTER::CInternalStore* store = VKLIVE_INTER::CInternalStore::getInstance();
        store->setDeviceList(1, {onair_test::Item(1, "mic")});
        const auto mic = store->findDeviceById("mic");
        VKLIVE_INTER::Streams list;
        // The ids start at 900, and RemovePushed finds them again by the prefix "90". That holds
        // for 900 to 909, so a count above 10 would leave streams such as 910 in the shared store.
        for (int i = 0; i < count; ++i) list.push_back(onair_test::PushStream(900 + i, 2001));
        store->updateStream(&list, nullptr, true);
        for (const auto& stream : list) {
            store->startPublishing(stream, mic, nullptr);
            store->startPublish(stream, mic, nullptr, 1);
        }
    }
    static void RemovePushed() {
        VKLIVE_INTER::CInternalStore::getInstance()->findStream(
            [](const VKLIVE_INTER::CStream& s) { return s.isPush() && s.idText().rfind("90", 0) == 0; }, true);
    }

    std::unique_ptr<StreamProbe> engine;
    onair_test::RecordingMergeApi* api = nullptr;
    std::unique_ptr<StreamSdk> sdk;
};

// The rows fix the limits: five slots of 256 bytes, each holding up to 255 characters and a
// terminator. Empty parts are skipped, so "a;;b;" gives 2 ids. No ids or a count of 0 answers 0,
// while a sixth id or one of 256 characters answers -1.
TEST(CVKLiveQbDeviceBufferTest, SplitsIdsIntoFiveSlotsAndRefusesLongerLists) {
    const std::string longest(255, 'x');
    const std::string withTooLong = "a;" + std::string(256, 'y');
    struct Row {
        const char* ids;
        int count;
        int answer;
        Strings slots;
    };
    const std::vector<Row> rows = {
        {"c1;m1", 2, 2, {"c1", "m1"}},
        {"c1", 1, 1, {"c1"}},
        {nullptr, 2, 0, {}},
        {"c1;m1", 0, 0, {}},
        {"", 1, 0, {}},
        {"a;;b;", 2, 2, {"a", "b"}},
        {"1;2;3;4;5", 5, 5, {"1", "2", "3", "4", "5"}},
        {"1;2;3;4;5;6", 6, -1, {}},
        {longest.c_str(), 1, 1, {longest}},
        {withTooLong.c_str(), 2, -1, {}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        StreamSdk::DeviceBuffer buffer;
        // Filling the buffer with 'z' first makes every byte that the split leaves unwritten
        // visible to the zero checks below.
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(rows[i].answer, StreamSdk::SplitDeviceIds(rows[i].ids, rows[i].count, buffer));
        for (int slot = 0; slot < StreamSdk::kDeviceSlots; ++slot) {
            // For the refused rows the slot list is empty, so each slot must be blank. This
            // includes the row whose first id "a" would have fitted: a refusal leaves no partial
            // list behind.
            const std::string expected = slot < static_cast<int>(rows[i].slots.size()) ? rows[i].slots[slot] : "";
            // strnlen stops at the slot's 256 bytes, so a slot without a terminator fails the
            // comparison instead of being read past its end.
            EXPECT_EQ(expected, std::string(buffer[slot], strnlen(buffer[slot], 256)));
            // The rest of every slot is zero.
            for (size_t b = expected.size(); b < 256; ++b) ASSERT_EQ('\0', buffer[slot][b]);
        }
    }
}

// Each row runs on both roads: the core road answers as the core engine's operation called directly and the room
// engine hears nothing; the vendor road makes the listed room-engine calls and answers as listed.
TEST_F(CVKLiveQbStreamTest, RowsReachTheEngineOfTheRoadWithTheirArguments) {
    IMCustomMsg custom{};
    std::strcpy(custom.data, "cd");
    struct Row {
        const char* name;
        std::function<int()> call;
        std::function<int()> core;  // the core engine's operation with the same arguments
        Strings vendorCalls;
        int vendorAnswer;
    };
    // The qualified calls through this reference, such as base.VelkanLiveSDKImpl::StopPullStream,
    // bypass virtual dispatch. They run the core engine's own operation on the same object, which
    // gives the answer to compare with on the core road.
    VelkanLiveSDKImpl& base = *sdk;
    // The vendor answers differ by room-engine operation, so a row that reached the wrong one
    // would fail on its number as well as on its call text. Starting a pull and changing its
    // quality share 13 because both end in startPlay. Pausing or resuming a pull drops the second
    // argument: pausePullStream("s2", 2) is recorded as "pausePlay:s2".
    const std::vector<Row> rows = {
        {"45 StartPullStream",
         [&] { return sdk->StartPullStream("s1", ELiveStreamTC(2)); },
         [&] { return base.VelkanLiveSDKImpl::StartPullStream("s1", ELiveStreamTC(2)); },
         {"startPlay:s1:0:2:1:3"},
         13},
        {"46 StopPullStream",
         [&] { return sdk->StopPullStream("s1"); },
         [&] { return base.VelkanLiveSDKImpl::StopPullStream("s1"); },
         {"stopPlay:s1"},
         14},
        {"129 ChangePullStreamQuality",
         [&] { return sdk->ChangePullStreamQuality("s1", ELiveStreamTC(4)); },
         [&] { return base.VelkanLiveSDKImpl::ChangePullStreamQuality("s1", ELiveStreamTC(4)); },
         {"startPlay:s1:0:4:1:3"},
         13},
        {"116 pausePushStream",
         [&] { return sdk->pausePushStream("k1", 2); },
         [&] { return base.VelkanLiveSDKImpl::pausePushStream("k1", 2); },
         {"pausePublish:k1:2"},
         11},
        {"117 resumePushStream",
         [&] { return sdk->resumePushStream("k1", 1); },
         [&] { return base.VelkanLiveSDKImpl::resumePushStream("k1", 1); },
         {"resumePublish:k1:1"},
         12},
        {"118 pausePullStream",
         [&] { return sdk->pausePullStream("s2", 2); },
         [&] { return base.VelkanLiveSDKImpl::pausePullStream("s2", 2); },
         {"pausePlay:s2"},
         15},
        {"119 resumePullStream",
         [&] { return sdk->resumePullStream("s2", 1); },
         [&] { return base.VelkanLiveSDKImpl::resumePullStream("s2", 1); },
         {"resumePlay:s2"},
         16},
        {"52 SendCustomMessage",
         [&] { return sdk->SendCustomMessage(&custom, 7); },
         [&] { return base.VelkanLiveSDKImpl::SendCustomMessage(&custom, 7); },
         {"SendCustomMessage:cd:7"},
         21},
        {"53 SendC2CCustomMessage",
         [&] { return sdk->SendC2CCustomMessage("u2", &custom, 8); },
         [&] { return base.VelkanLiveSDKImpl::SendC2CCustomMessage("u2", &custom, 8); },
         {"SendC2CCustomMessage:u2:cd:8"},
         22},
        {"54 SendC2CMessage",
         [&] { return sdk->SendC2CMessage("u3", "hi", 9); },
         [&] { return base.VelkanLiveSDKImpl::SendC2CMessage("u3", "hi", 9); },
         {"SendC2CMessage:u3:hi:9"},
         23},
        {"55 SendGroupMessage",
         [&] { return sdk->SendGroupMessage("all", 1); },
         [&] { return base.VelkanLiveSDKImpl::SendGroupMessage("all", 1); },
         {"SendGroupMessage:all:1"},
         24},
        {"125 GetRoomPullStreams",
         [&] { return sdk->GetRoomPullStreams() ? 1 : 0; },
         [&] { return base.VelkanLiveSDKImpl::GetRoomPullStreams() ? 1 : 0; },
         {"roomStatus"},
         1},
        {"50 RequestJoinLive",
         [&] { return sdk->RequestJoinLive(); },
         [&] { return base.VelkanLiveSDKImpl::RequestJoinLive(); },
         {},
         0},
        {"51 RequestUnJoinLive",
         [&] {
             sdk->m_bJoinLive = true;
             const int answer = sdk->RequestUnJoinLive();
             // Packs two results into one number: the answer times ten plus the join flag. The
             // vendor road must give 0, meaning answer 0 and flag cleared. The core road leaves
             // the flag set, which is the + 1 in the core column.
             return answer * 10 + (sdk->m_bJoinLive.load() ? 1 : 0);
         },
         [&] { return base.VelkanLiveSDKImpl::RequestUnJoinLive() * 10 + 1; },
         {"roomStatus"},
         0},
        {"48 RespondJoinLiveRequest",
         [&] {
             // This operation returns nothing, so the row answers a fixed 0 and is judged by the
             // recorded calls alone. The other rows for void operations do the same.
             sdk->RespondJoinLiveRequest("u4", 1);
             return 0;
         },
         [&] { return 0; },
         {},
         0},
        {"49 startJoinLive",
         [&] {
             sdk->startJoinLive();
             return 0;
         },
         [&] { return 0; },
         {},
         0},
        {"99 SetJoinLiveInfo",
         [&] {
             sdk->SetJoinLiveInfo("srv");
             return 0;
         },
         [&] { return 0; },
         {},
         0},
        {"131 sendLiveMessage",
         [&] {
             // The object adds an argument of its own on the vendor road: the call with "hello"
             // and 5 is recorded as "sendLiveMessage:hello:5:10".
             sdk->sendLiveMessage("hello", 5);
             return 0;
         },
         [&] { return 0; },
         {"sendLiveMessage:hello:5:10"},
         0},
        {"76 GetSysStatusInfo",
         [&] {
             int a = -1, b = -1, c = -1, d = -1;
             sdk->GetSysStatusInfo(&a, &b, &c, &d);
             // All four outputs may be null. On the vendor road this call still reaches the room
             // engine, which is why the row lists getSysStatus twice.
             sdk->GetSysStatusInfo(nullptr, nullptr, nullptr, nullptr);
             // The core engine's figures change from call to call: only that it wrote them counts.
             if (!sdk->vendorSelected()) return a != -1 && c != -1 ? 1 : 0;
             // Puts the four figures into one number: 3, 4, 5 and 6 give 3 * 1000 + 4 * 100 + 5 *
             // 10 + 6 = 3456, so swapped outputs would show.
             return a * 1000 + b * 100 + c * 10 + d;
         },
         [&] { return 1; },
         {"getSysStatus", "getSysStatus"},
         3456},
    };
    // The same object runs all rows on the core road and then on the vendor road, so a row that
    // depends on state has to set it itself, as the RequestUnJoinLive row does with the join flag.
    for (bool vendor : {false, true}) {
        Road(vendor);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (vendor ? " vendor" : " core"));
            const int answer = row.call();
            if (vendor) {
                EXPECT_EQ(row.vendorAnswer, answer);
                EXPECT_EQ(row.vendorCalls, engine->Take());
            } else {
                // The direct core call runs after the object's own call, and the empty call list
                // is checked after both.
                EXPECT_EQ(row.core(), answer);
                EXPECT_EQ(Strings{}, engine->Take());
            }
        }
    }
}

TEST_F(CVKLiveQbStreamTest, LiveMessageLineShowsTheDataAndItsSize) {
    Road(true);
    LogCapture log;
    sdk->sendLiveMessage("hello", 5);
    EXPECT_TRUE(log.Contains("userdata='hello' datasize=5"));
}

// A live message inside a stream the room engine plays on the vendor road reaches the client's live-question
// listener with its bytes and size, as on the core road; an empty one reaches nobody.
TEST_F(CVKLiveQbStreamTest, LiveMessagesInsideVendorStreamsReachTheQuestionListener) {
    struct Questions : ILiveQuestionEvent {
        void OnReceiveLiveMessage(const char* data, int size, void* userData) override {
            // The text is built from the pointer and the size, because the message bytes are not
            // promised to end in a terminator.
            got.emplace_back(data, static_cast<size_t>(size));
            users.push_back(userData);
        }
        void OnReceiveStreamLiveMessage(const char* streamId, const char* data, int size, void* userData) override {
            streams.emplace_back(streamId);
            // Passing the call on to the plain entry makes the three lists grow together. Had the
            // object called only the plain entry, the stream list would stay short and the last
            // check would fail.
            OnReceiveLiveMessage(data, size, userData);
        }
        std::vector<std::string> got;
        std::vector<void*> users;
        std::vector<std::string> streams;
    } questions;
    int tag = 0;
    // The address of `tag` is the user data. It has to come back unchanged with each message.
    sdk->SetLiveQuestionCallback(&questions, &tag);
    Road(true);
    auto& handler = static_cast<VKLIVE::RoomEventHandler&>(*sdk);
    const std::string text = R"({"actionParam":"q1"})";
    VKLIVE::SeiMessage message;
    message.data = reinterpret_cast<const uint8_t*>(text.data());
    message.size = static_cast<int>(text.size());
    message.streamId = "1024";
    handler.onSEI(&message);
    // A message without a stream name is still delivered, and its null name reaches the listener
    // as an empty string.
    VKLIVE::SeiMessage unnamed = message;
    unnamed.streamId = nullptr;
    handler.onSEI(&unnamed);
    VKLIVE::SeiMessage empty;
    handler.onSEI(&empty);
    handler.onSEI(nullptr);
    EXPECT_EQ((std::vector<std::string>{text, text}), questions.got);
    EXPECT_EQ((std::vector<void*>{&tag, &tag}), questions.users);
    // The stream it came in, as the engine's stream reports name it.
    EXPECT_EQ((std::vector<std::string>{"1024", ""}), questions.streams);
    // The listener is a local object, so it is taken off before it goes out of scope; TearDown
    // would be too late.
    sdk->SetLiveQuestionCallback(nullptr, nullptr);
}

// On the vendor road the setter answers false and yet updates the object's own entry for the
// stream. A null callback clears the callback but keeps the entry. On the core road no such entry
// is made.
TEST_F(CVKLiveQbStreamTest, PlayVideoCallbackEntriesOnTheVendorRoad) {
    Road(true);
    PlayVideoCallback callback = [](const char*, const char*, VideoFrame*, void*) {};
    bool withCallback = false;
    EXPECT_FALSE(sdk->SetPlayVideoCallback("s1", 0, callback, nullptr));
    ASSERT_TRUE(sdk->HasPlayVideo("s1", &withCallback));
    EXPECT_TRUE(withCallback);
    EXPECT_FALSE(sdk->SetPlayVideoCallback("s1", 0, nullptr, nullptr));
    ASSERT_TRUE(sdk->HasPlayVideo("s1", &withCallback));
    EXPECT_FALSE(withCallback);
    Road(false);
    sdk->SetPlayVideoCallback("s2", 0, callback, nullptr);
    EXPECT_FALSE(sdk->HasPlayVideo("s2", &withCallback));
}

// The room engine's signalling (vendor road) and the IM manager (core road) reach the client's IM callback.
TEST_F(CVKLiveQbStreamTest, ImMessagesReachTheClientsCallbackOnBothRoads) {
    ImListener listener;
    sdk->SetIMCallback(&listener);
    IMSender sender{};
    std::strcpy(sender.userId, "peer");
    IMCustomMsg custom{};
    std::strcpy(custom.data, "data");
    std::strcpy(custom.desc, "desc");
    // The SDK object and the room engine are both IMCallback receivers, so one sequence of four
    // messages serves either road and the expected texts are the same.
    auto deliver = [&](IMCallback& receiver) {
        receiver.onTextMsg(sender, "hello");
        receiver.onCustomMsg(sender, custom);
        receiver.onGroupReportMessage(3, "R1", 0);
        receiver.onGroupTipsMessage("R1", 2, 7u);
    };
    const Strings expected = {"text:peer:hello", "custom:peer:data:desc", "report:3:R1:0", "tips:R1:2:7"};
    Road(true);
    deliver(*engine);  // the room engine hands them to the object's VKMessageHandler
    EXPECT_EQ(expected, listener.Take());
    Road(false);
    deliver(static_cast<IMCallback&>(*sdk));
    EXPECT_EQ(expected, listener.Take());
    sdk->SetIMCallback(nullptr);
    // Without a client callback both receivers have to drop the messages. The listener still
    // exists, so anything delivered to it by mistake would be seen.
    deliver(*engine);
    deliver(static_cast<IMCallback&>(*sdk));
    EXPECT_TRUE(listener.Take().empty());
}

// A peer's group text through the IM hub: the IM manager hands it to the object on the core road and to the room
// engine's signalling on the vendor road; the client hears it once either way.
TEST_F(CVKLiveQbStreamTest, PeerGroupTextThroughTheImHubReachesTheClientOnBothRoads) {
    im::ImHub& hub = im::ImHub::Instance();
    hub.Reset();
    auto* manager = static_cast<TXIM*>(IMManager::getInstance());
    // The last argument is a prefix that the manager puts on ids. The hub side therefore uses
    // "biz_peer" and "biz_room", while the client hears "peer" and "room".
    ASSERT_EQ(0, manager->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, "/tmp/imlog", "biz_"));
    ImListener listener;
    sdk->SetIMCallback(&listener);
    Road(false);
    IMManager::setIMCallback(sdk.get());
    manager->login(onair_test::LoginInfo("biz_me"));
    // Two waits are needed: the first lets the manager's entry threads finish, the second lets the
    // hub deliver what they caused. With only one of them, a late event could land in the next
    // check.
    ASSERT_TRUE(manager->WaitEntryThreads(10'000));
    ASSERT_TRUE(hub.Drain());
    manager->EntryChatGroup("room");
    ASSERT_TRUE(manager->WaitEntryThreads(10'000));
    ASSERT_TRUE(hub.Drain());
    auto peer = hub.AddPeer();
    ASSERT_EQ(0, peer->Login("biz_peer"));
    ASSERT_EQ(0, peer->Join("biz_room"));
    ASSERT_TRUE(hub.Drain());
    // The count 2 is this client and the peer. Taking the tips here also empties the listener, so
    // the text checks below see only the text.
    EXPECT_EQ((Strings{"tips:room:1:2"}), listener.Take());  // the peer joined: group tips reach the client too

    ASSERT_EQ(0, peer->SendText(2, "biz_room", "on the core road"));
    ASSERT_TRUE(hub.Drain());
    EXPECT_EQ((Strings{"text:peer:on the core road"}), listener.Take());

    // Changing the road does not move the IM receiver in this test, so the next line sets it by
    // hand. With the SDK object left as receiver, the text would not pass through the room
    // engine's signalling.
    Road(true);
    IMManager::setIMCallback(engine.get());  // the room engine is the IM receiver on the vendor road
    ASSERT_EQ(0, peer->SendText(2, "biz_room", "on the vendor road"));
    ASSERT_TRUE(hub.Drain());
    EXPECT_EQ((Strings{"text:peer:on the vendor road"}), listener.Take());

    // The receiver is removed before the hub is reset, so that nothing from the closing session
    // reaches the engine.
    IMManager::setIMCallback(nullptr);
    ASSERT_TRUE(manager->WaitEntryThreads(10'000));
    hub.Reset();
}

// SetJoinActionFlag stores the number of published streams, here 2, as a counter of starts to be
// answered without publishing. Each start takes one off and answers {0, "OK"} at once; a stop is
// answered the same way but leaves the counter alone. At 0, startPushStream publishes again.
TEST_F(CVKLiveQbStreamTest, JoinLiveCountsThePublishedStreamsAndAnswersPendingStartsAndStops) {
    AddPushed(2);
    Road(true);
    LogCapture log;
    EXPECT_EQ(0, sdk->SetJoinActionFlag());
    EXPECT_EQ(2, sdk->m_bRequestingLianmainew.load());
    EXPECT_TRUE(log.Contains("SetJoinActionFlag m_bRequestingLianmainew:2"));

    engine->SetStreamName("anchorKey");
    char key[33] = "unset";
    Outcome start;
    // With the counter at 2 nothing is published: the object looks the devices up and writes the
    // name held for them as the key. The start value "unset" shows that the buffer was really
    // written.
    sdk->startPushStream("c1;m1", 2, key, start.Fn());
    EXPECT_EQ((SdkCalls{{0, "OK"}}), start.Calls());
    EXPECT_STREQ("anchorKey", key);
    EXPECT_EQ(1, sdk->m_bRequestingLianmainew.load());
    EXPECT_EQ((Strings{"getStreamByDevices:c1;m1:2", "getStreamName:5"}), engine->Take());
    EXPECT_TRUE(log.Contains("startPushStream m_bRequestingLianmainew:2"));
    EXPECT_TRUE(log.Contains("streamKey:'anchorKey'"));

    Outcome stop;
    EXPECT_EQ(0, sdk->stopPushStream("anchorKey", stop.Fn()));
    EXPECT_EQ((SdkCalls{{0, "OK"}}), stop.Calls());
    // Still 1 after the stop, and no stop entry was made because nothing was handed to the room
    // engine.
    EXPECT_EQ(1, sdk->m_bRequestingLianmainew.load());
    EXPECT_EQ(0u, sdk->StopEntries());

    // No name held for those devices: an empty key; the counter reaches 0 and publishing is real again.
    engine->SetStreamName(nullptr);
    Outcome second;
    sdk->startPushStream("c1", 1, key, second.Fn());
    EXPECT_EQ((SdkCalls{{0, "OK"}}), second.Calls());
    // The buffer still held "anchorKey" from the first start, so this also shows that an old key
    // is overwritten when no name is found.
    EXPECT_STREQ("", key);
    EXPECT_EQ(0, sdk->m_bRequestingLianmainew.load());
    engine->Take();
    Outcome third;
    sdk->startPushStream("c1", 1, key, third.Fn());
    EXPECT_EQ((Strings{"startPublish:c1:1"}), engine->Take());
    // The open publish is answered so that its completion does not stay pending when the test
    // ends.
    EXPECT_TRUE(engine->AnswerPublish("key1", 0));

    // The core road takes the core engine's flag.
    Road(false);
    sdk->SetJoinActionFlag();
    EXPECT_EQ(Strings{}, engine->Take());
}

// On the vendor road the event sink decides: without one the join flag stays false and the room
// engine hears nothing. With one, starting sets the flag and calls startJoin2Anchor, and the
// client gets its events in a fixed order. The core road uses neither, even with the sink still
// set.
TEST_F(CVKLiveQbStreamTest, SlaveJoinLiveWithAndWithoutAnEventSink) {
    onair_test::RecordingRoomEvent events;
    Road(true);
    // Without a sink: the core engine's operations.
    sdk->StartSlaveJoinLive();
    sdk->saveSlave("slave", true);
    EXPECT_FALSE(sdk->m_bJoinLive.load());
    EXPECT_EQ(Strings{}, engine->Take());

    sdk->SetLiveRoomEventCallback(&events);
    // Empties the recorder, so the events compared below come only from the join operations.
    events.Take();
    sdk->StartSlaveJoinLive();
    EXPECT_TRUE(sdk->m_bJoinLive.load());
    EXPECT_EQ((Strings{"startJoin2Anchor"}), engine->Take());
    sdk->saveSlave("slave", true);
    sdk->changeRole(2);
    EXPECT_EQ((Strings{"joinRespond:1:", "completeJoin:0", "roleChanged:0"}), events.Take());
    EXPECT_EQ(0, sdk->RequestUnJoinLive());
    EXPECT_FALSE(sdk->m_bJoinLive.load());

    Road(false);
    sdk->StartSlaveJoinLive();
    EXPECT_FALSE(sdk->m_bJoinLive.load());
    EXPECT_TRUE(events.Take().empty());
    // The sink is a local object and has to be taken off before it is destroyed.
    sdk->SetLiveRoomEventCallback(nullptr);
}

// The probe names keys in the order of the starts: key1, key2, key3. It holds each completion
// until AnswerPublish or AnswerStop, so the test can look at the object between the call and its
// answer. The start and stop entries exist only in that interval; the published keys change only
// on success.
TEST_F(CVKLiveQbStreamTest, VendorPublishAnswersTheClientOnceAndKeepsTheMapsToWhatIsUnderWay) {
    Road(true);
    engine->SetStat("key1", 300, 40);
    engine->SetStat("key2", 500, 60);
    char key[33] = {};
    Outcome first;
    sdk->startPushStream("c1;m1", 2, key, first.Fn());
    // The key is handed out when the call returns, although the publish is still open: one start
    // entry exists and the client has heard nothing.
    EXPECT_STREQ("key1", key);
    EXPECT_EQ((Strings{"startPublish:c1;m1:2"}), engine->Take());
    EXPECT_EQ(1u, sdk->StartEntries());
    EXPECT_TRUE(first.Calls().empty());
    ASSERT_TRUE(engine->AnswerPublish("key1", 0));
    EXPECT_EQ((SdkCalls{{0, "published"}}), first.Calls());
    EXPECT_EQ(0u, sdk->StartEntries());
    EXPECT_EQ((Strings{"key1"}), sdk->Published());

    // A failed publish reaches the client unchanged and is not counted as published.
    Outcome failed;
    // key2 was given rates above, although it never gets published. If it were counted by mistake,
    // the sum checked further down would be 1460 instead of 900.
    sdk->startPushStream("s1", 1, key, failed.Fn());
    ASSERT_TRUE(engine->AnswerPublish("key2", -3005, "vendor failed"));
    EXPECT_EQ((SdkCalls{{-3005, "vendor failed"}}), failed.Calls());
    EXPECT_EQ((Strings{"key1"}), sdk->Published());

    Outcome second;
    sdk->startPushStream("w1", 1, key, second.Fn());
    EXPECT_STREQ("key3", key);
    engine->SetStat("key3", 500, 60);
    ASSERT_TRUE(engine->AnswerPublish("key3", 0));
    engine->Take();

    // The sum of video and audio rates of every published key; one stream's own video rate.
    EXPECT_EQ(300 + 40 + 500 + 60, sdk->GetPushBandwidth(nullptr));
    // An empty key means the same as null: the sum over the published streams, 300 + 40 + 500 + 60
    // = 900. With a key the answer is that stream's video rate alone, without its 60 of audio.
    EXPECT_EQ(300 + 40 + 500 + 60, sdk->GetPushBandwidth(""));
    EXPECT_EQ(500, sdk->GetPushBandwidth("key3"));
    engine->Take();

    // A stop: entered while under way, out when answered; a successful stop loses the key.
    Outcome stop;
    EXPECT_EQ(0, sdk->stopPushStream("key1", stop.Fn()));
    EXPECT_EQ((Strings{"stopPublish:key1"}), engine->Take());
    EXPECT_EQ(1u, sdk->StopEntries());
    ASSERT_TRUE(engine->AnswerStop("key1", 0));
    EXPECT_EQ((SdkCalls{{0, "stopped"}}), stop.Calls());
    EXPECT_EQ(0u, sdk->StopEntries());
    // With key1 stopped only key3 is left, so the sum falls from 900 to 560.
    EXPECT_EQ(500 + 60, sdk->GetPushBandwidth(nullptr));
    // A failed stop keeps it.
    Outcome failedStop;
    sdk->stopPushStream("key3", failedStop.Fn());
    ASSERT_TRUE(engine->AnswerStop("key3", -5004, "unknown"));
    EXPECT_EQ((SdkCalls{{-5004, "unknown"}}), failedStop.Calls());
    EXPECT_EQ((Strings{"key3"}), sdk->Published());
    // Every completion ran once.
    EXPECT_EQ(1u, first.Calls().size());
    EXPECT_EQ(1u, second.Calls().size());
}

// The two kinds of refusal differ in where they happen. The room engine's own refusal still passes
// through startPublish and comes back with its code. An id list that does not fit the slots is
// turned down by the object, before the room engine is called and before the key is written.
TEST_F(CVKLiveQbStreamTest, RefusalInsidePublishReachesTheClientOnceAndSixIdsAreRefusedBeforePublishing) {
    Road(true);
    char key[33] = {};
    for (int code : {-3002, -2001}) {
        SCOPED_TRACE(code);
        engine->RefuseNextPublish(code);
        Outcome refused;
        sdk->startPushStream("c1", 1, key, refused.Fn());
        // The completion runs inside startPushStream here, so by the time the call returns the
        // start entry must already be gone again.
        EXPECT_EQ((SdkCalls{{code, "refused"}}), refused.Calls());
        EXPECT_EQ(0u, sdk->StartEntries());
        EXPECT_TRUE(sdk->Published().empty());
    }
    engine->Take();
    LogCapture log;
    Outcome six;
    std::strcpy(key, "unset");
    sdk->startPushStream("1;2;3;4;5;6", 6, key, six.Fn());
    EXPECT_EQ((SdkCalls{{-1, "invalid device list"}}), six.Calls());
    Outcome longId;
    // 256 characters are one more than a slot can hold with its terminator, so a single id can be
    // refused as well as a list of six.
    sdk->startPushStream(std::string(256, 'x').c_str(), 1, key, longId.Fn());
    EXPECT_EQ((SdkCalls{{-1, "invalid device list"}}), longId.Calls());
    EXPECT_EQ(Strings{}, engine->Take());
    EXPECT_STREQ("unset", key);
    EXPECT_TRUE(log.Contains("invalid device list"));
}

// Stop entries belong to the vendor road. A stop on the core road goes to the core engine and must
// leave the object's map empty; its answer is not checked here.
TEST_F(CVKLiveQbStreamTest, CoreRoadStopsAreNotEntered) {
    Road(false);
    Outcome stop;
    sdk->stopPushStream("coreKey", stop.Fn());
    EXPECT_EQ(0u, sdk->StopEntries());
    EXPECT_EQ(Strings{}, engine->Take());
}

TEST_F(CVKLiveQbStreamTest, RecordsStartEndAndAreRead) {
    Road(true);
    LogCapture log;
    Outcome started;
    EXPECT_EQ(0, sdk->StartRecord("R1", "s1;s2", started.Fn()));
    EXPECT_EQ((Strings{"startRecord:R1:s1;s2"}), engine->Take());
    // The probe keeps the completion instead of running it, so the test decides when the recording
    // answers and with which code and text.
    VKLIVE::RecordCompletion completion = engine->TakeRecordCompletion();
    ASSERT_TRUE(completion);
    completion(0, "recording");
    EXPECT_EQ((SdkCalls{{0, "recording"}}), started.Calls());
    EXPECT_TRUE(log.Contains("code:0,message:'recording'"));
    Outcome ended;
    EXPECT_EQ(0, sdk->endRecord("R1", "s1", ended.Fn()));
    EXPECT_EQ((Strings{"endRecord:R1:s1"}), engine->Take());
    engine->TakeRecordCompletion()(7, "no task");
    EXPECT_EQ((SdkCalls{{7, "no task"}}), ended.Calls());

    // There are 40 places although at most 32 are filled, so a copy beyond the limit would land in
    // the marked entry 32 and be noticed, not run past the end.
    std::vector<RecordInfo> out(40);
    // A null output answers 0 without asking the room engine: the list at the end of the test
    // holds only the two later getRecordInfos calls.
    EXPECT_EQ(0, sdk->GetRecordInfos(nullptr));
    EXPECT_TRUE(log.Contains("GetRecordInfos input params err"));
    engine->SetRecords(3, 3);
    EXPECT_EQ(3, sdk->GetRecordInfos(out.data()));
    EXPECT_STREQ("task2", out[2].taskId);
    // The engine reports more than fit: 32 are copied, the entries after them stay untouched.
    out[32].taskId[0] = '#';
    engine->SetRecords(40, 40);
    EXPECT_EQ(32, sdk->GetRecordInfos(out.data()));
    EXPECT_STREQ("task31", out[31].taskId);
    EXPECT_EQ('#', out[32].taskId[0]);
    EXPECT_EQ((Strings{"getRecordInfos:32", "getRecordInfos:32"}), engine->Take());
}

// Both operations answer false and still run the completion, before they return, so a client that
// waits for it is not left hanging. The completion may also be null.
TEST_F(CVKLiveQbStreamTest, MonitorCompletionsRunOnceOnTheVendorRoad) {
    Road(true);
    Outcome monitor;
    Outcome stop;
    EXPECT_FALSE(sdk->MonitorAudience("app", "u1", "R1", monitor.Fn()));
    EXPECT_FALSE(sdk->StopMonitorAudience("u1", "R1", "a1", stop.Fn()));
    EXPECT_EQ((SdkCalls{{-1, "not supported on the vendor road"}}), monitor.Calls());
    EXPECT_EQ((SdkCalls{{-1, "not supported on the vendor road"}}), stop.Calls());
    EXPECT_FALSE(sdk->MonitorAudience("app", "u1", "R1", nullptr));
}

TEST_F(CVKLiveQbStreamTest, StreamReportsBecomeTheClientsUpdatesByKindWithLevelsAndJoinMarks) {
    struct Kind {
        int code;
        int type;
    };
    // Pairs the room engine's stream type code with the type the client must see. Several codes
    // can share one type: 2001 and 5001 both become 1, and 9001 and 9011 both become 2. The last
    // row, 8001, becomes 0.
    const std::vector<Kind> kinds = {{1001, 3},  {2001, 1},  {5001, 1}, {3001, 8}, {4001, 16},
                                     {6001, 32}, {7001, 64}, {9001, 2}, {9011, 2}, {8001, 0}};
    std::vector<VKLIVE::StreamUpdateEntry> entries(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        std::snprintf(entries[i].userId, sizeof entries[i].userId, "user%zu", i);
        entries[i].streamId = static_cast<int>(100 + i);
        std::snprintf(entries[i].idText, sizeof entries[i].idText, "%d", entries[i].streamId);
        entries[i].streamType = kinds[i].code;
        entries[i].width = 640;
        entries[i].height = 360;
        // Odd entries carry the extra bit 8, which must not reach the client: 6 | 8 = 14 comes out
        // as 6, the lowest three bits. Even entries keep 7.
        entries[i].rateFlags = i % 2 == 0 ? 7 : 6 | 8;
        // Only entry 1 carries the 2. It has no effect while join-live is off, when switchLM is 0
        // for every entry, and shows up in the removal report after the flag is set.
        entries[i].reserved2 = i == 1 ? 2 : 0;
    }
    StreamEvents events;
    auto& handler = static_cast<VKLIVE::RoomEventHandler&>(*sdk);
    // The core road, or no sink: nothing.
    Road(false);
    sdk->SetLiveRoomEventCallback(&events);
    handler.OnStreamUpdated(1, entries.data(), static_cast<int>(entries.size()));
    EXPECT_EQ(0, events.updates);

    Road(true);
    LogCapture log;
    // Report type 5 becomes an added update, while type 2 further down becomes a removed one. The
    // rest of each entry is filled the same way for both.
    handler.OnStreamUpdated(5, entries.data(), static_cast<int>(entries.size()));
    ASSERT_EQ(1, events.updates);
    EXPECT_EQ(ROOM_STREAM_ADDED, events.updateType);
    ASSERT_EQ(kinds.size(), events.infos.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(kinds[i].code);
        const RoomStreamInfo& info = events.infos[i];
        EXPECT_STREQ(entries[i].userId, info.userId);
        EXPECT_STREQ(entries[i].idText, info.streamId);
        EXPECT_EQ(entries[i].streamId, info.nStreamId);
        EXPECT_EQ(kinds[i].type, info.streamtype);
        EXPECT_EQ(640, info.width);
        EXPECT_EQ(360, info.height);
        EXPECT_EQ(i % 2 == 0 ? 7 : 6, info.levels);
        EXPECT_EQ(0, info.switchLM);
        EXPECT_EQ(0, info.state);
        EXPECT_EQ(0, info.hasAudio);
    }
    EXPECT_TRUE(
        log.Contains("OnStreamUpdated RoomStreamUpdateType:1,m_sRoomId:'',rStreamInfo.nStreamId :100,"
                     "rStreamInfo.switchLM=0,rStreamInfo.streamtype=3 "));
    // Join-live started: 2 where the report's last field is 2, else 1; removal reports keep their type.
    sdk->m_bJoinLive = true;
    handler.OnStreamUpdated(2, entries.data(), 3);
    EXPECT_EQ(ROOM_STREAM_REMOVED, events.updateType);
    ASSERT_EQ(3u, events.infos.size());
    EXPECT_EQ(1, events.infos[0].switchLM);
    EXPECT_EQ(2, events.infos[1].switchLM);
    EXPECT_EQ(1, events.infos[2].switchLM);
    sdk->SetLiveRoomEventCallback(nullptr);
    // Without a sink the report is dropped. The counter stays at 2, one for the added report and
    // one for the removal.
    handler.OnStreamUpdated(1, entries.data(), 1);
    EXPECT_EQ(2, events.updates);
}

// Phases 0 and 1 hand devices and IM to the road that is selected at the time, phase 2 forgets a
// key and phase 3 publishes again. Whatever a phase does, a given completion has to run exactly
// once, also for refused and unknown phases.
TEST_F(CVKLiveQbStreamTest, MergeStagesHandDevicesAndImToTheSelectedRoad) {
    auto& handler = static_cast<VKLIVE::RoomEventHandler&>(*sdk);
    DeviceChangeCallback deviceChange = [](const char*, AVDeviceType, bool, void*) {};
    int marker = 0;
    // A client callback has to be registered first, so that the object has device reports to hand
    // over between the roads.
    sdk->SetDeviceChangeCallback(deviceChange, &marker);
    int stageCalls = 0;
    int stageCode = -99;
    auto stage = [&](int code) {
        ++stageCalls;
        stageCode = code;
    };
    for (int phase : {0, 1}) {
        SCOPED_TRACE(phase);
        // The vendor road: the core engine stops reporting device changes; the vendor's lists are refreshed.
        Road(true);
        // Drops earlier vendor calls, so the getDeviceList call found below must come from this
        // stage.
        api->ClearCalls();
        stageCalls = 0;
        handler.onMergeTypeChanged(phase, nullptr, 0, nullptr, stage);
        EXPECT_EQ(1, stageCalls);
        EXPECT_EQ(0, stageCode);
        EXPECT_EQ(Strings{}, engine->Take());  // no room request on the vendor road
        EXPECT_FALSE(api->CallsOf("getDeviceList").empty());
        // The core road: the object becomes the IM receiver (with the anchor check), phase 0 asks the core road for
        // the room's streams.
        IMManager::setIMCallback(nullptr);
        IMManager::getInstance()->setAnchorCheck(nullptr);
        Road(false);
        LogCapture log;
        stageCalls = 0;
        handler.onMergeTypeChanged(phase, nullptr, 0, nullptr, stage);
        EXPECT_EQ(1, stageCalls);
        // Builds the receiver's address as the log prints it. The cast to IMCallback matters: the
        // object has several bases, and the address of this one can differ from the address of the
        // whole object.
        const std::string self = [&] {
            char text[32];
            std::snprintf(text, sizeof text, "%p", static_cast<void*>(static_cast<IMCallback*>(sdk.get())));
            return std::string(text);
        }();
        // The "(nil)" on the left is how a null pointer is printed, so the check depends on the
        // receiver having been cleared just before.
        EXPECT_TRUE(log.Contains("set im cb:((nil) -> " + self + ")")) << phase;
        EXPECT_TRUE(IMManagerTestAccess::HasAnchorCheck(IMManager::getInstance()));
        EXPECT_EQ(phase == 0, log.Contains("request GetRoomPullStreams. role:"));
        onair_test::Waiter::WaitRequestsEnded();  // the room-status request fails on its own thread
        EXPECT_EQ(Strings{}, engine->Take());
    }
    // Phase 2 forgets the stopped stream's key.
    Road(true);
    char key[33] = {};
    // A publish without a completion is allowed, and its key is still counted once the vendor has
    // answered.
    sdk->startPushStream("c1", 1, key, nullptr);
    ASSERT_TRUE(engine->AnswerPublish("key1", 0));
    EXPECT_EQ((Strings{"key1"}), sdk->Published());
    stageCalls = 0;
    handler.onMergeTypeChanged(2, nullptr, 1, "key1", stage);
    EXPECT_TRUE(sdk->Published().empty());
    EXPECT_EQ(1, stageCalls);
    // Phase 3 without a key, or with more ids than fit: refused once, nothing published.
    engine->Take();
    stageCalls = 0;
    handler.onMergeTypeChanged(3, "c1", 1, nullptr, stage);
    handler.onMergeTypeChanged(3, "1;2;3;4;5;6", 6, "key1", stage);
    // Both refusals ran before their calls returned, hence 2. The code variable keeps only the
    // last one, the -1 for six ids.
    EXPECT_EQ(2, stageCalls);
    EXPECT_EQ(-1, stageCode);
    // An unknown phase answers once too; phases without a completion are fine.
    stageCalls = 0;
    handler.onMergeTypeChanged(9, nullptr, 0, nullptr, stage);
    EXPECT_EQ(1, stageCalls);
    // The empty function stands for a stage that wants no answer; the object has to test it before
    // calling. key1 is already forgotten, so removing an unknown key does no harm either.
    handler.onMergeTypeChanged(2, nullptr, 0, "key1", {});
    EXPECT_EQ(Strings{}, engine->Take());
}

// On the core road phase 3 goes to the core engine's merge-switch push, which the log line proves,
// and the room engine hears nothing.
TEST_F(CVKLiveQbStreamTest, CoreRoadRepublishIsTheCoreEnginesMergeSwitchPushAndAnswersOnce) {
    Road(false);
    auto& handler = static_cast<VKLIVE::RoomEventHandler&>(*sdk);
    LogCapture log;
    int calls = 0;
    int code = -99;
    // Without an initialised core engine the merge-switch push refuses at once; the stage hears its code once.
    handler.onMergeTypeChanged(3, "c1;m1", 2, "oldKey", [&](int result) {
        ++calls;
        code = result;
    });
    // The refusal is delivered inside the call, so no wait is needed. The exact code is left open;
    // it only has to be an error, and the count shows that the stage is not told twice.
    EXPECT_EQ(1, calls);
    EXPECT_NE(0, code);
    EXPECT_TRUE(log.Contains("startPushStreamMergeSwiftLink"));
    EXPECT_EQ(Strings{}, engine->Take());
}

}  // namespace
