// The HTTP client service's downloads, uploads and handles against the loopback platform server: files on disk,
// multipart parts on the wire, progress and abort, cancel, failures and unload.
#include <sys/stat.h>

#include <filesystem>

#include "HttpClientTestBase.h"
#include "Module/CmdCbToken.h"
#include "Service/Http/HttpReq.h"
#include "Service/Http/IHttpHandle.h"
#include "base/TextConv.h"
#include "base/Url.h"
#include "src/LogCapture.h"
#include "support/CallbackProbe.h"
#include "support/HeaderMapCheck.h"
#include "support/TempDir.h"
#include "support/UnusedPort.h"
#include "win/Message.h"

namespace {

// What a result or reply completion received.
struct Outcome {
    int calls = 0;
    // A start value that no test expects, so an outcome never filled in fails the code checks.
    int code = -1000;
    std::string text;
    bool onUiThread = false;
    // Stays -1 unless Into() was given a counter to read.
    int progressCallsBefore = -1;  // progress calls seen when the completion ran
};

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Counts the direct entries, subfolders included, without descending. A missing folder throws, so
// a count of 0 also proves that the folder exists.
size_t FilesIn(const std::string& folder) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

class HttpTransferServerTest : public HttpClientTestBase {
protected:
    void SetUp() override {
        // The base loads the modules and fetches http_ first; the thread noted here is the one the
        // completions are compared with.
        HttpClientTestBase::SetUp();
        uiThread_ = win::GetCurrentThreadId();
    }
    // Hides the base class's Into(). The outcome and the counter are captured by address and must
    // outlive the transfer. The counter is read when the completion runs, not when the callback is
    // made, which lets a test spot progress calls that come later.
    ResultCallback Into(Outcome& o, const int* progressCalls = nullptr) {
        return [this, &o, progressCalls](int code, std::string text) {
            ++o.calls;
            o.code = code;
            o.text = std::move(text);
            o.onUiThread = win::GetCurrentThreadId() == uiThread_;
            if (progressCalls) o.progressCallsBefore = *progressCalls;
        };
    }
    // The same record for the calls that deliver a reply body, without the progress counter.
    IHttpClient::ReplyCallback ReplyInto(Outcome& o) {
        return [this, &o](int code, const std::string& reply) {
            ++o.calls;
            o.code = code;
            o.text = reply;
            o.onUiThread = win::GetCurrentThreadId() == uiThread_;
        };
    }
    static bool Wait(const Outcome& o) {
        return trdtest::PumpUntil([&] { return o.calls > 0; });
    }
    // A complete address, for calls made without a context; PathUrl() of the base gives only the
    // path and needs a context to add the host.
    base::Url ServerUrl(const std::string& path) const { return base::Url(server_.HttpUrl() + path); }

    vktest::UnusedPort unused_;
    vktest::TempDir tmp_{"vkhttp"};
    win::DWORD uiThread_ = 0;
};

TEST_F(HttpTransferServerTest, DownloadCreatesTheFolderAndWritesTheSignedBody) {
    server_.Route("GET", "/files/a.bin", vktest::ServerReply::Bytes(vktest::LargeBody(5000)));
    const std::string path = tmp_.File("new/deeper/a.bin");
    Outcome o;
    // Neither "new" nor "deeper" exists yet, so the download has to create both. The file lands at
    // `path`, and the second argument has no part in its name.
    CancelTokenPtr token = http_->Download(ServerUrl("/files/a.bin"), "unused", path, Into(o));
    ASSERT_TRUE(token);
    ASSERT_TRUE(Wait(o));
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.text, "");
    EXPECT_TRUE(o.onUiThread);
    EXPECT_EQ(tmp_.Read("new/deeper/a.bin"), vktest::LargeBody(5000));
    EXPECT_EQ(FilesIn(tmp_.File("new/deeper")), 1u) << "no temporary file is left beside the target";
    auto req = server_.WaitForRequest(0);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->method, "GET");
    const auto check = vktest::CheckHeaderMap(*req, vktest::kDefaultSignAppId);
    EXPECT_TRUE(check.ok) << check.why;
}

