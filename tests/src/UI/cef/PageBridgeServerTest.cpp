// The page object `android` and the client's answers, with pages served by the loopback server: user info for
// the page's callback, script errors, unknown callbacks, submitExam, the log and transfer messages' arguments,
// and the host check that keeps the session away from foreign pages.
#include <gtest/gtest.h>

#include "OsrTestHost.h"
#include "UI/cef/CefAppHanler.h"
#include "browser/Api.h"
#include "browser/ProcessMessage.h"
#include "src/LogCapture.h"

namespace {

using namespace ceftest;
using browser::Page;
using browser::ScriptValue;

class PageBridgeTest : public OsrFixture {
protected:
    void SetUp() override {
        OsrFixture::SetUp();
        User().userId = "U1";
        User().sid = "SIDSECRET42";
        User().enterpriseId = "E-record";
        SessionDouble::Create()->hasCompany = true;
        SessionDouble::Create()->company.enterpriseId = "E9";
        SessionDouble::Create()->person.userName = "张三";
        SessionDouble::Create()->person.userImg = "https://img.example/u1.png";
        Global()->SetString("server.quibra.app.host", "api.example");
        Global()->SetString("server.quibra.app.port", "8443");
        ServePage("/page");
    }
    std::shared_ptr<PageLog> log_ = std::make_shared<PageLog>();
};

const char kImage[] = "https://img.example/u1.png";
const char kName[] = "张三";

TEST_F(PageBridgeTest, FetchUserInfoCallsTheNamedCallbackWithTheTwelveStringsInOrder) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/page")));
    auto log = log_;
    InPage(web_, [log](Page& page) {
        DefineRecorder(page, "cb", log);
        auto r = page.Call("android.fetchUserInfo", {ScriptValue::CreateString("cb")});
        if (r.Threw()) log->AddException(r.exception);
    });
    ASSERT_TRUE(PumpUntil([&] { return log_->CallCount() == 1; }));
    EXPECT_EQ(log_->ExceptionCount(), 0u);
    std::vector<std::string> expected = {"U1",      "SIDSECRET42", "live", "E9",    "https://api.example:8443/",
                                         "#3790e0", "#3790e0",     "",     "3.6.8", "1",
                                         kImage,    kName};
    EXPECT_EQ(log_->calls[0], expected);
    EXPECT_FALSE(log_->receiverIsWindow[0]) << "called as a plain function";
    EXPECT_EQ(Answers("get_init_info_req"), std::vector<bool>{true});
}

TEST_F(PageBridgeTest, WithoutACurrentCompanyOrPersonRecordTheAnswerCarriesEmptyStrings) {
    SessionDouble::Create()->hasCompany = false;
    SessionDouble::Create()->person = PersonInfo();
    ASSERT_TRUE(LoadAndWait(web_, Url("/page")));
    auto log = log_;
    InPage(web_, [log](Page& page) {
        DefineRecorder(page, "cb", log);
        page.Call("android.fetchUserInfo", {ScriptValue::CreateString("cb")});
    });
    ASSERT_TRUE(PumpUntil([&] { return log_->CallCount() == 1; }));
    EXPECT_EQ(log_->calls[0][3], "");
    EXPECT_EQ(log_->calls[0][10], "");
    EXPECT_EQ(log_->calls[0][11], "");
}

TEST_F(PageBridgeTest, TheBaseUrlIsPlainHttpInTheFifthTestEnvironmentAndHasNoPortWithoutOne) {
    Global()->SetString("server.quibra.env", "stg5");
    Global()->SetString("server.quibra.app.port", "");
    EXPECT_EQ(BrowserHandler::PlatformBaseUrl(), "http://api.example/");
    Global()->SetString("server.quibra.env", "prod");
    EXPECT_EQ(BrowserHandler::PlatformBaseUrl(), "https://api.example/");
}

TEST_F(PageBridgeTest, AFunctionObjectOrNothingInsteadOfANameThrows) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/page")));
    auto log = log_;
    InPage(web_, [log](Page& page) {
        DefineRecorder(page, "cb", log);
        auto fn = page.Global()->GetValue("cb");
        log->AddException(page.Call("android.fetchUserInfo", {fn}).exception);
        log->AddException(page.Call("android.fetchUserInfo", {}).exception);
    });
    EXPECT_EQ(log_->exceptions, (std::vector<std::string>{"param 1 is not function", "param 1 is not function"}));
    EXPECT_TRUE(Answers("get_init_info_req").empty()) << "nothing was sent";
    EXPECT_EQ(log_->CallCount(), 0u);
}

TEST_F(PageBridgeTest, AnUnknownCallbackNameIsAnsweredSilently) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/page")));
    auto log = log_;
    InPage(web_, [log](Page& page) {
        auto r = page.Call("android.fetchUserInfo", {ScriptValue::CreateString("noSuchCallback")});
        if (r.Threw()) log->AddException(r.exception);
    });
    ASSERT_TRUE(PumpUntil([&] { return Answers("get_init_info_resp", browser::PID_RENDERER).size() == 1; }));
    EXPECT_EQ(Answers("get_init_info_resp", browser::PID_RENDERER), std::vector<bool>{true});
    EXPECT_EQ(log_->ExceptionCount(), 0u);
}

