// The IM service's chat lines over the scripted media library and the loopback platform server: lines go out with
// their code, priority and filtered text and come back through their echo; received lines become chat messages with
// their kind, name and emoticons; mutes and staff lines count only from the room's staff or the platform; gifts,
// presence messages and picture paths; viewers' questions in msg.db; the word lists' downloads and retries.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Service/Im/ConvChatRoom.h"
#include "Service/Im/ConvSingle.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/ItemEmoticon.h"
#include "Service/Im/ItemGift.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgSendInfo.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "src/Service/Im/ImEventLog.h"
#include "src/Service/Im/RecordingElemHandler.h"

namespace chatroomtest {
namespace {

constexpr const char* kEmoticons = R"([["0001", "微笑"], ["0002", "大笑"], ["0001", "dup"], ["0003", "微笑"]])";

Json::Value Words(std::vector<std::string> words) {
    Json::Value reply;
    reply["words"] = Json::Value(Json::arrayValue);
    for (const std::string& word : words) reply["words"].append(word);
    return reply;
}

// A chat line as another member's client writes it.
Json::Value Line(const std::string& code, const std::string& content, const std::string& roomId = "R1",
                 const std::string& nickName = "") {
    Json::Value line(Json::objectValue);
    line["userAction"] = "7";
    if (!code.empty()) line["actionParam"] = code;
    line["NickName"] = nickName;
    line["Content"] = content;
    if (!roomId.empty()) line["RoomId"] = roomId;
    return line;
}

Json::Value Mute(const std::string& action, const std::string& param, const std::string& userId,
                 const std::string& roomId = "R1") {
    Json::Value mute(Json::objectValue);
    mute["userAction"] = action;
    if (!param.empty()) mute["actionParam"] = param;
    mute["NickName"] = "Boss";
    if (!userId.empty()) mute["MuteUserId"] = userId;
    mute["RoomId"] = roomId;
    return mute;
}

// A new message of the user with `content` (taken over) in room "R1".
Im::ImMsg* NewLine(Im::MsgContent* content, const std::string& id = "") {
    auto* msg = new Im::ImMsg;
    msg->SetId(id);
    msg->SetSender("u1");
    msg->SetSenderName("Me");
    auto* room = new Im::ConvChatRoom("R1");
    msg->SetConversation(room);
    room->Release();
    msg->SetContent(content);
    content->Release();
    return msg;
}

Im::MsgContent* TextContent(const std::string& text, int situation) {
    auto* content = new Im::MsgContent(std::make_unique<Im::ItemText>(text));
    content->SetSituation(situation);
    return content;
}

class ImChatTest : public ChatRoomServerTest {
protected:
    void SetUp() override {
        ChatRoomServerTest::SetUp();
        emoticonDir = tmp.Path() + "/P/uires/emoticon/";
        std::filesystem::create_directories(emoticonDir);
    }
    // Loads with the emoticon list and logs in; `words` becomes the general list.
    void StartChat(const std::vector<std::string>& words = {}, bool withList = true) {
        if (withList) tmp.Write("P/uires/emoticon/list.json", kEmoticons);
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
        log = std::make_unique<ImEventLog>(im);
        if (!words.empty()) ASSERT_TRUE(Relogin(words));
    }
    // Runs the IM service's login step again with `words` as the general list.
    bool Relogin(const std::vector<std::string>& words) {
        server.Route("GET", kWordsPath, vktest::ServerReply::Json(Words(words)));
        im->OnLogin();
        return trdtest::PumpUntil([&] { return im->GeneralWords() == words; });
    }
    // The room "R1": live anchor "a1", anchor "a2", assistant "s1"; the user is a viewer (or `identity`).
    void EnterStaffRoom(const std::string& identity = "3") {
        Json::Value body = RoomBody("R1", identity);
        Json::Value other;
        other["anchorId"] = "a2";
        other["isCurrentLiveAnchor"] = false;
        body["anchors"].append(other);
        Json::Value assistant;
        assistant["userId"] = "s1";
        body["assistants"].append(assistant);
        ASSERT_NE(EnterParsedRoom(body), nullptr);
    }
    // Open descriptors of the user's msg.db.
    size_t MsgDbDescriptors() {
        const std::string db = std::filesystem::weakly_canonical(session->GetUserInfo().userDir + "msg.db").string();
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            if (std::filesystem::read_symlink(entry.path(), error).string() == db) ++count;
        }
        return count;
    }
    size_t RowsOf(const std::string& sql) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((session->GetUserInfo().userDir + "msg.db").c_str(), &db), SQLITE_OK);
        size_t rows = 0;
        sqlite3_exec(
            db, sql.c_str(), [](void* n, int, char**, char**) { return ++*static_cast<size_t*>(n), 0; }, &rows,
            nullptr);
        sqlite3_close(db);
        return rows;
    }

    std::string emoticonDir;
    std::unique_ptr<ImEventLog> log;
};

