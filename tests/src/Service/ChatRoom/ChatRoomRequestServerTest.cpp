// The chat-room service's request pattern over the loopback platform server, one slot of each request form (POST,
// GET, the muted list's plain GET, the room detail's POST with message, the lottery publish's JSON body): what goes
// out (method, path, signature, session id, percent-encoded values, no empty values) and what each kind of reply
// gives the caller, exactly once.
#include <gtest/gtest.h>

#include "Service/ChatRoom/LotteryItem.h"
#include "Service/ChatRoom/MemberInfo.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "support/HeaderMapCheck.h"

namespace chatroomtest {
namespace {

// Puts five request slots of the chat-room service through the same checks against the loopback
// server. Slots() describes each slot and holds a lambda that calls it, and Into turns what the
// slot hands back into an Outcome: a call count, the code, the text and a short result string. Run
// sets the server's reply, calls the slot and pumps the loop until the answer is there, so the
// tests are loops over slots and replies. The callbacks write through a plain pointer, so an
// Outcome has to stay in scope until its answer has come.
struct Outcome {
    int calls = 0;
    int code = -1000;
    std::string text;
    std::string result;
};

// Which text a slot hands its caller on failure.
enum class TextKind {
    kErrorText,  // the service's failure texts, else the reply's message
    kNoText,     // always empty
    kMessage,    // the HTTP service's message: the reply's "message", else its network-error text
};

struct Slot {
    const char* name;
    const char* method;
    const char* path;
    const char* valueKey;  // the query key carrying the test value; null when the value goes in the body
    TextKind texts;
    Outcome emptyBody;  // what a reply of code 0 without "body" gives
    // Calls the slot with `value`; a null `out` passes an empty callback.
    std::function<void(ChatRoomService*, const std::string&, Outcome*)> call;
};

// Rest comes from the std::function argument. A bare lambda can't be matched to
// std::function<std::string(Rest...)> during deduction, so callers wrap theirs explicitly. Rest
// must repeat the callback's parameter types exactly, references included.
template <class... Rest>
auto Into(Outcome* out, std::function<std::string(Rest...)> summary) {
    return [out, summary](int code, std::string text, Rest... rest) {
        ++out->calls;
        out->code = code;
        out->text = std::move(text);
        // The summary runs inside the callback and only its string is kept, so no item pointer is
        // used after the callback returns.
        out->result = summary(rest...);
    };
}

// Builds a fresh table at each call. A new slot added here is picked up by all the tests below, so
// its texts and emptyBody must hold for each of them.
std::vector<Slot> Slots() {
    return {
        {"fraction (POST)",
         "POST",
         "/learn/app/clientapi/live/getLiveRoomFractionByRoomId.do",
         "roomId",
         TextKind::kErrorText,
         {1, 0, "", "items:0"},
         [](ChatRoomService* chat, const std::string& value, Outcome* out) {
             // Stays empty when out is null; AnEmptyCallbackReadsNothing relies on that.
             IChatRoom::Callback<std::vector<RoomFractionItem>> cb;
             if (out) {
                 cb = Into(out, std::function<std::string(std::vector<RoomFractionItem>)>(
                                    [](std::vector<RoomFractionItem> items) {
                                        return "items:" + std::to_string(items.size());
                                    }));
             }
             chat->QueryRoomFraction(value, cb);
         }},
        {"lottery list (GET)",
         "GET",
         "/learn/app/clientapi/live/room/lottery/queryLotteryList.do",
         "roomId",
         TextKind::kErrorText,
         {1, 0, "", "items:0"},
         [](ChatRoomService* chat, const std::string& value, Outcome* out) {
             // The list arrives by reference here, so Rest is a reference type too and the summary
             // counts the service's own vector, not a copy.
             IChatRoom::Callback<std::vector<LotteryItem*>&> cb;
             if (out) {
                 cb = Into(out,
                           std::function<std::string(std::vector<LotteryItem*>&)>([](std::vector<LotteryItem*>& items) {
                               return "items:" + std::to_string(items.size());
                           }));
             }
             chat->QueryLotteryList(value, cb);
         }},
        {"muted list (plain GET)",
         "GET",
         "/learn/app/clientapi/live/forbidList.do",
         "roomId",
         TextKind::kNoText,
         {1, 0, "", "members:0"},
         [](ChatRoomService* chat, const std::string& value, Outcome* out) {
             IChatRoom::MemberListCallback cb;
             if (out) {
                 cb = Into(out,
                           std::function<std::string(std::vector<MemberInfo*>)>([](std::vector<MemberInfo*> members) {
                               return "members:" + std::to_string(members.size());
                           }));
             }
             chat->QueryForbidList(value, 1, 20, cb);
         }},
        {"room detail (POST with message)",
         "POST",
         kRoomDetailPath,
         "roomId",
         TextKind::kMessage,
         {1, 0, "", "id='' view=300 anchor=60 surplus=-1 window=1 mute=0 guid=32"},
         [](ChatRoomService* chat, const std::string& value, Outcome* out) {
             // This slot takes two steps: RequestRoomDetail delivers the raw reply, and
             // ReadRoomDetail fills the room from it and reports through join. The join callback
             // holds the shared pointer, so the room is still there when its fields are read.
             auto room = std::make_shared<ChatRoomDetail>();
             room->AddRef();  // held by the shared pointer's own count until the end
             auto join = WhenAllTask::Create(1, [out, room](int code, std::string text) {
                 if (out == nullptr) return;
                 ++out->calls;
                 out->code = code;
                 out->text = std::move(text);
                 // On failure result stays empty; the fields are only compared after a success.
                 if (code == 0) {
                     // Only the guid's length goes into the text, 32 in the expected result, so
                     // the comparison doesn't depend on its characters.
                     out->result = "id='" + room->roomId + "' view=" + std::to_string(room->viewReportInterval) +
                                   " anchor=" + std::to_string(room->anchorReportInterval) +
                                   " surplus=" + std::to_string(room->surplusSec) +
                                   " window=" + std::to_string(room->windowType) +
                                   " mute=" + std::to_string(room->globalMute) +
                                   " guid=" + std::to_string(room->guid.size());
                 }
             });
             ChatRoomServiceTestPeer::RequestRoomDetail(
                 chat, value, "A1", 1, [room, join, out](int code, std::string text, const Json::Value& reply) {
                     // With a null out the reply is dropped before parsing, which gives this slot
                     // the same meaning of "empty callback" as the others.
                     if (out) ChatRoomService::ReadRoomDetail(code, text, reply, room.get(), join);
                 });
         }},
        {"lottery publish (JSON body)",
         "POST",
         "/learn/app/clientapi/live/room/lottery/lotteryPush.do",
         nullptr,
         TextKind::kErrorText,
         {1, 1, "发布失败", ""},
         [](ChatRoomService* chat, const std::string& value, Outcome* out) {
             ResultCallback cb;
             // No value follows code and text here, so Rest is empty and result stays an empty
             // string.
             if (out) cb = Into(out, std::function<std::string()>([] { return std::string(); }));
             chat->PushLottery(value, "L1", "30", cb);
         }},
    };
}

// A failing reply with the code expected from every slot and the two texts it can lead to. For
// server code 4 a kErrorText slot gives the service's fixed text, while a kMessage slot gives the
// reply's own "m4".
struct ReplyCase {
    const char* name;
    vktest::ServerReply reply;
    int code;
    std::string errorText;    // TextKind::kErrorText
    std::string messageText;  // TextKind::kMessage
};

// The codes come both as text ("1001", "10") and as a number (4), and both forms must be read. The
// wrong-kind entry has to stay last, because AnEmptyCallbackReadsNothing takes it with back().
std::vector<ReplyCase> FailureReplies() {
    // Well-formed JSON with a success code, so only the type of "body" can make it fail. The
    // expected code is 6, the same as for text that isn't JSON.
    Json::Value wrongKind;
    wrongKind["code"] = "0";
    wrongKind["message"] = "ok";
    wrongKind["body"] = "not an object";
    return {
        {"server code as text", Reply("1001", Json::Value(), "busy"), 1001, "busy", "busy"},
        {"server code 4", Reply(4, Json::Value(), "m4"), 4, "服务器错误", "m4"},
        {"server code 10", Reply("10", Json::Value(), "m10"), 10, "unzip错误", "m10"},
        {"HTTP status 500", vktest::ServerReply::Status(500), 3, "网络异常", "网络异常，请稍后重试"},
        {"not JSON", vktest::ServerReply::Text("<html>"), 6, "json格式错误", "网络异常，请稍后重试"},
        {"a member of the wrong kind", vktest::ServerReply::Json(wrongKind), 6, "json格式错误", "json格式错误"},
    };
}

// Picks the expected text by the slot's kind, so one reply case serves slots that report failures
// differently.
std::string TextFor(TextKind kind, const ReplyCase& reply) {
    switch (kind) {
        case TextKind::kErrorText:
            return reply.errorText;
        case TextKind::kNoText:
            return std::string();
        case TextKind::kMessage:
            return reply.messageText;
    }
    // The switch returns for all three kinds; this line only gives other values of the enum a
    // defined result.
    return std::string();
}

class ChatRoomRequestTest : public ChatRoomServerTest {
protected:
    // Calls the slot once and waits for its answer; then checks that no second answer follows.
    Outcome Run(const Slot& slot, const vktest::ServerReply& reply, const std::string& value = "R1") {
        // The route is set before the call, so the request can't meet the reply of an earlier
        // case.
        server.Route(slot.method, slot.path, reply);
        Outcome out;
        slot.call(chat, value, &out);
        EXPECT_TRUE(trdtest::PumpUntil([&] { return out.calls > 0; })) << slot.name;
        // A few more turns of the loop give a wrongly repeated answer the chance to raise calls to
        // 2.
        for (int i = 0; i < 5; ++i) trdtest::PumpOnce();
        EXPECT_EQ(out.calls, 1) << slot.name;
        return out;
    }
};

TEST_F(ChatRoomRequestTest, EachFormSendsSignedRequestsWithEncodedValuesAndNoEmptyOnes) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // "&" and "=" would break up the query if sent raw, the space must become %20, and the two
    // Chinese characters take three UTF-8 bytes each.
    const std::string value = "a&b=c d中文";
    for (const Slot& slot : Slots()) {
        SCOPED_TRACE(slot.name);
        server.ClearRequests();
        Run(slot, Reply("0", Json::Value()), value);
        const vktest::RecordedRequest req = LastTo(slot.path);
        EXPECT_EQ(req.method, slot.method);
        EXPECT_TRUE(vktest::CheckHeaderMap(req, vktest::kDefaultSignAppId).ok)
            << vktest::CheckHeaderMap(req, vktest::kDefaultSignAppId).why;
        // The session id is in the query for each form, the JSON publish included.
        EXPECT_EQ(req.Query("sid"), "SID-1");
        if (slot.valueKey != nullptr) {
            EXPECT_EQ(req.Query(slot.valueKey), value);
            // Query returns the decoded value, so the exact encoding has to be checked on the raw
            // text.
            EXPECT_NE(req.rawQuery.find(std::string(slot.valueKey) + "=a%26b%3Dc%20d%E4%B8%AD%E6%96%87"),
                      std::string::npos)
                << req.rawQuery;
        } else {
            // The publish carries the room id in its JSON body, where the value must arrive
            // unchanged, without percent-encoding.
            Json::Value body;
            ASSERT_TRUE(Im::ParseJsonText(req.body, body)) << req.body;
            EXPECT_EQ(body["roomId"].asString(), value);
        }
    }
    // Values left empty are not sent at all.
    server.ClearRequests();
    chat->QueryLotteryWinning("R1", "", nullptr);
    chat->SearchViewer("R1", "", nullptr);
    ASSERT_TRUE(server.WaitForRequests(2));
    EXPECT_FALSE(LastTo("/learn/app/clientapi/live/room/lottery/queryLotteryWinning.do").HasQuery("lotteryId"));
    EXPECT_FALSE(LastTo("/learn/app/clientapi/live/viewer/search.do").HasQuery("search"));
    // The room id is still there, so the missing key above is due to its empty value and not to an
    // empty query.
    EXPECT_TRUE(LastTo("/learn/app/clientapi/live/viewer/search.do").HasQuery("roomId"));
}

TEST_F(ChatRoomRequestTest, ReplyWithoutBodyGivesEmptyResults) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    for (const Slot& slot : Slots()) {
        SCOPED_TRACE(slot.name);
        const Outcome out = Run(slot, Reply("0", Json::Value()));
        // Code 0 isn't a success everywhere: without a body the lottery publish must report code 1
        // and its failure text, while the other four slots give code 0 and empty or default
        // results.
        EXPECT_EQ(out.code, slot.emptyBody.code);
        EXPECT_EQ(out.text, slot.emptyBody.text);
        EXPECT_EQ(out.result, slot.emptyBody.result);
    }
}

