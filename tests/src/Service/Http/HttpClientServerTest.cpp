// The HTTP client service against the loopback platform server: reply envelope, cancel and completion paths,
// what goes on the wire, the signature, TLS and what reaches the log.
#include <openssl/ssl.h>

#include <future>

#include "HttpClientTestBase.h"
#include "Service/UserSession/QBLoginContext.h"
#include "base/Url.h"
#include "src/LogCapture.h"
#include "support/GzipBytes.h"
#include "support/HeaderMapCheck.h"
#include "support/UnusedPort.h"

namespace {

// Held as std::string so that the tables below can store and compare it like other messages, while
// the text itself stays defined by the service alone.
const std::string kNetworkError = HttpClientService::kNetworkErrorText;

class HttpClientServerTest : public HttpClientTestBase {};

// One scripted reply with the result expected from both completion kinds. The code, the null check
// and the forced-offline count apply to both; the message is compared only in the message form.
struct EnvelopeCase {
    const char* name;
    vktest::ServerReply reply;
    // Picks the URL as well as the context: true uses PathUrl with the app context, false uses the
    // server's bare address with a null context.
    bool withContext;
    int code;             // what both completion kinds get
    std::string message;  // what the message completion gets
    bool valueNull;
    // How many forced-offline calls the reply adds, not the session's total.
    int forceOffline;
};

// Separates failures that look alike. A reply that isn't JSON gives 6 with status 200 but 3 with
// status 500. An empty body under the app context gives 10. Without a context the envelope isn't
// read, so a reply with code "7" still delivers 0. A code of 0 without a message hands the message
// form the network error text, so callers must judge success by the code.
TEST_F(HttpClientServerTest, ReplyEnvelopeTable) {
    Json::Value data;
    data["x"] = 1;
    const EnvelopeCase cases[] = {
        {"number 0 without message", vktest::ServerReply::Envelope(0, Json::Value(), data), true, 0, kNetworkError,
         false, 0},
        {"text 0 with message", vktest::ServerReply::Envelope("0", "ok", data), true, 0, "ok", false, 0},
        {"server code", vktest::ServerReply::Envelope("1002", "bad", data), true, 1002, "bad", false, 0},
        {"number code with message", vktest::ServerReply::Envelope(7, "seven", Json::Value()), true, 7, "seven", false,
         0},
        {"forced offline", vktest::ServerReply::Envelope("-4", "elsewhere", Json::Value()), true, -4, "elsewhere",
         false, 1},
        {"code missing", vktest::ServerReply::Envelope(Json::Value(), "m", Json::Value()), true, 6, "", true, 0},
        {"code unreadable", vktest::ServerReply::Text(R"({"code":{"a":1}})"), true, 6, "", true, 0},
        {"not json 200", vktest::ServerReply::Text("<html>", 200, "text/html"), false, 6, kNetworkError, true, 0},
        {"not json 500", vktest::ServerReply::Text("<html>", 500, "text/html"), false, 3, kNetworkError, true, 0},
        {"no context: no envelope", vktest::ServerReply::Envelope("7", "m", Json::Value()), false, 0, "", false, 0},
        {"context veto", vktest::ServerReply::Text(""), true, 10, kNetworkError, true, 0},
        {"gzip reply inflated", vktest::ServerReply::Bytes(vktest::Gzip(R"({"code":"0","message":"z"})")), true, 0, "z",
         false, 0},
    };
    for (const auto& c : cases) {
        // Each row runs through JsonApiEx and JsonApiPost, so the two paths can't drift apart in
        // how they read the same reply.
        for (bool messageForm : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (messageForm ? " (message form)" : " (JSON form)"));
            server_.Route("*", "/env.do", c.reply);
            // The session's count runs on across rows, so only the difference from this value
            // belongs to the current reply.
            const int offlineBefore = Session()->ForceOfflineCount();
            // Starts at -1 so that a completion that never ran can't be mistaken for the expected
            // 0.
            int offlineAtDelivery = -1;
            HttpResult r;
            HttpContext* context = c.withContext ? AppContext() : nullptr;
            base::Url url = c.withContext ? PathUrl("/env.do") : base::Url(server_.HttpUrl() + "/env.do");
            LogCapture log;
            if (messageForm) {
                http_->JsonApiEx(
                    url, "a=1",
                    [&](int code, std::string message, Json::Value& value) {
                        // The difference has to be taken inside the completion. Read after the
                        // wait, it could already include the forced-offline step and would say
                        // nothing about the order of the two.
                        offlineAtDelivery = Session()->ForceOfflineCount() - offlineBefore;
                        IntoMsg(r)(code, std::move(message), value);
                    },
                    context, 15);
            } else {
                http_->JsonApiPost(
                    url, "a=1",
                    [&](int code, Json::Value& value) {
                        offlineAtDelivery = Session()->ForceOfflineCount() - offlineBefore;
                        Into(r)(code, value);
                    },
                    context, 15, IHttpClient::kBodyForm);
            }
            ASSERT_TRUE(Wait(r));
            // Gives work queued behind the completion a chance to run, so that a second call shows
            // up in r.calls and the forced-offline step has been counted before the checks.
            trdtest::PumpOnce();
            EXPECT_EQ(r.calls, 1);
            EXPECT_EQ(r.code, c.code);
            if (messageForm) {
                EXPECT_EQ(r.message, c.message);
            }
            EXPECT_EQ(r.value.isNull(), c.valueNull);
            EXPECT_EQ(offlineAtDelivery, 0) << "the code is delivered before the user is forced offline";
            EXPECT_EQ(Session()->ForceOfflineCount() - offlineBefore, c.forceOffline);
            // Only a missing code is checked for this line, and it must be logged exactly once per
            // request. The capture is made anew in each round, so earlier rows don't add to the
            // count.
            if (std::string(c.name) == "code missing") {
                EXPECT_EQ(log.Count("[ERROR][lambda] http rsp code is null"), 1u) << log.All();
            }
        }
    }
    EXPECT_EQ(server_.UnscriptedCount(), 0u);
}

