// The chat-room service's screen, web-file and secret-room requests against the loopback platform server, and the
// deleted-room notice of the room status poller.
#include <gtest/gtest.h>

#include "Service/ChatRoom/DataCheckRecret.h"
#include "Service/ChatRoom/EtsDocItem.h"
#include "Service/ChatRoom/LiveRoomStatus.h"
#include "Service/ChatRoom/SLecturer.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

// Drives the service held in chat through calls that end in a callback, with the platform's answer
// fixed beforehand by server.Route. A test sets the reply, makes the call inside Wait, which pumps
// until the callback has delivered a text, and compares code, message and data folded into that
// one string. LastTo then shows what was really sent, so both directions of a request are checked.
// Routing a path again replaces its reply, which is how one test walks through success, platform
// errors and HTTP failures. The deleted-room test needs no route: it calls the poller's handler
// directly and pumps for the event.
constexpr const char* kLive = "/learn/app/clientapi/live/";

class ChatRoomSecretTest : public ChatRoomServerTest {
protected:
    // Hands op a callback that stores its text, then pumps until that text is non-empty. An empty
    // string means "not answered yet", so whatever op passes on must hold at least one character;
    // the tests ensure it by putting the code in front. A call that never answers fails the EXPECT
    // and returns "".
    template <class Op>
    std::string Wait(Op op) {
        std::string got;
        op([&](std::string text) { got = std::move(text); });
        EXPECT_TRUE(trdtest::PumpUntil([&] { return !got.empty(); }));
        return got;
    }
    // Adapts a plain code-and-text callback to Wait. The "|" keeps an empty message visible: code
    // 0 with no text gives "0|", while code 1001 with "busy" gives "1001|busy".
    ResultCallback Text(std::function<void(std::string)> done) {
        return [done](int code, std::string text) { done(std::to_string(code) + "|" + text); };
    }
};

TEST_F(ChatRoomSecretTest, APassCodeArrivesIntactAndNeverReachesTheLog) {
    LogCapture log;
    // A fatal assertion inside a helper returns from that helper alone; the macro ends the test as
    // well, so nothing below runs without a logged-in service.
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    const std::string path = std::string(kLive) + "secret/checkSecretRole.do";
    // The "&" and "=" would split the query into other parameters if sent raw, and the space and
    // the non-ASCII characters need escaping too.
    const std::string pass = "a&b=c 密码";
    Json::Value body;
    body["secretType"] = 1;
    body["authorizeStatus"] = 2;
    // Sent as a string on purpose: the parsed heartbeatTime must still come out as the number
    // 30000.
    body["heartbeatTime"] = "30000";
    server.Route("POST", path, Reply("0", body));
    // Prints the result object as type:status:heartbeat, or "null" when the callback gets no
    // object, so a failed check cannot pass for one with zero fields.
    auto check = [&](auto done) {
        chat->CheckSecretRole("R1", pass, [done](int code, std::string text, DataCheckRecret* r) {
            done(std::to_string(code) + "|" + text + "|" +
                 (r ? std::to_string(r->secretType) + ":" + std::to_string(r->authorizeStatus) + ":" +
                          std::to_string(r->heartbeatTime)
                    : "null"));
        });
    };
    EXPECT_EQ(Wait(check), "0||1:2:30000");
    // Query gives the decoded value, so equality here proves that the escaping survived the round
    // trip.
    EXPECT_EQ(LastTo(path).Query("secretValue"), pass);
    EXPECT_EQ(LastTo(path).Query("roomId"), "R1");
    // The reply handler failing (a reply that is no JSON makes the HTTP service log the URL) shows no pass code either.
    server.Route("POST", path, vktest::ServerReply::Text("not json"));
    EXPECT_EQ(Wait(check), "6|json格式错误|null");
    server.Route("POST", path, vktest::ServerReply::Status(500));
    EXPECT_EQ(Wait(check), "3|网络异常|null");
    // Proves that the request's URL did reach the log; without it the absence checks below would
    // also pass on an empty log.
    EXPECT_TRUE(log.Contains("secretValue=")) << log.All();
    // Looks for the raw code and for escaped fragments. The first fragment stops before the space,
    // so it matches whether a space is written as "+" or "%20"; the last is the UTF-8 escape of 密.
    for (const std::string& piece : {std::string("a%26b%3Dc"), pass, std::string("%E5%AF%86")}) {
        EXPECT_FALSE(log.Contains(piece)) << piece << "\n" << log.All();
    }
}

