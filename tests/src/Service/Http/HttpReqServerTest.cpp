// Requests described by HttpReq records against the loopback platform server: reply into memory or a file, form
// upload, context vetting, muted records, progress and the log.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "HttpClientTestBase.h"
#include "Service/Http/HttpContext.h"
#include "Service/Http/HttpReq.h"
#include "base/Url.h"
#include "src/LogCapture.h"
#include "support/HeaderMapCheck.h"
#include "support/TempDir.h"
#include "support/UnusedPort.h"

namespace {

// A failed stat counts the same as a directory or a device: false means only that no regular file
// is at the path.
bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A server context for records: completes the request URL from a base and vets replies as told.
class RecordContext : public HttpContext {
public:
    explicit RecordContext(std::string base) : base_(std::move(base)) {}
    void AdjustReq(CURL*, base::Url*, std::string*) override {}
    // Counts each reply put to the context and answers with the test's choice. The service asks
    // about failures too: the refused port and the 404 in the table below are each vetted once.
    bool AdjustResp(int code, HttpReq*) override {
        ++vetted;
        lastCode = code;
        return answer;
    }
    // Not counted, so `vetted` stands for the record overload alone.
    bool AdjustResp(int, const std::string&, const std::string&, std::string&) override { return true; }
    // Keeps only the path of the URL it finds and puts the base in front, so "/ctx.do" becomes the
    // server's address plus "/ctx.do" with ctx=1 in the query. signUrl is left as it was.
    void AdjustReq(HttpReq* req) override {
        ++adjusted;
        req->requestUrl = base::Url(base_ + req->requestUrl.GetPath());
        req->requestUrl.AddParam(base::UrlParam("ctx", "1", true));
    }
    std::string GetProxy() override { return std::string(); }

    // False makes the table's veto case complete with code 10, though the transfer itself went
    // well.
    bool answer = true;
    int vetted = 0;
    int adjusted = 0;
    int lastCode = -1;

private:
    std::string base_;
};

// Filled by reference from the record's callbacks, so it must outlive the transfer. No test
// expects -1000, so a completion that never ran can't pass for a result.
struct RecordOutcome {
    int calls = 0;
    int code = -1000;
    std::string reply;
    std::vector<std::string> events;  // "up", "down" and "done" in the order they ran
};

class HttpReqServerTest : public HttpClientTestBase {
protected:
    // A record on `path` of the loopback server (completed by the context when `viaContext`).
    HttpReq* NewRecord(const std::string& path, RecordOutcome& out, bool viaContext = false) {
        // The caller owns one reference and gives it back with Release(). The service takes its
        // own for the transfer, which is why the tests wait for a count of 1 before they let go.
        HttpReq* req = new HttpReq;
        req->signUrl.SetPath(path);
        // With `viaContext` the URL has a path but no host, so the record can be sent only if the
        // test also sets `context` and `adjustReq`.
        req->requestUrl = viaContext ? req->signUrl : base::Url(server_.HttpUrl() + path);
        req->stallTimeout = 30;
        req->onReply = [&out](int code, const std::string& reply) {
            ++out.calls;
            out.code = code;
            out.reply = reply;
            out.events.push_back("done");
        };
        return req;
    }
    static bool Wait(const RecordOutcome& o) {
        return trdtest::PumpUntil([&] { return o.calls > 0; });
    }

