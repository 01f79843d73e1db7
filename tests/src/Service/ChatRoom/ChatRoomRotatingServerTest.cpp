// The chat-room service's rotating play and stage requests against the loopback platform server: parameters in order,
// the callback of each reply code, the local start and stop notifications, who is live and the anchors' presence.
#include <gtest/gtest.h>

#include <functional>

#include "Service/ChatRoom/SApplyPlayMem.h"
#include "Service/ChatRoom/SSwitchCfg.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/UserSession/PersonInfo.h"
#include "base/TextConv.h"
#include "src/Service/ChatRoom/ChatRoomEventLog.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "win/Clock.h"

namespace chatroomtest {
namespace {

// Drives the service's requests for going on and off stage, raising hands, inviting viewers and
// listing anchors, and checks the query sent, the code and text handed back, and the local events
// and room state that follow. Run sets a reply under this prefix, starts the operation with a
// callback into an Answer and pumps until it is answered; OwnQuery then rebuilds the sent
// parameters as one text, so their order is compared too. Tests that need a room enter it with
// EnterAnchorsRoom and compare its anchors through the text that Anchors prints. Answers from the
// server and posted events only arrive while the loop is pumped.
constexpr const char* kLive = "/learn/app/clientapi/live/";

// The service's own query parameters, "key=value" decoded, in order (the context's "sid" and what follows it cut).
std::string OwnQuery(const vktest::RecordedRequest& req) {
    std::string text;
    // Walks the pairs as sent, because a lookup by key would lose their order.
    for (const auto& [key, value] : req.rawQueryPairs) {
        if (key == "sid") break;
        // Values are joined decoded and not escaped again, so a value's own "&" shows up in the
        // text: the name "张 三&" followed by a photo "p=1" gives "userName=张 三&&userPhoto=p=1".
        text += (text.empty() ? "" : "&") + key + "=" + vktest::PercentDecode(value);
    }
    return text;
}

// The GBK bytes of a UTF-8 text.
std::string Ansi(const std::string& utf8) { return base::Utf8ToAnsi(utf8); }

// calls tells whether and how often an answer came; -1000 is a code that no case here expects, so
// an unanswered request can't look like a success.
struct Answer {
    int calls = 0;
    int code = -1000;
    std::string text;
};

class ChatRoomRotatingTest : public ChatRoomServerTest {
protected:
    // The callback keeps a reference, so the Answer must stay in scope until the operation has
    // answered.
    ResultCallback Into(Answer& out) {
        return [&out](int code, std::string text) {
            ++out.calls;
            out.code = code;
            out.text = std::move(text);
        };
    }
    // Answers `path` (under the room endpoints) with `reply`, runs `op` and waits for its answer.
    Answer Run(const std::string& path, vktest::ServerReply reply, const std::function<void(ResultCallback)>& op) {
        // Routes POST only, which is the method of all the operations passed to Run.
        server.Route("POST", kLive + path, std::move(reply));
        Answer got;
        op(Into(got));
        EXPECT_TRUE(trdtest::PumpUntil([&] { return got.calls > 0; })) << path;
        return got;
    }
    // The part of the expected query that comes from the logged-in person. Each piece starts with
    // "&", so it can be put straight after the region's parameters.
    std::string Location() const {
        const PersonInfo& person = session->GetPersonInfo();
        // Empty values are left out of the query.
        std::string text;
        if (!person.allFullPath.empty()) text += "&fullPath=" + person.allFullPath;
        if (!person.allFullPathCn.empty()) text += "&fullPathCN=" + person.allFullPathCn;
        return text;
    }
    // A room "R1" with anchors a1 (live), b1 (in the room) and c1 (absent), the user "u1" an anchor.
    ChatRoomDetail* EnterAnchorsRoom() {
        // RoomBody already brings a1, so b1 and c1 are appended behind it. c1 has no "isInRoom" at
        // all, and a missing flag must read as absent.
        Json::Value body = RoomBody("R1", "1");
        Json::Value b1;
        b1["anchorId"] = "b1";
        b1["isInRoom"] = true;
        body["anchors"].append(b1);
        Json::Value c1;
        c1["anchorId"] = "c1";
        body["anchors"].append(c1);
        return EnterParsedRoom(body);
    }
    // Prints the list in its order with a space after each anchor, such as "a1:1 b1:2 c1:4 ". In
    // these tests 1 is the live anchor, 2 one in the room but not live, and 4 an absent one.
    // Comparing the whole text checks order and status together.
    static std::string Anchors(ChatRoomDetail* room) {
        std::string text;
        for (const PreparePlayUser& a : room->anchors) text += a.userId + ":" + std::to_string(a.status) + " ";
        return text;
    }
};

TEST_F(ChatRoomRotatingTest, EachRequestSendsItsParametersInOrderAndAnswersItsCodes) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // The last field is left empty, so it has no parameter in the expected text below.
    ChatRoomServiceTestPeer::SetRegion(chat, RegionInfo{"44", "广东省", "0755", "深圳市", "440300", ""});
    const std::string region = "&province=44&provinceCN=广东省&city=0755&cityCN=深圳市&district=440300" + Location();
    // The message "fine" appears in no expected text: on success the caller gets "ok" or nothing,
    // not the server's words.
    const auto ok = Reply("0", Json::Value(), "fine");
    const auto busy = Reply("1001", Json::Value(), "busy");
    const auto server4 = Reply("4", Json::Value(), "server says");
    // query is the complete list of the service's own parameters in order, so an extra or
    // misplaced one fails the case as well.
    struct Case {
        const char* name;
        std::string path;
        vktest::ServerReply reply;
        std::function<void(ResultCallback)> op;
        std::string query;
        int code;
        std::string text;
    };
    // No room is entered here, so the cases cover only the request and its answer. What happens to
    // the server's message differs by operation: with code 1001 and "busy", going up, going down
    // and opening the raised hands pass "busy" on, while joining, signing in and the microphone
    // give an empty text. The microphone does pass on the message of code 4. ViewerUp leaves
    // "source" and "type" out when the play and connect types are neither of the pairs it knows.
    const Case cases[] = {
        {"microphone closed", "rotatingplay/microphone/configuration.do", ok,
         [&](ResultCallback cb) { chat->SetMicrophoneConfiguration("R1", false, cb); }, "roomId=R1&status=0", 0, ""},
        {"microphone code 4", "rotatingplay/microphone/configuration.do", server4,
         [&](ResultCallback cb) { chat->SetMicrophoneConfiguration("R1", true, cb); }, "roomId=R1&status=1", 4,
         "server says"},
        {"microphone code 1001", "rotatingplay/microphone/configuration.do", busy,
         [&](ResultCallback cb) { chat->SetMicrophoneConfiguration("R1", true, cb); }, "roomId=R1&status=1", 1001, ""},
        {"join", "join.do", busy, [&](ResultCallback cb) { chat->JoinRoom("R1", "u1", "张 三&", "p=1", cb); },
         "roomId=R1&userId=u1&userName=张 三&&userPhoto=p=1", 1001, ""},
        {"anchor up", "rotatingplay/anchor/up.do", ok,
         [&](ResultCallback cb) { chat->RotatingAnchorUp("R1", "u1", "", false, cb); },
         "roomId=R1&anchorId=u1" + region, 0, "ok"},
        {"assistant up", "rotatingplay/assistant/up.do", ok,
         [&](ResultCallback cb) { chat->RotatingAnchorUp("R1", "a1", "s1", false, cb); },
         "assistantId=s1&roomId=R1&anchorId=a1" + region, 0, "ok"},
        {"up failing with 1001", "rotatingplay/anchor/up.do", busy,
         [&](ResultCallback cb) { chat->RotatingAnchorUp("R1", "u1", "", true, cb); }, "roomId=R1&anchorId=u1" + region,
         1001, "busy"},
        {"down -8", "rotatingplay/anchor/down.do", Reply("-8", Json::Value(), "already"),
         [&](ResultCallback cb) {
             // Code -8 counts as done: the caller gets 0 and an empty text, and the message
             // "already" is dropped.
             chat->RotatingAnchorDown("R1", "u1", "s1", Type_AnchorApply, Member_Anchor, true, cb);
         },
         "roomId=R1&anchorId=u1&operator=s1" + region, 0, ""},
        {"down 1001", "rotatingplay/anchor/down.do", busy,
         [&](ResultCallback cb) {
             // Any translation of codes stops at -8 here: 1001 reaches the caller as it is, with
             // its message.
             chat->RotatingAnchorDown("R1", "u1", "s1", Type_AnchorApply, Member_Anchor, false, cb);
         },
         "roomId=R1&anchorId=u1&operator=s1" + region, 1001, "busy"},
        {"apply", "rotatingplay/anchor/apply.do", ok,
         [&](ResultCallback cb) { chat->RotatingAnchorApply("R1", "u1", "我", cb); },
         "roomId=R1&anchorId=u1&anchorName=我", 0, ""},
        {"approve type 2", "rotatingplay/anchor/approve.do", ok,
         [&](ResultCallback cb) { chat->RotatingAnchorApprove("R1", "b1", 2, cb); }, "roomId=R1&anchorId=b1&type=2", 0,
         ""},
        {"clean preparing", "rotatingplay/anchor/cleanPreparingAnchor.do", busy,
         [&](ResultCallback cb) { chat->CleanPreparingAnchor("R1", cb); }, "roomId=R1", 1001, ""},
        {"hold", "rotatingplay/anchor/hold.do", ok, [&](ResultCallback cb) { chat->HoldAnchor("R1", "b1", "s1", cb); },
         "roomId=R1&anchorId=b1&assistantId=s1", 0, ""},
        {"viewer up by hand, sound", "viewer/up.do", ok,
         [&](ResultCallback cb) { chat->ViewerUp("R1", "v1", Type_ViewerApply, Connect_Audio, cb); },
         "roomId=R1&userId=v1&source=0&type=0" + region, 0, ""},
        {"viewer up invited, video", "viewer/up.do", busy,
         [&](ResultCallback cb) { chat->ViewerUp("R1", "v1", Type_ViewerInvited, Connect_Video, cb); },
         "roomId=R1&userId=v1&source=1&type=1" + region, 1001, ""},
        {"viewer up, other play and connect types", "viewer/up.do", ok,
         [&](ResultCallback cb) { chat->ViewerUp("R1", "v1", Type_AnchorApply, Connect_Unknown, cb); },
         "roomId=R1&userId=v1" + region, 0, ""},
        {"sign in", "signin/signning.do", busy, [&](ResultCallback cb) { chat->SignIn("R1", cb); },
         "roomId=R1" + region, 1001, ""},
        {"raise hand opened failing", "raisehand/open.do", busy,
         [&](ResultCallback cb) { chat->OpenRaiseHand("R1", cb); }, "roomId=R1", 1001, "busy"},
        {"raise hand closed", "raisehand/close.do", ok, [&](ResultCallback cb) { chat->CloseRaiseHand("R1", cb); },
         "roomId=R1", 0, ""},
        {"hand up failing", "raisehand/up.do", busy, [&](ResultCallback cb) { chat->RaiseHandUp("R1", cb); },
         "roomId=R1", 1001, ""},
        {"hand down", "raisehand/down.do", ok, [&](ResultCallback cb) { chat->RaiseHandDown("R1", cb); }, "roomId=R1",
         0, ""},
        {"stop aux stream", "stopAuxStream.do", busy, [&](ResultCallback cb) { chat->RequestStopAuxStream("R1", cb); },
         "roomId=R1", 1001, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer got = Run(c.path, c.reply, c.op);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.text, c.text);
        // LastTo takes the newest request, so cases that share a path, such as the three for the
        // microphone, each check their own query.
        EXPECT_EQ(OwnQuery(LastTo(kLive + c.path)), c.query);
        EXPECT_EQ(LastTo(kLive + c.path).method, "POST");
    }
}

TEST_F(ChatRoomRotatingTest, TheSwitchesAndListsReadTheirReplies) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Json::Value status;
    status["signStatus"] = "1";
    status["raiseHandStatus"] = "0";
    server.Route("POST", std::string(kLive) + "rotatingplay/status.do", Reply("0", status));
    std::string flags;
    // Packs the code and the three switches into one text, an upper-case letter for on. Its being
    // non-empty is also the sign that the answer has come.
    chat->QueryRotatingPlayStatus("R1", [&](int code, std::string, SSwitchCfg& cfg) {
        flags = std::to_string(code) + (cfg.signStatus ? "S" : "s") + (cfg.raiseHandStatus ? "R" : "r") +
                (cfg.microphoneStatus ? "M" : "m");
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !flags.empty(); }));
    // "microphoneStatus" isn't in the reply and must read as on, while the other two follow their
    // "1" and "0".
    EXPECT_EQ(flags, "0SrM");

    // The application list: code 7 is an empty success; entries keep the reply's order.
    std::vector<std::string> rows;
    int code = -1000;
    std::string text;
    // Shared by the application list and the preparing viewers. It copies the fields into rows
    // during the callback, so the member pointers aren't used later, and clears rows first so that
    // results don't add up.
    auto list = [&](int c, std::string t, std::vector<SApplyPlayMem*>& members) {
        code = c;
        text = std::move(t);
        rows.clear();
        for (const SApplyPlayMem* m : members)
            rows.push_back(m->anchorId + "|" + m->anchorName + "|" + m->avatar + "|" + m->applyTime);
    };
    const std::string applyPath = std::string(kLive) + "rotatingplay/anchor/applyList.do";
    server.Route("POST", applyPath, Reply("7", Json::Value(), "none"));
    chat->QueryRotatingApplyList("R1", list);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, "success");
    EXPECT_TRUE(rows.empty());
    Json::Value applies;
    // The ids are not in alphabetical order, so a sorted list would fail the comparison.
    for (const char* id : {"b1", "a9"}) {
        Json::Value a;
        a["anchorId"] = id;
        a["anchorName"] = std::string("N") + id;
        a["avatar"] = "av";
        a["applyTime"] = "12:00";
        applies["data"].append(a);
    }
    server.Route("POST", applyPath, Reply("0", applies));
    // Back to the waiting value: code still holds 0 from the call before, and PumpUntil would
    // return at once with the old result.
    code = -1000;
    chat->QueryRotatingApplyList("R1", list);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
    EXPECT_EQ(rows, (std::vector<std::string>{"b1|Nb1|av|12:00", "a9|Na9|av|12:00"}));

    // The preparing viewers use other member names.
    Json::Value viewers;
    // "userId", "name" and "userPhoto" land in anchorId, anchorName and avatar. There is no apply
    // time in the entry, so the expected row ends with a bare "|".
    Json::Value v;
    v["userId"] = "v1";
    v["name"] = "V1";
    v["userPhoto"] = "vp";
    viewers["data"].append(v);
    server.Route("POST", std::string(kLive) + "rotatingplay/viewer/preparingList.do", Reply("0", viewers));
    code = -1000;
    chat->QueryPreparingViewers("R1", list);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
    EXPECT_EQ(rows, (std::vector<std::string>{"v1|V1|vp|"}));

    // The preparing anchor: one, two, none, a failure; the fixed texts come in the ANSI code page.
    const std::string preparingPath = std::string(kLive) + "rotatingplay/anchor/preparingList.do";
    Json::Value one;
    Json::Value p;
    p["anchorId"] = "b1";
    p["name"] = "B";
    p["anchorPhoto"] = "bp";
    one["data"].append(p);
    Json::Value two = one;
    // The same entry twice is enough, since the number of entries decides the outcome.
    two["data"].append(p);
    Json::Value none;
    none["data"] = Json::Value(Json::arrayValue);
    struct Case {
        vktest::ServerReply reply;
        int code;
        std::string text;
        std::string record;
    };
    // Two entries turn a reply of code 0 into code 1 with a fixed text and no record, while an
    // empty list is a success with a null record. A server failure keeps its code 1001, but the
    // fixed text replaces "busy".
    const Case cases[] = {{Reply("0", one), 0, "", "b1|B|bp"},
                          {Reply("0", two), 1, Ansi("上麦中主播人数超过一个"), "null"},
                          {Reply("0", none), 0, "", "null"},
                          {Reply("1001", Json::Value(), "busy"), 1001, Ansi("查询上麦中主播失败"), "null"}};
    for (const Case& c : cases) {
        server.Route("POST", preparingPath, c.reply);
        std::string record;
        code = -1000;
        chat->QueryPreparingAnchors("R1", [&](int cd, std::string t, SApplyPlayMem* m) {
            code = cd;
            text = std::move(t);
            // A null member is a normal result for three of the four cases, so it is tested before
            // its fields are read.
            record = m ? m->anchorId + "|" + m->anchorName + "|" + m->avatar : "null";
        });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(record, c.record);
    }
}

