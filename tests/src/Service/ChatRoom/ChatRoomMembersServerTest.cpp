// The chat-room service's member requests against the loopback platform server: the viewer and muted lists with their
// avatars, a person's card, rating, the live agreement and the small room requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Service/ChatRoom/MemberInfo.h"
#include "Service/ChatRoom/PersonDetail.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "support/ReplyGate.h"

namespace chatroomtest {
namespace {

// Member lists are flattened into text rows, so a whole list can be compared at once, including
// whether an avatar path was set. The avatars are separate downloads from the same server, and
// gates hold their replies back to control the order in which they finish. The person card test
// keeps a counted record beyond its callback to check who still holds it. Requests that differ in
// path, arguments or expected result run from tables on one session, with the route replaced
// before the call.
constexpr const char* kViewersPath = "/learn/app/clientapi/live/queryLiveRoomViewers.do";
constexpr const char* kForbidPath = "/learn/app/clientapi/live/forbidList.do";
constexpr const char* kRatingStatusPath = "/learn/app/clientapi/live/rating/status.do";
constexpr const char* kRatingSavePath = "/learn/app/clientapi/live/rating/save.do";
constexpr const char* kCheckAgreementPath = "/learn/app/clientapi/live/agreement/checkAgreement.do";
constexpr const char* kAgreePath = "/learn/app/clientapi/live/agreement/agree.do";
constexpr const char* kFollowPath = "/learn/app/clientapi/live/liveFollow.do";
constexpr const char* kForbidSendPath = "/learn/app/clientapi/live/liveForbidSendMsg.do";
constexpr const char* kWindowTypePath = "/learn/app/clientapi/live/setLiveWindowType.do";
constexpr const char* kStopAuxPath = "/learn/app/clientapi/live/stopAuxStream.do";
constexpr const char* kFractionPath = "/learn/app/clientapi/live/getLiveRoomFractionByRoomId.do";

// What a member-list callback received: one row per member "id|name|photo|avatar set|muted".
struct Members {
    // Counted rather than flagged, so that a second answer to the same request is noticed.
    int calls = 0;
    // No test expects this code, so a result that was never written stands out.
    int code = -1000;
    std::string text;
    std::vector<std::string> rows;
    // In the same order as the rows, which say whether a path was set but not which one.
    std::vector<std::string> avatars;
};

// The result is captured by reference and must outlive the request. Strings are copied out of the
// members, so nothing depends on the pointers after the callback returns. The vectors are cleared
// first, so a repeated answer shows in the call count and does not double the rows.
IChatRoom::MemberListCallback Into(Members& out) {
    return [&out](int code, std::string text, std::vector<MemberInfo*> members) {
        ++out.calls;
        out.code = code;
        out.text = std::move(text);
        out.rows.clear();
        out.avatars.clear();
        for (const MemberInfo* m : members) {
            out.rows.push_back(m->userId + "|" + m->userName + "|" + m->userPhoto + "|" +
                               (m->avatarPath.empty() ? "no avatar" : "avatar") + "|" + (m->isForbid ? "muted" : ""));
            out.avatars.push_back(m->avatarPath);
        }
    };
}

// The name is derived from the id, so "v1" gives "Name v1", and the muted flag is written even
// when it is false.
Json::Value Member(const std::string& id, const std::string& photo, bool muted = false) {
    Json::Value m;
    m["userId"] = id;
    m["userName"] = "Name " + id;
    m["userPhoto"] = photo;
    m["isForbid"] = muted;
    return m;
}

class ChatRoomMembersTest : public ChatRoomServerTest {
protected:
    // A full URL on the test server, so an avatar download can be scripted and appears in the same
    // request log.
    std::string Photo(const std::string& name) { return server.HttpUrl() + "/avatars/" + name; }
    // Carries the PNG signature but no decodable picture. The tests still expect an avatar path
    // for it, so the bytes need not form a valid image.
    static vktest::ServerReply Png() { return vktest::ServerReply::Bytes("\x89PNG\r\n\x1a\nimage", "image/png"); }
};

TEST_F(ChatRoomMembersTest, ViewersAnswerOnceAfterTheLastAvatarWhateverTheOrderAndFailures) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // One gate per photo lets the test choose the order in which the downloads finish.
    vktest::ReplyGate gates[3];
    server.RouteHandler("GET", "/avatars/a.png", gates[0].Hold(Png()));
    // The middle avatar fails, which must count as finished too, or the list would never be
    // delivered.
    server.RouteHandler("GET", "/avatars/b.png", gates[1].Hold(vktest::ServerReply::Status(404)));
    server.RouteHandler("GET", "/avatars/c.png", gates[2].Hold(Png()));
    Json::Value body;
    body["viewArr"].append(Member("v1", Photo("a.png"), true));
    body["viewArr"].append(Member("v2", Photo("b.png")));
    body["viewArr"].append(Member("v3", Photo("c.png")));
    server.Route("POST", kViewersPath, Reply("0", body));