TEST_F(ChatRoomSecretTest, ScreensAndTheEnterpriseLimit) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    const std::string use = std::string(kLive) + "screen/useScreen.do";
    server.Route("POST", use, Reply("1001", Json::Value(), "in use"));
    EXPECT_EQ(Wait([&](auto done) { chat->UseScreen("G1", Text(done)); }), "1001|in use");
    EXPECT_EQ(LastTo(use).Query("screenId"), "G1");

    const std::string downloaded = std::string(kLive) + "screen/downloadComplete.do";
    // With no message in the reply, the caller gets the default text even though the code is 0.
    Json::Value noMessage;
    noMessage["code"] = "0";
    server.Route("POST", downloaded, vktest::ServerReply::Json(noMessage));
    EXPECT_EQ(Wait([&](auto done) { chat->ScreenDownloadComplete("G1", Text(done)); }), "0|网络异常，请稍后重试");
    server.Route("POST", downloaded, vktest::ServerReply::Status(500));
    EXPECT_EQ(Wait([&](auto done) { chat->ScreenDownloadComplete("G1", Text(done)); }), "3|网络异常，请稍后重试");

    const std::string limit = std::string(kLive) + "checkViewerReachEnterpriseLimit.do";
    Json::Value pass0;
    pass0["pass"] = "0";
    Json::Value pass2;
    pass2["pass"] = "2";
    struct Case {
        vktest::ServerReply reply;
        std::string answer;
    };
    // A room is shut by just one of these answers, code 0 with pass "0". Platform errors such as
    // 1001 or 7 let the viewer in, and the caller sees them as code 0 and "success".
    const Case cases[] = {{Reply("0", pass0), "0|success|shut"},
                          {Reply("0", pass2), "0|success|pass"},
                          {Reply("1001", Json::Value(), "x"), "0|success|pass"},
                          {Reply("7", Json::Value(), "x"), "0|success|pass"}};
    for (const Case& c : cases) {
        server.Route("POST", limit, c.reply);
        EXPECT_EQ(Wait([&](auto done) {
                      chat->CheckViewerReachEnterpriseLimit("R1", [done](int code, std::string text, bool pass) {
                          done(std::to_string(code) + "|" + text + "|" + (pass ? "pass" : "shut"));
                      });
                  }),
                  c.answer);
    }
}

