// The ask-wall service against the loopback platform server and the scripted IM library: the wall's requests, the
// two question lists, and the automatic on-wall notice 4120 from the room's staff, the platform and anyone else.
#include <gtest/gtest.h>

#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Im/ImSender.h"
#include "Service/ImQue/ImQueInfo.h"
#include "Service/ImQue/ImQueService.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
// Unescaped, the & and = would split this value into extra query pairs, and the space and Chinese
// text need encoding as well. A parameter that still equals it after the server has parsed the
// query was therefore escaped exactly once.
const std::string kOdd = "a&b=c 提问";

// Each test calls Begin first. After that, calls on the wall go out as POST requests whose queries
// Params reads back, while notices fed in through ReceiveNow show up as entries in events.
class ImQueTest : public ChatRoomServerTest {
protected:
    void SetUp() override {
        ChatRoomServerTest::SetUp();
        // The row has to be in place before Begin, because StartLoggedIn is what loads the
        // modules.
        AddRow<ImQueService>();
    }
    // Returns void because the ASSERT macros need it. A fatal failure leaves only this function,
    // with wall still null, so tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void Begin() {
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
        wall = ImQueService::Create();
        // Each firing becomes one string such as "R1:on", so a single comparison of events checks
        // the room, the value and the number of firings.
        wall->OnAutoOnWallChanged +=
            [this](const std::string& roomId, bool enable) { events.push_back(roomId + (enable ? ":on" : ":off")); };
    }
    // Keeps the order of the request, not that of keys, so expected pairs must be listed in the
    // order they are sent. A repeated key appears twice and a missing one is simply absent; either
    // makes the comparison fail.
    Pairs Params(const std::string& path, const std::vector<std::string>& keys) {
        Pairs params;
        for (const auto& [key, value] : LastTo(path).query) {
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) params.emplace_back(key, value);
        }
        return params;
    }

    // Null until Begin has run; the tests do not release it.
    ImQueService* wall = nullptr;
    std::vector<std::string> events;
};

TEST_F(ImQueTest, RequestsGoToTheirPathsWithTheirParametersIntact) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    struct Case {
        const char* path;
        std::function<void(IImQue::ResultCallback)> call;
        Pairs params;
    };
    // SetAutoOnWall turns its flag into a path: true posts to auto.do and false to manual.do, so
    // the room id is the only parameter expected for either.
    const std::vector<Case> cases = {
        {"/learn/app/clientapi/live/askwall/auto.do",
         [&](auto done) { wall->SetAutoOnWall(kOdd, true, done); },
         {{"roomId", kOdd}}},
        {"/learn/app/clientapi/live/askwall/manual.do",
         [&](auto done) { wall->SetAutoOnWall(kOdd, false, done); },
         {{"roomId", kOdd}}},
        {"/learn/app/clientapi/live/askwall/onWall.do",
         [&](auto done) { wall->PutOnWall(kOdd, "k&1", "1", "2", "总部/一部 & =", done); },
         {{"roomId", kOdd}, {"askId", "k&1"}, {"dataSource", "1"}, {"liveKind", "2"}, {"fullPathCN", "总部/一部 & ="}}},
        {"/learn/app/clientapi/live/askwall/reply.do",
         [&](auto done) { wall->ReplyAsk(kOdd, "k1", "答：a&b=c", "1", "2", done); },
         {{"roomId", kOdd}, {"askId", "k1"}, {"content", "答：a&b=c"}, {"dataSource", "1"}, {"liveKind", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The route is replaced on each pass, first with a success and then with a refusal, so
        // both outcomes go through the same call.
        for (const bool fail : {false, true}) {
            server.Route("POST", c.path, fail ? Reply("-9", Json::Value(), "no") : Reply("0", Json::Value(), "ok"));
            sessiontest::Result r;
            c.call(sessiontest::Into(r));
            ASSERT_TRUE(Wait(r));
            EXPECT_EQ(r.code, fail ? -9 : 0);
            // The server sent "ok" or "no", but the wall's callers get only the code.
            EXPECT_EQ(r.text, "");
        }
        // Only the keys a case names are compared, so other pairs in the query do not disturb the
        // result. The request read is the last one, from the failing pass.
        std::vector<std::string> keys;
        for (const auto& param : c.params) keys.push_back(param.first);
        EXPECT_EQ(Params(c.path, keys), c.params);
    }
}

TEST_F(ImQueTest, TheTwoListsReadTheirOwnKeys) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    // The times come both as JSON numbers (createTime, upTime) and as text (replyTime); the reader
    // must accept either and keep all 13 digits.
    const char* item = R"({"askId":"k1","askContent":"why[微笑]","replyContent":"because","userId":"v1",
        "userName":"小明","createTime":1700000000123,"replyUserId":"a1","replyUserName":"A","replyTime":"1700000001000",
        "upTime":1700000002000,"status":1})";
    // Both paths serve this same body, so any difference between the two lists comes from how the
    // service reads them.
    const std::string body = std::string(R"({"viewArr":[)") + item + "]}";
    server.Route("POST", "/learn/app/clientapi/live/askwall/onWallList.do", Reply("0", JsonOf(body.c_str())));
    server.Route("POST", "/learn/app/clientapi/live/askwall/list.do", Reply("0", JsonOf(body.c_str())));
    int calls = 0;
    wall->GetOnWallList(kOdd, [&](int code, std::string text, const std::vector<ImQueInfo*>& list) {
        // Counted before the assertions: a failed ASSERT leaves only the lambda, and the wait
        // below still has to end.
        ++calls;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(text, "");
        ASSERT_EQ(list.size(), 1u);
        const ImQueInfo& q = *list[0];
        EXPECT_EQ(q.askId, "k1");
        EXPECT_EQ(q.askContent, "why[微笑]");
        EXPECT_EQ(q.replyContent, "because");
        EXPECT_EQ(q.userName, "小明");
        EXPECT_EQ(q.createTime, 1700000000123);
        EXPECT_EQ(q.replyUserId, "a1");
        EXPECT_EQ(q.replyUserName, "A");
        EXPECT_EQ(q.replyTime, 1700000001000);
        EXPECT_EQ(q.upTime, 1700000002000);
        EXPECT_FALSE(q.status);  // the on-wall list does not fill it
    });
    wall->GetAskList(kOdd, [&](int code, std::string, const std::vector<ImQueInfo*>& list) {
        ++calls;
        EXPECT_EQ(code, 0);
        ASSERT_EQ(list.size(), 1u);
        const ImQueInfo& q = *list[0];
        EXPECT_EQ(q.askId, "k1");
        EXPECT_EQ(q.userId, "v1");
        EXPECT_EQ(q.createTime, 1700000000123);
        EXPECT_TRUE(q.status);
        // The body did carry a reply and its times; the ask list leaves these fields at their
        // defaults.
        EXPECT_EQ(q.replyContent, "");
        EXPECT_EQ(q.replyUserId, "");
        EXPECT_EQ(q.replyTime, 0);
        EXPECT_EQ(q.upTime, 0);
    });
    // Both requests are in flight together and may be answered in either order, so the wait is for
    // the total.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 2; }));
    for (const char* path :
         {"/learn/app/clientapi/live/askwall/onWallList.do", "/learn/app/clientapi/live/askwall/list.do"}) {
        EXPECT_EQ(Params(path, {"roomId", "curPage", "numPerPage"}),
                  (Pairs{{"roomId", kOdd}, {"curPage", "1"}, {"numPerPage", "500"}}));
    }
    // No viewArr, an empty one, a failure.
    for (const auto& [reply, code] :
         std::vector<std::pair<vktest::ServerReply, int>>{{Reply("0", Json::Value()), 0},
                                                          {Reply("0", JsonOf(R"({"viewArr":[]})")), 0},
                                                          {Reply("0", JsonOf(R"({"viewArr":{"a":1}})")), 0},
                                                          {vktest::ServerReply::Text("x", 500), 3}}) {
        // A viewArr that is an object instead of an array counts as an empty list with code 0,
        // whereas HTTP status 500 is reported as code 3.
        server.Route("POST", "/learn/app/clientapi/live/askwall/list.do", reply);
        // The init-capture is needed because C++17 does not let a lambda capture a structured
        // binding directly.
        wall->GetAskList("R1", [&, code = code](int c, std::string, const std::vector<ImQueInfo*>& list) {
            ++calls;
            EXPECT_EQ(c, code);
            EXPECT_TRUE(list.empty());
        });
        // Read after the call, so this counts on the callback coming from the pump and not from
        // inside GetAskList.
        const int expected = calls + 1;
        ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == expected; }));
    }
}