    Members got;
    chat->QueryViewers("R1", 2, 30, Into(got));
    // Three held replies at once show that the downloads run side by side and that none has
    // finished yet.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return gates[0].Held() + gates[1].Held() + gates[2].Held() == 3; }));
    const auto req = LastTo(kViewersPath);
    EXPECT_EQ(req.Query("roomId"), "R1");
    EXPECT_EQ(req.Query("curPage"), "2");
    EXPECT_EQ(req.Query("numPerPage"), "30");

    // The avatars answer last to first; the list waits for all of them.
    for (int i : {2, 1}) {
        gates[i].Open();
        // Enough turns of the loop for an early answer to arrive and be caught by the check below.
        for (int k = 0; k < 50; ++k) trdtest::PumpOnce();
        EXPECT_EQ(got.calls, 0);
    }
    gates[0].Open();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return got.calls > 0; }));
    // The callback has run once by now; the extra turns would reveal a second call.
    for (int k = 0; k < 20; ++k) trdtest::PumpOnce();
    EXPECT_EQ(got.calls, 1);
    EXPECT_EQ(got.code, 0);
    // The rows keep the order of the reply although the downloads finished as c, b, a. The member
    // with the failed avatar stays in the list without a path.
    EXPECT_EQ(got.rows, (std::vector<std::string>{"v1|Name v1|" + Photo("a.png") + "|avatar|muted",
                                                  "v2|Name v2|" + Photo("b.png") + "|no avatar|",
                                                  "v3|Name v3|" + Photo("c.png") + "|avatar|"}));
    // Both downloads return identical bytes, yet the members must not share one file.
    EXPECT_NE(got.avatars[0], got.avatars[2]);
}

TEST_F(ChatRoomMembersTest, AnEmptyViewerListAnswersAtOnceAndAFailureWithoutText) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // The body is null and has no viewer array; that counts as an empty list, not as a failure.
    server.Route("POST", kViewersPath, Reply("0", Json::Value()));
    Members empty;
    chat->QueryViewers("R1", 1, 10, Into(empty));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return empty.calls > 0; }));
    EXPECT_EQ(empty.code, 0);
    EXPECT_TRUE(empty.rows.empty());
    // A result of 0 from rfind at position 0 means the path starts with the prefix, so anything
    // else passes.
    for (const auto& r : server.Requests()) EXPECT_NE(r.path.rfind("/avatars", 0), 0u) << "no avatar asked: " << r.path;

    server.Route("POST", kViewersPath, Reply("1001", Json::Value(), "busy"));
    Members failed;
    chat->QueryViewers("R1", 1, 10, Into(failed));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return failed.calls > 0; }));
    EXPECT_EQ(failed.code, 1001);
    // The code is handed on, but the server's "busy" is dropped.
    EXPECT_EQ(failed.text, "");
    EXPECT_TRUE(failed.rows.empty());
}