// The danger is a bad code that passes for success: cutting 0.9 or -0.5 down to an integer would
// give 0, and so would a lenient parse of "ok". "99999999999" is beyond a 32-bit int and must not
// wrap. Forms that do equal an integer are accepted, so "-04" and -4.0 both read as -4 and force
// the user offline.
TEST_F(HttpClientServerTest, OnlyACodeThatIsExactlyAnIntegerIsReadAndTheRestIsMalformed) {
    struct Case {
        const char* reply;
        int code;  // 6: malformed, the value withheld
        int forceOffline;
    };
    // Nested past the JSON reader's bound: a failure, never an exception out of the completion.
    const std::string deep =
        R"({"code":"0","message":"m","data":)" + std::string(1100, '[') + std::string(1100, ']') + "}";
    // The first row keeps just a pointer into deep, so that string must stay alive and unchanged
    // for as long as the table is used.
    const Case cases[] = {
        {deep.c_str(), 6, 0},
        // Not an integer: never success.
        {R"({"code":"","message":"m","data":{"x":1}})", 6, 0},
        {R"({"code":"ok","message":"m","data":{"x":1}})", 6, 0},
        {R"({"code":"abc","message":"m","data":{"x":1}})", 6, 0},
        {R"({"code":"0x1F","message":"m","data":{"x":1}})", 6, 0},
        {R"({"code":false,"message":"m","data":{"x":1}})", 6, 0},
        {R"({"code":true,"message":"m"})", 6, 0},
        {R"({"code":0.9,"message":"m","data":{"x":1}})", 6, 0},
        {R"({"code":-0.5,"message":"m","data":{"x":1}})", 6, 0},
        {R"({"code":"0 ","message":"m"})", 6, 0},
        {R"({"code":"-4 ","message":"m"})", 6, 0},
        {R"({"code":"99999999999","message":"m"})", 6, 0},
        {R"({"code":[0],"message":"m"})", 6, 0},
        // Trailing bytes and repeated keys make the reply malformed.
        {R"({"code":"0","message":"m"} trailing)", 6, 0},
        {R"({"code":"0","message":"m"}{"code":"1"})", 6, 0},
        {R"({"code":"1","code":"0","message":"m"})", 6, 0},
        {R"({"code":"0","message":"m","data":{"a":1,"a":2}})", 6, 0},
        // Integers however written; the forced-offline code in each form.
        {R"({"code":"0","message":"m"})", 0, 0},
        {R"({"code":0,"message":"m"} )", 0, 0},
        {R"({"code":"+7","message":"m"})", 7, 0},
        {R"({"code":1.0,"message":"m"})", 1, 0},
        {R"({"code":"-4","message":"m"})", -4, 1},
        {R"({"code":-4,"message":"m"})", -4, 1},
        {R"({"code":"-04","message":"m"})", -4, 1},
        {R"({"code":-4.0,"message":"m"})", -4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        server_.Route("*", "/code.do", vktest::ServerReply::Text(c.reply, 200, "application/json"));
        const int offlineBefore = Session()->ForceOfflineCount();
        HttpResult r;
        http_->JsonApiEx(PathUrl("/code.do"), "a=1", IntoMsg(r), AppContext(), 15);
        ASSERT_TRUE(Wait(r));
        trdtest::PumpOnce();
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.value.isNull(), c.code == 6) << "a malformed reply hands over no data";
        // Checked for malformed rows too: "-4 " with its trailing space delivers 6 and must leave
        // the user online.
        EXPECT_EQ(Session()->ForceOfflineCount() - offlineBefore, c.forceOffline);
    }
}

