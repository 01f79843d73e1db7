// The page object `android` and the client's answers, with real pages from the loopback server running in WebKit:
// user info for the page's callback, script errors for wrong arguments, unknown callbacks, submitExam, the log and
// transfer messages' arguments, and the checks that keep the session away from foreign pages and sub-frames.
#include <gtest/gtest.h>

#include "OsrTestHost.h"
#include "UI/cef/CefAppHanler.h"
#include "browser/Api.h"
#include "browser/ProcessMessage.h"
#include "src/LogCapture.h"

namespace {

using namespace ceftest;

// Runs real pages that call the `android` object and follows each call from the renderer to the
// browser side and back. Setup fills the session and settings from which the init info is built; a
// page's call then sends a request, the browser side answers or refuses it, and the page's
// callback writes to its global `report`. Tests read that report and the handled flags recorded on
// both sides. Session values must be in place before a page asks, so tests that change them do so
// before loading.
class PageBridgeTest : public OsrFixture {
protected:
    void SetUp() override {
        OsrFixture::SetUp();
        User().userId = "U1";
        User().sid = "SIDSECRET42";
        // Deliberately unlike the company's "E9" below, so the answer shows which of the two
        // records the id was taken from.
        User().enterpriseId = "E-record";
        SessionDouble::Create()->hasCompany = true;
        SessionDouble::Create()->company.enterpriseId = "E9";
        SessionDouble::Create()->person.userName = "张三";
        SessionDouble::Create()->person.userImg = "https://img.example/u1.png";
        Global()->SetString("server.quibra.app.host", "api.example");
        Global()->SetString("server.quibra.app.port", "8443");
    }
    // Answers to `name` from the side `target`, for browser `id` only.
    std::vector<bool> AnswersOf(int id, const std::string& name, browser::ProcessId target) {
        std::vector<bool> answers;
        for (const auto& m : browser::test::Messages()) {
            // Unlike Answers, this also compares the browser id, which is needed when both
            // controls receive the same message.
            if (m.name == name && m.target == target && m.browserId == id) answers.push_back(m.handled);
        }
        return answers;
    }
};

TEST_F(PageBridgeTest, FetchUserInfoCallsTheNamedCallbackWithTheTwelveStringsInOrder) {
    ServePage("/user", "user_info.html");
    ASSERT_TRUE(LoadAndWait(web_, Url("/user")));
    // The report is an empty array until the callback runs, so any other text means that the
    // answer has arrived.
    ASSERT_TRUE(PumpUntil([&] { return Report(web_) != "[]"; }));
    // The order is a contract with the pages, since the callback takes its values by position. The
    // fourth is "E9", from the current company and not from the user record.
    EXPECT_EQ(Report(web_),
              R"([{"args":["U1","SIDSECRET42","live","E9","https://api.example:8443/","#3790e0","#3790e0","",)"
              R"("3.6.8","1","https://img.example/u1.png","张三"],"plainCall":true}])");
    // One request handled on the browser side and one response handled in the renderer make up the
    // full round trip.
    EXPECT_EQ(Answers("get_init_info_req"), std::vector<bool>{true});
    EXPECT_EQ(Answers("get_init_info_resp", browser::PID_RENDERER), std::vector<bool>{true});
}

TEST_F(PageBridgeTest, WithoutACurrentCompanyOrPersonRecordTheAnswerCarriesEmptyStrings) {
    // Only the flag is cleared and the company still holds "E9", so the empty string below shows
    // that the flag decides. The user record's "E-record" is not used in its place.
    SessionDouble::Create()->hasCompany = false;
    SessionDouble::Create()->person = PersonInfo();
    ServePage("/user", "user_info.html");
    ASSERT_TRUE(LoadAndWait(web_, Url("/user")));
    ASSERT_TRUE(PumpUntil([&] { return Report(web_) != "[]"; }));
    EXPECT_EQ(Report(web_), R"([{"args":["U1","SIDSECRET42","live","","https://api.example:8443/","#3790e0",)"
                            R"("#3790e0","","3.6.8","1","",""],"plainCall":true}])");
}

TEST_F(PageBridgeTest, TheBaseUrlIsPlainHttpInTheFifthTestEnvironmentAndHasNoPortWithoutOne) {
    Global()->SetString("server.quibra.env", "stg5");
    Global()->SetString("server.quibra.app.port", "");
    EXPECT_EQ(BrowserHandler::PlatformBaseUrl(), "http://api.example/");
    Global()->SetString("server.quibra.env", "prod");
    EXPECT_EQ(BrowserHandler::PlatformBaseUrl(), "https://api.example/");
}

TEST_F(PageBridgeTest, AFunctionObjectNothingOrANumberInsteadOfANameThrowsInThePage) {
    ServePage("/bad", "bad_arguments.html");
    ASSERT_TRUE(LoadAndWait(web_, Url("/bad")));
    // Lets any message the page might have sent be recorded, so that the empty request list below
    // means something.
    Settle();
    // One error for each bad call, thrown in the page before a message goes out.
    EXPECT_EQ(Report(web_), R"(["param 1 is not function","param 1 is not function","param 1 is not function"])");
    EXPECT_TRUE(Answers("get_init_info_req").empty()) << "nothing was sent";
}

TEST_F(PageBridgeTest, AnUnknownCallbackNameIsAnsweredSilently) {
    ServePage("/unknown", "unknown_callback.html");
    ASSERT_TRUE(LoadAndWait(web_, Url("/unknown")));
    // The page's callback never runs, so the renderer's answer is the only sign that the round
    // trip is over.
    ASSERT_TRUE(PumpUntil([&] { return Answers("get_init_info_resp", browser::PID_RENDERER).size() == 1; }));
    EXPECT_EQ(Answers("get_init_info_resp", browser::PID_RENDERER), std::vector<bool>{true});
    // The response counts as handled, yet the report holds only the page's own entry: the unknown
    // name raises no error there.
    EXPECT_EQ(Report(web_), R"(["asked"])");
}

TEST_F(PageBridgeTest, SubmitExamCallsTheFunctionWithWindowOnlyWhereItIsDefined) {
    ServePage("/exam", "exam.html");
    ServePage("/plain", "plain.html");
    ASSERT_TRUE(LoadAndWait(web_, Url("/exam")));
    ASSERT_TRUE(LoadAndWait(web2_, Url("/plain")));
    web_->SubmitExam();
    web2_->SubmitExam();
    // The two renderers may answer in either order, so the test waits for both and then separates
    // them by browser id.
    ASSERT_TRUE(PumpUntil([&] { return Answers("submit_exam", browser::PID_RENDERER).size() == 2; }));
    EXPECT_EQ(Report(web_), R"(["window"])");
    EXPECT_EQ(AnswersOf(BrowserId(web_), "submit_exam", browser::PID_RENDERER), std::vector<bool>{true});
    // A page without the function leaves the message unhandled.
    EXPECT_EQ(AnswersOf(BrowserId(web2_), "submit_exam", browser::PID_RENDERER), std::vector<bool>{false});
}

TEST_F(PageBridgeTest, AHostOutsideTheListGetsNoInitInfoWhileAListedHostDoes) {
    // Opened before the first load, so the search for the session id at the end covers the refused
    // request and the granted one.
    LogCapture capture;
    ServePage("/user", "user_info.html");
    // The same server and page as Url("/user"), reached under a host name that is not listed.
    const std::string foreign = "http://localhost:" + std::to_string(server_.HttpPort()) + "/user";
    ASSERT_TRUE(LoadAndWait(web_, foreign));
    ASSERT_TRUE(PumpUntil([&] { return Answers("get_init_info_req").size() == 1; }));
    EXPECT_EQ(Answers("get_init_info_req"), std::vector<bool>{false});
    EXPECT_TRUE(capture.Contains("init info refused to a page on host \"localhost\"")) << capture.All();
    ASSERT_TRUE(LoadAndWait(web2_, Url("/user")));
    ASSERT_TRUE(PumpUntil([&] { return Report(web2_) != "[]"; }));
    // Checked after the second page has its answer, which gives a wrongly sent one time to arrive.
    EXPECT_EQ(Report(web_), "[]") << "the foreign page never got an answer";
    EXPECT_EQ(capture.Count("SIDSECRET42"), 0u) << "no session id in any log line";
}

// A sub-frame of a listed host gets no init info, and its document does not take the main frame's place: the
// main frame asks afterwards and its callback is the one called.
TEST_F(PageBridgeTest, ASubFrameGetsNoInitInfoAndTheAnswersStillReachTheMainFrame) {
    LogCapture capture;
    ServePage("/asks", "frame_asks.html");
    ServePage("/frame_inner.html", "frame_inner.html");
    ASSERT_TRUE(LoadAndWait(web_, Url("/asks")));
    // The one request so far is the sub-frame's; the main frame does not ask until the script
    // below.
    ASSERT_TRUE(PumpUntil([&] { return Answers("get_init_info_req").size() == 1; }));
    EXPECT_EQ(Answers("get_init_info_req"), std::vector<bool>{false});
    EXPECT_TRUE(capture.Contains("init info refused to a sub-frame")) << capture.All();
    // Asked only after the sub-frame's document has loaded, so an answer sent to the wrong frame
    // would leave this report empty.
    Script(BrowserId(web_), "android.fetchUserInfo('cb'); 1");
    ASSERT_TRUE(PumpUntil([&] { return Report(web_) != "[]"; }));
    EXPECT_EQ(Report(web_), R"(["main U1"])");
}

// A browser-side client that records the messages and their arguments.
class RecordingClient : public browser::Client {
public:
    // Argument 0 is the browser id as a number and the strings start at 1, hence the loop's first
    // index. Returning false leaves each message marked as not handled, which does not disturb the
    // test because it reads only `received`.
    bool OnProcessMessageReceived(browser::BrowserPtr browser, std::shared_ptr<browser::Frame>, browser::ProcessId,
                                  browser::ProcessMessagePtr m) override {
        std::vector<std::string> args;
        const browser::ListValue* list = m->GetArgumentList();
        for (size_t i = 1; i < list->GetSize(); ++i) args.push_back(list->GetString(i));
        received.push_back({m->GetName(), list->GetInt(0), browser->GetIdentifier(), args});
        return false;
    }
    struct Message {
        std::string name;
        int id;
        int browserId;
        std::vector<std::string> args;
    };
    std::vector<Message> received;
};

TEST_F(PageBridgeTest, LogAndTransferMessagesCarryTheBrowserIdAndEmptyStringsForMissingArguments) {
    ServePage("/track", "track_and_transfer.html");
    // Stands in for the control's handler, so the messages are seen just as the renderer sent
    // them.
    auto client = std::make_shared<RecordingClient>();
    browser::WindowInfo info;
    info.SetAsWindowless(nullptr);
    ASSERT_TRUE(browser::cef_browser_host_create_browser(info, client, Url("/track"), {}, nullptr));
    // Two log messages, one transfer and one close request, in the order the page makes them.
    ASSERT_TRUE(PumpUntil([&] { return client->received.size() == 4; }));
    const int id = client->received[0].browserId;
    EXPECT_EQ(client->received[0].name, "log");
    // The id sent as an argument must match the browser that delivered the message.
    EXPECT_EQ(client->received[0].id, id);
    // A log message has three strings whatever the page passed, so a call with "a" alone is padded
    // with two empty ones.
    EXPECT_EQ(client->received[0].args, (std::vector<std::string>{"a", "", ""}));
    EXPECT_EQ(client->received[1].args, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(client->received[2].name, "transferParam");
    EXPECT_EQ(client->received[2].args, std::vector<std::string>{""});
    EXPECT_EQ(client->received[3].name, "close_window");
    EXPECT_EQ(client->received[3].id, id);
}

}  // namespace