TEST_F(ImQueTest, TheAutoOnWallNoticeCountsOnlyFromTheRoomsStaffOrThePlatform) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    // Makes "ops" a platform sender; without it the "ops" rows below would be refused.
    Get<IConfig>()->GlobalStore()->SetString(Im::kServerSendersKey, "ops");
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");  // anchors a1 (live) and u1, assistant s1; the user a viewer
    ASSERT_NE(room, nullptr);
    struct Case {
        const char* from;
        const char* roomId;
        const char* param;
        bool fires;
        bool flag;  // the current room's flag afterwards
    };
    // The rows build on each other, since the room is not reset between them. The viewer's row
    // expects true only because the "ops" row before it switched the flag on, so moving a row
    // changes what its neighbours must expect.
    const std::vector<Case> cases = {
        {"biz_a1", "R1", R"({"enable":true})", true, true},    // an anchor
        {"biz_s1", "R1", R"({"enable":false})", true, false},  // an assistant
        {"ops", "R1", R"({"enable":true})", true, true},       // the platform
        {"biz_v9", "R1", R"({"enable":false})", false, true},  // a viewer: consumed, nothing changes
        {"v9", "R1", R"({"enable":false})", false, true},      // someone outside the business
        {"ops", "R2", R"({"enable":false})", true, true},      // another room: fires, no flag change
        {"biz_a1", "R2", R"({"enable":false})", false, true},  // staff of this room only count for it
        {"biz_a1", "R1", R"({})", true, false},                // no "enable": off
        {"ops", "R1", R"({"enable":"yes"})", true, false},     // not a boolean: off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.roomId + " " + c.param);
        events.clear();
        LogCapture log;
        ReceiveNow(c.from, Envelope("notify", "4120", JsonOf(c.param), c.roomId));
        // Only a literal true in the payload gives ":on"; both {} and {"enable":"yes"} give
        // "R1:off".
        const std::string expected =
            std::string(c.roomId) + (std::string(c.param).find("true") != std::string::npos ? ":on" : ":off");
        EXPECT_EQ(events, c.fires ? std::vector<std::string>{expected} : std::vector<std::string>{});
        EXPECT_EQ(room->autoOnWallStatus, c.flag);
        if (!c.fires) EXPECT_TRUE(log.Contains("auto on wall from a non-staff sender ignored")) << log.All();
    }
    // Other elements are left to the next handlers.
    Im::TxCustomMsg msg;
    msg.userAction = "4121";
    // False tells the caller that the element was not consumed.
    EXPECT_FALSE(wall->Handle(Json::Value(), msg, false));
}

}  // namespace
}  // namespace chatroomtest
