// The client version query end to end: the application module asks the loopback platform through the HTTP client
// service and the application context, and hands the answer to its caller on the UI thread.
#include <gtest/gtest.h>
#include <json/value.h>

#include <string>

#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "Service/App/AppService.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Http/HttpClientService.h"
#include "Service/Thread/ThreadService.h"
#include "Service/UserSession/QBAppContext.h"
#include "src/Service/Doubles/FakeConfig.h"
#include "src/Service/Doubles/FakeUserSession.h"
#include "src/Service/Thread/TrdTestSupport.h"
#include "support/HeaderMapCheck.h"
#include "support/PlatformServer.h"
#include "win/Message.h"

namespace {

// The tests script this path on the loopback server, and the first one also compares the received
// request with it, so the scripted route and the asserted route stay the same.
constexpr const char* kVersionPath = "/learn/app/clientapi/live/queryPcverByMaxVerno.do";

// What one query handed to its callback. The code starts at -1, so an answer that never came
// cannot pass for the success code 0, and calls shows an answer delivered twice.
struct VersionAnswer {
    int calls = 0;
    int code = -1;
    std::string verNo, caption, downUrl;
    bool onUiThread = false;
};

// The scope and the registrars are members, so they exist before SetUp loads the modules. TearDown
// frees the modules while the members, the server among them, are still alive, because gtest
// destroys the fixture only afterwards.
class PcVersionServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModuleManager::LoadAll();
        ITrd* trd = Get<ITrd>();
        // Post is retried until it returns true, so the test goes on only when the thread takes
        // tasks; a query made earlier could meet a thread that is not running yet.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return trd->Post(ITrd::kDbThread, nullptr, nullptr); }));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return trd->Post(ITrd::kAvThread, nullptr, nullptr); }));
        ConfigStore* store = FakeConfig::Create()->GlobalStore();
        store->SetString("server.quibra.env", "stg5");
        store->SetString("server.quibra.app.scheme", "http");
        store->SetString("server.quibra.app.host", "127.0.0.1");
        // The port is known only from the running server, and it must be in the store before the
        // application context reads its settings below.
        store->SetString("server.quibra.app.port", std::to_string(server_.HttpPort()));
        FakeUserSession::AppContext()->Load([store](const std::string& key) { return store->Find(key, ""); });
        FakeUserSession::AppContext()->SetSid("");
        // SetUp runs on the thread that later pumps messages in Query, which makes its id the one
        // to compare with inside the callback.
        uiThread_ = win::GetCurrentThreadId();
    }
    void TearDown() override { ModuleManager::Free(); }

    // Asks once and pumps messages on this thread until the callback has run. The callback writes
    // into the local answer by reference, so the wait has to come before the return.
    VersionAnswer Query() {
        VersionAnswer answer;
        Get<IApp>()->QueryPcVersion([&](int code, std::string verNo, std::string caption, std::string downUrl) {
            ++answer.calls;
            answer.code = code;
            answer.verNo = std::move(verNo);
            answer.caption = std::move(caption);
            answer.downUrl = std::move(downUrl);
            answer.onUiThread = win::GetCurrentThreadId() == uiThread_;
        });
        EXPECT_TRUE(trdtest::PumpUntil([&] { return answer.calls > 0; }));
        // One more pump after the first answer gives a second one the chance to raise calls to 2.
        trdtest::PumpOnce();
        return answer;
    }

    ModuleManager::TestScope scope_;
    ModuleRegistrar<AppService> appRow_;
    ModuleRegistrar<FakeConfig> configRow_;
    ModuleRegistrar<HttpClientService> httpRow_;
    ModuleRegistrar<ThreadService> trdRow_;
    ModuleRegistrar<FakeUserSession> sessionRow_;
    vktest::PlatformServer server_;
    win::DWORD uiThread_ = 0;
};

TEST_F(PcVersionServerTest, NewestVersionArrivesOnTheUiThreadFromASignedPost) {
    Json::Value body;
    body["verNo"] = "5.4.0.1";
    body["verCaption"] = "新版本";
    body["downUrl"] = "https://dl.example.test/vklive.exe";
    Json::Value reply;
    reply["code"] = "0";
    reply["message"] = "ok";
    reply["body"] = body;
    // The reply has to be scripted before Query sends the request.
    server_.Route("POST", kVersionPath, vktest::ServerReply::Json(reply));

    const VersionAnswer answer = Query();
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(answer.verNo, "5.4.0.1");
    EXPECT_EQ(answer.caption, "新版本");
    EXPECT_EQ(answer.downUrl, "https://dl.example.test/vklive.exe");
    EXPECT_TRUE(answer.onUiThread);

    // Index 0 is the first request the server received; it is checked for being there before the
    // fields are read through it.
    auto req = server_.WaitForRequest(0);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->method, "POST");
    EXPECT_EQ(req->path, kVersionPath);
    EXPECT_EQ(req->Query("platform"), "2");
    EXPECT_EQ(req->Query("os"), "66");
    const auto check = vktest::CheckHeaderMap(*req, vktest::kDefaultSignAppId);
    EXPECT_TRUE(check.ok) << check.why;
    EXPECT_EQ(server_.UnscriptedCount(), 0u);
}

// The code is the one the caller must see, which is not always the one the server sent.
struct VersionFailureCase {
    const char* name;
    vktest::ServerReply reply;
    int code;
};

TEST_F(PcVersionServerTest, FailuresReachTheCallerWithEmptyTexts) {
    // Three layers can fail: a server code passes through unchanged as 1001, the HTTP status 500
    // becomes 3, and a reply with status 200 whose text is not JSON becomes 6.
    const VersionFailureCase cases[] = {
        {"server code", vktest::ServerReply::Envelope("1001", "no", Json::Value()), 1001},
        {"http 500", vktest::ServerReply::Status(500), 3},
        {"not json", vktest::ServerReply::Text("<html>", 200, "text/html"), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is scripted again in each pass; the expected codes hold only if the new
        // reply replaces the earlier one.
        server_.Route("POST", kVersionPath, c.reply);
        const VersionAnswer answer = Query();
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.verNo, "");
        EXPECT_EQ(answer.caption, "");
        EXPECT_EQ(answer.downUrl, "");
        EXPECT_TRUE(answer.onUiThread);
    }
}

// A null body keeps the code 0, so a caller must not take success as proof that a version text is
// there.
TEST_F(PcVersionServerTest, SuccessWithoutABodyGivesEmptyTexts) {
    server_.Route("POST", kVersionPath, vktest::ServerReply::Envelope("0", "ok", Json::Value()));
    const VersionAnswer answer = Query();
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(answer.verNo, "");
    EXPECT_EQ(answer.downUrl, "");
}

}  // namespace