TEST_F(ChatRoomRequestTest, FailuresReachTheCallerOnceWithTheirCodeAndText) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    for (const ReplyCase& reply : FailureReplies()) {
        // Six replies by five slots make 30 runs; Run replaces the route each time, so no reply
        // carries over.
        for (const Slot& slot : Slots()) {
            SCOPED_TRACE(std::string(slot.name) + " / " + reply.name);
            const Outcome out = Run(slot, reply.reply);
            EXPECT_EQ(out.code, reply.code);
            EXPECT_EQ(out.text, TextFor(slot.texts, reply));
        }
    }
}

TEST_F(ChatRoomRequestTest, ForcedLogOffReachesTheCallerAndLogsTheSessionOffOnce) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    int forcedOff = 0;
    session->ForceOfflineEvent += [&forcedOff] { ++forcedOff; };
    for (const Slot& slot : Slots()) {
        SCOPED_TRACE(slot.name);
        // Reset for each slot, so the count of 1 below belongs to this slot's reply alone.
        forcedOff = 0;
        const Outcome out = Run(slot, Reply("-4", Json::Value(), "kicked"));
        // Comes on top of the pumps in Run, so that a second log-off event would be counted before
        // the check.
        for (int i = 0; i < 5; ++i) trdtest::PumpOnce();
        EXPECT_EQ(out.code, -4);
        // The reply's own message reaches both kErrorText and kMessage slots; the muted list gives
        // no text even here.
        EXPECT_EQ(out.text, slot.texts == TextKind::kNoText ? "" : "kicked");
        EXPECT_EQ(forcedOff, 1);
        EXPECT_TRUE(session->IsForceOffline());
        // Without this the next slot would start with the session already forced offline, and the
        // check above could pass on the old state.
        session->ClearForceOffline();
    }
}

TEST_F(ChatRoomRequestTest, AnEmptyCallbackReadsNothing) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    for (const Slot& slot : Slots()) {
        SCOPED_TRACE(slot.name);
        server.ClearRequests();
        // The reply whose "body" has the wrong kind: a slot that read it without a caller would
        // run into that member.
        server.Route(slot.method, slot.path, FailureReplies().back().reply);
        slot.call(chat, "R1", nullptr);
        ASSERT_TRUE(server.WaitForRequests(1));
        // No answer can be waited for, so a fixed number of turns lets the reply be handled; the
        // test passes if that goes through without a crash.
        for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    }
}

}  // namespace
}  // namespace chatroomtest