// Cancel calls the completion itself, before it returns: the counts are checked right after it,
// with no pumping in between. The message form gets the network error text along with code 2.
TEST_F(HttpClientServerTest, CancelDeliversTwoAtOnceAndNothingLater) {
    // The delay keeps the transfers running while the test cancels them. JsonApi sends a GET and
    // JsonApiEx a POST, so the path needs a route for each method.
    server_.Route("GET", "/slow.do", vktest::ServerReply::Envelope("0", "ok", Json::Value()).WithDelay(300));
    HttpResult json;
    HttpResult msg;
    CancelTokenPtr a = http_->JsonApi(PathUrl("/slow.do"), "", Into(json), AppContext(), 15);
    server_.Route("POST", "/slow.do", vktest::ServerReply::Envelope("0", "ok", Json::Value()).WithDelay(300));
    CancelTokenPtr b = http_->JsonApiEx(PathUrl("/slow.do"), "", IntoMsg(msg), AppContext(), 15);
    ASSERT_TRUE(a && b);
    a->Cancel();
    b->Cancel();
    EXPECT_EQ(json.calls, 1);
    EXPECT_EQ(json.code, 2);
    EXPECT_EQ(msg.calls, 1);
    EXPECT_EQ(msg.code, 2);
    EXPECT_EQ(msg.message, kNetworkError);
    // Both transfers still end; their results are dropped.
    HttpResult last;
    // Both cancelled requests must have reached the server before the third is sent. The third
    // meets the same delay, so by the time it delivers, the earlier replies have had time to
    // arrive and to show any late second call.
    ASSERT_TRUE(server_.WaitForRequests(2));
    http_->JsonApi(PathUrl("/slow.do"), "", Into(last), AppContext(), 15);
    ASSERT_TRUE(Wait(last));
    EXPECT_EQ(json.calls, 1);
    EXPECT_EQ(msg.calls, 1);
    a->Cancel();
    EXPECT_EQ(json.calls, 1) << "a cancel after the result calls nothing";
}

// An exception thrown by the caller's completion must be caught and logged by the service. If it
// were treated as a failed request and reported through the same completion, calls would reach 2.
TEST_F(HttpClientServerTest, ThrowingCompletionRunsOnceAndIsLogged) {
    server_.Route("POST", "/t.do", vktest::ServerReply::Envelope("0", "ok", Json::Value()));
    LogCapture log;
    int calls = 0;
    http_->JsonApiEx(
        PathUrl("/t.do"), "",
        [&](int, std::string, Json::Value&) {
            ++calls;
            throw std::runtime_error("caller bug");
        },
        AppContext(), 15);
    // The log line is what the test waits for, since this completion fills no HttpResult. The
    // extra pump after it gives a repeated call the chance to appear.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("call back error, url:"); }));
    trdtest::PumpOnce();
    EXPECT_EQ(calls, 1);
}