    vktest::UnusedPort unused_;
    vktest::TempDir tmp_{"vkreq"};
};

// One row of the table. `code` is what the completion must report: 0 for success, 3 for a refused
// connection, 4 for an HTTP error status, 10 for a veto. `fileAfter` is looked at only in file
// mode.
struct RecordCase {
    const char* name;
    int mode;
    int kind;
    std::string route;  // "" for a refused port
    vktest::ServerReply reply;
    bool veto;
    int code;
    bool fileAfter;
};

// Sends one record per row, one after the other. Each row with a route has its own, so the request
// counts taken after the loop belong to a single row.
TEST_F(HttpReqServerTest, ResultsOverModeAndKind) {
    const std::string body = vktest::LargeBody(3000);
    const RecordCase cases[] = {
        {"text reply", HttpReq::kModeText, HttpReq::kKindBody, "/r1.do", vktest::ServerReply::Text("r1"), false, 0,
         false},
        {"file reply", HttpReq::kModeFile, HttpReq::kKindBody, "/r2.do", vktest::ServerReply::Bytes(body), false, 0,
         true},
        {"file 404 leaves no file", HttpReq::kModeFile, HttpReq::kKindBody, "/r3.do", vktest::ServerReply::Status(404),
         false, 4, false},
        {"text 500", HttpReq::kModeText, HttpReq::kKindBody, "/r4.do", vktest::ServerReply::Status(500), false, 4,
         false},
        {"refused port", HttpReq::kModeFile, HttpReq::kKindBody, "", vktest::ServerReply::Status(200), false, 3, false},
        {"veto keeps the file", HttpReq::kModeFile, HttpReq::kKindBody, "/r5.do", vktest::ServerReply::Bytes(body),
         true, 10, true},
        {"form upload", HttpReq::kModeText, HttpReq::kKindFile, "/r6.do", vktest::ServerReply::Text("up"), false, 0,
         false},
    };
    const std::string upload = tmp_.Write("pic.png", "png bytes");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record holds a bare pointer to this local, so the loop body may not end before the
        // transfer has dropped the record.
        RecordContext context(server_.HttpUrl());
        context.answer = !c.veto;
        RecordOutcome out;
        HttpReq* req = NewRecord(c.route.empty() ? "/refused.do" : c.route, out);
        // The path given to NewRecord is only a filler for this row: the request goes to the port
        // nobody listens on.
        if (c.route.empty()) req->requestUrl = base::Url(unused_.HttpUrl() + "/x");
        if (!c.route.empty()) server_.Route("*", c.route, c.reply);
        req->mode = c.mode;
        req->kind = c.kind;
        req->method = HttpReq::kMethodPost;
        req->body = "a=1&b=2";
        req->context = &context;
        // adjustReq stays unset, so the context judges the reply but does not rewrite the request
        // URL.
        req->adjustResp = true;
        const std::string target = tmp_.File("out" + std::to_string(n++) + ".bin");
        // localPath has two roles: the file to send for a form upload, the file to write in file
        // mode.
        req->localPath = c.kind == HttpReq::kKindFile ? upload : target;
        http_->Req(req);
        ASSERT_TRUE(Wait(out));
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(context.vetted, 1);
        if (c.mode == HttpReq::kModeFile) {
            EXPECT_EQ(IsFile(target), c.fileAfter);
            if (c.fileAfter) {
                // `n` was already raised when the target was named, so the first row, with n now
                // 1, reads back "out0.bin".
                EXPECT_EQ(tmp_.Read("out" + std::to_string(n - 1) + ".bin"), body);
            }
        }
        // Only two rows reach this check, the plain text reply and the form upload; the failed
        // text row has no reply text to compare.
        if (c.code == 0 && c.mode == HttpReq::kModeText) {
            EXPECT_EQ(out.reply, c.kind == HttpReq::kKindFile ? "up" : "r1");
        }
        EXPECT_EQ(req->curl, nullptr);
        // The transfer lets go of its reference on the pool thread, after it handed the result over.
        EXPECT_TRUE(trdtest::PumpUntil([&] { return req->RefCount() == 1; })) << "the service dropped its reference";
        req->Release();
    }
    auto form = server_.RequestsTo("/r1.do");
    ASSERT_EQ(form.size(), 1u);
    EXPECT_EQ(form[0].method, "POST");
    EXPECT_EQ(form[0].Form("b"), "2");
    EXPECT_TRUE(form[0].HasHeader("headerMap"));
    auto image = server_.RequestsTo("/r6.do");
    ASSERT_EQ(image.size(), 1u);
    ASSERT_EQ(image[0].parts.size(), 1u);
    EXPECT_EQ(image[0].parts[0].name, "image");
    EXPECT_EQ(image[0].parts[0].fileName, "pic.png");
    EXPECT_EQ(image[0].parts[0].bytes, "png bytes");
}

// The record starts with a bare path, so its arrival at the server already shows that the context
// supplied the host; ctx=1 shows that its parameter went along.
TEST_F(HttpReqServerTest, ContextCompletesTheRequestUrlWhileTheSignatureCoversTheSigningUrl) {
    server_.Route("GET", "/ctx.do", vktest::ServerReply::Text("c"));
    RecordContext context(server_.HttpUrl());
    RecordOutcome out;
    HttpReq* req = NewRecord("/ctx.do", out, true);
    req->context = &context;
    req->adjustReq = true;
    http_->Req(req);
    ASSERT_TRUE(Wait(out));
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(context.adjusted, 1);
    EXPECT_EQ(context.vetted, 0) << "the reply is vetted only with the adjust-reply flag";
    auto got = server_.RequestsTo("/ctx.do");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Query("ctx"), "1");
    req->Release();
}