TEST_F(ChatRoomRotatingTest, InviteViewerAnswersInTheAnsiCodePage) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    struct Case {
        vktest::ServerReply reply;
        PlayType source;
        int code;
        std::string text;
        std::string query;
    };
    // Codes -35 and -36 have fixed texts that replace the server's "x". For other failures the
    // server's message wins if there is one, as "满了" shows; if it is empty, the play type picks
    // the text. Type_ViewerApply gets the raised-hand text and the others get the roll-call one.
    // Type_AnchorApply also sends no "source".
    const Case cases[] = {
        {Reply("0", Json::Value()), Type_ViewerInvited, 0, "", "roomId=R1&userId=v1&source=1"},
        {Reply("-35", Json::Value(), "x"), Type_ViewerApply, -35, Ansi("已有学员等待上麦"),
         "roomId=R1&userId=v1&source=0"},
        {Reply("-36", Json::Value(), "x"), Type_ViewerApply, -36, Ansi("上麦学员达到最大值"),
         "roomId=R1&userId=v1&source=0"},
        {Reply("1001", Json::Value(), ""), Type_ViewerApply, 1001, Ansi("访问举手服务器失败"),
         "roomId=R1&userId=v1&source=0"},
        {Reply("1001", Json::Value(), ""), Type_ViewerInvited, 1001, Ansi("访问点名服务器失败"),
         "roomId=R1&userId=v1&source=1"},
        {Reply("1001", Json::Value(), "满了"), Type_ViewerInvited, 1001, Ansi("满了"), "roomId=R1&userId=v1&source=1"},
        {Reply("1001", Json::Value(), ""), Type_AnchorApply, 1001, Ansi("访问点名服务器失败"), "roomId=R1&userId=v1"},
    };
    for (const Case& c : cases) {
        const Answer got =
            Run("viewer/invite.do", c.reply, [&](ResultCallback cb) { chat->InviteViewer("R1", "v1", c.source, cb); });
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(OwnQuery(LastTo(std::string(kLive) + "viewer/invite.do")), c.query);
    }
    // If the conversion changed nothing, the comparisons above couldn't tell GBK from UTF-8; this
    // shows that the two differ.
    EXPECT_NE(Ansi("满了"), "满了") << "compared as GBK bytes";
}