// JsonApi accepts a body for a GET but doesn't send it: the text goes into the signature only. A
// caller that needs the server to see the values has to put them in the URL.
TEST_F(HttpClientServerTest, GetSendsNoBodyAndNoContentLength) {
    server_.Route("GET", "/g.do", vktest::ServerReply::Envelope("0", "", Json::Value()));
    HttpResult plain;
    http_->JsonApi(PathUrl("/g.do"), "", Into(plain), AppContext(), 15);
    ASSERT_TRUE(Wait(plain));
    HttpResult withBody;
    // Sent only after the first request has completed, so reqs[0] is surely the plain one and
    // reqs[1] the one given "a=1".
    http_->JsonApi(PathUrl("/g.do"), "a=1", Into(withBody), AppContext(), 15);
    ASSERT_TRUE(Wait(withBody));
    auto reqs = server_.RequestsTo("/g.do");
    ASSERT_EQ(reqs.size(), 2u);
    for (const auto& req : reqs) {
        EXPECT_EQ(req.method, "GET");
        EXPECT_FALSE(req.HasHeader("Content-Length"));
        EXPECT_TRUE(req.body.empty());
        EXPECT_EQ(req.Query("os"), "66");
    }
    // The signature still covers the body's pairs.
    vktest::RecordedRequest signedAs = reqs[1];
    // The recorded body is empty, so the pairs are put back into a copy for the check to pass.
    signedAs.body = "a=1";
    EXPECT_TRUE(vktest::CheckHeaderMap(signedAs, vktest::kDefaultSignAppId).ok)
        << vktest::CheckHeaderMap(signedAs, vktest::kDefaultSignAppId).why;
    // The same request as it was recorded must fail. This proves that "a=1" is part of the signed
    // text and that the check above doesn't pass regardless of the body.
    EXPECT_FALSE(vktest::CheckHeaderMap(reqs[1], vktest::kDefaultSignAppId).ok);
}

// Asking for kBodyJson isn't enough to get the JSON headers. With an empty body, Content-Type,
// Content-Length and Charsets are all left out, yet the request must still carry a valid
// signature.
TEST_F(HttpClientServerTest, JsonPostCarriesJsonHeadersOnlyWithABody) {
    server_.Route("POST", "/j.do", vktest::ServerReply::Envelope("0", "", Json::Value()));
    HttpResult empty;
    http_->JsonApiPost(PathUrl("/j.do"), "", Into(empty), AppContext(), 15, IHttpClient::kBodyJson);
    ASSERT_TRUE(Wait(empty));
    HttpResult full;
    http_->JsonApiPost(PathUrl("/j.do"), R"({"k":"v"})", Into(full), AppContext(), 15, IHttpClient::kBodyJson);
    ASSERT_TRUE(Wait(full));
    auto reqs = server_.RequestsTo("/j.do");
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_FALSE(reqs[0].HasHeader("Content-Type"));
    EXPECT_FALSE(reqs[0].HasHeader("Content-Length"));
    EXPECT_FALSE(reqs[0].HasHeader("Charsets"));
    EXPECT_EQ(reqs[1].Header("Content-Type"), "application/json");
    EXPECT_EQ(reqs[1].Header("Accept"), "application/json");
    EXPECT_EQ(reqs[1].Header("Charsets"), "utf-8");
    // {"k":"v"} is 9 bytes long. The length counts the bytes sent, so the body must go out exactly
    // as given.
    EXPECT_EQ(reqs[1].Header("Content-Length"), "9");
    EXPECT_EQ(reqs[1].body, R"({"k":"v"})");
    for (const auto& req : reqs) {
        EXPECT_TRUE(vktest::CheckHeaderMap(req, vktest::kDefaultSignAppId).ok)
            << vktest::CheckHeaderMap(req, vktest::kDefaultSignAppId).why;
    }
}

