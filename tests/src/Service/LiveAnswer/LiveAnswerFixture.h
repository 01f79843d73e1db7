// Fixture of the live-quiz service's loopback tests: the chat-room fixture (session, platform server, manual clock,
// the real audio/video, chat-room and IM modules over the scripted media library, the user "u1") with the live-quiz
// service loaded after them, a quiz room made current through the chat-room service's own parser, and a quiz
// description loaded through the service's own request.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "Service/AV/AVService.h"
#include "Service/LiveAnswer/AnswerResult.h"
#include "Service/LiveAnswer/LiveAnswerService.h"
#include "Service/LiveAnswer/LiveQueInfo.h"
#include "Service/LiveAnswer/RankInfo.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "src/Service/LiveAnswer/LiveAnswerServiceTestPeer.h"

namespace liveanswertest {

using chatroomtest::Envelope;
using sessiontest::Reply;

constexpr const char* kPrefix = "/learn/app/clientapi/live/answer/";
constexpr const char* kInfoPath = "/learn/app/clientapi/live/answer/getLiveAnswerInfoById.do";
constexpr const char* kStartPath = "/learn/app/clientapi/live/answer/startAnswer.do";
constexpr const char* kBattleStartPath = "/learn/app/clientapi/live/answer/battle/battleStartAnswer.do";
constexpr const char* kResultPath = "/learn/app/clientapi/live/answer/backDoTitleResult.do";
constexpr const char* kPassListPath = "/learn/app/clientapi/live/answer/listPass.do";
constexpr const char* kReAccessPath = "/learn/app/clientapi/live/answer/reAccess.do";
constexpr const char* kRicePayPath = "/learn/app/clientapi/live/answer/ricePay.do";
constexpr const char* kSponsorPath = "/learn/app/clientapi/live/answer/recordPlanStartAnswerUser.do";
constexpr const char* kPersonRankPath = "/learn/app/clientapi/live/answer/battle/competePersonRank.do";
constexpr const char* kTeamRankPath = "/learn/app/clientapi/live/answer/battle/competeTeamRank.do";
constexpr const char* kUpStatusPath = "/learn/app/clientapi/live/answer/upAnswerStatus.do";

inline Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    Im::ParseJsonText(text, value);
    return value;
}

// A quiz description's body: `count` questions "q1".. with sorts 1.., two options each, the first `pushed` of them
// already pushed.
inline Json::Value QuizBody(int answerType, int count = 3, int pushed = 0, const std::string& name = "Quiz") {
    Json::Value body;
    body["activityName"] = name;
    body["answerType"] = std::to_string(answerType);
    body["priceType"] = "2";
    body["priceContent"] = "A book";
    body["questionCount"] = count;
    for (int i = 1; i <= count; ++i) {
        Json::Value question;
        question["questionId"] = "q" + std::to_string(i);
        question["questionName"] = "Question " + std::to_string(i);
        question["questionType"] = "1";
        question["isPush"] = i <= pushed ? 1 : 0;
        question["questionScore"] = 10;
        question["sort"] = i;
        question["answerTimes"] = 20 + i;
        for (int o = 1; o <= 2; ++o) {
            Json::Value option;
            option["optionId"] = "q" + std::to_string(i) + "o" + std::to_string(o);
            option["optionContent"] = o == 1 ? "Yes" : "No";
            option["isCorrect"] = o == 1 ? 1 : 0;
            question["options"].append(option);
        }
        body["questionList"].append(question);
    }
    return body;
}

// What a record completion received.
template <class Record>
struct RecordResult {
    int calls = 0;
    int code = -1000;
    std::string text;
    Json::Value seen;  // fields of the record, read during the call
};

class LiveAnswerServerTest : public chatroomtest::ChatRoomServerTest {
protected:
    void SetUp() override {
        ChatRoomServerTest::SetUp();
        AddRow<LiveAnswerService>();
    }

