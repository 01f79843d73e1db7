// The whiteboard's HTTP client against the loopback platform server: JSON replies, gzip, downloads, uploads,
// cancel, headers, proxies and TLS.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "HttpClient.h"
#include "WbssHttpWait.h"
#include "support/GzipBytes.h"
#include "support/PlatformServer.h"
#include "support/ReplyGate.h"
#include "support/TempDir.h"
#include "support/UnusedPort.h"
#include "win/Process.h"

using Http::HttpClient;
using vktest::PlatformServer;
using vktest::ServerReply;
using wbss_test::Answer;
using wbss_test::Answers;

namespace {

// Compared with the client's own text, so both must change together. It is expected for transport
// errors, HTTP error statuses and cancels, and also for a JSON reply that has a code but no
// message.
const char kNetError[] = "网络异常，请稍后重试";

// Members are destroyed in reverse order, so the client goes before the server it talks to.
class HttpClientTest : public ::testing::Test {
protected:
    // The CA file is a static setting shared by all clients in the process, so TearDown() resets
    // it to keep it from reaching later tests.
    void SetUp() override { HttpClient::SetCaFile(PlatformServer::CaFile()); }
    void TearDown() override { HttpClient::SetCaFile(""); }

    // Runs one GET to its end. The callback writes into the local answers, so the wait must come
    // before the return. A null token means that no transfer was started, and then there is
    // nothing to release.
    Answer GetOnce(const std::string& path) {
        Answers answers;
        Http::PostCbToken* token = client_.Get(server_.HttpUrl() + path, "", "", "", answers.Json());
        EXPECT_NE(token, nullptr);
        EXPECT_TRUE(answers.WaitFor(1));
        if (token) token->Release();
        return answers.At(0);
    }

    std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    PlatformServer server_;
    HttpClient client_;
    vktest::TempDir tmp_{"wbsshttp"};
};

// nullRoot states whether the callback gets a null JSON root, which can happen even when the body
// is valid JSON.
struct JsonCase {
    const char* name;
    std::string body;
    int code;
    std::string message;
    bool nullRoot;
};

TEST_F(HttpClientTest, JsonRepliesGiveCodeMessageAndRoot) {
    // Without a code the reply counts as 0 with an empty message and a null root, though it
    // parsed. A body that is not JSON gives 1 and is itself the message. In the last row the
    // length 8 is needed to keep the NUL in the string; the client must stop reading there and
    // still parse the object before it.
    const std::vector<JsonCase> cases = {
        {"text code and message", R"({"code":"200","message":"ok"})", 200, "ok", false},
        {"number code without message", R"({"code":0})", 0, kNetError, false},
        {"no code", R"({"message":"x","body":{}})", 0, "", true},
        {"not json", "hello there", 1, "hello there", true},
        {"cut at nul", std::string(R"({"code":5,"message":"m"})") + std::string("\0garbage", 8), 5, "m", false},
    };
    for (const JsonCase& c : cases) {
        // The same path is routed anew for each row, so the reply always belongs to the current
        // case.
        server_.Route("GET", "/j", ServerReply::Bytes(c.body, "application/json"));
        const Answer a = GetOnce("/j");
        EXPECT_EQ(a.code, c.code) << c.name;
        EXPECT_EQ(a.message, c.message) << c.name;
        EXPECT_EQ(a.root.isNull(), c.nullRoot) << c.name;
    }
}

TEST_F(HttpClientTest, GzipReplyEqualsPlainAndForgedTrailersEndPromptly) {
    const std::string json = R"({"code":0,"message":"fine","body":{"n":[1,2,3]}})";
    server_.Route("GET", "/gz", ServerReply::Bytes(vktest::Gzip(json), "application/json"));
    const Answer a = GetOnce("/gz");
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.message, "fine");
    EXPECT_EQ(a.root["body"]["n"].size(), 3u);
    // A gzip stream ends with the unpacked size in 4 bytes. The client must not rely on it: with 0
    // or 4294967295 in that place the full reply still has to come out, without a buffer of the
    // claimed size holding things up.
    for (uint32_t forged : {0u, 0xFFFFFFFFu}) {
        server_.Route("GET", "/gz", ServerReply::Bytes(vktest::WithGzipTrailerSize(vktest::Gzip(json), forged)));
        const Answer f = GetOnce("/gz");
        EXPECT_EQ(f.code, 0) << forged;
        EXPECT_EQ(f.message, "fine") << forged;
    }
}