// Values are encoded by the service, so callers pass them raw. "a b&c=d" becomes a%20b%26c%3Dd; an
// unescaped '&' or '=' would split the pair. '+' has to become %2B because form decoding reads a
// bare '+' as a space. An empty value keeps its name, as "empty=".
TEST_F(HttpClientServerTest, ListFormValuesArrivePercentEncodedAndVerify) {
    server_.Route("POST", "/l.do", vktest::ServerReply::Envelope("0", "", Json::Value()));
    server_.Route("GET", "/l.do", vktest::ServerReply::Envelope("0", "", Json::Value()));
    const std::vector<base::UrlParam> params = {{"name", "a b&c=d"}, {"empty", ""}, {"zh", "中文+"}};
    HttpResult post;
    http_->JsonApiPost(PathUrl("/l.do"), params, Into(post), AppContext(), 15);
    ASSERT_TRUE(Wait(post));
    HttpResult ex;
    http_->JsonApiEx(PathUrl("/l.do"), params, IntoMsg(ex), AppContext(), 15);
    ASSERT_TRUE(Wait(ex));
    HttpResult get;
    http_->JsonApi(PathUrl("/l.do"), params, Into(get), AppContext(), 15);
    ASSERT_TRUE(Wait(get));
    auto reqs = server_.RequestsTo("/l.do");
    ASSERT_EQ(reqs.size(), 3u);
    // The first two requests are the POSTs, whose bodies must be the same whichever method sent
    // them. The third is the GET, which is only counted.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(reqs[i].body, "name=a%20b%26c%3Dd&empty=&zh=%E4%B8%AD%E6%96%87%2B");
        EXPECT_EQ(reqs[i].Form("name"), "a b&c=d");
        EXPECT_EQ(reqs[i].Form("zh"), "中文+");
        EXPECT_TRUE(vktest::CheckHeaderMap(reqs[i], vktest::kDefaultSignAppId).ok)
            << vktest::CheckHeaderMap(reqs[i], vktest::kDefaultSignAppId).why;
    }
}

// The code must come from the second reply, since the redirect itself has no envelope to read.
// Exactly one request to the new path shows that the redirect was followed once.
TEST_F(HttpClientServerTest, RedirectsAreFollowed) {
    server_.Route("GET", "/old.do", vktest::ServerReply::Redirect("/new.do"));
    server_.Route("GET", "/new.do", vktest::ServerReply::Envelope("0", "moved", Json::Value()));
    HttpResult r;
    http_->JsonApi(PathUrl("/old.do"), "", Into(r), AppContext(), 15);
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(server_.RequestsTo("/new.do").size(), 1u);
}

TEST_F(HttpClientServerTest, AppContextSendsSidThenOsAfterTheUrlsOwnParameters) {
    server_.Route("GET", "/p.do", vktest::ServerReply::Envelope("0", "", Json::Value()));
    // The space in the sid shows that the context's own values are percent-encoded too.
    AppContext()->SetSid("SID 42");
    base::Url url = PathUrl("/p.do");
    url.AddParam({"own", "1", true});
    HttpResult r;
    http_->JsonApi(url, "", Into(r), AppContext(), 15);
    ASSERT_TRUE(Wait(r));
    auto req = server_.WaitForRequest(0);
    ASSERT_TRUE(req);
    // Compared as raw text, because a parsed query would hide both the order of the parameters and
    // their encoding. The signature check that follows covers the added sid and os along with the
    // URL's own parameter.
    EXPECT_EQ(req->rawQuery, "own=1&sid=SID%2042&os=66");
    EXPECT_TRUE(vktest::CheckHeaderMap(*req, vktest::kDefaultSignAppId).ok)
        << vktest::CheckHeaderMap(*req, vktest::kDefaultSignAppId).why;
}

// The request goes out under the login context, while the app context holds a sid at the same
// time. The query must then be "os=66" alone, which shows that the sid of one context doesn't
// reach requests made with the other.
TEST_F(HttpClientServerTest, LoginContextNeverSendsSid) {
    server_.Route("POST", "/login.do", vktest::ServerReply::Envelope("0", "", Json::Value()));
    AppContext()->SetSid("SID");
    QBLoginContext login;
    const int port = server_.HttpPort();
    // Load asks for its settings by key through this function. It points the login host and port
    // at the test server and answers other keys with an empty string. The port is captured by
    // value, so the function holds no reference to a local.
    login.Load([port](const std::string& key) -> std::string {
        if (key == "server.quibra.env") return "stg5";
        if (key == "server.quibra.login.host") return "127.0.0.1";
        if (key == "server.quibra.login.port") return std::to_string(port);
        return "";
    });
    HttpResult r;
    http_->JsonApiEx(PathUrl("/login.do"), "account=a", IntoMsg(r), &login, 15);
    ASSERT_TRUE(Wait(r));
    auto req = server_.WaitForRequest(0);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->rawQuery, "os=66");
}

