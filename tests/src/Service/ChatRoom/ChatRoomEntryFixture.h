// Fixture of the room life-cycle tests: the chat-room fixture with the group-discussion module and the voice-meeting
// adapter over its in-process hub, every endpoint of a room entry scripted on the loopback server, and an entry made
// for real through EnterRoom.
#pragma once

#include <json/value.h>

#include <algorithm>
#include <string>

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/GroupDiscuss/GroupDiscussService.h"
#include "Service/Ytx/YuntxImpl.h"
#include "src/Service/ChatRoom/ChatRoomEventLog.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "ytx/YtxHub.h"

namespace chatroomtest {

using sessiontest::Result;

constexpr const char* kVasPath = "/learn/app/queryVasOperation2NativeList.do";
constexpr const char* kLimitPath = "/learn/app/clientapi/live/checkViewerReachEnterpriseLimit.do";
constexpr const char* kSwitchesPath = "/learn/app/clientapi/live/rotatingplay/status.do";
constexpr const char* kApplyListPath = "/learn/app/clientapi/live/rotatingplay/anchor/applyList.do";
constexpr const char* kPlayingPath = "/learn/app/clientapi/live/viewer/playingList.do";
constexpr const char* kRaiseHandPath = "/learn/app/clientapi/live/raisehand/list.do";
constexpr const char* kQueAnchorPath = "/learn/app/clientapi/live/intg/anchor/list.do";
constexpr const char* kQueViewerPath = "/learn/app/clientapi/live/intg/viewer/list.do";
constexpr const char* kExamAnchorPath = "/learn/app/clientapi/live/exam/listForAnchor.do";
constexpr const char* kExamViewerPath = "/learn/app/clientapi/live/exam/listForViewer.do";
constexpr const char* kSpeakListPath = "/learn/app/clientapi/live/discuss/speak/list.do";
constexpr const char* kCountersPath = "/learn/app/clientapi/live/queryLiveRoomPersonUpGiftCount.do";
constexpr const char* kRatingPath = "/learn/app/clientapi/live/rating/status.do";
constexpr const char* kStopLivePath = "/learn/app/clientapi/live/stopLive.do";
constexpr const char* kFractionPath = "/learn/app/clientapi/live/getLiveRoomFractionByRoomId.do";
constexpr const char* kHeartbeatPath = "/learn/app/clientapi/live/secret/heartbeat.do";
constexpr const char* kPlayDurationPath = "/learn/app/clientapi/live/anchor/reportPlayDuration.do";
constexpr const char* kViewDurationPath = "/learn/app/clientapi/live/viewer/reportViewDuration.do";
constexpr const char* kYtxAppKey = "APP-KEY-1";
constexpr const char* kYtxAppToken = "TOKEN-SECRET-9f3a";

// What an entry's callback received (the room's id copied while it ran).
struct Entered {
    int calls = 0;
    int code = -1000;
    std::string text;
    std::string roomId;
    bool hadRoom = false;
};

inline IChatRoom::RoomCallback Into(Entered& entered) {
    return [&entered](int code, std::string text, ChatRoomDetail* room) {
        ++entered.calls;
        entered.code = code;
        entered.text = std::move(text);
        entered.hadRoom = room != nullptr;
        entered.roomId = room != nullptr ? room->roomId : std::string();
    };
}

class ChatRoomEntryTest : public ChatRoomServerTest {
protected:
    void SetUp() override {
        ChatRoomServerTest::SetUp();
        ytx::YtxHub::Instance().Reset();
        AddRow<GroupDiscussService>();
        AddRow<YtxImpl>();
    }
    void TearDown() override {
        ChatRoomServerTest::TearDown();
        ytx::YtxHub::Instance().Reset();
    }

    // Loads the modules with the voice-meeting keys (plus `extra`), logs "u1" in and accepts the keys at the hub.
    void Start(const std::string& extra = "") {
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn(std::string("ytxsdk.appKey=") + kYtxAppKey +
                                              "\nytxsdk.appToken=" + kYtxAppToken + "\n" + extra));
        ytx::YtxHub::Instance().SetAcceptedApp(kYtxAppKey, kYtxAppToken);
        discuss = GroupDiscussService::Create();
    }

    // Scripts the detail of `body` (no discussion unless the body says otherwise) and every joined query with a
    // success: the value-added switches (`im` the voice function), the viewer limit passed, every switch on, empty
    // lists, the counters (5 viewers, 6 gifts, 15 likes) and a rating not given yet.
    void RouteRoom(Json::Value body, bool im = false) {
        if (!body.isMember("discussStatus")) body["discussStatus"] = "-1";
        server.Route("POST", kRoomDetailPath, Reply("0", body));
        Json::Value vas;
        vas["im_function"] = im ? 1 : 0;
        vas["tob_payment_function"] = 0;
        server.Route("POST", kVasPath, Reply("0", vas));
        Json::Value limit;
        limit["pass"] = "1";
        server.Route("POST", kLimitPath, Reply("0", limit));
        Json::Value switches;
        switches["signStatus"] = "1";
        switches["raiseHandStatus"] = "1";
        switches["microphoneStatus"] = "1";
        server.Route("POST", kSwitchesPath, Reply("0", switches));
        const Json::Value empty(Json::objectValue);
        for (const char* path : {kApplyListPath, kPlayingPath, kRaiseHandPath, kQueAnchorPath, kQueViewerPath,
                                 kExamAnchorPath, kExamViewerPath, kSpeakListPath, kStopLivePath, kFractionPath,
                                 kHeartbeatPath, kLayoutPath, kPlayDurationPath, kViewDurationPath}) {
            server.Route("POST", path, Reply("0", empty));
        }
        Json::Value counters;
        counters["nowPerson"] = "5";
        counters["giftCount"] = "6";
        counters["upCount"] = "15";
        server.Route("POST", kCountersPath, Reply("0", counters));
        Json::Value rating;
        rating["status"] = false;
        server.Route("POST", kRatingPath, Reply("0", rating));
    }

    // Enters `roomId` through EnterRoom and waits for its callback.
    Entered Enter(const std::string& roomId) {
        Entered entered;
        chat->EnterRoom(roomId, Into(entered));
        EXPECT_TRUE(Await(entered)) << roomId;
        return entered;
    }
    // Routes and enters the room of `body`; the entry must succeed.
    ChatRoomDetail* EnterForReal(const Json::Value& body, bool im = false) {
        RouteRoom(body, im);
        return EnterRouted(body["roomId"].asString());
    }
    // Enters `roomId` as routed already; the entry must succeed.
    ChatRoomDetail* EnterRouted(const std::string& roomId) {
        const Entered entered = Enter(roomId);
        EXPECT_EQ(entered.code, 0) << entered.text;
        Settle();
        return chat->GetCurRoom();
    }
    static bool Await(const Entered& entered) {
        return trdtest::PumpUntil([&] {
            ytx::YtxHub::Instance().Drain();
            return entered.calls > 0;
        });
    }
    // Moves the clock on in steps of at most one second, letting the timers and the replies they ask for run.
    void Pass(uint64_t ms) {
        while (ms > 0) {
            const uint64_t step = std::min<uint64_t>(ms, 1000);
            clock->Advance(step);
            ms -= step;
            Settle();
        }
    }
    // The requests to `path` once at least `expected` arrived (or the wait gave up), after the UI thread settled.
    size_t CountTo(const char* path, size_t expected = 0) {
        trdtest::PumpUntil([&] { return server.RequestsTo(path).size() >= expected; });
        Settle();
        return server.RequestsTo(path).size();
    }

    GroupDiscussService* discuss = nullptr;
};

}  // namespace chatroomtest