TEST_F(ChatRoomSecretTest, WebFilesLecturersAndSecretFiles) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    struct Case {
        std::string path;
        std::function<void(ResultCallback)> op;
        // Expected parameters in the order roomId|fileId|pageNo|flowType, where an absent one
        // reads as empty. OpenWebFileFlow with an empty file id and flow type 5 therefore gives
        // "R1|||5".
        std::string query;
    };
    const Case cases[] = {
        {"webfile/open.do", [&](ResultCallback cb) { chat->OpenWebFile("R1", "F1", cb); }, "R1|F1||"},
        {"webfile/pageUp.do", [&](ResultCallback cb) { chat->WebFilePageUp("R1", "F1", 3, cb); }, "R1|F1|3|"},
        {"webfile/close.do", [&](ResultCallback cb) { chat->CloseWebFile("R1", "F1", cb); }, "R1|F1||"},
        {"webfile/flowOpen.do", [&](ResultCallback cb) { chat->OpenWebFileFlow("R1", "", 5, cb); }, "R1|||5"},
        {"webfile/flowClose.do", [&](ResultCallback cb) { chat->CloseWebFileFlow("R1", cb); }, "R1|||"},
        {"secret/heartbeat.do", [&](ResultCallback cb) { chat->SecretHeartbeat("R1", cb); }, "R1|||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.Route("POST", kLive + c.path, Reply("1001", Json::Value(), "busy"));
        EXPECT_EQ(Wait([&](auto done) { c.op(Text(done)); }), "1001|busy");
        const auto req = LastTo(kLive + c.path);
        EXPECT_EQ(
            req.Query("roomId") + "|" + req.Query("fileId") + "|" + req.Query("pageNo") + "|" + req.Query("flowType"),
            c.query);
        // The joined string above cannot tell a missing fileId from an empty one, so its presence
        // is checked separately.
        EXPECT_FALSE(req.HasQuery("fileId") && req.Query("fileId").empty()) << "empty values are left out";
        server.Route("POST", kLive + c.path, Reply("0", Json::Value()));
        EXPECT_EQ(Wait([&](auto done) { c.op(Text(done)); }), "0|");
    }

    const std::string authorize = std::string(kLive) + "secret/authorizeLecturer.do";
    server.Route("POST", authorize, Reply("0", Json::Value()));
    EXPECT_EQ(Wait([&](auto done) { chat->AuthorizeLecturer("R1", "L1", "E1", 1, Text(done)); }), "0|");
    EXPECT_EQ(LastTo(authorize).Query("status"), "1");
    EXPECT_EQ(LastTo(authorize).Query("enterpriseId"), "E1");

    Json::Value lecturers;
    Json::Value l;
    l["userId"] = "L1";
    l["enterpriseId"] = "E1";
    l["name"] = "Lee";
    l["status"] = "1";
    // The list sits under "data" inside the reply's body, not as the body itself.
    lecturers["data"].append(l);
    const std::string lecturerPath = std::string(kLive) + "secret/lecturerList.do";
    server.Route("GET", lecturerPath, Reply("0", lecturers));
    EXPECT_EQ(Wait([&](auto done) {
                  // The items are read while the callback runs and copied into text; no pointer is
                  // kept after it returns.
                  chat->QueryLecturerList("R1", [done](int code, std::string, std::vector<SLecturer*> list) {
                      std::string text = std::to_string(code);
                      for (const SLecturer* s : list)
                          text += "|" + s->userId + s->enterpriseId + s->name + std::to_string(s->status);
                      done(text);
                  });
              }),
              "0|L1E1Lee1");
    EXPECT_EQ(LastTo(lecturerPath).method, "GET");

    const std::string filesPath = std::string(kLive) + "secret/webfile/fileList.do";
    Json::Value files;
    Json::Value f;
    f["id"] = "D1";
    f["filename"] = "a.pdf";
    f["url"] = "https://x/a.pdf";
    files["data"].append(f);
    server.Route("GET", filesPath, Reply("0", files));
    // Both kinds of file use the same path and differ in the isMultimedia flag alone.
    for (bool multimedia : {false, true}) {
        EXPECT_EQ(Wait([&](auto done) {
                      chat->QuerySecretWebFileList("R1", multimedia,
                                                   [done](int code, std::string, std::vector<EtsDocItem*> list) {
                                                       std::string text = std::to_string(code);
                                                       for (const EtsDocItem* d : list)
                                                           text += "|" + d->id + d->filename + d->url;
                                                       done(text);
                                                   });
                  }),
                  "0|D1a.pdfhttps://x/a.pdf");
        EXPECT_EQ(LastTo(filesPath).method, "GET");
        EXPECT_EQ(LastTo(filesPath).Query("isMultimedia"), multimedia ? "1" : "0");
    }
    // No "data": an empty list.
    server.Route("GET", filesPath, Reply("0", Json::Value(Json::objectValue)));
    EXPECT_EQ(Wait([&](auto done) {
                  chat->QuerySecretWebFileList("R1", false,
                                               [done](int code, std::string, std::vector<EtsDocItem*> list) {
                                                   // Prints the size, so "0|0" means code 0 with no
                                                   // items.
                                                   done(std::to_string(code) + "|" + std::to_string(list.size()));
                                               });
              }),
              "0|0");
}

TEST_F(ChatRoomSecretTest, ADeletedRoomLogsOnceAndFiresEventZeroOnALaterTurn) {
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    std::vector<std::string> reports;
    chat->OnGroupReport += [&](std::string id) { reports.push_back(id); };
    // The status poller reports the room deleted.
    ChatRoomServiceTestPeer::RoomStatus(chat)->RoomDeleted("R1");
    EXPECT_TRUE(reports.empty()) << "the event waits for a later turn";
    // The log line is written during the call itself, before the event fires.
    EXPECT_EQ(log.Count("[room deleted] roomId:R1"), 1u) << log.All();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !reports.empty(); }));
    // PumpUntil stops at the first report; ten more turns give a duplicate event the chance to
    // show up in the comparison below.
    for (int i = 0; i < 10; ++i) trdtest::PumpOnce();
    EXPECT_EQ(reports, std::vector<std::string>{"R1"});
}

}  // namespace
}  // namespace chatroomtest