TEST_F(HttpTransferServerTest, DownloadOverHttpsWithTheConfiguredCa) {
    server_.Route("GET", "/s.bin", vktest::ServerReply::Bytes("secure"));
    Outcome o;
    // The server's certificate is checked against the CA file that SetUp stored under
    // "http.caFile".
    http_->Download(base::Url(server_.HttpsUrl() + "/s.bin"), "", tmp_.File("s.bin"), Into(o));
    ASSERT_TRUE(Wait(o));
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(tmp_.Read("s.bin"), "secure");
}

// timeoutSec selects more than a time limit. In the rows below -1 leaves an earlier file untouched
// on failure, while 0 lets the failed transfer change the file at the target path.
struct FailedDownloadCase {
    const char* name;
    int timeoutSec;
    bool stalled;            // the body breaks off after 4000 bytes; else 404
    std::string expectFile;  // what is at the path afterwards ("<none>" for no file)
};

// Each row starts with a file holding "earlier". With -1 that text survives both failures. With 0
// the 404 leaves the file empty, and the broken body leaves just the 4000 bytes that came.
TEST_F(HttpTransferServerTest, FailedDownloadsKeepOrDropTheFileByTimeOut) {
    const FailedDownloadCase cases[] = {
        {"404 without time-out keeps the earlier file", -1, false, "earlier"},
        {"broken body without time-out keeps the earlier file", -1, true, "earlier"},
        {"404 with a time-out leaves the emptied file", 0, false, ""},
        {"broken body with a time-out leaves the partial file", 0, true, vktest::LargeBody(4000)},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder uses `n` before the increment and the route after it, so the first row pairs
        // "f0/x.bin" with "/fail1.bin". The two need not match, only differ from row to row.
        const std::string name = "f" + std::to_string(n++) + "/x.bin";
        const std::string path = tmp_.Write(name, "earlier");
        const std::string route = "/fail" + std::to_string(n) + ".bin";
        server_.Route("GET", route,
                      c.stalled ? vktest::ServerReply::Bytes(vktest::LargeBody(10000)).StalledAfter(4000)
                                : vktest::ServerReply::Status(404));
        Outcome o;
        // The transfer's own progress says when the bytes sent before the stall have reached the file.
        int64_t received = 0;
        auto progress = [&received](int64_t now, int64_t, long, void*) {
            received = now;
            return true;
        };
        http_->Download(ServerUrl(route), "", path, Into(o), progress, c.timeoutSec);
        if (c.stalled) {
            // The order matters: the server has stalled, then the client has reported the 4000
            // bytes, and only then is the stall released. Released earlier, the connection could
            // end with fewer bytes in the file than the last row expects.
            ASSERT_TRUE(server_.WaitForStalled(1));
            ASSERT_TRUE(trdtest::PumpUntil([&] { return received >= 4000; })) << received;
            server_.ReleaseStalls();
        }
        ASSERT_TRUE(Wait(o));
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(o.text, "");
        EXPECT_TRUE(IsFile(path));
        EXPECT_EQ(tmp_.Read(name), c.expectFile);
        // The first two characters of the name are the row's folder, such as "f0", which holds as
        // long as the table has at most ten rows. One entry means that no temporary file stayed
        // behind.
        EXPECT_EQ(FilesIn(tmp_.File(name.substr(0, 2))), 1u);
    }
}