TEST_F(ImChatTest, LinesGoOutWithTheirCodePriorityAndFilteredTextAndShowThroughTheirEcho) {
    ASSERT_NO_FATAL_FAILURE(StartChat({"abc", "笨蛋"}));
    struct Case {
        int situation;
        const char* code;  // null: no actionParam
        int sdkPriority;
    };
    const std::vector<Case> cases = {
        {1, "7", 2},     {2, "8", 0},     {3, "6", 1},  {4, "5", 0},   {0, nullptr, 1},
        {5, nullptr, 1}, {6, nullptr, 1}, {7, "15", 1}, {20, "20", 1}, {21, "21", 1},
    };
    for (const Case& c : cases) {
        auto* content = new Im::MsgContent;
        content->AppendItem(std::make_unique<Im::ItemText>("Hi aBc "));
        content->AppendItem(std::make_unique<Im::ItemEmoticon>("0001"));
        content->AppendItem(std::make_unique<Im::ItemGift>("10001", "Rose", 10, 1));
        content->AppendItem(std::make_unique<Im::ItemText>(" ABCabc 笨蛋笨"));
        content->SetSituation(c.situation);
        Im::ImMsg* msg = NewLine(content);
        auto* room = new Im::ConvChatRoom("R1");
        int sent = -1;
        im->SendMsg(room, msg, [&](int code, std::string) { sent = code; });
        room->Release();
        msg->Release();
        EXPECT_EQ(sent, 0);
    }
    const auto envelopes = Sent("SendCustomMessage", cases.size());
    const auto calls = sdk->CallsOf("SendCustomMessage(");
    ASSERT_EQ(envelopes.size(), cases.size());
    ASSERT_EQ(log->lines.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("situation " + std::to_string(cases[i].situation));
        const Json::Value& e = envelopes[i];
        EXPECT_EQ(e["userAction"].asString(), "7");
        EXPECT_EQ(e.isMember("actionParam"), cases[i].code != nullptr);
        if (cases[i].code) EXPECT_EQ(e["actionParam"].asString(), cases[i].code);
        EXPECT_EQ(e["Content"].asString(), "Hi 666 [微笑] 666666 666笨");
        EXPECT_EQ(e["NickName"].asString(), "Me");
        EXPECT_EQ(e["RoomId"].asString(), "R1");
        EXPECT_FALSE(e.isMember("id"));
        EXPECT_FALSE(e.isMember("type"));
        EXPECT_EQ(calls[i].desc, "SendTxCustomMsg");
        EXPECT_EQ(calls[i].text.substr(calls[i].text.rfind(',')), "," + std::to_string(cases[i].sdkPriority) + ")");
        // The sender sees its line only through the echo: filtered, under its own id, with the emoticon back.
        const ImEventLog::Line& shown = log->lines[i];
        EXPECT_EQ(shown.sender, "u1");
        EXPECT_EQ(shown.text, "Hi 666 <0001> 666666 666笨");
        EXPECT_EQ(shown.time, -1);
    }
    // Outside a room the user's own staff lines pass for the user's role (here none): a viewer's line.
    EXPECT_EQ(log->lines[2].situation, 1);
    EXPECT_EQ(log->lines[1].situation, 2);
}