TEST_F(PageBridgeTest, SubmitExamCallsTheFunctionWithWindowOnlyWhereItIsDefined) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/page")));
    ASSERT_TRUE(LoadAndWait(web2_, Url("/page")));
    auto log = log_;
    InPage(web_, [log](Page& page) { DefineRecorder(page, "submitExam", log); });
    web_->SubmitExam();
    web2_->SubmitExam();
    ASSERT_TRUE(PumpUntil([&] { return Answers("submit_exam", browser::PID_RENDERER).size() == 2; }));
    ASSERT_EQ(log_->CallCount(), 1u);
    EXPECT_TRUE(log_->receiverIsWindow[0]);
    auto answers = Answers("submit_exam", browser::PID_RENDERER);
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

TEST_F(PageBridgeTest, AHostOutsideTheListGetsNoInitInfoWhileAListedHostDoes) {
    LogCapture capture;
    std::string foreign = "http://localhost:" + std::to_string(server_.HttpPort()) + "/page";
    ASSERT_TRUE(LoadAndWait(web_, foreign));
    ASSERT_TRUE(LoadAndWait(web2_, Url("/page")));
    auto log = log_;
    auto ask = [log](Page& page) {
        DefineRecorder(page, "cb", log);
        page.Call("android.fetchUserInfo", {ScriptValue::CreateString("cb")});
    };
    InPage(web_, ask);
    EXPECT_EQ(log_->CallCount(), 0u);
    EXPECT_EQ(Answers("get_init_info_req"), std::vector<bool>{false});
    EXPECT_TRUE(capture.Contains("init info refused")) << capture.All();
    InPage(web2_, ask);
    ASSERT_TRUE(PumpUntil([&] { return log_->CallCount() == 1; }));
    EXPECT_EQ(capture.Count("SIDSECRET42"), 0u) << "no session id in any log line";
}

// A browser-side client that records the messages and their arguments.
class RecordingClient : public browser::Client {
public:
    bool OnProcessMessageReceived(browser::BrowserPtr, std::shared_ptr<browser::Frame>, browser::ProcessId,
                                  browser::ProcessMessagePtr m) override {
        std::vector<std::string> args;
        const browser::ListValue* list = m->GetArgumentList();
        for (size_t i = 1; i < list->GetSize(); ++i) args.push_back(list->GetString(i));
        received.push_back({m->GetName(), list->GetInt(0), args});
        return false;
    }
    struct Message {
        std::string name;
        int id;
        std::vector<std::string> args;
    };
    std::vector<Message> received;
};

TEST_F(PageBridgeTest, LogAndTransferMessagesCarryTheBrowserIdAndEmptyStringsForMissingArguments) {
    auto client = std::make_shared<RecordingClient>();
    browser::WindowInfo info;
    info.SetAsWindowless(nullptr);
    ASSERT_TRUE(browser::cef_browser_host_create_browser(info, client, Url("/page"), {}, nullptr));
    ASSERT_TRUE(PumpUntil([&] {
        auto ids = browser::test::BrowserIds();
        return ids.size() == 1 && !browser::test::Url(ids[0]).empty();
    }));
    const int id = browser::test::BrowserIds()[0];
    auto log = log_;
    ASSERT_TRUE(browser::test::RunInPage(id, [log](Page& page) {
        auto s = [](const char* t) { return ScriptValue::CreateString(t); };
        page.Call("android.trackWebData", {s("a")});
        page.Call("android.trackWebData", {s("a"), s("b"), s("c")});
        page.Call("android.transferData", {});
        page.Call("android.closeWebView", {});
    }));
    ASSERT_TRUE(PumpUntil([&] { return client->received.size() == 4; }));
    EXPECT_EQ(client->received[0].name, "log");
    EXPECT_EQ(client->received[0].id, id);
    EXPECT_EQ(client->received[0].args, (std::vector<std::string>{"a", "", ""}));
    EXPECT_EQ(client->received[1].args, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(client->received[2].name, "transferParam");
    EXPECT_EQ(client->received[2].args, std::vector<std::string>{""});
    EXPECT_EQ(client->received[3].name, "close_window");
    EXPECT_EQ(client->received[3].id, id);
}

TEST_F(PageBridgeTest, AMessageForABrowserWithoutAPageHandlerAnswersFalse) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/page")));
    std::shared_ptr<CefAppHanler> app = Loader()->GetAppHandler();
    auto answered = std::make_shared<std::vector<bool>>();
    InPage(web_, [app, answered](Page& page) {
        auto stranger = browser::Browser::Create(999, browser::WindowInfo{}, nullptr);
        auto resp = browser::ProcessMessage::Create("get_init_info_resp");
        answered->push_back(
            app->OnProcessMessageReceived(stranger, stranger->GetMainFrame(), browser::PID_BROWSER, resp));
        answered->push_back(app->OnProcessMessageReceived(page.GetBrowser(), page.GetBrowser()->GetMainFrame(),
                                                          browser::PID_BROWSER, browser::ProcessMessage::Create("x")));
    });
    EXPECT_EQ(*answered, (std::vector<bool>{false, false}));
}

}  // namespace