TEST_F(HttpTransferServerTest, APortBeyond65535IsRefusedInsteadOfWrappingOntoAnotherPort) {
    server_.Route("GET", "/wrapped.bin", vktest::ServerReply::Bytes("reached"));
    base::Url good(server_.HttpUrl());
    // Cut to 16 bits, this port would be the server's own again: 8080 + 65536 = 73616, which wraps
    // to 8080. The route above exists so that such a wrap would reach it and show in the request
    // count.
    const std::string wrapped =
        "http://127.0.0.1:" + std::to_string(good.GetPort() + 65536) + "/wrapped.bin";  // the server's port + 2^16
    LogCapture log;
    Outcome o;
    // A refused URL gives an empty token, and the completion has already run with code 1 when the
    // call returns, so nothing is pumped here.
    EXPECT_FALSE(http_->Download(base::Url(wrapped), "", tmp_.File("w.bin"), Into(o)));
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.code, 1);
    Outcome up;
    const std::string path = tmp_.Write("up.txt", "up");
    EXPECT_FALSE(http_->UploadFile(base::Url(wrapped), path, ReplyInto(up), IHttpClient::ProgressFunc(), nullptr, "f"));
    EXPECT_EQ(up.code, 1);
    EXPECT_TRUE(log.Contains("url refused, its port is not 1-65535")) << log.All();
    EXPECT_FALSE(IsFile(tmp_.File("w.bin")));
    EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(HttpTransferServerTest, DownloadWithoutAnEarlierFileLeavesNoneOn404) {
    server_.Route("GET", "/missing.bin", vktest::ServerReply::Status(404));
    LogCapture log;
    Outcome o;
    http_->Download(ServerUrl("/missing.bin"), "", tmp_.File("m/missing.bin"), Into(o));
    ASSERT_TRUE(Wait(o));
    EXPECT_EQ(o.code, 1);
    EXPECT_FALSE(IsFile(tmp_.File("m/missing.bin")));
    // The folder is created before the transfer and stays, but neither the target nor a temporary
    // file is left in it.
    EXPECT_EQ(FilesIn(tmp_.File("m")), 0u);
    // 22 is libcurl's CURLE_HTTP_RETURNED_ERROR, its result for a status of 400 or above when told
    // to fail on errors.
    EXPECT_TRUE(log.Contains("download fail on perform. code:22")) << log.All();
}

TEST_F(HttpTransferServerTest, DownloadProgressArrivesBeforeTheCompletionWithDownloadFigures) {
    const uint64_t size = 3'000'000;
    server_.Route("GET", "/big.bin", vktest::ServerReply::Large(size));
    int calls = 0;
    int64_t lastNow = -1;
    int64_t lastTotal = -1;
    bool onUi = true;
    void* context = nullptr;
    auto progress = [&](int64_t now, int64_t total, long, void* ctx) {
        ++calls;
        lastNow = now;
        lastTotal = total;
        context = ctx;
        // One call on another thread turns this false for good.
        onUi = onUi && win::GetCurrentThreadId() == uiThread_;
        return true;
    };
    Outcome o;
    // The completion notes how many progress calls came before it; the equality below fails if
    // another one follows.
    http_->Download(ServerUrl("/big.bin"), "", tmp_.File("big.bin"), Into(o, &calls), progress, -1);
    ASSERT_TRUE(Wait(o));
    EXPECT_EQ(o.code, 0);
    EXPECT_GE(calls, 1);
    EXPECT_EQ(o.progressCallsBefore, calls) << "no progress call after the completion";
    EXPECT_EQ(lastTotal, static_cast<int64_t>(size));
    // The last report may fall short of the total, so only the upper bound is checked.
    EXPECT_LE(lastNow, lastTotal);
    EXPECT_NE(context, nullptr);
    EXPECT_TRUE(onUi);
}

TEST_F(HttpTransferServerTest, DownloadProgressAnsweringFalseStopsAtOnce) {
    server_.Route("GET", "/stop.bin", vktest::ServerReply::Large(3'000'000));
    int calls = 0;
    Outcome o;
    vktest::CallbackProbe probe;
    // Both functions are wrapped so that the probe can tell when the transfer has destroyed its
    // copies. Until then a late call is possible, and the counts below would prove nothing.
    http_->Download(ServerUrl("/stop.bin"), "", tmp_.File("stop.bin"), probe.Watch(Into(o)),
                    probe.Watch([&](int64_t, int64_t, long, void*) {
                        ++calls;
                        return false;
                    }),
                    -1);
    ASSERT_TRUE(Wait(o));
    // Once the transfer has let go of both functions, neither can be called again.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return probe.AllDropped(); }));
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.code, 1);
    // Exactly one: after the first false the function is not asked again, even if more data had
    // arrived by then.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(IsFile(tmp_.File("stop.bin")));
}