TEST_F(ImChatTest, ReceivedLinesBecomeChatMessagesOfTheirKindWithLabelsAndEmoticons) {
    ASSERT_NO_FATAL_FAILURE(StartChat());
    ASSERT_NO_FATAL_FAILURE(EnterStaffRoom());
    struct Case {
        const char* code;
        int situation;
        const char* name;  // shown for an empty NickName
    };
    const std::vector<Case> cases = {
        {"7", 1, ""},        {"8", 2, ""},          {"6", 3, ""},      {"5", 4, "管理员"}, {"9", 4, "管理员"},
        {"13", 4, "管理员"}, {"12", 6, "系统消息"}, {"15", 7, "助教"}, {"18", 8, ""},      {"16", 16, ""},
        {"20", 20, ""},      {"21", 21, ""},        {"99", 0, ""},     {"", 0, ""},
    };
    LogCapture capture;
    for (const Case& c : cases) ReceiveFrom("biz_a1", Line(c.code, "x"));
    ReceiveNow("biz_a1", Line("7", "a[微笑]b[none][大笑][大笑]", "R1", "Ann"));
    ReceiveNow("biz_v1", Line("7", "psst", ""));
    ASSERT_EQ(log->lines.size(), cases.size() + 2);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string("code ") + cases[i].code);
        EXPECT_EQ(log->lines[i].situation, cases[i].situation);
        EXPECT_EQ(log->lines[i].senderName, cases[i].name);
        EXPECT_EQ(log->lines[i].sender, "a1");
        EXPECT_EQ(log->lines[i].convType, 1);
        EXPECT_EQ(log->lines[i].conv, "R1");
        // A question gets an id of its own when it is stored; other lines have none.
        EXPECT_EQ(log->lines[i].id.empty(), cases[i].situation != 2) << log->lines[i].id;
        EXPECT_EQ(log->lines[i].time, clock->WallMs());  // arrival on the wall clock
    }
    const ImEventLog::Line& mixed = log->lines[cases.size()];
    EXPECT_EQ(mixed.senderName, "Ann");
    EXPECT_EQ(mixed.text, "a<0001>b[none]<0002><0002>");
    EXPECT_EQ(mixed.items, 5);
    // A line without a room is a one-to-one line with its sender.
    const ImEventLog::Line& single = log->lines[cases.size() + 1];
    EXPECT_EQ(single.convType, 0);
    EXPECT_EQ(single.conv, "v1");
    // Chat lines write no protocol line.
    EXPECT_EQ(capture.Count("[proto.im]"), 0u) << capture.All();
}

