// The client's IM receivers registered with the SDK: custom messages parsed into IM records and handed through the
// IM service to its custom-element handlers on the UI thread, group reports and tips for the chat-room service, the
// forced log-out for the session, text messages only logged, and messages dropped when their module is missing.
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/Im/CmdRespContext.h"
#include "Service/Im/ImService.h"
#include "src/LogCapture.h"
#include "src/Service/AV/AVServiceFixture.h"
#include "src/Service/ChatRoom/ChatRoomServiceTestPeer.h"
#include "src/Service/Im/RecordingElemHandler.h"

namespace avtest {
namespace {

// The struct starts zeroed, and snprintf cuts an id that is too long while still ending it with a
// NUL.
IMSender Sender(const std::string& id) {
    IMSender sender{};
    std::snprintf(sender.userId, sizeof sender.userId, "%s", id.c_str());
    return sender;
}

// Module rows are added before the base SetUp, and the services are used only after it. The
// handler is registered by address, so it has to stay alive for as long as the IM service may
// offer it messages.
class IMMsgCallbackTest : public AVServiceTest {
protected:
    void SetUp() override {
        AddRow<ChatRoomService>();
        AddRow<Im::ImService>();
        AVServiceTest::SetUp();
        Im::ImService::Create()->AddCustomElemHandler(&handler);
        chatRoom = ChatRoomService::Create();
        ASSERT_NE(sdk->ImCallback(), nullptr);
    }
    // Hands the registered receiver one custom message on an SDK thread; the message lives on the heap at its own
    // size, so reading past it is caught.
    void Deliver(const IMSender* sender, const std::optional<std::string>& data, const std::string& desc = "") {
        auto message = std::make_unique<IMCustomMsg>();
        std::memset(message.get(), 0, sizeof *message);
        // Data that fills the field gets no terminator, while anything shorter is ended by the
        // zeroed memory. The description always keeps its last byte for the NUL.
        if (data) std::memcpy(message->data, data->data(), std::min(data->size(), sizeof message->data));
        std::memcpy(message->desc, desc.data(), std::min(desc.size(), sizeof message->desc - 1));
        // No data at all means a null message pointer, whereas an empty string still delivers a
        // message, with a zeroed data field.
        IMCustomMsg* raw = data ? message.get() : nullptr;
        sdk->RunOnSdkThread([&] { sdk->ImCallback()->onCustomMessage(sender, raw); });
    }

    // Waits until the handler has been offered `count` messages on this (the UI) thread.
    std::vector<RecordingElemHandler::Offered> Offered(size_t count) {
        // A timeout only marks the test as failed and returns what has arrived, so callers must
        // check the size before they index the result.
        EXPECT_TRUE(trdtest::PumpUntil([&] { return handler.Count() >= count; }));
        return handler.Received();
    }