TEST_F(HttpTransferServerTest, CancelledDownloadStillWritesTheFileButCallsNothing) {
    // The reply is held back so that Cancel() comes while the transfer is still waiting for it.
    server_.Route("GET", "/late.bin", vktest::ServerReply::Bytes("late body").WithDelay(200));
    Outcome o;
    vktest::CallbackProbe probe;
    CancelTokenPtr token = http_->Download(ServerUrl("/late.bin"), "", tmp_.File("late.bin"), probe.Watch(Into(o)));
    ASSERT_TRUE(token);
    // Cancelling silences the completion and does not stop the transfer, which goes on to write
    // the whole file.
    token->Cancel();
    EXPECT_EQ(o.calls, 0) << "cancel calls nothing itself";
    // With the completion silenced, the finished file is the only sign that the transfer got
    // through.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return tmp_.Read("late.bin") == "late body"; }));
    // The completion is dropped with the transfer's last task: from then on it can never be called.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return probe.AllDropped(); }));
    EXPECT_EQ(o.calls, 0);
}

TEST_F(HttpTransferServerTest, WriteFailureGivesOneAndTheErrorLine) {
    server_.Route("GET", "/w.bin", vktest::ServerReply::Bytes(vktest::LargeBody(100)));
    LogCapture log;
    Outcome o;
    // On Linux /dev/full opens normally but fails every write with "no space left", error 28, the
    // OsError in the log line. The time-out of 0 matters, as it makes the download write to the
    // given path itself.
    http_->Download(ServerUrl("/w.bin"), "", "/dev/full", Into(o), IHttpClient::ProgressFunc(), 0);
    ASSERT_TRUE(Wait(o));
    EXPECT_EQ(o.code, 1);
    EXPECT_TRUE(log.Contains("OnDownloadGetData CFileException: CFileException:13 OsError:28")) << log.All();
}

TEST_F(HttpTransferServerTest, UnopenableFileFailsAtOnceWithoutAToken) {
    const std::string blocker = tmp_.Write("blocker", "x");
    LogCapture log;
    Outcome o;
    // "blocker" is a regular file, so no folder can be made below it: error 20, ENOTDIR, in the
    // log line. The failure is reported before Download() returns, and no request goes out.
    CancelTokenPtr token = http_->Download(ServerUrl("/never.bin"), "", blocker + "/sub/x.bin", Into(o));
    EXPECT_FALSE(token);
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.text, "open file fail");
    EXPECT_TRUE(log.Contains("download fail on open file fail. cause:1 OsError:20 url:")) << log.All();
    EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(HttpTransferServerTest, UploadFileSendsOnePartUnderTheFieldNameThroughTheContext) {
    server_.Route("POST", "/upload.do", vktest::ServerReply::Text(R"({"ok":1})"));
    const std::string bytes = vktest::LargeBody(200'000);
    const std::string path = tmp_.Write("照片.jpg", bytes);
    Outcome o;
    CancelTokenPtr token =
        http_->UploadFile(PathUrl("/upload.do"), path, ReplyInto(o), IHttpClient::ProgressFunc(), AppContext(), "file");
    ASSERT_TRUE(token);
    ASSERT_TRUE(Wait(o));
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.text, R"({"ok":1})");
    EXPECT_TRUE(o.onUiThread);
    auto req = server_.WaitForRequest(0);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->method, "POST");
    // libcurl may add "Expect: 100-continue" to larger POST bodies and then wait for the server's
    // go-ahead; the uploads must go out without it.
    EXPECT_FALSE(req->HasHeader("Expect"));
    EXPECT_EQ(req->Query("os"), "66") << "the context completed the URL";
    ASSERT_EQ(req->parts.size(), 1u);
    EXPECT_EQ(req->parts[0].name, "file");
    // This upload sends the file name in the ANSI code page, whereas the multi-part post further
    // down sends it as UTF-8.
    EXPECT_EQ(req->parts[0].fileName, base::Utf8ToAnsi("照片.jpg"));
    EXPECT_EQ(req->parts[0].bytes, bytes);
    const auto check = vktest::CheckHeaderMap(*req, vktest::kDefaultSignAppId);
    EXPECT_TRUE(check.ok) << check.why;
}

