// The chat-room service's sign-in, hand-raising and roll-call requests against the loopback platform server, and the
// raise-hand list built from the current room.
#include <gtest/gtest.h>

#include <algorithm>

#include "Service/ChatRoom/MemAskData.h"
#include "Service/ChatRoom/MemberInfo.h"
#include "Service/ChatRoom/RaiseHandleUserInfo.h"
#include "Service/ChatRoom/SApplyPlayMem.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "support/PollUntil.h"
#include "support/ReplyGate.h"

namespace chatroomtest {
namespace {

// Each path serves twice, to script the reply and to look up the requests that arrived for it.
constexpr const char* kSignedListPath = "/learn/app/clientapi/live/signin/signedlist.do";
constexpr const char* kIsSignedPath = "/learn/app/clientapi/live/signin/isSigned.do";
constexpr const char* kRaiseHandListPath = "/learn/app/clientapi/live/raisehand/list.do";
constexpr const char* kPlayingPath = "/learn/app/clientapi/live/viewer/playingList.do";
constexpr const char* kRollCallPath = "/learn/app/clientapi/live/rollcall/random.do";

// Holds one answer of QuerySignedUsers as plain values. The code starts at -1000, which no
// scripted case yields; counts is "signed in/total/timing", and a row is "id|name|file", or
// "id|name|none" when the member has no avatar file.
struct Signed {
    int calls = 0;
    int code = -1000;
    std::string counts;
    bool isSigned = false;
    std::vector<std::string> rows;
};

class ChatRoomClassroomTest : public ChatRoomServerTest {
protected:
    // Avatars are addressed on the same loopback server, so a test can script, hold back or fail
    // each download like any other request.
    std::string Photo(const std::string& name) { return server.HttpUrl() + "/avatars/" + name; }
    // The bytes open with the PNG signature but hold no real picture. That is enough here, because
    // the tests look only at whether a member got a file.
    static vktest::ServerReply Png() { return vktest::ServerReply::Bytes("\x89PNG\r\n\x1a\nimage", "image/png"); }
    // Builds a list reply with one member per photo, numbered from 1 in the order given. Total and
    // timing are fixed, so two photos give the counts "2/40/60". The list is made an array up
    // front, so with no photos it is sent as an empty array and not left out.
    Json::Value SignedBody(const std::vector<std::string>& photos) {
        Json::Value body;
        body["signedInCount"] = static_cast<int>(photos.size());
        body["totalCount"] = 40;
        body["signTiming"] = 60;
        body["signedlist"] = Json::Value(Json::arrayValue);
        int n = 0;
        for (const std::string& photo : photos) {
            Json::Value m;
            // The number is raised here and read again for the name, so the first member is "s1"
            // with the name "S1".
            m["userId"] = "s" + std::to_string(++n);
            m["userName"] = "S" + std::to_string(n);
            m["userPhoto"] = photo;
            body["signedlist"].append(m);
        }
        return body;
    }
    // The callback keeps a reference to the record, which must therefore outlive the query. It
    // copies the members into strings while it runs, so no test depends on the raw pointers after
    // the callback has returned.
    IChatRoom::Callback<int, int, int, bool, std::vector<MemAskData*>&> Into(Signed& out) {
        return [&out](int code, std::string, int signedIn, int total, int timing, bool isSigned,
                      std::vector<MemAskData*>& members) {
            ++out.calls;
            out.code = code;
            out.counts = std::to_string(signedIn) + "/" + std::to_string(total) + "/" + std::to_string(timing);
            out.isSigned = isSigned;
            out.rows.clear();
            for (const MemAskData* m : members) {
                // The avatar is reduced to present or absent, since the tests expect a local file
                // without knowing its path.
                out.rows.push_back(m->userId + "|" + m->userName + "|" + (m->avatarUrl.empty() ? "none" : "file"));
            }
        };
    }
};

// The code -33 from the server becomes 9, while other codes such as 1001 pass through. The
// server's text is dropped in every case, and a refused list gives zero counts and no members.
TEST_F(ChatRoomClassroomTest, TheSignedListMapsItsCodesAndReadsItsMembers) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    struct Case {
        vktest::ServerReply reply;
        int code;
        std::string counts;
        size_t members;
    };
    const Case cases[] = {{Reply("-33", Json::Value(), "closed"), 9, "0/0/0", 0},
                          {Reply("1001", Json::Value(), "busy"), 1001, "0/0/0", 0},
                          {Reply("0", SignedBody({"a", "b"})), 0, "2/40/60", 2}};
    for (const Case& c : cases) {
        server.Route("POST", kSignedListPath, c.reply);
        int code = -1000;
        // A text that is not empty to begin with makes the check for an empty one below prove that
        // the callback really set it.
        std::string text = "x";
        std::string counts;
        std::vector<std::string> rows;
        chat->QuerySignedList("R1", 3, 20,
                              [&](int cd, std::string t, int a, int b, int d, std::vector<SApplyPlayMem*>& list) {
                                  code = cd;
                                  text = std::move(t);
                                  counts = std::to_string(a) + "/" + std::to_string(b) + "/" + std::to_string(d);
                                  for (const SApplyPlayMem* m : list) rows.push_back(m->anchorId + m->avatar);
                              });
        // The code doubles as the sign that the answer has come, which works because -1000 is not
        // among the expected codes.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(text, "");
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(rows.size(), c.members);
        // Page and page size must reach the server exactly as passed in, without a shift of the
        // page number.
        EXPECT_EQ(LastTo(kSignedListPath).Query("curPage"), "3");
        EXPECT_EQ(LastTo(kSignedListPath).Query("numPerPage"), "20");
    }
}

// One call covers the member list, the user's own sign-in state and a download for each avatar,
// and gives a single answer when all of them are finished. Only the list decides the code: a
// failed download or a failed state query just leaves its own value empty or false.
TEST_F(ChatRoomClassroomTest, SignedUsersAnswerAfterIsSignedAndEveryAvatarWithTheLocalFiles) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // No members: the answer waits for IsSigned alone.
    server.Route("POST", kSignedListPath, Reply("0", SignedBody({})));
    Json::Value yes;
    yes["result"] = true;
    server.Route("POST", kIsSignedPath, Reply("0", yes));
    Signed none;
    chat->QuerySignedUsers("R1", Into(none));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return none.calls > 0; }));
    EXPECT_EQ(none.code, 0);
    EXPECT_TRUE(none.isSigned);
    EXPECT_TRUE(none.rows.empty());
    // The caller passes no paging, so the service itself asks for the first page with 100 rows.
    EXPECT_EQ(LastTo(kSignedListPath).Query("curPage"), "1");
    EXPECT_EQ(LastTo(kSignedListPath).Query("numPerPage"), "100");
    EXPECT_EQ(server.RequestsTo(kIsSignedPath).size(), 1u);

    // Three members: four completions in any order; a failed avatar and a failed IsSigned still answer 0.
    vktest::ReplyGate gates[4];
    // Each gate keeps its reply back until it is opened, which lets the test choose the order of
    // completion. Gates 0 to 2 belong to the avatars a to c and gate 3 to the sign-in state.
    server.RouteHandler("GET", "/avatars/a.png", gates[0].Hold(Png()));
    server.RouteHandler("GET", "/avatars/b.png", gates[1].Hold(vktest::ServerReply::Status(404)));
    server.RouteHandler("GET", "/avatars/c.png", gates[2].Hold(Png()));
    // The refused state query must come out as isSigned false beside the code 0, and not as the
    // code 1001.
    server.RouteHandler("POST", kIsSignedPath, gates[3].Hold(Reply("1001", Json::Value(), "busy")));
    server.Route("POST", kSignedListPath, Reply("0", SignedBody({Photo("a.png"), Photo("b.png"), Photo("c.png")})));
    Signed three;
    chat->QuerySignedUsers("R1", Into(three));
    // All four requests must be waiting at the same time. If the service sent them one after
    // another, the first held reply would block the rest and the sum would never reach 4.
    ASSERT_TRUE(
        trdtest::PumpUntil([&] { return gates[0].Held() + gates[1].Held() + gates[2].Held() + gates[3].Held() == 4; }));
    // The avatar c, the sign-in state and the avatar a are let go first, out of order. After each
    // one the pumps give an answer that comes too early the time to show itself; the failing
    // avatar b stays out as the last completion.
    for (int i : {2, 3, 0}) {
        gates[i].Open();
        for (int k = 0; k < 50; ++k) trdtest::PumpOnce();
        EXPECT_EQ(three.calls, 0);
    }
    gates[1].Open();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return three.calls > 0; }));
    // Pumping on after the answer would reveal a second one.
    for (int k = 0; k < 20; ++k) trdtest::PumpOnce();
    EXPECT_EQ(three.calls, 1);
    EXPECT_EQ(three.code, 0);
    EXPECT_FALSE(three.isSigned);
    EXPECT_EQ(three.counts, "3/40/60");
    // The rows keep the order of the server's list, although c finished first and b last; only b,
    // whose download got a 404, is without a file.
    EXPECT_EQ(three.rows, (std::vector<std::string>{"s1|S1|file", "s2|S2|none", "s3|S3|file"}));

    // A failed list answers at once with its code.
    server.Route("POST", kSignedListPath, Reply("-33", Json::Value(), "closed"));
    Signed failed;
    // The list holds no members here, so there is no avatar to wait for, and the code is mapped
    // from -33 to 9 as in QuerySignedList.
    chat->QuerySignedUsers("R1", Into(failed));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return failed.calls > 0; }));
    EXPECT_EQ(failed.code, 9);
    EXPECT_EQ(failed.counts, "0/0/0");

    // An empty callback is safe.
    server.Route("POST", kSignedListPath, Reply("0", SignedBody({Photo("a.png")})));
    // The path was already asked several times in this test, so the wait compares with the count
    // so far. Without a callback, the arrival of the request is the only thing to wait for.
    const size_t lists = server.RequestsTo(kSignedListPath).size();
    chat->QuerySignedUsers("R1", nullptr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return server.RequestsTo(kSignedListPath).size() > lists; }));
    Settle();
}