TEST_F(ChatRoomRotatingTest, GoingUpAnswersBeforeTheLocalStartAndGoingDownStopsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ChatRoomDetail* room = EnterAnchorsRoom();
    ChatRoomEventLog events(chat);
    // The callback and the start event both write here, so their relative order can be checked.
    std::vector<std::string> order;
    chat->OnPlayStarted += [&](std::string, std::string userId, std::string name, std::string photo, std::string,
                               PlayType, ConnectType, bool fromIm) {
        order.push_back("started:" + userId + ":" + name + ":" + photo + ":" + (fromIm ? "im" : "local"));
    };
    server.Route("POST", std::string(kLive) + "rotatingplay/anchor/up.do", Reply("0", Json::Value()));
    server.Route("POST", std::string(kLive) + "rotatingplay/assistant/up.do", Reply("0", Json::Value()));
    chat->RotatingAnchorUp("R1", "u1", "", true, [&](int code, std::string text) {
        order.push_back("cb:" + std::to_string(code) + ":" + text);
    });
    // Waits for both entries, because the start is posted and comes in a later step than the
    // callback.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return order.size() == 2; }));
    const PersonInfo& me = session->GetPersonInfo();
    // The callback is first, then the start with the logged-in user's own name and photo, marked
    // as local and not as coming from a message.
    EXPECT_EQ(order, (std::vector<std::string>{"cb:0:ok", "started:u1:" + me.userName + ":" + me.userImg + ":local"}));
    EXPECT_EQ(room->liveAnchor.userId, "u1");

    // On the assistant path the name and photo are empty; an empty callback is safe.
    order.clear();
    chat->RotatingAnchorDown("R1", "u1", "u1", Type_AnchorApply, Member_Anchor, true, nullptr);
    server.Route("POST", std::string(kLive) + "rotatingplay/anchor/down.do", Reply("0", Json::Value()));
    Answer down;
    chat->RotatingAnchorDown("R1", "u1", "u1", Type_AnchorApply, Member_Anchor, true, Into(down));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return down.calls > 0; }));
    // Read as soon as the callback has run, so the live anchor must have been cleared by then
    // without a further posted step.
    EXPECT_TRUE(room->liveAnchor.userId.empty()) << "the stop ran before the callback";
    chat->RotatingAnchorUp("R1", "b1", "s1", true, nullptr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return order.size() == 1; }));
    // The two empty fields between "b1" and "local" are the name and the photo.
    EXPECT_EQ(order[0], "started:b1:::local");

    // The room left before the posted start: nothing happens.
    order.clear();
    // Leaving inside the callback puts the leave between the answer and the posted start, which
    // must then find no room and raise nothing.
    chat->RotatingAnchorUp("R1", "u1", "", true, [&](int, std::string) { LeaveParsedRoom(); });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return chat->GetCurRoom() == nullptr; }));
    // Gives the posted start time to run, so the empty list means it was dropped and not merely
    // late.
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_TRUE(order.empty());
}

