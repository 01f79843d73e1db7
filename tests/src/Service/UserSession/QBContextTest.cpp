// The platform server contexts: addresses, session parameters and reply inflation.
#include <gtest/gtest.h>

#include <map>

#include "Service/Http/HttpReq.h"
#include "Service/UserSession/QBAppContext.h"
#include "Service/UserSession/QBLoginContext.h"
#include "base/GzipInflate.h"
#include "base/Url.h"
#include "src/LogCapture.h"
#include "support/GzipBytes.h"
#include "support/ServerReply.h"

namespace {

using Settings = std::map<std::string, std::string>;

// The settings are copied into the reader, so a temporary map may be passed. The order vector is
// held by pointer and must outlive the reader. A key that is absent reads as an empty string, just
// like one set to nothing.
QBContextBase::ConfigReader ReaderOf(const Settings& settings, std::vector<std::string>* order = nullptr) {
    return [settings, order](const std::string& key) {
        if (order) order->push_back(key);
        auto it = settings.find(key);
        return it == settings.end() ? std::string() : it->second;
    };
}

// A request is given back through Release rather than delete, so a plain unique_ptr would be wrong
// here.
struct HttpReqDeleter {
    void operator()(HttpReq* r) const { r->Release(); }
};
using HttpReqPtr = std::unique_ptr<HttpReq, HttpReqDeleter>;

TEST(QBContextTest, LoadsKeysInOrder) {
    // Both contexts append to the same vector, so it shows that each one asks for the environment
    // itself: five keys for each, ten in all, even though every answer is empty.
    std::vector<std::string> order;
    QBAppContext app;
    QBLoginContext login;
    app.Load(ReaderOf({}, &order));
    login.Load(ReaderOf({}, &order));
    EXPECT_EQ(order,
              (std::vector<std::string>{"server.quibra.env", "server.quibra.app.host", "server.quibra.app.port",
                                        "server.quibra.app.scheme", "server.quibra.app.proxy", "server.quibra.env",
                                        "server.quibra.login.host", "server.quibra.login.port",
                                        "server.quibra.login.scheme", "server.quibra.login.proxy"}));
}

TEST(QBContextTest, FillsSchemeHostAndPortFromTheConfiguration) {
    // Without a configured scheme, stg5 gives http, while stg1 and an empty environment give
    // https. A configured scheme wins over the environment. A URL that already has its own scheme,
    // host and port keeps them and only gains os.
    struct Case {
        const char* env;
        const char* scheme;
        const char* urlText;
        const char* expected;
    } cases[] = {
        {"stg5", "", "", "http://app.test:8080/p.do?os=66"},
        {"stg1", "", "", "https://app.test:8080/p.do?os=66"},
        {"", "", "", "https://app.test:8080/p.do?os=66"},
        {"stg5", "https", "", "https://app.test:8080/p.do?os=66"},
        {"", "http", "", "http://app.test:8080/p.do?os=66"},
        {"", "", "ftp://own.host:99/p.do", "ftp://own.host:99/p.do?os=66"},
    };
    for (const auto& c : cases) {
        QBAppContext app;
        app.Load(ReaderOf({{"server.quibra.env", c.env},
                           {"server.quibra.app.scheme", c.scheme},
                           {"server.quibra.app.host", "app.test"},
                           {"server.quibra.app.port", "8080"}}));
        base::Url url(c.urlText);
        // Only the ftp case brings its own path; the others start from an empty URL and get one
        // here, leaving scheme, host and port for AdjustReq to fill.
        if (url.GetPath().empty()) url.SetPath("/p.do");
        app.AdjustReq(nullptr, &url, nullptr);
        EXPECT_EQ(url.ToString(), c.expected) << c.env << "/" << c.scheme << "/" << c.urlText;
    }
}

TEST(QBContextTest, AppContextAddsSidThenOsAfterTheUrlsOwnParameters) {
    QBAppContext app;
    // No port is configured, and the expected URLs accordingly show none.
    app.Load(ReaderOf({{"server.quibra.app.host", "h"}, {"server.quibra.env", "stg5"}}));
    base::Url before;
    before.SetPath("/a.do");
    before.AddParam({"x", "1", true});
    app.AdjustReq(nullptr, &before, nullptr);
    EXPECT_EQ(before.ToString(), "http://h/a.do?x=1&os=66") << "no sid before the first login";

    app.SetSid("S+1/2");
    base::Url after;
    after.SetPath("/a.do");
    after.AddParam({"x", "1", true});
    // A sid already in the URL is neither replaced nor merged: both appear, the session's after
    // the caller's. The session value is escaped, so S+1/2 becomes S%2B1%2F2.
    after.AddParam({"sid", "own", true});
    std::string body = "k=v";
    app.AdjustReq(nullptr, &after, &body);
    EXPECT_EQ(after.ToString(), "http://h/a.do?x=1&sid=own&sid=S%2B1%2F2&os=66");
    EXPECT_EQ(body, "k=v");
    EXPECT_EQ(app.GetProxy(), "");
}

TEST(QBContextTest, LoginContextNeverSendsSid) {
    QBLoginContext login;
    login.Load(ReaderOf({{"server.quibra.login.host", "login.test"},
                         {"server.quibra.login.port", "70000"},
                         {"server.quibra.login.proxy", "http://proxy:3128"}}));
    base::Url url;
    url.SetPath("/login.do");
    login.AdjustReq(nullptr, &url, nullptr);
    // 70000 - 65536 = 4464. With neither scheme nor environment set, the login context uses https
    // as well.
    EXPECT_EQ(url.ToString(), "https://login.test:4464/login.do?os=66") << "the port is kept in 16 bits";
    EXPECT_EQ(login.GetProxy(), "http://proxy:3128");
}

TEST(QBContextTest, RecordFormsCompleteTheRequestUrl) {
    QBAppContext app;
    app.Load(ReaderOf({{"server.quibra.app.host", "h"}, {"server.quibra.app.scheme", "http"}}));
    app.SetSid("SID9");
    QBLoginContext login;
    login.Load(ReaderOf({{"server.quibra.login.host", "l"}}));
    HttpReqPtr a(new HttpReq);
    a->requestUrl.SetPath("/r.do");
    app.AdjustReq(a.get());
    // Unlike the form that takes a URL, the record form adds no os parameter. The app context
    // still adds its sid, and the login context adds nothing to the query.
    EXPECT_EQ(a->requestUrl.ToString(), "http://h/r.do?sid=SID9");
    HttpReqPtr b(new HttpReq);
    b->requestUrl.SetPath("/r.do");
    login.AdjustReq(b.get());
    EXPECT_EQ(b->requestUrl.ToString(), "https://l/r.do");
}

TEST(QBContextTest, RepliesAreInflatedOrPassedThroughOrRefused) {
    const std::string json = R"({"code":0,"data":{"sid":"SECRET123"}})";
    std::string damaged = vktest::Gzip(json);
    // The fixed gzip header takes ten bytes, so this changes a byte behind it: the reply still
    // starts like gzip but cannot be inflated.
    damaged[14] ^= 0x5A;
    // The last two fields are the expected numbers of log lines. A plain reply ends at its first
    // zero byte, so "ab\0cd" becomes "ab", and one that begins with zero is refused like an empty
    // one. The forged sizes show that the length claimed in the gzip trailer does not change the
    // result.
    struct Case {
        const char* name;
        std::string reply;
        bool ok;
        std::string out;
        size_t infoNoNeed;
        size_t unzipFail;
    } cases[] = {
        {"gzip", vktest::Gzip(json), true, json, 0, 0},
        {"plain", json, true, json, 1, 0},
        {"plain ends at zero", std::string("ab\0cd", 5), true, "ab", 1, 0},
        {"damaged", damaged, false, "", 0, 1},
        {"empty", "", false, "", 0, 1},
        {"first byte zero", std::string("\0{}", 3), false, "", 0, 1},
        {"forged size 0", vktest::WithGzipTrailerSize(vktest::Gzip(json), 0), true, json, 0, 0},
        {"forged size 1", vktest::WithGzipTrailerSize(vktest::Gzip(json), 1), true, json, 0, 0},
        {"forged size 4 GiB", vktest::WithGzipTrailerSize(vktest::Gzip(json), 0xFFFFFFFF), true, json, 0, 0},
    };
    for (const auto& c : cases) {
        for (bool login : {false, true}) {
            QBAppContext app;
            QBLoginContext lg;
            // The two contexts are different types, so one branch is cast to the base for the
            // conditional to have a common type. The result is a reference to one of the objects,
            // not a sliced copy.
            QBContextBase& ctx = login ? static_cast<QBContextBase&>(lg) : app;
            LogCapture log;
            // AdjustResp rewrites the reply in place, so a copy keeps the case intact for the
            // second context.
            std::string reply = c.reply;
            EXPECT_EQ(ctx.AdjustResp(0, "https://h/x.do?sid=SESSIONID", "token=TOKENVALUE", reply), c.ok) << c.name;
            if (c.ok) {
                EXPECT_EQ(reply, c.out) << c.name;
            }
            EXPECT_EQ(log.Count("[INFO][QBContextBase::unzip] no need unzip "), c.infoNoNeed) << c.name << log.All();
            EXPECT_EQ(log.Count("[unzip fail]"), c.unzipFail) << c.name << log.All();
            if (c.unzipFail) {
                // The failure entry shows the request with its secrets cut to four characters:
                // SESSIONID becomes SESS*** and TOKENVALUE becomes TOKE***.
                EXPECT_TRUE(
                    log.Contains("req ===>\nurl:https://h/x.do?sid=SESS***\n"
                                 "body:token=TOKE***\nresp <===\n[unzip fail]"))
                    << log.All();
            }
            // Checked for every case, so neither a successful nor a failed reply may put the
            // session data into the log.
            EXPECT_FALSE(log.Contains("SECRET123")) << log.All();
            EXPECT_FALSE(log.Contains("SESSIONID")) << log.All();
        }
    }
}

TEST(QBContextTest, FailedTransfersPassTheReplyThrough) {
    QBAppContext app;
    // Starts with the two gzip magic bytes, so that only the non-zero transfer code can explain
    // why it is left alone. The length of 10 covers the two bytes, the space and the word.
    std::string reply = std::string("\x1f\x8b garbage", 10);
    EXPECT_TRUE(app.AdjustResp(3, "u", "b", reply));
    EXPECT_EQ(reply, std::string("\x1f\x8b garbage", 10));
}

TEST(QBContextTest, OutputOverTheCapIsRefused) {
    std::string out;
    // One byte over the cap is the smallest output that must fail; the repeated letter keeps the
    // compressed input small.
    const std::string bomb = vktest::Gzip(std::string(base::kMaxInflatedBytes + 1, 'a'));
    LogCapture log;
    EXPECT_FALSE(QBContextBase::unzip(bomb.data(), bomb.size(), out));
    EXPECT_TRUE(log.Contains("[ERROR][proto][QBContextBase::unzip] unzip fail. code:"));
}

TEST(QBContextTest, RecordRepliesAreInflatedUnlessWrittenToAFile) {
    const std::string json = R"({"code":0})";
    QBAppContext app;
    QBLoginContext login;
    // The element type is spelled out because the two addresses have different pointer types, from
    // which no common list type can be deduced.
    for (QBContextBase* ctx : std::initializer_list<QBContextBase*>{&app, &login}) {
        HttpReqPtr req(new HttpReq);
        req->reply = vktest::Gzip(json);
        EXPECT_TRUE(ctx->AdjustResp(0, req.get()));
        EXPECT_EQ(req->reply, json);

        HttpReqPtr file(new HttpReq);
        // In file mode even a broken gzip reply is accepted, which shows that no inflation is
        // tried.
        file->mode = HttpReq::kModeFile;
        file->reply = "\x1f\x8b broken";
        EXPECT_TRUE(ctx->AdjustResp(0, file.get()));

        HttpReqPtr bad(new HttpReq);
        bad->requestUrl = base::Url("https://h/r.do");
        // Two different bodies reveal which one goes into the failure log: the app context writes
        // shownBody, the login context writes body.
        bad->shownBody = "shown";
        bad->body = "real";
        bad->reply = "";
        LogCapture log;
        EXPECT_FALSE(ctx->AdjustResp(0, bad.get()));
        EXPECT_TRUE(log.Contains(std::string("body:") + (ctx == &app ? "shown" : "real") + "\n")) << log.All();
        // The same empty reply that was just refused passes once the transfer itself has failed.
        EXPECT_TRUE(ctx->AdjustResp(3, bad.get()));
    }
}

}  // namespace