TEST_F(HttpClientTest, HttpFailuresAnswerNetworkError) {
    // An error status hides the body: the answer is the fixed network text, unlike a successful
    // reply that is not JSON, whose text is passed on.
    server_.Route("GET", "/e", ServerReply::Status(500));
    const Answer a = GetOnce("/e");
    EXPECT_EQ(a.code, 1);
    EXPECT_EQ(a.message, kNetError);
    EXPECT_TRUE(a.root.isNull());
}

TEST_F(HttpClientTest, HeaderLineOnlyForNonEmptyTextAndPostHasEmptyBody) {
    server_.Route("*", "/h", ServerReply::Json(Json::Value(Json::objectValue)));
    Answers answers;
    // Releasing the token at once only gives up the caller's hold; the transfer goes on and still
    // answers.
    client_.Get(server_.HttpUrl() + "/h", "", "", "", answers.Json())->Release();
    client_.Post(server_.HttpUrl() + "/h", "", "{\"a\":1}", "", answers.Json())->Release();
    ASSERT_TRUE(answers.WaitFor(2));
    auto reqs = server_.RequestsTo("/h");
    ASSERT_EQ(reqs.size(), 2u);
    // The two requests may overlap, so their order in the server's log is not fixed and they are
    // told apart by method.
    const auto& get = reqs[0].method == "GET" ? reqs[0] : reqs[1];
    const auto& post = reqs[0].method == "GET" ? reqs[1] : reqs[0];
    EXPECT_FALSE(get.HasHeader("headerMap"));
    EXPECT_EQ(post.Header("headerMap"), "{\"a\":1}");
    EXPECT_EQ(post.method, "POST");
    EXPECT_TRUE(post.body.empty());
}

TEST_F(HttpClientTest, EmptyProxyIgnoresEnvironmentProxy) {
    vktest::UnusedPort dead;
    // Nothing listens on this port, so a client that followed the variable would fail and the
    // server would see no request. The variable belongs to the whole process and is removed before
    // the checks.
    setenv("http_proxy", dead.HttpUrl().c_str(), 1);
    server_.Route("GET", "/p", ServerReply::Json(Json::Value(Json::objectValue)));
    const Answer a = GetOnce("/p");
    unsetenv("http_proxy");
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(server_.RequestsTo("/p").size(), 1u);
}

TEST_F(HttpClientTest, CancelAnswersOnceWithTwoEvenWhenRacingTheReply) {
    // Repeated because the outcome of a race varies from run to run; the round number is printed
    // on failure.
    for (int i = 0; i < 20; ++i) {
        // The reply waits at the gate while the request is cancelled; then it arrives while the caller lets go of
        // its token, racing the cancel's answer through the transfer's own completion.
        vktest::ReplyGate gate;
        server_.RouteHandler("GET", "/c", gate.Hold(ServerReply::Json(Json::Value(Json::objectValue))));
        Answers answers;
        Http::PostCbToken* token = client_.Get(server_.HttpUrl() + "/c", "", "", "", answers.Json());
        ASSERT_NE(token, nullptr);
        // Makes sure the request has reached the server before the cancel, so that each round
        // cancels a transfer that is truly under way.
        ASSERT_TRUE(gate.WaitForHeld(1));
        token->Cancel();
        EXPECT_TRUE(token->IsCancelled());
        std::thread opener([&gate] { gate.Open(); });
        token->Release();
        opener.join();
        client_.WaitIdle();  // the transfer has ended: any second answer would be here by now
        // Exactly one answer is allowed, and it must be the cancel's code 2, whichever side of the
        // race ends first.
        ASSERT_EQ(answers.Size(), 1u) << i;
        EXPECT_EQ(answers.At(0).code, 2) << i;
    }
}

TEST_F(HttpClientTest, CancelBeforeTheReplyAnswersTwoAtOnce) {
    vktest::ReplyGate gate;
    server_.RouteHandler("GET", "/slow", gate.Hold(ServerReply::Json(Json::Value(Json::objectValue))));
    Answers answers;
    Http::PostCbToken* token = client_.Get(server_.HttpUrl() + "/slow", "", "", "", answers.Json());
    token->Cancel();
    // Checked without waiting: Cancel() itself delivers the answer before it returns.
    ASSERT_EQ(answers.Size(), 1u);
    EXPECT_EQ(answers.At(0).code, 2);
    EXPECT_EQ(answers.At(0).message, kNetError);
    token->Release();
    // The request still arrives at the server although it was cancelled, so the reply has to be
    // let through before the client can become idle.
    ASSERT_TRUE(gate.WaitForHeld(1));
    gate.Open();  // the reply arrives after the cancel
    client_.WaitIdle();
    EXPECT_EQ(answers.Size(), 1u);
}