    RecordingElemHandler handler;
    ChatRoomService* chatRoom = nullptr;
};

// One message and the record expected from it. The members with defaults are expected to be empty
// unless a row sets them.
struct ParseCase {
    const char* name;
    std::string data;
    int type;
    std::string id;
    std::string userAction;
    std::string actionParam;
    Json::Value actionParamValue;
    std::string nickName = "";
    std::string roomId = "";
    std::string headUrl = "";
    std::string company = "";
};

Json::Value Object(const char* key, int value) {
    Json::Value v(Json::objectValue);
    v[key] = value;
    return v;
}

// {"b":[1,2],"c":{"d":"x"}}
Json::Value Nested() {
    Json::Value v(Json::objectValue);
    // Appending to a member that does not exist yet turns its null value into an array.
    v["b"].append(1);
    v["b"].append(2);
    v["c"]["d"] = "x";
    return v;
}

TEST_F(IMMsgCallbackTest, CustomMessagesBecomeImRecordsOnTheUiThread) {
    // The 4,000 brackets fit in the 8,192-byte data field, so the text arrives whole and it is the
    // reader that gives up on it.
    const std::string deep(4000, '[');
    // A type that is missing, unreadable or in another letter case ends as 1. Scalars become text,
    // so 7 gives "7" and true gives "true", while an object or array in a text field gives an
    // empty string. A text actionParam is kept as it is and also parsed: "{\"k\":1}" yields an
    // object, "not json" leaves the value null.
    const ParseCase cases[] = {
        // Requests and responses stop at the IM service's own handler (below).
        {"notify with a JSON text parameter", R"({"type":"notify","userAction":"5","actionParam":"{\"k\":1}"})", 1, "",
         "5", R"({"k":1})", Object("k", 1)},
        {"number action and object parameter", R"({"userAction":7,"actionParam":{"a":1}})", 1, "", "7",
         "{\n   \"a\" : 1\n}", Object("a", 1)},
        // The styled layout: a short array on its member's line, a nested object opening on its member's line.
        {"nested object parameter", R"({"actionParam":{"b":[1,2],"c":{"d":"x"}}})", 1, "", "",
         "{\n   \"b\" : [ 1, 2 ],\n   \"c\" : {\n      \"d\" : \"x\"\n   }\n}", Nested()},
        {"empty data", "", 1, "", "", "", Json::Value()},
        {"not JSON", "hello there", 1, "", "", "", Json::Value()},
        {"type in other letter case", R"({"type":"RESP","id":"9"})", 1, "9", "", "", Json::Value()},
        {"every field", R"({"id":12,"NickName":"Nick","RoomId":"R1","HeadUrl":"h.png",
            "Company":"C","userAction":true,"actionParam":"not json"})",
         1, "12", "true", "not json", Json::Value(), "Nick", "R1", "h.png", "C"},
        {"object or array where text is expected", R"({"id":{"x":1},"userAction":[1,2],"type":{"t":"req"},
            "NickName":"n","actionParam":[1]})",
         1, "", "", "", Json::Value(), "n"},
        {"comments", "// from the teacher\n{\"id\":\"a\", /* step */ \"userAction\":\"3\"}", 1, "a", "3", "",
         Json::Value()},
        {"nesting too deep for the reader", deep, 1, "", "", "", Json::Value()},
    };
    const IMSender sender = NS_VelkanliveSdk::ScriptedSdk::Sender("biz_teacher");
    // Everything is delivered before the wait, and results are matched to cases by index, so this
    // also depends on messages keeping their order from the SDK thread to the UI thread.
    for (const ParseCase& c : cases) Deliver(&sender, c.data);
    const auto got = Offered(std::size(cases));
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
        const ParseCase& c = cases[i];
        const Im::TxCustomMsg& r = got[i].record;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.userAction, c.userAction);
        EXPECT_EQ(r.actionParam, c.actionParam);
        EXPECT_EQ(r.actionParamValue, c.actionParamValue);
        EXPECT_EQ(r.NickName, c.nickName);
        EXPECT_EQ(r.RoomId, c.roomId);
        EXPECT_EQ(r.HeadUrl, c.headUrl);
        EXPECT_EQ(r.Company, c.company);
        // The record carries the sender twice: "biz_teacher" is shortened to "teacher" here and
        // kept whole in rawSender. An id without that prefix, such as "u1" in a later test, passes
        // through unchanged.
        EXPECT_EQ(r.sender, "teacher");
        EXPECT_EQ(r.rawSender, "biz_teacher");
        EXPECT_EQ(r.msgId, "");
        EXPECT_FALSE(got[i].outgoing);
        EXPECT_EQ(got[i].thread, uiThread);
    }
    // Besides the record, the handler is offered the parsed JSON itself, with the original members
    // still readable.
    EXPECT_TRUE(got[0].message.isObject());
    EXPECT_EQ(got[0].message["userAction"].asString(), "5");
}