// An HTTP error, a refused connection and a missing local file all end in the same code 1. The
// three uploads are started before any is awaited, so they may overlap, and each has its own
// outcome.
TEST_F(HttpTransferServerTest, UploadFailuresGiveOne) {
    const std::string path = tmp_.Write("u.txt", "data");
    server_.Route("POST", "/u500.do", vktest::ServerReply::Status(500));
    Outcome http500;
    http_->UploadFile(ServerUrl("/u500.do"), path, ReplyInto(http500), IHttpClient::ProgressFunc(), nullptr, "f");
    Outcome refused;
    http_->UploadFile(base::Url(unused_.HttpUrl() + "/x"), path, ReplyInto(refused), IHttpClient::ProgressFunc(),
                      nullptr, "f");
    Outcome missing;
    http_->UploadFile(ServerUrl("/u500.do"), tmp_.File("nothing.txt"), ReplyInto(missing), IHttpClient::ProgressFunc(),
                      nullptr, "f");
    ASSERT_TRUE(Wait(http500));
    ASSERT_TRUE(Wait(refused));
    ASSERT_TRUE(Wait(missing));
    EXPECT_EQ(http500.code, 1);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(missing.code, 1);
}

TEST_F(HttpTransferServerTest, UploadProgressAnsweringFalseAbortsTheUpload) {
    server_.Route("POST", "/big.do", vktest::ServerReply::Text("{}"));
    // Large enough that the upload is still under way when the progress function first answers.
    const std::string path = tmp_.Write("big.bin", vktest::LargeBody(40'000'000));
    for (bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "multi" : "easy");
        int calls = 0;
        auto stop = [&](int64_t, int64_t total, long, void*) {
            ++calls;
            // A total above zero shows that the figures are those of the upload; the small reply
            // would not give them this early.
            EXPECT_GT(total, 0);
            return false;
        };
        Outcome o;
        vktest::CallbackProbe probe;
        if (multi) {
            http_->UploadFileMutiPost(ServerUrl("/big.do"), path, probe.Watch(ReplyInto(o)), probe.Watch(stop), -1);
        } else {
            http_->UploadFile(ServerUrl("/big.do"), path, probe.Watch(ReplyInto(o)), probe.Watch(stop), nullptr, "f");
        }
        ASSERT_TRUE(Wait(o));
        // `calls`, `stop` and `o` are locals of the loop body, so both callbacks must be gone
        // before the next round. At least one progress call is required here, not exactly one as
        // for downloads.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return probe.AllDropped(); }));
        EXPECT_EQ(o.calls, 1);
        EXPECT_EQ(o.code, 1);
        EXPECT_GE(calls, 1);
    }
}