TEST_F(ChatRoomMembersTest, MutedMembersGoOutAsAGetAndKeepTheirFlagOff) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    server.Route("GET", "/avatars/m.png", Png());
    Json::Value body;
    // The reply marks this member as muted, yet the expected row ends without "muted": the flag is
    // not taken over for this list. The members also sit under "list" here, not under "viewArr" as
    // for the viewers.
    body["list"].append(Member("m1", Photo("m.png"), true));
    server.Route("GET", kForbidPath, Reply("0", body));
    Members got;
    chat->QueryForbidUsers("R1", 3, 50, Into(got));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return got.calls > 0; }));
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.rows, (std::vector<std::string>{"m1|Name m1|" + Photo("m.png") + "|avatar|"}));
    const auto req = LastTo(kForbidPath);
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.Query("pageNo"), "3");
    EXPECT_EQ(req.Query("pageSize"), "50");

    Json::Value found;
    // The search result uses a third array name and does keep the muted flag. The empty photo
    // leaves the avatar path empty, and the list is still delivered.
    found["viewerArr"].append(Member("s1", "", true));
    server.Route("POST", "/learn/app/clientapi/live/viewer/search.do", Reply("0", found));
    Members searched;
    chat->SearchViewer("R1", "张三", Into(searched));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return searched.calls > 0; }));
    EXPECT_EQ(searched.rows, (std::vector<std::string>{"s1|Name s1||no avatar|muted"}));
    EXPECT_EQ(LastTo("/learn/app/clientapi/live/viewer/search.do").Query("search"), "张三");
}

TEST_F(ChatRoomMembersTest, PersonCardFallsBackToTheNickNameAndFollowsUnlessTold) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    struct Case {
        const char* name;
        Json::Value body;
        std::string userName;
        bool follow;
    };
    Json::Value nick;
    nick["userName"] = "";
    nick["nickName"] = "Nick";
    nick["userImg"] = "img";
    nick["orgName"] = "Org";
    Json::Value unfollowed;
    unfollowed["userName"] = "Real";
    unfollowed["nickName"] = "Nick";
    unfollowed["isFollow"] = "0";
    // Copied from the record above so that the flag alone differs: there it is the text "0", here
    // the number 1, and both forms must be understood.
    Json::Value followed = unfollowed;
    followed["isFollow"] = 1;
    // The nickname is used when the name is empty, not whenever one is present: "Real" wins over
    // "Nick". A missing follow flag counts as following.
    const Case cases[] = {{"empty name, no follow flag", nick, "Nick", true},
                          {"follow flag 0", unfollowed, "Real", false},
                          {"follow flag as a number", followed, "Real", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Route("POST", kPersonPath, Reply("0", c.body));
        int calls = 0;
        // The deleter gives back the reference taken in the callback, including when an assertion
        // ends the test early.
        std::unique_ptr<PersonDetail, void (*)(PersonDetail*)> kept(nullptr, [](PersonDetail* p) { p->Release(); });
        chat->QueryPersonDetail("p9", [&](int code, std::string, PersonDetail* person) {
            ++calls;
            ASSERT_EQ(code, 0);
            // The service releases its own reference after the callback, so keeping the pointer
            // without this would leave it dangling. The lottery records work the other way round
            // and arrive with a reference the callback owns.
            person->AddRef();
            kept.reset(person);
        });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return calls > 0; }));
        // Stops before the record is read if the callback returned early on a failed assertion.
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->userId, "p9");
        EXPECT_EQ(kept->userName, c.userName);
        EXPECT_EQ(kept->isFollow, c.follow);
        EXPECT_EQ(kept->RefCount(), 1);  // the service let go of its own reference
        const auto req = LastTo(kPersonPath);
        // The caller passes just the searched id, so the service adds this one itself.
        EXPECT_EQ(req.Query("umId"), "u1");
        EXPECT_EQ(req.Query("searchedUserId"), "p9");
    }
    server.Route("POST", kPersonPath, Reply("1001", Json::Value(), "busy"));
    int code = 0;
    // A non-null dummy that is never dereferenced; it lets the last check prove that the callback
    // really passed null.
    PersonDetail* none = reinterpret_cast<PersonDetail*>(1);
    std::string text = "x";
    chat->QueryPersonDetail("p9", [&](int c, std::string t, PersonDetail* p) {
        code = c;
        text = std::move(t);
        none = p;
    });
    // The code starts at 0, which works as a wait condition because this request is expected to
    // fail.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != 0; }));
    EXPECT_EQ(code, 1001);
    EXPECT_EQ(text, "");
    EXPECT_EQ(none, nullptr);
}