TEST_F(IMMsgCallbackTest, RequestsAndResponsesReachTheImServiceOnTheUiThread) {
    struct Request {
        std::string action;
        Json::Value param;
        std::string requester;
        std::thread::id thread;
    };
    std::vector<Request> requests;
    Im::ImService* im = Im::ImService::Create();
    // The lambda copies what it needs into the vector, including the thread, so that the checks
    // can run after the handler has returned.
    ASSERT_TRUE(im->RegCmdHandler("5", [&](std::string action, const Json::Value& param, Im::CmdRespContext* c) {
        requests.push_back({action, param, c->Requester(), std::this_thread::get_id()});
        c->ReplyCode(0);
    }));
    LogCapture log;
    const IMSender sender = NS_VelkanliveSdk::ScriptedSdk::Sender("biz_teacher");
    Deliver(&sender, R"({"type":"req","id":"4","userAction":"5","actionParam":"{\"k\":1}"})");
    // No request with id 12 was ever sent, so this response ends in the "unknown resp" line. The
    // numeric id is turned into text on the way, as in the custom-message cases.
    Deliver(&sender, R"({"type":"resp","id":12,"userAction":"4100","actionParam":"{\"code\":0}"})");
    // The response is delivered last, so its log line also serves as the sign that the request
    // before it has been handled.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("unknown resp. id:12"); })) << log.All();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].action, "5");
    EXPECT_EQ(requests[0].param["k"].asInt(), 1);
    EXPECT_EQ(requests[0].requester, "teacher");
    EXPECT_EQ(requests[0].thread, uiThread);
    // Neither message may also be offered to the custom-element handler.
    EXPECT_EQ(handler.Count(), 0u);
}

TEST_F(IMMsgCallbackTest, NullSenderOrMessageAndDataFillingItsFieldAreReadSafely) {
    // A null sender must not cost the message: the sender becomes empty and the id is still read.
    Deliver(nullptr, std::string(R"({"id":"n1"})"));
    const IMSender sender = Sender("u1");
    // A null message still produces a record, with type 1 and an empty id, so three deliveries
    // give three offers.
    Deliver(&sender, std::nullopt);
    // The data fills its 8,192 bytes without a NUL; the description that follows must not be read as part of it.
    std::string full = R"({"Company":"c","id":")";
    // The opening text is 21 bytes, so 8,171 x's bring it to 8,192. The JSON is left unclosed on
    // purpose: the description tail"} would complete it, and a read past the field would show up
    // as an id ending in "tail".
    full += std::string(sizeof(IMCustomMsg::data) - full.size(), 'x');
    ASSERT_EQ(full.size(), 8192u);
    Deliver(&sender, full, "tail\"}");
    const auto got = Offered(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].record.sender, "");
    EXPECT_EQ(got[0].record.id, "n1");
    EXPECT_EQ(got[1].record.sender, "u1");
    EXPECT_EQ(got[1].record.id, "");
    EXPECT_EQ(got[1].record.type, 1);
    EXPECT_EQ(got[2].record.id.find("tail"), std::string::npos);
}