    // Loads the modules, logs "u1" in and takes the quiz service.
    void StartQuiz(const std::string& extra = "") {
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn(extra));
        live = LiveAnswerService::Create();
        // The anchor's clients receive the live messages of the quiz; the tests read what was sent.
        sdk->ClearCalls();
    }

    // Makes `roomId` current with quiz kind `answerType` and the user "u1" in the role `identity` ("1" anchor, "3"
    // viewer, "4" assistant): anchors "a1" (live) and "a2", assistants "s1" and "s2", the sponsor `sponsor`.
    ChatRoomDetail* EnterQuizRoom(int answerType, const std::string& identity, const std::string& roomId = "R1",
                                  const std::string& sponsor = "") {
        Json::Value body = chatroomtest::RoomBody(roomId, identity);
        body["answerType"] = answerType;
        body["sponsorAnswerUser"] = sponsor;
        Json::Value second;
        second["anchorId"] = "a2";
        second["isCurrentLiveAnchor"] = false;
        body["anchors"].append(second);
        for (const char* id : {"s1", "s2"}) {
            Json::Value assistant;
            assistant["userId"] = id;
            body["assistants"].append(assistant);
        }
        if (identity == "1") {
            Json::Value self;
            self["anchorId"] = "u1";
            self["isCurrentLiveAnchor"] = false;
            body["anchors"].append(self);
        } else if (identity == "4") {
            Json::Value self;
            self["userId"] = "u1";
            body["assistants"].append(self);
        }
        ChatRoomDetail* room = EnterParsedRoom(body);
        server.ClearRequests();
        return room;
    }

    // Loads `body` as the description of the current room `roomId` through GetLiveAnswerInfo.
    LiveQueInfo* LoadQuiz(const Json::Value& body, const std::string& roomId = "R1") {
        server.Route("POST", kInfoPath, Reply("0", body));
        LiveQueInfo* before = live->GetLiveQueInfo();
        live->GetLiveAnswerInfo(roomId, nullptr);
        EXPECT_TRUE(trdtest::PumpUntil([&] { return live->GetLiveQueInfo() != before; }));
        return live->GetLiveQueInfo();
    }

    // The (code, text) of one status call, once it answered.
    template <class Call>
    sessiontest::Result Status(Call call) {
        sessiontest::Result r;
        call(sessiontest::Into(r));
        EXPECT_TRUE(trdtest::PumpUntil([&] { return r.calls > 0; }));
        Settle();
        EXPECT_EQ(r.calls, 1);
        return r;
    }

    // The service's own query pairs of the last request to `path` (the context's "sid" and what follows it cut),
    // "key=value&..." in order, values as sent.
    std::string QueryOf(const std::string& path) {
        std::string text;
        for (const auto& [key, value] : LastTo(path).rawQueryPairs) {
            if (key == "sid") break;
            text += (text.empty() ? "" : "&") + key + "=" + value;
        }
        return text;
    }

    // Moves the clock on by one retry step (1000 ms) and lets the retry's request go out.
    void RetryStep() {
        clock->Advance(1000);
        for (int i = 0; i < 5; ++i) trdtest::PumpOnce();
    }

    // The media side of the room "R1" as its streams announce it: the live anchor "a1" publishes kLiveAnchorStream,
    // the viewer "g1" on the mic-link kGuestStream. Live messages inside them name their owners.
    static constexpr const char* kLiveAnchorStream = "s-a1";
    static constexpr const char* kGuestStream = "s-g1";
    void PlayRoomStreams() {
        auto* av = static_cast<AVService*>(Get<IAVService>());
        sessiontest::Result entered;
        av->EnterRoom("R1", "", false, "", "", "", "file", sessiontest::Into(entered));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return entered.calls > 0; }));
        ASSERT_EQ(entered.code, 0) << entered.text;
        using NS_VelkanliveSdk::ScriptedSdk;
        sdk->RaiseStreamUpdate(
            NS_VelkanliveSdk::ROOM_STREAM_ADDED, "R1",
            {ScriptedSdk::StreamRecord("a1", kLiveAnchorStream, 1), ScriptedSdk::StreamRecord("g1", kGuestStream, 1)});
        ASSERT_TRUE(trdtest::PumpUntil([&] { return av->RemoteStreams().size() == 2; }));
        Settle();
        sdk->ClearCalls();
    }

    // Retries waiting for their timer; replies the service has handled.
    int Waiting() const { return LiveAnswerServiceTestPeer::RetriesWaiting(live); }
    uint64_t Replies() const { return LiveAnswerServiceTestPeer::RepliesHandled(live); }

    LiveAnswerService* live = nullptr;
};

}  // namespace liveanswertest