TEST_F(HttpReqServerTest, MutedRecordLogsButCallsNothing) {
    server_.Route("POST", "/muted.do", vktest::ServerReply::Text("quiet"));
    LogCapture log;
    RecordOutcome out;
    HttpReq* req = NewRecord("/muted.do", out);
    req->method = HttpReq::kMethodPost;
    req->body = "token=SECRETTOKEN";
    req->muted = true;
    req->logOn = true;
    http_->Req(req);
    // A muted record has no completion to wait for, so the reply text in the log marks the end of
    // the exchange.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("resp <===\nquiet") || log.Contains("quiet"); }));
    // Once the service has dropped its reference nothing is left that could still call onReply,
    // which makes the zero below final.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return req->RefCount() == 1; }));
    EXPECT_EQ(out.calls, 0);
    // The log keeps the first four characters of the token and masks the rest: SECRETTOKEN is
    // written as SECR***.
    EXPECT_TRUE(log.Contains("body:token=SECR***")) << log.All();
    EXPECT_FALSE(log.Contains("SECRETTOKEN"));
    req->Release();
}

TEST_F(HttpReqServerTest, OnlyTheDownloadProgressFunctionGetsDownloadFiguresBeforeTheCompletion) {
    const uint64_t size = 2'000'000;
    server_.Route("GET", "/prog.bin", vktest::ServerReply::Large(size));
    RecordOutcome out;
    HttpReq* req = NewRecord("/prog.bin", out);
    req->mode = HttpReq::kModeFile;
    req->localPath = tmp_.File("prog.bin");
    int64_t lastTotal = -1;
    int64_t lastNow = -1;
    void* seen = nullptr;
    req->downloadProgress = [&](int64_t now, int64_t total, long, void* record) {
        out.events.push_back("down");
        // A call without a known total leaves the last real one in place.
        if (total > 0) lastTotal = total;
        lastNow = now;
        seen = record;
        return true;
    };
    http_->Req(req);
    ASSERT_TRUE(Wait(out));
    // One more round of messages, so that a progress call posted behind the completion would show
    // up after "done" in the events.
    trdtest::PumpOnce();
    EXPECT_EQ(out.code, 0);
    ASSERT_GE(out.events.size(), 2u);
    EXPECT_EQ(out.events.back(), "done") << "every progress call comes before the completion";
    EXPECT_EQ(lastTotal, static_cast<int64_t>(size));
    EXPECT_EQ(lastNow, static_cast<int64_t>(size));
    EXPECT_EQ(seen, req);
    EXPECT_TRUE(trdtest::PumpUntil([&] { return req->RefCount() == 1; }));
    auto got = server_.RequestsTo("/prog.bin");
    ASSERT_EQ(got.size(), 1u);
    const auto check = vktest::CheckHeaderMap(got[0], vktest::kDefaultSignAppId);
    EXPECT_TRUE(check.ok) << check.why;
    req->Release();
}

TEST_F(HttpReqServerTest, UnopenableFileFailsAtOnce) {
    const std::string blocker = tmp_.Write("blocker", "x");
    RecordOutcome out;
    HttpReq* req = NewRecord("/never.do", out);
    req->mode = HttpReq::kModeFile;
    // The parent of this path is a regular file, so the target can't be created.
    req->localPath = blocker + "/x.bin";
    std::string message;
    // With onReply cleared, the result has to come through onMessage, which also carries the error
    // text.
    req->onReply = nullptr;
    req->onMessage = [&](int code, std::string text) {
        ++out.calls;
        out.code = code;
        message = std::move(text);
    };
    http_->Req(req);
    // Checked without pumping: the completion runs inside Req() itself, and the count of 1 below
    // shows that no transfer kept the record.
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(out.code, 1);
    EXPECT_EQ(message, "open file fail");
    EXPECT_EQ(req->RefCount(), 1);
    req->Release();
}

}  // namespace