// The service goes while IsSigned is out: its answer is dropped, the caller never hears, and the members held for it
// go with the dropped answer (the sanitizer build's leak check sees none left).
TEST_F(ChatRoomClassroomTest, SignedUsersHeldForIsSignedGoWithTheService) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // Pictures of their own: the avatars of other cases are in the file cache already.
    server.Route("GET", "/avatars/held1.png", Png());
    server.Route("GET", "/avatars/held2.png", Png());
    server.Route("POST", kSignedListPath, Reply("0", SignedBody({Photo("held1.png"), Photo("held2.png")})));
    Json::Value yes;
    yes["result"] = true;
    // Holding this one reply keeps the combined answer open for as long as the test needs.
    vktest::ReplyGate gate;
    server.RouteHandler("POST", kIsSignedPath, gate.Hold(Reply("0", yes)));
    Signed answer;
    chat->QuerySignedUsers("R1", Into(answer));
    // The state query has reached the server, so its answer is certainly outstanding when the
    // service expires.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return gate.Held() == 1; }));
    // The service must expire before the gate opens; the other way round the answer could still
    // reach the caller and the test would show nothing.
    ChatRoomServiceTestPeer::Expire(chat);
    gate.Open();
    // The downloads may still be on their way, so messages are pumped until both pictures have
    // been requested, counted together because their order does not matter.
    ASSERT_TRUE(vktest::PollUntil(
        [&] {
            trdtest::PumpOnce();
            return server.RequestsTo("/avatars/held1.png").size() + server.RequestsTo("/avatars/held2.png").size() == 2;
        },
        10'000));
    Settle();
    EXPECT_EQ(answer.calls, 0);
}

// The callback gets an untyped pointer to a bool. It is null on failure, which keeps "the switch
// is off" apart from "the state is not known".
TEST_F(ChatRoomClassroomTest, TheSignInSwitchesHandOverAPointerOnlyOnSuccess) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // The result is false on purpose: a pointer to false must still arrive as a pointer, and not
    // as null.
    Json::Value no;
    no["result"] = false;
    struct Case {
        const char* path;
        // Wrapping each call in the same signature lets one loop run the query, the opening and
        // the closing.
        std::function<void(IChatRoom::SignInStateCallback)> op;
        vktest::ServerReply reply;
        int code;
        std::string text;
        std::string value;
    };
    const std::string live = "/learn/app/clientapi/live/signin/";
    // The texts differ by operation. IsSignInOpen gives an empty text even when the server sent
    // "x", CloseSignIn passes the server's "busy" on, and the HTTP status 500 on OpenSignIn gives
    // the code 3 with the client's own network error text.
    const Case cases[] = {
        {"isOpen.do", [&](auto cb) { chat->IsSignInOpen("R1", cb); }, Reply("0", no), 0, "", "false"},
        {"isOpen.do", [&](auto cb) { chat->IsSignInOpen("R1", cb); }, Reply("3", Json::Value(), "x"), 3, "", "null"},
        {"open.do", [&](auto cb) { chat->OpenSignIn("R1", cb); }, vktest::ServerReply::Status(500), 3, "网络异常",
         "null"},
        {"close.do", [&](auto cb) { chat->CloseSignIn("R1", cb); }, Reply("1001", Json::Value(), "busy"), 1001, "busy",
         "null"},
    };
    for (const Case& c : cases) {
        server.Route("POST", live + c.path, c.reply);
        int code = -1000;
        std::string text;
        std::string value;
        c.op([&](int cd, std::string t, void* p) {
            code = cd;
            text = std::move(t);
            // The value is read through the pointer inside the callback, and only after the null
            // check; nothing keeps the pointer afterwards.
            value = p ? (*static_cast<bool*>(p) ? "true" : "false") : "null";
        });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
        EXPECT_EQ(code, c.code) << c.path;
        EXPECT_EQ(text, c.text) << c.path;
        EXPECT_EQ(value, c.value) << c.path;
    }
}