TEST_F(IMMsgCallbackTest, GroupNoticesReachTheChatRoomOnTheUiThreadAndTheForcedLogOutTheSession) {
    auto* room = new ChatRoomDetail;
    room->roomId = "g1";
    room->nowPerson = 7;
    ChatRoomServiceTestPeer::SetCurRoom(chatRoom, room);
    // The test drops its own reference here; the later reads of room->nowPerson rely on the
    // service still holding the room.
    room->Release();
    std::vector<std::string> reports;
    std::vector<int> counts;
    chatRoom->OnGroupReport += [&reports](std::string group) { reports.push_back(group); };
    chatRoom->OnRoomCountChanged += [&counts](ChatRoomDetail* r) { counts.push_back(r->nowPerson); };
    // The group ids live only during each call.
    auto call = [](const std::function<void(const char*)>& fn, const char* text) {
        // The copy is freed as soon as the call returns, so the service has to take its own copy
        // of the group id before it moves the work to the UI thread.
        auto copy = std::make_unique<char[]>(std::strlen(text) + 1);
        std::memcpy(copy.get(), text, std::strlen(text) + 1);
        fn(copy.get());
    };
    sdk->RunOnSdkThread([&] {
        NS_VelkanliveSdk::TVelkanExIMCallback* im = sdk->ImCallback();
        // Only reports of kind 5 raise the event: "g1" here and "g9" below, while kinds 4 and 3
        // add nothing, even with a null group.
        im->onGroupReportMessage(5, "g1", 0);
        im->onGroupReportMessage(4, "g1", 0);
        im->onGroupReportMessage(3, nullptr, 17);
        // Tips change the count only for kinds 2 and 3 in the current room: -3 is raised to 0 and
        // 12 is taken as it is. Kind 4 and the other room "g2" leave no trace, so 30 never appears
        // among the counts.
        im->onGroupTipsMessage("g1", 2, -3);
        im->onGroupTipsMessage("g1", 4, 30);
        im->onGroupTipsMessage("g2", 1, 30);
        call([&](const char* g) { chatRoom->onGroupReportMessage(5, g, "x"); }, "g9");
        call([&](const char* g) { chatRoom->onGroupTipsMessage(g, 3, 12); }, "g1");
        sdk->ForceOfflineCallback()->OnForceOffline();
    });
    // Nothing of the room changes on the IM thread.
    EXPECT_EQ(room->nowPerson, 7);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(counts.empty());
    ASSERT_TRUE(trdtest::PumpUntil([&] { return reports.size() >= 2 && counts.size() >= 2; }));
    // The wait ends at two of each, so another pump gives unwanted extra events a chance to show
    // before the exact lists are compared.
    trdtest::PumpOnce();
    EXPECT_EQ(reports, (std::vector<std::string>{"g1", "g9"}));
    EXPECT_EQ(counts, (std::vector<int>{0, 12}));
    EXPECT_EQ(room->nowPerson, 12);
    EXPECT_EQ(session->forceOffline.load(), 1);
}

TEST_F(IMMsgCallbackTest, TextMessagesAreOnlyLogged) {
    LogCapture log;
    const IMSender sender = Sender("u1");
    sdk->RunOnSdkThread([&] { sdk->ImCallback()->onTextMessage(&sender, "hello"); });
    EXPECT_TRUE(log.Contains("'u1' send msg: 'hello'")) << log.All();
    // An offer to the handler would arrive through the UI thread's queue, so the queue is pumped
    // before the count is checked.
    trdtest::PumpOnce();
    EXPECT_EQ(handler.Count(), 0u);
}

// Without the IM and chat-room modules (this fixture registers neither) each message is dropped with its own line.
TEST_F(AVServiceTest, ImMessagesWithoutTheirModulesAreDroppedWithALine) {
    ASSERT_NE(sdk->ImCallback(), nullptr);
    ASSERT_EQ(Get<Im::IImService>(), nullptr);
    ASSERT_EQ(Get<IChatRoom>(), nullptr);
    LogCapture log;
    IMSender sender{};
    IMCustomMsg message{};
    // The JSON is valid, so the drop can only come from the missing module and not from the data.
    std::snprintf(message.data, sizeof message.data, "%s", R"({"id":"1"})");
    sdk->RunOnSdkThread([&] {
        sdk->ImCallback()->onCustomMessage(&sender, &message);
        sdk->ImCallback()->onGroupReportMessage(5, "g1", 0);
        sdk->ImCallback()->onGroupTipsMessage("g1", 1, 3);
    });
    EXPECT_TRUE(log.Contains("custom message dropped: no IM module")) << log.All();
    EXPECT_TRUE(log.Contains("group report dropped: no chat-room module")) << log.All();
    EXPECT_TRUE(log.Contains("group tips dropped: no chat-room module")) << log.All();
}

TEST_F(AVServiceTest, UnloadTakesTheImReceiversBackFromTheSdk) {
    EXPECT_NE(sdk->ImCallback(), nullptr);
    EXPECT_NE(sdk->ForceOfflineCallback(), nullptr);
    // The SDK double outlives the modules, so a receiver left registered after Free would be a
    // pointer to something already gone.
    ModuleManager::Free();
    EXPECT_EQ(sdk->ImCallback(), nullptr);
    EXPECT_EQ(sdk->ForceOfflineCallback(), nullptr);
}

}  // namespace
}  // namespace avtest