TEST_F(HttpTransferServerTest, MultiPostSendsItsThreePartsInOrder) {
    server_.Route("POST", "/multi.do", vktest::ServerReply::Text("stored"));
    const std::string path = tmp_.Write("日志.zip", "zip bytes");
    Outcome o;
    CancelTokenPtr token =
        http_->UploadFileMutiPost(ServerUrl("/multi.do"), path, ReplyInto(o), IHttpClient::ProgressFunc(), 30);
    ASSERT_TRUE(token);
    ASSERT_TRUE(Wait(o));
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.text, "stored");
    EXPECT_TRUE(o.onUiThread);
    auto req = server_.WaitForRequest(0);
    ASSERT_TRUE(req);
    EXPECT_FALSE(req->HasHeader("Expect"));
    // The parts are compared by position, so a change of their order fails as well as a change of
    // name. The last two are sent with empty values.
    ASSERT_EQ(req->parts.size(), 3u);
    EXPECT_EQ(req->parts[0].name, "fileContent");
    EXPECT_EQ(req->parts[0].fileName, "日志.zip");
    EXPECT_EQ(req->parts[0].bytes, "zip bytes");
    EXPECT_EQ(req->parts[1].name, "op");
    EXPECT_EQ(req->parts[1].bytes, "");
    EXPECT_EQ(req->parts[2].name, "insertOnly");
    EXPECT_EQ(req->parts[2].bytes, "");
    EXPECT_TRUE(vktest::CheckHeaderMap(*req, vktest::kDefaultSignAppId).ok);
}

TEST_F(HttpTransferServerTest, MultiPostReportsRefusedConnectionsAndHttpErrors) {
    const std::string path = tmp_.Write("m.txt", "m");
    server_.Route("POST", "/m500.do", vktest::ServerReply::Text("boom", 500));
    Outcome refused;
    http_->UploadFileMutiPost(base::Url(unused_.HttpUrl() + "/m"), path, ReplyInto(refused),
                              IHttpClient::ProgressFunc(), -1);
    Outcome http500;
    http_->UploadFileMutiPost(ServerUrl("/m500.do"), path, ReplyInto(http500), IHttpClient::ProgressFunc(), -1);
    ASSERT_TRUE(Wait(refused));
    ASSERT_TRUE(Wait(http500));
    // Only failure as such is pinned down, not the exact codes. The difference lies in the text:
    // an HTTP error still delivers the server's body, a refused connection has none.
    EXPECT_NE(refused.code, 0);
    EXPECT_EQ(refused.text, "");
    EXPECT_NE(http500.code, 0);
    EXPECT_EQ(http500.text, "boom");
}

TEST_F(HttpTransferServerTest, HandleKeepsTheCallersOptionsAndIsSigned) {
    server_.Route("GET", "/h.do", vktest::ServerReply::Text("handled"));
    std::shared_ptr<IHttpHandle> handle = http_->NewHandle();
    ASSERT_TRUE(handle);
    ASSERT_NE(handle->GetCurl(), nullptr);
    // Options must be set before Req(), because from then on GetCurl() returns null. The server
    // seeing this user agent shows that the service signs the request without resetting the
    // handle.
    curl_easy_setopt(handle->GetCurl(), CURLOPT_USERAGENT, "vk-handle-test");
    Outcome o;
    handle->Req(ServerUrl("/h.do"), ReplyInto(o));
    EXPECT_EQ(handle->GetCurl(), nullptr) << "a used handle hands out no easy handle";
    handle.reset();  // the service keeps it until the completion
    ASSERT_TRUE(Wait(o));
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.text, "handled");
    EXPECT_TRUE(o.onUiThread);
    auto req = server_.WaitForRequest(0);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->method, "GET");
    EXPECT_EQ(req->Header("User-Agent"), "vk-handle-test");
    EXPECT_TRUE(vktest::CheckHeaderMap(*req, vktest::kDefaultSignAppId).ok);
}