// What a (code, text, flag) callback received.
struct Flagged {
    int calls = 0;
    int code = -1000;
    std::string text;
    // Starts as false, so the rows expecting true prove that the callback set it.
    bool flag = false;
};

TEST_F(ChatRoomMembersTest, RatingStatusAndAgreementMapTheirFailures) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Json::Value rated;
    rated["status"] = true;
    Json::Value agreed;
    agreed["result"] = 1;
    Json::Value notAgreed;
    notAgreed["result"] = 0;
    struct Case {
        const char* name;
        const char* path;
        vktest::ServerReply reply;
        int code;
        std::string text;
        bool flag;
    };
    // The two requests treat failures differently. The rating reduces a refusal and a network
    // failure to 1 without text, and takes server code 7 as already rated. The agreement check
    // keeps a refusal's code and text, and reports HTTP 500 as 3 with the network text.
    const Case cases[] = {
        {"rated", kRatingStatusPath, Reply("0", rated), 0, "", true},
        {"rating: nothing to rate counts as rated", kRatingStatusPath, Reply("7", Json::Value(), "none"), 0, "success",
         true},
        {"rating: a server refusal is 1", kRatingStatusPath, Reply("1001", Json::Value(), "busy"), 1, "", false},
        {"rating: a network failure is 1", kRatingStatusPath, vktest::ServerReply::Status(502), 1, "", false},
        {"agreement given", kCheckAgreementPath, Reply("0", agreed), 0, "", true},
        {"agreement not given", kCheckAgreementPath, Reply("0", notAgreed), 0, "", false},
        {"agreement: a refusal keeps its code and text", kCheckAgreementPath, Reply("1001", Json::Value(), "busy"),
         1001, "busy", false},
        {"agreement: a network failure", kCheckAgreementPath, vktest::ServerReply::Status(500), 3, "网络异常", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Route("POST", c.path, c.reply);
        Flagged got;
        auto cb = [&got](int code, std::string text, bool flag) {
            ++got.calls;
            got.code = code;
            got.text = std::move(text);
            got.flag = flag;
        };
        // The path also selects the method to call. Converting to a string compares the characters
        // instead of the pointers.
        if (std::string(c.path) == kRatingStatusPath) {
            chat->QueryRatingStatus("R1", cb);
        } else {
            chat->CheckAgreement(cb);
        }
        ASSERT_TRUE(trdtest::PumpUntil([&] { return got.calls > 0; }));
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.flag, c.flag);
    }
    // Agreeing follows the rating's rule: server code 1001 and HTTP 500 both become 1, with no
    // text.
    for (const auto& [reply, code] :
         {std::pair{Reply("0", Json::Value()), 0}, std::pair{Reply("1001", Json::Value(), "busy"), 1},
          std::pair{vktest::ServerReply::Status(500), 1}}) {
        server.Route("POST", kAgreePath, reply);
        sessiontest::Result agree;
        chat->Agree(sessiontest::Into(agree));
        ASSERT_TRUE(Wait(agree));
        EXPECT_EQ(agree.code, code);
        EXPECT_EQ(agree.text, "");
    }
}