TEST_F(HttpClientTest, ATransferWithoutAThreadIsAnsweredAtOnceWithItsFailure) {
    server_.Route("GET", "/j", ServerReply::Json(Json::Value(Json::objectValue)));
    Answers answers;
    // Makes just the next thread start fail, so it is armed again before each of the three calls.
    win::test::FailNextThreadStarts(1);
    // A null token does not mean silence: the callback has already run with code 1 by the time the
    // call returns, so a caller must not report the failure a second time.
    EXPECT_EQ(client_.Get(server_.HttpUrl() + "/j", "", "", "", answers.Json()), nullptr);
    ASSERT_EQ(answers.Size(), 1u);
    EXPECT_EQ(answers.At(0).code, 1);
    EXPECT_EQ(answers.At(0).message, kNetError);
    win::test::FailNextThreadStarts(1);
    const std::string path = tmp_.File("never.png");
    EXPECT_EQ(client_.Download(server_.HttpUrl() + "/j", "", "", "", path, answers.Done(), {}, -1), nullptr);
    ASSERT_EQ(answers.Size(), 2u);
    EXPECT_EQ(answers.At(1).code, 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    win::test::FailNextThreadStarts(1);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the upload opens it.
    std::ofstream(tmp_.File("up.bin")) << "x";
    EXPECT_EQ(client_.UploadFile(server_.HttpUrl() + "/j", tmp_.File("up.bin"), "", "", "", answers.Json(), {}, -1),
              nullptr);
    ASSERT_EQ(answers.Size(), 3u);
    EXPECT_EQ(answers.At(2).code, 1);
    client_.WaitIdle();
    // The failures came before any network traffic.
    EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(HttpClientTest, DownloadWritesFileAndA404LeavesNoFile) {
    server_.Route("GET", "/pic.png", ServerReply::Bytes("PNGDATA"));
    server_.Route("GET", "/missing.png", ServerReply::Text("not here", 404));
    Answers answers;
    // The folders a and b do not exist yet; the download has to create them.
    const std::string ok = tmp_.File("a/b/pic.png");
    client_.Download(server_.HttpUrl() + "/pic.png", "", "", "", ok, answers.Done(), {}, -1)->Release();
    ASSERT_TRUE(answers.WaitFor(1));
    EXPECT_EQ(answers.At(0).code, 0);
    EXPECT_EQ(ReadFile(ok), "PNGDATA");

    const std::string gone = tmp_.File("gone.png");
    client_.Download(server_.HttpUrl() + "/missing.png", "", "", "", gone, answers.Done(), {}, -1)->Release();
    ASSERT_TRUE(answers.WaitFor(2));
    EXPECT_EQ(answers.At(1).code, 1);
    EXPECT_EQ(answers.At(1).message, kNetError);
    EXPECT_FALSE(std::filesystem::exists(gone));

    const std::string kept = tmp_.File("kept.png");
    // The same 404, but with 30 instead of -1 as the last argument: now the file stays on disk and
    // the message is empty, while the code is still 1.
    client_.Download(server_.HttpUrl() + "/missing.png", "", "", "", kept, answers.Done(), {}, 30)->Release();
    ASSERT_TRUE(answers.WaitFor(3));
    EXPECT_EQ(answers.At(2).code, 1);
    EXPECT_EQ(answers.At(2).message, "");
    EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST_F(HttpClientTest, DownloadToUnopenablePathAnswersAtOnce) {
    Answers answers;
    const std::string folder = tmp_.File("isfolder");
    // A folder cannot be opened as a file for writing, so the download fails before any transfer
    // starts: null token, and the answer is already there on return. The message ends with the
    // path.
    std::filesystem::create_directories(folder);
    EXPECT_EQ(client_.Download(server_.HttpUrl() + "/x", "", "", "", folder, answers.Done(), {}, -1), nullptr);
    ASSERT_EQ(answers.Size(), 1u);
    EXPECT_EQ(answers.At(0).code, 1);
    EXPECT_EQ(answers.At(0).message, "打开本地文件失败:" + folder);
}

TEST_F(HttpClientTest, ProgressAnsweringFalseAbortsTheDownload) {
    server_.Route("GET", "/big", ServerReply::Large(4 * 1024 * 1024));
    Answers answers;
    std::atomic<int> calls{0};
    // Runs while the transfer does, hence the atomic counter. It must not be called before the
    // total size is known, and its false return ends the download with code 1.
    auto progress = [&calls](long long done, long long total, long) {
        EXPECT_GT(total, 0);
        EXPECT_LE(done, total);
        ++calls;
        return false;
    };
    client_.Download(server_.HttpUrl() + "/big", "", "", "", tmp_.File("big"), answers.Done(), progress, -1)->Release();
    ASSERT_TRUE(answers.WaitFor(1));
    EXPECT_EQ(answers.At(0).code, 1);
    EXPECT_GE(calls.load(), 1);
}

TEST_F(HttpClientTest, UploadSendsThePartsWithoutExpectAndAnswersTheReply) {
    const std::string file = tmp_.Write("lesson.pptx", std::string(200000, 'x'));
    server_.Route("POST", "/up", ServerReply::Json([] {
                      Json::Value v;
                      v["code"] = 0;
                      v["message"] = "uploaded";
                      return v;
                  }()));
    Answers answers;
    std::atomic<long long> lastSent{0};
    auto progress = [&lastSent](long long sent, long long total, long) {
        // The sent count may repeat but must not go backwards, so a progress bar fed from it does
        // not jump back.
        EXPECT_GE(sent, lastSent.load());
        EXPECT_GT(total, 0);
        lastSent = sent;
        return true;
    };
    client_.UploadFile(server_.HttpUrl() + "/up", file, "", "{\"s\":1}", "", answers.Json(), progress, -1)->Release();
    ASSERT_TRUE(answers.WaitFor(1));
    EXPECT_EQ(answers.At(0).code, 0);
    EXPECT_EQ(answers.At(0).message, "uploaded");
    auto reqs = server_.RequestsTo("/up");
    ASSERT_EQ(reqs.size(), 1u);
    const auto& r = reqs[0];
    // An Expect header would make the client wait for an interim answer from the server before
    // sending the body.
    EXPECT_FALSE(r.HasHeader("Expect"));
    EXPECT_EQ(r.Header("headerMap"), "{\"s\":1}");
    // The parts are checked by position, so their order matters as well. The op part is sent even
    // though it is empty.
    ASSERT_EQ(r.parts.size(), 3u);
    EXPECT_EQ(r.parts[0].name, "fileContent");
    EXPECT_EQ(r.parts[0].bytes.size(), 200000u);
    EXPECT_EQ(r.parts[1].name, "op");
    EXPECT_EQ(r.parts[1].bytes, "");
    EXPECT_EQ(r.parts[2].name, "insertOnly");
    EXPECT_GT(lastSent.load(), 0);
}

TEST_F(HttpClientTest, UploadToAServerErrorOrARefusedPortAnswersOne) {
    const std::string file = tmp_.Write("f.pdf", "content");
    server_.Route("POST", "/up", ServerReply::Status(500));
    // A refused connection has no HTTP status at all, yet it must give the same code and text as
    // the 500, so callers need only one error path.
    vktest::UnusedPort dead;
    Answers answers;
    client_.UploadFile(server_.HttpUrl() + "/up", file, "", "", "", answers.Json(), {}, -1)->Release();
    ASSERT_TRUE(answers.WaitFor(1));
    client_.UploadFile(dead.HttpUrl() + "/up", file, "", "", "", answers.Json(), {}, -1)->Release();
    ASSERT_TRUE(answers.WaitFor(2));
    for (const Answer& a : answers.All()) {
        EXPECT_EQ(a.code, 1);
        EXPECT_EQ(a.message, kNetError);
    }
}

TEST_F(HttpClientTest, TlsNeedsTheTestCa) {
    server_.Route("GET", "/t", ServerReply::Json(Json::Value(Json::objectValue)));
    Answers answers;
    client_.Get(server_.HttpsUrl() + "/t", "", "", "", answers.Json())->Release();
    ASSERT_TRUE(answers.WaitFor(1));
    EXPECT_EQ(answers.At(0).code, 0);
    // The same client and URL now fail, which shows that the certificate is really checked and
    // that a changed CA file applies to a client already in use.
    HttpClient::SetCaFile("");
    client_.Get(server_.HttpsUrl() + "/t", "", "", "", answers.Json())->Release();
    ASSERT_TRUE(answers.WaitFor(2));
    EXPECT_EQ(answers.At(1).code, 1);
}

TEST_F(HttpClientTest, EscapeAndUnescapeRoundTrip) {
    // A space becomes %20 and not a plus sign; in the other direction a plus stays a plus, and the
    // three bytes E8 AF BE form one UTF-8 character.
    EXPECT_EQ(client_.Escape("lesson 1"), "lesson%201");
    EXPECT_EQ(client_.Unescape("%E8%AF%BE%20a+b"), "课 a+b");
    EXPECT_EQ(Http::IHttpClient::GetInstance(), Http::IHttpClient::GetInstance());
}

}  // namespace