// The settings change between requests while the service stays loaded, and the next signature must
// follow them. A key kept from an earlier request would fail the second or third check. Each reply
// is awaited before the next change, so the order in reqs matches the order of the settings.
TEST_F(HttpClientServerTest, SignatureSwitchesKeyWithTheEnvironment) {
    server_.Route("GET", "/s.do", vktest::ServerReply::Envelope("0", "", Json::Value()));
    Global()->SetString("server.quibra.env", "");
    HttpResult prod;
    http_->JsonApi(base::Url(server_.HttpUrl() + "/s.do?q=1"), "", Into(prod), nullptr, 15);
    ASSERT_TRUE(Wait(prod));
    Global()->SetString("server.quibra.env", "stg1");
    HttpResult test;
    http_->JsonApi(base::Url(server_.HttpUrl() + "/s.do?q=1"), "", Into(test), nullptr, 15);
    ASSERT_TRUE(Wait(test));
    Global()->SetString("server.quibra.signKey", "AnotherSigningKy");
    Global()->SetString("server.quibra.env", "");
    HttpResult changed;
    http_->JsonApi(base::Url(server_.HttpUrl() + "/s.do?q=1"), "", Into(changed), nullptr, 15);
    ASSERT_TRUE(Wait(changed));
    auto reqs = server_.RequestsTo("/s.do");
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_TRUE(vktest::CheckHeaderMap(reqs[0], vktest::kDefaultSignKey).ok);
    EXPECT_TRUE(vktest::CheckHeaderMap(reqs[1], vktest::kDefaultSignAppId).ok);
    EXPECT_TRUE(vktest::CheckHeaderMap(reqs[2], "AnotherSigningKy").ok);
}

// Traces the signed text by hand: the key, nonce and timestamp are followed by names and values
// joined without separators. Query b=2 gives "b2", x=%41 is decoded to "xA" and y=1 gives "y1".
// "z" has no '=' and "t=1=2" has two, so neither pair is signed.
TEST_F(HttpClientServerTest, SignDecodesBodyPairsAndIsCompactJson) {
    Global()->SetString("server.quibra.env", "");
    const std::string header = http_->Sign(base::Url("http://h/p?b=2"), "x=%41&y=1&z&t=1=2");
    // Nothing is sent here. The header goes into a hand-made request so that the checker used for
    // recorded requests can judge what Sign returned; its body holds just the decoded pairs that
    // count.
    vktest::RecordedRequest probe;
    probe.headers.emplace_back("headerMap", header);
    probe.query = {{"b", "2"}};
    probe.body = "x=A&y=1";
    const auto check = vktest::CheckHeaderMap(probe, vktest::kDefaultSignKey);
    EXPECT_TRUE(check.ok) << check.why;
    EXPECT_EQ(check.signedText, vktest::kDefaultSignKey + check.nonce + check.timestamp + "b2xAy1");
    EXPECT_EQ(check.nonce.size(), 32u);
    // Some JSON writers end their text with a newline, which would put a line break into an HTTP
    // header value.
    EXPECT_EQ(header.back(), '}');
}

// The same address is called twice and only http.caFile changes in between. The second call must
// fail with 3, so the setting has to take effect without reloading the service, and a connection
// left open by the first call must not carry the second.
TEST_F(HttpClientServerTest, HttpsNeedsTheConfiguredCa) {
    server_.Route("GET", "/tls.do", vktest::ServerReply::Envelope("0", "", Json::Value()));
    HttpResult ok;
    http_->JsonApi(base::Url(server_.HttpsUrl() + "/tls.do"), "", Into(ok), nullptr, 15);
    ASSERT_TRUE(Wait(ok));
    EXPECT_EQ(ok.code, 0);
    Global()->SetString("http.caFile", "");
    HttpResult refused;
    http_->JsonApi(base::Url(server_.HttpsUrl() + "/tls.do"), "", Into(refused), nullptr, 15);
    ASSERT_TRUE(Wait(refused));
    EXPECT_EQ(refused.code, 3);
}