TEST_F(ChatRoomMembersTest, SmallRoomRequestsSendTheirParametersAndPassTheCode) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // Wrapping the call in a function lets methods with different arguments share one loop. The
    // query holds just the parameters worth checking in that row; others may be sent as well.
    struct Case {
        const char* name;
        const char* path;
        std::function<void(ResultCallback)> call;
        std::vector<std::pair<std::string, std::string>> query;
    };
    // Several arguments change on the way out: window types 1 and 2 are sent as 0 and 1, and
    // follow and unfollow as 1 and 2. The rating text contains an ampersand and spaces, which must
    // arrive as one value and not split the query.
    const Case cases[] = {
        {"anonymous rating off",
         kRatingSavePath,
         [&](ResultCallback cb) { chat->SaveRating("R1", "9", "很好 & 清楚", false, cb); },
         {{"roomId", "R1"},
          {"rating", "9"},
          {"content", "很好 & 清楚"},
          {"source", "0"},
          {"isAnonymous", "0"},
          {"isSupportTenPoint", "1"}}},
        {"anonymous rating on",
         kRatingSavePath,
         [&](ResultCallback cb) { chat->SaveRating("R1", "3", "", true, cb); },
         {{"isAnonymous", "1"}, {"source", "0"}}},
        {"follow",
         kFollowPath,
         [&](ResultCallback cb) { chat->FollowUser(true, "p2", cb); },
         {{"beFollowedId", "p2"}, {"type", "1"}}},
        {"unfollow", kFollowPath, [&](ResultCallback cb) { chat->FollowUser(false, "p2", cb); }, {{"type", "2"}}},
        {"window type 1",
         kWindowTypePath,
         [&](ResultCallback cb) { chat->SetLiveWindowType("R1", 1, cb); },
         {{"roomId", "R1"}, {"type", "0"}}},
        {"window type 2",
         kWindowTypePath,
         [&](ResultCallback cb) { chat->SetLiveWindowType("R1", 2, cb); },
         {{"type", "1"}}},
        {"stop the auxiliary stream",
         kStopAuxPath,
         [&](ResultCallback cb) { chat->StopAuxStream("R1", cb); },
         {{"roomId", "R1"}}},
        {"mute a member",
         kForbidSendPath,
         [&](ResultCallback cb) { chat->ForbidUserSendMsg("R1", "v1", false, cb); },
         {{"roomId", "R1"}, {"userId", "v1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The routes refuse with 1002, because a callback that reported success regardless would
        // go unnoticed with code 0.
        server.Route("POST", c.path, Reply("1002", Json::Value(), "refused"));
        sessiontest::Result r;
        c.call(sessiontest::Into(r));
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(r.code, 1002);
        // Only the member mute hands the caller the server's text.
        EXPECT_EQ(r.text, std::string(c.path) == kForbidSendPath ? "refused" : "");
        const auto req = LastTo(c.path);
        EXPECT_EQ(req.method, "POST");
        for (const auto& [key, value] : c.query) EXPECT_EQ(req.Query(key), value) << key;
    }
}

TEST_F(ChatRoomMembersTest, FractionTableKeepsItsRows) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Json::Value body;
    Json::Value row;
    row["code"] = 1;
    row["name"] = "出勤";
    row["count"] = 12;
    row["fraction"] = "0.5";
    body["arr"].append(row);
    // Append stored a copy, so changing the code now affects the second row and leaves the first
    // at 1.
    row["code"] = 2;
    body["arr"].append(row);
    server.Route("POST", kFractionPath, Reply("0", body));
    int calls = 0;
    std::vector<RoomFractionItem> items;
    // The rows arrive by value and are moved out, so they can be checked after the callback has
    // returned.
    chat->QueryRoomFraction("R1", [&](int code, std::string, std::vector<RoomFractionItem> got) {
        ++calls;
        EXPECT_EQ(code, 0);
        items = std::move(got);
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls > 0; }));
    // A fatal check, since the lines below index both rows.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].code, 1);
    EXPECT_EQ(items[1].code, 2);
    EXPECT_EQ(items[0].name, "出勤");
    EXPECT_EQ(items[0].count, 12);
    // The fraction stays text, while the code and the count are read as numbers.
    EXPECT_EQ(items[0].fraction, "0.5");
}

}  // namespace
}  // namespace chatroomtest