TEST_F(ChatRoomRotatingTest, ViewerDownStopsTheViewerWithoutACallback) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ChatRoomDetail* room = EnterAnchorsRoom();
    // v1 is put among the prepared viewers first, so that the stop is for a viewer the room knows.
    room->preparedViewers.emplace_back("v1", "V1", "", Type_ViewerApply);
    int stops = 0;
    chat->OnPlayStopped += [&](std::string, std::string userId, PlayType, bool, bool, MemberIdentity) {
        // Counts stops of v1 only, so an event for someone else can't satisfy the wait.
        if (userId == "v1") ++stops;
    };
    server.Route("POST", std::string(kLive) + "viewer/down.do", Reply("0", Json::Value()));
    chat->ViewerDown("R1", "v1", Type_ViewerApply, nullptr);
    // Without a callback the stop event is the only sign that the reply was handled.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return stops == 1; }));
    EXPECT_EQ(LastTo(std::string(kLive) + "viewer/down.do").Query("source"), "0");
}

TEST_F(ChatRoomRotatingTest, SyncingTheLiveAnchorMovesItFirstWithItsTick) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Answer outside;
    chat->SyncRoomAnchorInfo(Into(outside));
    // Checked without pumping: outside a room the answer comes during the call itself, and no
    // request is sent.
    EXPECT_EQ(outside.code, 1);
    EXPECT_EQ(outside.text, Ansi("不在直播间中"));
    EXPECT_TRUE(server.RequestsTo(std::string(kLive) + "rotatingplay/anchors.do").empty());
    chat->SyncRoomAnchorInfo(nullptr);  // an empty callback is safe

    ChatRoomDetail* room = EnterAnchorsRoom();
    EXPECT_EQ(Anchors(room), "a1:1 b1:2 c1:4 ");
    const std::string path = std::string(kLive) + "rotatingplay/anchors.do";
    // An anchor the room doesn't list: the sync still succeeds, but the order, the statuses and
    // the live anchor must stay as they are.
    Json::Value unknown;
    unknown["anchorId"] = "zz";
    unknown["onlineTime"] = 5;
    const Answer same =
        Run("rotatingplay/anchors.do", Reply("0", unknown), [&](ResultCallback cb) { chat->SyncRoomAnchorInfo(cb); });
    EXPECT_EQ(same.code, 0);
    EXPECT_EQ(Anchors(room), "a1:1 b1:2 c1:4 ");
    EXPECT_EQ(room->liveAnchor.userId, "a1");
    EXPECT_EQ(LastTo(path).Query("id"), "R1");

    // Moves the time on, so that a start 60000 ms back can be told from the moment the room was
    // entered.
    clock->Advance(100000);
    Json::Value b;
    b["anchorId"] = "b1";
    b["onlineTime"] = 60000;
    Run("rotatingplay/anchors.do", Reply("0", b), [&](ResultCallback cb) { chat->SyncRoomAnchorInfo(cb); });
    // b1 moves to the front with status 1, and a1 drops to 2 because it is still in the room. c1
    // is untouched.
    EXPECT_EQ(Anchors(room), "b1:1 a1:2 c1:4 ");
    // The start tick is the present less the reply's onlineTime in milliseconds. The exact
    // comparison needs the clock to stand still between the reply and this line.
    EXPECT_EQ(room->anchors.front().liveSinceTick, win::NowMs() - 60000);
    EXPECT_EQ(room->liveAnchor.userId, "b1");

    Json::Value nobody;
    // An empty id means nobody is live: b1 falls back to 2 but keeps its first place, and the
    // room's live anchor is cleared.
    nobody["anchorId"] = "";
    Run("rotatingplay/anchors.do", Reply("0", nobody), [&](ResultCallback cb) { chat->SyncRoomAnchorInfo(cb); });
    EXPECT_EQ(Anchors(room), "b1:2 a1:2 c1:4 ");
    EXPECT_TRUE(room->liveAnchor.userId.empty());

    // There is no callback to wait for, so the count taken beforehand shows when the new request
    // has arrived.
    const size_t asked = server.RequestsTo(path).size();
    chat->SyncRoomAnchorInfo(nullptr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return server.RequestsTo(path).size() > asked; }));
    // Lets that reply be handled while the room is still there, before the next part leaves it.
    Settle();

    // The room is left before the answer.
    Answer left;
    chat->SyncRoomAnchorInfo(Into(left));
    // The leave comes after the request went out and before its reply is pumped. The caller must
    // still be answered, with the same code and text as outside a room.
    LeaveParsedRoom();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return left.calls > 0; }));
    EXPECT_EQ(left.code, 1);
    EXPECT_EQ(left.text, Ansi("不在直播间中"));
}

