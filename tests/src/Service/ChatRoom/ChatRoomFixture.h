// Fixture of the chat-room service's loopback tests: the session's modules, manual clock and loopback platform server
// (SessionServerTest) with the real audio/video, chat-room, exam, IM and questionnaire modules over the scripted
// media library, a logged-in user ("u1", session id "SID-1"), and the room step: a room detail answered by the
// loopback server, read by the service's own request and parser, made the current room.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>
#include <vector>

#include "Module/WhenAllTask.h"
#include "Service/AV/AVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/Exam/ExamServiceImpl.h"
#include "Service/Im/ImService.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Service/Que/QueServiceImpl.h"
#include "src/Service/UserSession/SessionServerFixture.h"

// The service's room step and timers, for tests.
class ChatRoomServiceTestPeer {
public:
    static void SetCurRoom(ChatRoomService* service, ChatRoomDetail* room) { service->SetCurRoom(room); }
    static void RequestRoomDetail(ChatRoomService* service, const std::string& roomId, const std::string& appId,
                                  int deviceType, std::function<void(int, std::string, const Json::Value&)> handler) {
        service->RequestRoomDetail(roomId, appId, deviceType, std::move(handler));
    }
    // Every timer id the service keeps.
    static std::vector<uint64_t*> Timers(ChatRoomService* service) {
        return {&service->roomPollTimer_,          &service->selfAnchorCheckTimer_, &service->viewerApplyCheckTimer_,
                &service->viewerInviteCheckTimer_, &service->durationMonitorTimer_, &service->anchorReportTimer_,
                &service->viewerReportTimer_,      &service->secretHeartbeatTimer_, &service->periodicNotifyTimer_,
                &service->payRecheckTimer_};
    }
};

namespace chatroomtest {

using sessiontest::Reply;

constexpr const char* kRoomDetailPath = "/learn/app/clientapi/live/queryLiveRoomDetailById.do";

class ChatRoomServerTest : public sessiontest::SessionServerTest {
protected:
    void SetUp() override {
        SessionServerTest::SetUp();
        AddRow<AVService>();
        AddRow<ChatRoomService>();
        AddRow<ExamServiceImpl>();
        AddRow<Im::ImService>();
        AddRow<QueServiceImpl>();
    }

    // Loads the modules and logs "u1" in.
    void StartLoggedIn() {
        ASSERT_NO_FATAL_FAILURE(Start());
        RoutePasswordLogin();
        const sessiontest::Result login = PasswordLogin();
        ASSERT_EQ(login.code, 0) << login.text;
        // The session's own refreshes after the login go out before the test's requests are recorded.
        ASSERT_TRUE(trdtest::PumpUntil(
            [&] { return !server.RequestsTo(kScreenPath).empty() && !server.RequestsTo(kSentencePath).empty(); }));
        Settle();
        chat = ChatRoomService::Create();
        im = Im::ImService::Create();
        server.ClearRequests();
    }

    // Makes the room of `body` (a room-detail reply's body) the current room, through the service's detail request
    // and parser; answers the current room.
    ChatRoomDetail* EnterParsedRoom(const Json::Value& body) {
        server.Route("POST", kRoomDetailPath, Reply("0", body));
        auto* room = new ChatRoomDetail;
        int result = -1000;
        auto join = WhenAllTask::Create(1, [&result](int code, std::string) { result = code; });
        ChatRoomServiceTestPeer::RequestRoomDetail(chat, body.get("roomId", "").asString(), "A1", 1,
                                                   [room, join](int code, std::string text, const Json::Value& reply) {
                                                       ChatRoomService::ReadRoomDetail(code, text, reply, room, join);
                                                   });
        EXPECT_TRUE(trdtest::PumpUntil([&] { return result != -1000; }));
        EXPECT_EQ(result, 0);
        ChatRoomServiceTestPeer::SetCurRoom(chat, room);
        room->Release();
        return chat->GetCurRoom();
    }
    void LeaveParsedRoom() { ChatRoomServiceTestPeer::SetCurRoom(chat, nullptr); }

    // The last request to `path` (fails the test when there is none).
    vktest::RecordedRequest LastTo(const std::string& path) {
        const auto requests = server.RequestsTo(path);
        EXPECT_FALSE(requests.empty()) << path;
        return requests.empty() ? vktest::RecordedRequest() : requests.back();
    }

    ChatRoomService* chat = nullptr;
    Im::ImService* im = nullptr;
};

// A room-detail body of room `roomId` with the given identity and one live anchor "a1".
inline Json::Value RoomBody(const std::string& roomId, const std::string& identity = "1") {
    Json::Value body;
    body["roomId"] = roomId;
    body["roomName"] = "Room " + roomId;
    body["identity"] = identity;
    body["liveMode"] = "0";
    body["dataSource"] = "1";
    Json::Value anchor;
    anchor["anchorId"] = "a1";
    anchor["anchorName"] = "Anchor One";
    anchor["isCurrentLiveAnchor"] = true;
    body["anchors"].append(anchor);
    return body;
}

}  // namespace chatroomtest
