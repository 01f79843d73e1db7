// Fixture of the chat-room service's loopback tests: the session's modules, manual clock and loopback platform server
// (SessionServerTest) with the real audio/video, chat-room, exam, IM and questionnaire modules over the scripted
// media library, a logged-in user ("u1", session id "SID-1"), and the room step: a room detail answered by the
// loopback server, read by the service's own request and parser, made the current room.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>
#include <vector>

#include "Service/AV/AVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/Exam/ExamServiceImpl.h"
#include "Service/Im/ImService.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Service/Que/QueServiceImpl.h"
#include "base/WhenAllTask.h"
#include "src/Service/ChatRoom/ChatRoomServiceTestPeer.h"
#include "src/Service/UserSession/SessionServerFixture.h"

namespace chatroomtest {

using sessiontest::Reply;

constexpr const char* kRoomDetailPath = "/learn/app/clientapi/live/queryLiveRoomDetailById.do";
constexpr const char* kLayoutPath = "/learn/app/clientapi/live/setLiveWindowLayout.do";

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

class ChatRoomServerTest : public sessiontest::SessionServerTest {
protected:
    void SetUp() override {
        SessionServerTest::SetUp();
        AddRow<AVService>();
        AddRow<ChatRoomService>();
        AddRow<ExamServiceImpl>();
        AddRowsBeforeIm();
        AddRow<Im::ImService>();
        AddRow<QueServiceImpl>();
    }
    // Adds the rows a fixture wants between the exam and IM services' (their registry order), none by default.
    virtual void AddRowsBeforeIm() {}

    // Loads the modules (with the app.config lines `extra`) and logs "u1" in.
    void StartLoggedIn(const std::string& extra = "") {
        ASSERT_NO_FATAL_FAILURE(Start(extra));
        RoutePasswordLogin();
        const sessiontest::Result login = PasswordLogin();
        ASSERT_EQ(login.code, 0) << login.text;
        // The session's own refreshes and the IM service's word lists after the login go out before the test's
        // requests are recorded.
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            return !server.RequestsTo(kScreenPath).empty() && !server.RequestsTo(kSentencePath).empty() &&
                   !server.RequestsTo(kWordsPath).empty() && !server.RequestsTo(kSchoolWordsPath).empty();
        }));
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

    // The envelopes of the custom messages sent so far through `op` ("SendCustomMessage" to the room's group,
    // "SendC2CCustomMessage" to one member), parsed, in order; waits for `atLeast` of them.
    std::vector<Json::Value> Sent(const std::string& op, size_t atLeast = 0) {
        EXPECT_TRUE(trdtest::PumpUntil([&] { return sdk->CallsOf(op + "(").size() >= atLeast; })) << op;
        std::vector<Json::Value> envelopes;
        for (const auto& call : sdk->CallsOf(op + "(")) {
            const size_t open = call.text.find('{');
            const size_t close = call.text.rfind('}');
            Json::Value envelope;
            if (open != std::string::npos && close != std::string::npos) {
                Im::ParseJsonText(call.text.substr(open, close - open + 1), envelope);
            }
            envelopes.push_back(envelope);
        }
        return envelopes;
    }
    // The peers a one-to-one message went to, in order.
    std::vector<std::string> SentTo() {
        std::vector<std::string> peers;
        for (const auto& call : sdk->CallsOf("SendC2CCustomMessage(")) {
            const size_t open = call.text.find('(');
            peers.push_back(call.text.substr(open + 1, call.text.find(',') - open - 1));
        }
        return peers;
    }
    // A member of the room (`receivedId` with the business prefix "biz_") or anyone else sends `envelope` to the
    // client; the IM service hands it on on a later turn of the UI thread.
    void ReceiveFrom(const std::string& receivedId, const Json::Value& envelope) {
        ASSERT_TRUE(
            sdk->DeliverCustomMessage(NS_VelkanliveSdk::ScriptedSdk::Sender(receivedId), Im::StyledJson(envelope)));
    }
    // ReceiveFrom, then runs the UI thread until it is idle.
    void ReceiveNow(const std::string& receivedId, const Json::Value& envelope) {
        ReceiveFrom(receivedId, envelope);
        for (int i = 0; i < 5; ++i) trdtest::PumpOnce();
    }
    // The room "R1" of the seat and play tests: anchors "a1" and "u1" (the user, in the role `identity`), the one of
    // them named `liveAnchor` live (none for another name), assistant "s1"; the seat orders start empty.
    ChatRoomDetail* EnterSeatRoom(const std::string& liveAnchor, const std::string& identity, int liveMode = 0) {
        Json::Value body = RoomBody("R1", identity);
        body["liveMode"] = std::to_string(liveMode);
        body["anchors"][0]["isCurrentLiveAnchor"] = liveAnchor == "a1";
        Json::Value self;
        self["anchorId"] = "u1";
        self["isCurrentLiveAnchor"] = liveAnchor == "u1";
        body["anchors"].append(self);
        Json::Value assistant;
        assistant["userId"] = "s1";
        body["assistants"].append(assistant);
        server.Route("POST", kLayoutPath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
        ChatRoomDetail* room = EnterParsedRoom(body);
        chat->ClearVideoSeqs();
        return room;
    }
    // The seat orders stored on the platform so far, once `expected` of them have arrived (or the wait gave up).
    size_t StoredLayouts(size_t expected) {
        trdtest::PumpUntil([&] { return server.RequestsTo(kLayoutPath).size() >= expected; });
        Settle();
        return server.RequestsTo(kLayoutPath).size();
    }
    // Moves the manual clock on in whole seconds, letting the UI thread's timers tick after each.
    void Seconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock->Advance(1000);
            for (int j = 0; j < 3; ++j) trdtest::PumpOnce();
        }
    }

    ChatRoomService* chat = nullptr;
    Im::ImService* im = nullptr;
};

// A request, notify or response envelope as another member's client writes it.
inline Json::Value Envelope(const std::string& type, const std::string& userAction, const Json::Value& param,
                            const std::string& roomId, const std::string& id = "1") {
    Json::Value envelope(Json::objectValue);
    envelope["id"] = id;
    envelope["type"] = type;
    envelope["userAction"] = userAction;
    envelope["actionParam"] = Im::CompactJson(param);
    envelope["RoomId"] = roomId;
    return envelope;
}

// The JSON value of a test's literal `text` (a text that does not parse fails the test).
inline Json::Value JsonOf(const char* text) {
    Json::Value value;
    EXPECT_TRUE(Im::ParseJsonText(text, value)) << text;
    return value;
}

}  // namespace chatroomtest