// The list comes from two sources, the server through QueryRaiseHandList and the current room
// through GetRaiseHandUsers. Both deliver the same entry type, so one callback serves for all the
// checks.
TEST_F(ChatRoomClassroomTest, RaiseHandListsReadTheServerAndTheRoom) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Json::Value body;
    // The status travels as text. The entry "h2" has "2" and is read as 2, while "h" has an empty
    // status and is read as 0 without being dropped.
    for (const char* status : {"2", ""}) {
        Json::Value e;
        e["userId"] = std::string("h") + status;
        e["status"] = status;
        // Appending to a value that is still null turns it into an array, so the list needs no
        // setup.
        body["viewArr"].append(e);
    }
    server.Route("POST", kRaiseHandListPath, Reply("0", body));
    std::vector<std::string> rows;
    int code = -1000;
    std::string text;
    // The rows are cleared on each call, so a check sees only the latest answer and an empty list
    // really removes the rows of the one before.
    auto into = [&](int c, std::string t, const std::vector<RaiseHandleUserInfo*>& list) {
        code = c;
        text = std::move(t);
        rows.clear();
        for (const RaiseHandleUserInfo* e : list) rows.push_back(e->userId + ":" + std::to_string(e->status));
    };
    chat->QueryRaiseHandList("R1", 0, 10000, into);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
    EXPECT_EQ(rows, (std::vector<std::string>{"h2:2", "h:0"}));
    // Page 0 is sent as it is; it is not raised to 1.
    EXPECT_EQ(LastTo(kRaiseHandListPath).Query("curPage"), "0");
    EXPECT_EQ(LastTo(kRaiseHandListPath).Query("numPerPage"), "10000");
    server.Route("POST", kRaiseHandListPath, Reply("7", Json::Value(), "none"));
    // The code must be reset before the second query, or the wait would end at once on the first
    // answer.
    code = -1000;
    chat->QueryRaiseHandList("R1", 1, 10, into);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
    // The server's code 7 becomes the success code 0 with an empty list, and its text "none" is
    // replaced by "success".
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, "success");
    EXPECT_TRUE(rows.empty());

    // The viewers on stage: code 7 is an empty success.
    server.Route("POST", kPlayingPath, Reply("7", Json::Value(), "none"));
    int playingCode = -1000;
    std::string playingText;
    chat->QueryPlayingViewers("R1", [&](int c, std::string t, std::vector<MemberInfo*> list) {
        playingCode = c;
        playingText = std::move(t);
        EXPECT_TRUE(list.empty());
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return playingCode != -1000; }));
    EXPECT_EQ(playingCode, 0);
    EXPECT_EQ(playingText, "success");

    // From the room: prepared raise-hand viewers, applications, then a raise-hand check.
    code = -1000;
    // This call answers before it returns, so nothing is pumped. No room has been entered yet,
    // which gives the code 1.
    chat->GetRaiseHandUsers(into);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(rows.empty());
    ChatRoomDetail* room = EnterParsedRoom(RoomBody("R1"));
    // A applied and B was invited. Only A may appear in the list below, since an invited viewer
    // raised no hand.
    room->preparedViewers.emplace_back("A", "A", "", Type_ViewerApply);
    room->preparedViewers.emplace_back("B", "B", "", Type_ViewerInvited);
    room->viewerApplies.emplace_back("C", "C", "", Type_ViewerApply);
    room->viewerApplies.emplace_back("D", "D", "", Type_ViewerApply);
    // The user whose readiness is being checked is held apart from the two lists, so the service
    // has to add this entry on its own.
    room->currentPrepareCheck = std::make_unique<PreparePlayUser>("E", "E", "", "ctx", Type_ViewerApply);
    chat->GetRaiseHandUsers(into);
    EXPECT_EQ(code, 0);
    // The status tells where each user stands: 2 for A, who is prepared for the stage, 0 for the
    // waiting C and D, and 1 for E, who is being checked. The order is prepared, waiting, checked.
    EXPECT_EQ(rows, (std::vector<std::string>{"A:2", "C:0", "D:0", "E:1"}));
}