TEST_F(HttpTransferServerTest, HandleGivesThreeOnHttpErrorsAndOneWhenUsedTwice) {
    server_.Route("GET", "/h500.do", vktest::ServerReply::Text("bad", 500));
    std::shared_ptr<IHttpHandle> handle = http_->NewHandle();
    ASSERT_TRUE(handle);
    Outcome o;
    vktest::CallbackProbe probe;
    handle->Req(ServerUrl("/h500.do"), probe.Watch(ReplyInto(o)));
    Outcome again;
    // The handle serves one request. The second call is turned down at once with code 1, checked
    // without pumping, and leaves the first transfer running.
    handle->Req(ServerUrl("/h500.do"), probe.Watch(ReplyInto(again)));
    EXPECT_EQ(again.calls, 1);
    EXPECT_EQ(again.code, 1);
    ASSERT_TRUE(Wait(o));
    // Handles report an HTTP error as 3, where Download() and UploadFile() give 1.
    EXPECT_EQ(o.code, 3);
    // Neither request keeps its completion any more: no second transfer can still be on its way.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return probe.AllDropped(); }));
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(server_.RequestCount(), 1u);
}

// Starts one transfer of each kind (download, form upload, multi-part post, handle, record), all
// held back by delayed replies, and unloads the modules while they are in flight. Any callback
// that still runs raises the shared counter.
TEST_F(HttpTransferServerTest, NoCompletionRunsAfterUnload) {
    server_.Route("GET", "/slow.bin", vktest::ServerReply::Bytes("slow").WithDelay(300));
    server_.Route("POST", "/slow.do", vktest::ServerReply::Text("slow").WithDelay(300));
    const std::string path = tmp_.Write("up.txt", "up");
    int calls = 0;
    auto result = [&](int, std::string) { ++calls; };
    auto reply = [&](int, const std::string&) { ++calls; };
    http_->Download(ServerUrl("/slow.bin"), "", tmp_.File("d.bin"), result);
    http_->UploadFile(ServerUrl("/slow.do"), path, reply, IHttpClient::ProgressFunc(), nullptr, "f");
    http_->UploadFileMutiPost(ServerUrl("/slow.do"), path, reply, IHttpClient::ProgressFunc(), -1);
    auto handle = http_->NewHandle();
    handle->Req(ServerUrl("/slow.bin"), reply);
    HttpReq* record = new HttpReq;
    record->signUrl = ServerUrl("/slow.bin");
    record->requestUrl = record->signUrl;
    record->onReply = reply;
    http_->Req(record);
    // Releasing at once is allowed, since the service holds its own reference while the transfer
    // lasts.
    record->Release();
    // All five requests must have reached the server first; otherwise the unload might meet
    // transfers that had not begun.
    ASSERT_TRUE(server_.WaitForRequests(5));
    ModuleManager::Free();  // waits for the pool's transfers
    // Runs whatever was already posted to this thread, so that a completion left in the queue
    // would be counted.
    trdtest::PumpOnce();
    EXPECT_EQ(calls, 0);
    // Loads the modules again so that TearDown finds them as after any other test. http_ is not
    // fetched again here and still holds the pointer from before the unload, so it must not be
    // used after this.
    LoadAll();
}

TEST_F(HttpTransferServerTest, UnloadWhileADownloadReportsProgressEndsWithoutAHang) {
    // The server sends 200,000 of the promised 1,000,000 bytes and then falls silent. The test
    // never releases the stall, so the unload can't count on the reply coming to an end.
    server_.Route("GET", "/stall.bin", vktest::ServerReply::Bytes(vktest::LargeBody(1'000'000)).StalledAfter(200'000));
    int progressCalls = 0;
    Outcome o;
    http_->Download(
        ServerUrl("/stall.bin"), "", tmp_.File("stall.bin"), Into(o),
        [&](int64_t, int64_t, long, void*) {
            ++progressCalls;
            return true;
        },
        -1);
    ASSERT_TRUE(server_.WaitForStalled(1));
    // A first progress call shows that the transfer is well under way and reporting when the
    // unload begins.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return progressCalls > 0; }));
    ModuleManager::Free();  // the stalled transfer ends at its next progress call
    trdtest::PumpOnce();
    EXPECT_EQ(o.calls, 0);
    // With -1 an aborted download leaves nothing at the target path, also when the unload is what
    // ends it.
    EXPECT_FALSE(IsFile(tmp_.File("stall.bin")));
    LoadAll();
}

}  // namespace