// Who may mute and who may speak as staff: the room's anchors and assistants (by the id as received, with the
// business prefix), the platform's senders, and the user's own echo in the user's own role.
TEST_F(ImChatTest, MutesAndStaffLinesCountOnlyFromTheRoomsStaffOrThePlatform) {
    ASSERT_NO_FATAL_FAILURE(StartChat());
    ASSERT_NO_FATAL_FAILURE(EnterStaffRoom());
    struct Sender {
        const char* who;
        const char* receivedId;  // null: the user's own echo
        const char* roomId;
        bool staff;
    };
    const std::vector<Sender> senders = {
        {"live anchor", "biz_a1", "R1", true},
        {"another anchor", "biz_a2", "R1", true},
        {"assistant", "biz_s1", "R1", true},
        {"platform sender", "administrator", "R1", true},
        {"viewer", "biz_v1", "R1", false},
        {"another room's anchor", "biz_o1", "R2", false},
        {"live anchor for another room", "biz_a1", "R2", false},
        {"anchor's id without the prefix", "a1", "R1", false},
        {"platform name with the prefix", "biz_administrator", "R1", false},
        {"own echo of a viewer", nullptr, "R1", false},
    };
    const std::vector<std::pair<std::string, int>> staffLines = {{"6", 3},  {"5", 4},   {"12", 6},
                                                                 {"15", 7}, {"20", 20}, {"21", 21}};
    for (const Sender& s : senders) {
        SCOPED_TRACE(s.who);
        log->Clear();
        std::vector<Json::Value> messages = {Mute("9", "", "v7", s.roomId), Mute("7", "9", "v8", s.roomId),
                                             Mute("7", "13", "1", s.roomId)};
        for (const auto& [code, situation] : staffLines) messages.push_back(Line(code, "hello", s.roomId, "Nick"));
        for (Json::Value& message : messages) {
            if (s.receivedId) {
                ReceiveFrom(s.receivedId, message);
            } else {
                Im::MsgSendInfo to(s.roomId);
                im->SendTxCustomMsg(to, message, nullptr);
            }
        }
        for (int i = 0; i < 5; ++i) trdtest::PumpOnce();
        const std::string room = s.roomId;
        if (s.staff) {
            EXPECT_EQ(log->userMutes, (std::vector<std::string>{room + "/v7/Boss", room + "/v8/Boss"}));
            EXPECT_EQ(log->roomMutes, (std::vector<std::string>{room + "/on"}));
        } else {
            EXPECT_TRUE(log->userMutes.empty());
            EXPECT_TRUE(log->roomMutes.empty());
        }
        // The two mutes carried as lines are shown, then the staff lines.
        ASSERT_EQ(log->lines.size(), 2 + staffLines.size());
        for (size_t i = 0; i < staffLines.size(); ++i) {
            const ImEventLog::Line& line = log->lines[2 + i];
            EXPECT_EQ(line.situation, s.staff ? staffLines[i].second : 1) << staffLines[i].first;
            EXPECT_EQ(line.senderName, "Nick");
        }
        EXPECT_EQ(log->lines[0].situation, s.staff ? 4 : 1);
    }

    // An assistant's own echo keeps its role; a mute without a user id mutes nobody.
    LeaveParsedRoom();
    ASSERT_NO_FATAL_FAILURE(EnterStaffRoom("4"));
    log->Clear();
    Im::MsgSendInfo to("R1");
    Json::Value mute = Mute("9", "", "v9");
    im->SendTxCustomMsg(to, mute, nullptr);
    Json::Value notice = Line("15", "hello", "R1", "");
    im->SendTxCustomMsg(to, notice, nullptr);
    ReceiveNow("biz_a1", Mute("9", "", ""));
    ReceiveNow("biz_a1", Mute("7", "9", ""));
    EXPECT_EQ(log->userMutes, (std::vector<std::string>{"R1/v9/Boss"}));
    ASSERT_EQ(log->lines.size(), 2u);
    EXPECT_EQ(log->lines[0].situation, 7);
    EXPECT_EQ(log->lines[0].senderName, "助教");
    EXPECT_EQ(log->lines[1].situation, 4);  // the line of the ignored mute is still shown
}