// This server accepts nothing below TLS 1.3, so code 0 means the client was able to offer that
// version and 3 means it was held to something older. The setting is changed for each row on the
// same loaded service and must apply to the next request.
TEST_F(HttpClientServerTest, TlsVersionSettingAgainstATls13OnlyServer) {
    // A second server is used so that the version limit doesn't touch the fixture's own server.
    // Plain HTTP is turned off, as only the handshake matters here.
    vktest::PlatformServerOptions options;
    options.http = false;
    options.tlsMinVersion = TLS1_3_VERSION;
    vktest::PlatformServer tls13(options);
    tls13.Route("GET", "/v.do", vktest::ServerReply::Envelope("0", "", Json::Value()));
    struct Case {
        const char* sslVer;
        // The text "x" isn't a number and must still connect, so an unreadable setting doesn't cut
        // the user off.
        int code;
    } cases[] = {{"6", 3}, {"7", 0}, {"0", 0}, {"8", 0}, {"x", 0}, {"1", 0}, {"2", 3}, {"3", 3}, {"4", 3}};
    for (const auto& c : cases) {
        Global()->SetString("sslVer", c.sslVer);
        HttpResult r;
        http_->JsonApi(base::Url(tls13.HttpsUrl() + "/v.do"), "", Into(r), nullptr, 15);
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(r.code, c.code) << "sslVer " << c.sslVer;
    }
}

// Two codes are involved: the log keeps the transfer's own 7 for diagnosis, while the caller gets
// the service's 3 with the general text. The failure path writes its own log line, so the sid in
// the URL has to be masked there as well.
TEST_F(HttpClientServerTest, RefusedConnectionGivesThree) {
    vktest::UnusedPort port;
    HttpResult r;
    LogCapture log;
    http_->JsonApiEx(base::Url(port.HttpUrl() + "/x.do?sid=SECRETSID"), "", IntoMsg(r), nullptr, 15);
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.message, kNetworkError);
    EXPECT_TRUE(log.Contains("[ERROR][http.post]")) << log.All();
    EXPECT_TRUE(log.Contains("post fail on perform. code:7  ")) << log.All();
    EXPECT_FALSE(log.Contains("SECRETSID")) << log.All();
}

// Secrets travel in three places that are all logged: the sid in the URL, the fields of the
// request body and those of the reply, including userSig one level down. A masked value keeps its
// first four characters, so "123456" is logged as "1234***".
TEST_F(HttpClientServerTest, LogLinesMaskEverySecret) {
    server_.Route("POST", "/secret.do", vktest::ServerReply::Envelope("0", "ok", [] {
                      Json::Value d;
                      d["token"] = "TOKENVALUE1";
                      d["inner"]["userSig"] = "USERSIGVALUE";
                      return d;
                  }()));
    AppContext()->SetSid("SESSIONVALUE");
    LogCapture log;
    HttpResult r;
    http_->JsonApiPost(PathUrl("/secret.do"), R"({"password":"PASSWORDVALUE","verCode":"123456"})", Into(r),
                       AppContext(), 15, IHttpClient::kBodyJson);
    ASSERT_TRUE(Wait(r));
    const std::string all = log.All();
    // Looks for the full values in the whole log and not in chosen lines, so a leak from an
    // unexpected line is found too.
    for (const char* secret : {"SESSIONVALUE", "TOKENVALUE1", "USERSIGVALUE", "PASSWORDVALUE", "123456"}) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << "\n" << all;
    }
    EXPECT_TRUE(log.Contains("[INFO][proto.quibra]")) << all;
    EXPECT_TRUE(log.Contains("req ===> url:http://127.0.0.1:")) << all;
    EXPECT_TRUE(log.Contains("sid=SESS***")) << all;
    EXPECT_TRUE(log.Contains(R"(req ===> body:{"password":"PASS***","verCode":"1234***"})")) << all;
    // The spaces around the colon show that the reply is logged as reformatted JSON, unlike the
    // request body above. A change of the log format has to update both patterns.
    EXPECT_TRUE(log.Contains("\"token\" : \"TOKE***\"")) << all;
}

TEST_F(HttpClientServerTest, UnloadedServiceDeliversNothing) {
    server_.Route("GET", "/late.do", vktest::ServerReply::Envelope("0", "", Json::Value()).WithDelay(200));
    HttpResult r;
    http_->JsonApi(PathUrl("/late.do"), "", Into(r), AppContext(), 15);
    // The request must be in progress when the modules are freed. Without this wait, Free could
    // come before the transfer started and the test would pass without covering the case.
    ASSERT_TRUE(server_.WaitForRequests(1));
    ModuleManager::Free();  // waits for the pool's transfers
    // The transfer has ended by now, so a completion it had queued would run in this pump. The
    // callback writes to the local r, so a call after the caller has gone would touch dead memory.
    trdtest::PumpOnce();
    EXPECT_EQ(r.calls, 0);
    // Loads the modules again, because Free took down the ones the fixture works with.
    LoadAll();
}

}  // namespace