TEST_F(ChatRoomRotatingTest, EnterAndLeaveNoticesKeepTheAnchorsPresenceAndTheSpeakList) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ChatRoomDetail* room = EnterAnchorsRoom();
    // Gives v1 an entry in the speak list; v9 below has none.
    auto* speech = new ViewerSpeechInfo;
    speech->viewerId = "v1";
    room->viewerSpeeches.push_back(speech);
    int refreshed = 0;
    chat->OnRoomDetailRefreshed += [&] { ++refreshed; };

    // c1 goes from absent (4) to present (2), and a1 from live (1) to absent (4). The order of the
    // list doesn't change.
    chat->OnUserEnterLeaveNotify("R1", "c1", Member_Anchor, true, nullptr);
    chat->OnUserEnterLeaveNotify("R1", "a1", Member_Anchor, false, nullptr);
    EXPECT_EQ(Anchors(room), "a1:4 b1:2 c1:2 ");
    // a1 comes back as 1 and not 2: being away didn't take its live place from it.
    chat->OnUserEnterLeaveNotify("R1", "a1", Member_Anchor, true, nullptr);
    // A notice for another room must not touch b1 in this one.
    chat->OnUserEnterLeaveNotify("R2", "b1", Member_Anchor, false, nullptr);
    EXPECT_EQ(Anchors(room), "a1:1 b1:2 c1:2 ");
    // The anchors' notices change statuses without raising the refresh event.
    EXPECT_EQ(refreshed, 0);

    chat->OnUserEnterLeaveNotify("R1", "v9", Member_Viewer, true, nullptr);
    EXPECT_EQ(refreshed, 0);
    // The leave takes v1 off the speak list, and that change raises the one refresh. Entering
    // raises none, neither for v9 before nor for v1 afterwards.
    chat->OnUserEnterLeaveNotify("R1", "v1", Member_Viewer, false, nullptr);
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(room->viewerSpeeches.empty());
    chat->OnUserEnterLeaveNotify("R1", "v1", Member_Viewer, true, nullptr);
    EXPECT_EQ(refreshed, 1);
}

}  // namespace
}  // namespace chatroomtest