TEST_F(ImChatTest, GiftsRaiseTheirEventAndOtherKindsAreConsumedOrPassedOn) {
    ASSERT_NO_FATAL_FAILURE(StartChat());
    RecordingElemHandler later;
    im->AddCustomElemHandler(&later);
    Json::Value gift(Json::objectValue);
    gift["userAction"] = "6";
    gift["RoomId"] = "R1";
    gift["NickName"] = "Fan";
    gift["actionParam"] =
        R"({"giftCode":"10001","giftCount":"3","giftName":"Rose","giftPic":"http://p/rose.png","giftPrice":"10"})";
    LogCapture capture;
    ReceiveNow("biz_v1", gift);
    ASSERT_EQ(log->gifts.size(), 1u);
    EXPECT_EQ(log->gifts[0].roomId, "R1");
    EXPECT_EQ(log->gifts[0].sender, "v1");
    EXPECT_EQ(log->gifts[0].nickName, "Fan");
    EXPECT_EQ(log->gifts[0].count, 3);
    EXPECT_EQ(log->gifts[0].gift, Gift("10001", "Rose", "http://p/rose.png", "", 10));
    EXPECT_TRUE(capture.Contains("gift <=== id:10001 name:Rose price:10 count:3 pic:http://p/rose.png"))
        << capture.All();

    // A gift of missing keys still counts; an unreadable one only logs.
    gift["actionParam"] = "{}";
    ReceiveNow("biz_v1", gift);
    ASSERT_EQ(log->gifts.size(), 2u);
    EXPECT_EQ(log->gifts[1].count, 0);
    EXPECT_EQ(log->gifts[1].gift.GetPrice(), 0);
    gift["actionParam"] = "not json";
    ReceiveNow("biz_v1", gift);
    EXPECT_EQ(log->gifts.size(), 2u);
    EXPECT_TRUE(capture.Contains("parse gift msg fail. data:not json")) << capture.All();

    // The echo of an own gift counts like a received one.
    gift["actionParam"] = R"({"giftCode":"10001","giftCount":"1","giftPrice":"5"})";
    Im::MsgSendInfo to("R1");
    im->SendTxCustomMsg(to, gift, nullptr);
    ASSERT_EQ(log->gifts.size(), 3u);
    EXPECT_EQ(log->gifts[2].sender, "u1");

    Json::Value quiet(Json::objectValue);
    quiet["userAction"] = "3";
    ReceiveNow("biz_v1", quiet);
    Json::Value other(Json::objectValue);
    other["userAction"] = "4100";
    other["RoomId"] = "R9";
    ReceiveNow("biz_v1", other);
    ASSERT_EQ(later.Count(), 1u);
    EXPECT_EQ(later.Received()[0].record.userAction, "4100");
}

TEST_F(ImChatTest, PresenceMessagesGoStraightToTheRoomWithTheirDescription) {
    ASSERT_NO_FATAL_FAILURE(StartChat());
    RecordingElemHandler echoes;
    im->AddCustomElemHandler(&echoes);
    im->SendLiveRoomEnterMsg("R1", false);
    im->SendLiveRoomEnterMsg("R1", true);
    im->SendLiveRoomLeaveMsgForMoment("R1", false);
    im->SendLiveRoomLeaveMsgForMoment("R1", true);
    const auto sent = Sent("SendCustomMessage", 4);
    ASSERT_EQ(sent.size(), 4u);
    const auto calls = sdk->CallsOf("SendCustomMessage(");
    const std::vector<std::string> expected = {R"({"RoomId":"R1","actionParam":"1","userAction":"1"})",
                                               R"({"RoomId":"R1","actionParam":"1","userAction":"9"})",
                                               R"({"RoomId":"R1","userAction":"2"})",
                                               R"({"RoomId":"R1","userAction":"4"})"};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(Im::CompactJson(sent[i]), expected[i]);
        EXPECT_EQ(calls[i].text, "SendCustomMessage(" + Im::StyledJson(sent[i]) + ",1)");
        EXPECT_EQ(calls[i].desc, i < 2 ? "SendLiveRoomEnterMsg" : "SendLiveRoomLeaveMsgForMoment");
    }
    EXPECT_EQ(echoes.Count(), 0u);
}

TEST_F(ImChatTest, EmoticonAndGiftPicturesStayInTheirFolders) {
    ASSERT_NO_FATAL_FAILURE(StartChat());
    EXPECT_EQ(im->FormatEmoticonId(7), "0007");
    EXPECT_EQ(im->FormatEmoticonId(123), "0123");
    const std::string giftDir = tmp.Path() + "/P/uires/gift/";
    EXPECT_EQ(im->GetEmoticonPath2x("0001"), emoticonDir + "0001@2x.png");
    EXPECT_EQ(im->GetGiftImagePath("10001"), giftDir + "10001.png");
    for (const char* code : {"../0001", "a/b", "..", "", "x\\..\\y"}) {
        EXPECT_EQ(im->GetEmoticonPath2x(code), "") << code;
        EXPECT_EQ(im->GetGiftImagePath(code), "") << code;
    }
    int calls = 0;
    im->CompleteNow("x", [&](int code, std::string text, int64_t third) {
        ++calls;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(text, "");
        EXPECT_EQ(third, 0);
    });
    EXPECT_EQ(calls, 1);
}