TEST_F(ChatRoomClassroomTest, RollCallMapsTheGenderAndSearchViewersIsSearchViewer) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Json::Value body;
    // Only the capital letters count: "F" gives 2 and "M" gives 1, while the small "f" and the
    // empty text both give 0.
    for (const char* sex : {"F", "M", "f", ""}) {
        Json::Value e;
        e["userId"] = std::string("r") + sex;
        e["sex"] = sex;
        body["viewArr"].append(e);
    }
    server.Route("POST", kRollCallPath, Reply("0", body));
    std::vector<std::string> rows;
    int code = -1000;
    std::string text;
    chat->RandomRollCall("R1", [&](int c, std::string t, const std::vector<RandomUserInfo>& list) {
        code = c;
        text = std::move(t);
        for (const RandomUserInfo& u : list) rows.push_back(u.userId + ":" + std::to_string(u.sex));
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, "success");
    EXPECT_EQ(rows, (std::vector<std::string>{"rF:2", "rM:1", "rf:0", "r:0"}));

    // One forbidden viewer is enough to compare the two searches, as both get the same scripted
    // reply.
    Json::Value found;
    Json::Value m;
    m["userId"] = "s1";
    m["isForbid"] = true;
    found["viewerArr"].append(m);
    server.Route("POST", "/learn/app/clientapi/live/viewer/search.do", Reply("0", found));
    std::vector<std::string> results[2];
    int answered = 0;
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value because the callbacks run after the loop has moved on; by
        // reference both would use a variable that is gone.
        auto cb = [&, i](int c, std::string t, std::vector<MemberInfo*> list) {
            ++answered;
            // Code and text are joined, so "0" as the first entry also proves that the text is
            // empty.
            results[i].push_back(std::to_string(c) + t);
            for (const MemberInfo* e : list) results[i].push_back(e->userId + (e->isForbid ? "m" : ""));
        };
        if (i == 0) chat->SearchViewer("R1", "张", cb);
        if (i == 1) chat->SearchViewers("R1", "张", cb);
    }
    // Both answers must be in before the comparison; they may arrive in either order, since each
    // writes to its own list.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return answered == 2; }));
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[1], (std::vector<std::string>{"0", "s1m"}));
}

}  // namespace
}  // namespace chatroomtest