TEST_F(ImChatTest, WithoutTheEmoticonListBracketedNamesStayText) {
    LogCapture capture;
    ASSERT_NO_FATAL_FAILURE(StartChat({}, false));
    EXPECT_TRUE(capture.Contains("parse emoticon fail")) << capture.All();
    ReceiveNow("biz_v1", Line("7", "a[微笑]b"));
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0].text, "a[微笑]b");
    EXPECT_EQ(log->lines[0].items, 1);
    auto* content = new Im::MsgContent(std::make_unique<Im::ItemEmoticon>("0001"));
    EXPECT_EQ(im->FilterSensitiveWords(content), "[]");
    content->Release();
}

TEST_F(ImChatTest, QuestionsAreKeptInMsgDbOnePerId) {
    ASSERT_NO_FATAL_FAILURE(StartChat());
    ASSERT_EQ(MsgDbDescriptors(), 1u);
    // Two received questions carry no id: both are kept.
    ReceiveNow("biz_v1", Line("8", "first?", "R1", "V"));
    ReceiveNow("biz_v1", Line("8", "second [微笑]?", "R1", "V"));
    ReceiveNow("biz_v1", Line("7", "not a question", "R1", "V"));
    // The database thread writes them.
    EXPECT_TRUE(trdtest::PumpUntil([&] { return RowsOf("select id from Question") == 2u; }))
        << RowsOf("select id from Question");
    EXPECT_EQ(RowsOf("select id from Question where id = ''"), 0u);
    // A given id replaces its row.
    Im::ImMsg* a = NewLine(TextContent("v1", 2), "Q1");
    Im::ImMsg* b = NewLine(TextContent("v2", 2), "Q1");
    im->PostMsg(a);
    im->PostMsg(b);
    a->Release();
    b->Release();
    // The second write is the last the store makes: three rows already stand after the first.
    EXPECT_TRUE(trdtest::PumpUntil([&] {
        return RowsOf("select id from Question") == 3u &&
               RowsOf("select id from Question where id = 'Q1' and content like '%v2%'") == 1u;
    })) << RowsOf("select id from Question");

    // A row whose content cannot be read comes back without items.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((session->GetUserInfo().userDir + "msg.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    const int inserted = sqlite3_exec(db, "insert into Question values('Q2', 5, 'v3', 'W', 2, 1, 'R1', 'oops')",
                                      nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(inserted, SQLITE_OK);
    auto* room = new Im::ConvChatRoom("R1");
    std::vector<Im::ImMsg*> stored = im->QueryMsg(room);
    room->Release();
    ASSERT_EQ(stored.size(), 4u);
    std::map<std::string, std::string> texts;  // by id, for the rows of known id
    size_t received = 0;
    for (Im::ImMsg* msg : stored) {
        EXPECT_EQ(msg->GetConversation()->GetId(), "R1");
        EXPECT_EQ(msg->GetContent()->GetSituation(), 2);
        if (msg->GetSenderName() == "V") {
            ++received;
            EXPECT_EQ(msg->GetId().size(), 36u) << msg->GetId();
        } else {
            texts[msg->GetId()] = ImEventLog::Items(*msg->GetContent());
        }
        EXPECT_EQ(msg->Release(), 0);
    }
    EXPECT_EQ(received, 2u);
    EXPECT_EQ(texts, (std::map<std::string, std::string>{{"Q1", "v2"}, {"Q2", ""}}));

    // Another login closes the first connection; logging out closes the database.
    im->OnLogin();
    EXPECT_EQ(MsgDbDescriptors(), 1u);
    ASSERT_EQ(DoLogout().code, 0);
    EXPECT_EQ(MsgDbDescriptors(), 0u);
    Im::ImMsg* late = NewLine(TextContent("late", 2));
    im->PostMsg(late);  // shown, not kept
    late->Release();
    auto* again = new Im::ConvChatRoom("R1");
    EXPECT_TRUE(im->QueryMsg(again).empty());
    again->Release();
}

}  // namespace
}  // namespace chatroomtest
