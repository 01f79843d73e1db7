// The library's HTTP client against the loopback server: requests, completions, uploads and TLS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "common/KeyValueStore.h"
#include "support/GzipBytes.h"
#include "support/PlatformServer.h"
#include "util/HttpAsyn.h"

namespace fs = std::filesystem;
using namespace VKLIVE_COMMON;
using vktest::ServerReply;

namespace {

// Collects one completion and waits for it (and for its request to be freed).
struct Done {
    // Guards the fields below, as completions of asynchronous requests run on another thread.
    // Tests read the fields without the lock, which holds up only after Wait has seen the last
    // completion they expect.
    std::mutex mutex;
    std::condition_variable cv;
    int calls = 0;
    // A start value that no test expects, so a code that was never set cannot pass for a result.
    int code = 12345;
    std::string text;
    std::string body;
    std::thread::id thread;

    // Runs inside the completion. The Done usually lives on the test's stack, and the wait for
    // LiveCount in Wait keeps it there until the completion has returned.
    void Set(int c, const std::string& t, const std::string& b) {
        std::lock_guard<std::mutex> lock(mutex);
        ++calls;
        code = c;
        text = t;
        body = b;
        thread = std::this_thread::get_id();
        cv.notify_all();
    }
    // Waits up to 20 seconds for n completions in total, then up to 2000 * 5 ms = 10 seconds for
    // the requests to go.
    bool Wait(int n = 1) {
        std::unique_lock<std::mutex> lock(mutex);
        bool ok = cv.wait_for(lock, std::chrono::seconds(20), [&] { return calls >= n; });
        // The request deletes itself right after its completion returns.
        for (int i = 0; i < 2000 && HttpAsyn::LiveCount() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Tells only whether the completions came. A request that is still alive shows up in
        // TearDown's check instead.
        return ok;
    }
};

// Holds done by reference, so done must outlive the request. The response is read inside the
// completion because the request, and its client with it, is gone soon after.
HttpAsyn::Completion Collect(Done& done) {
    return [&done](int code, HttpAsyn* request, const std::string& text) {
        done.Set(code, text, request->client()->response());
    };
}

// Gives each test its own server and scratch directory, so routes, recorded requests and leftover
// files do not carry over.
class HttpClientServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Lets the client accept the certificate of the loopback server's HTTPS side.
        Settings().Set(kHttpCaFileKey, vktest::PlatformServer::CaFile());
        std::string pattern = (fs::temp_directory_path() / "httpXXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's writable
        // buffer.
        dir_ = mkdtemp(pattern.data());
        fs::create_directories(dir_ + "/tmp");
        // A directory used for nothing but upload copies, so a test can check that it is empty
        // afterwards.
        Settings().Set(kHttpUploadTempDirKey, dir_ + "/tmp");
    }
    void TearDown() override {
        // Every test must have waited for its requests by now; one still running would go on while
        // the settings and the directory are removed.
        EXPECT_EQ(HttpAsyn::LiveCount(), 0);
        Settings().Clear();
        fs::remove_all(dir_);
    }
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        fs::create_directories(fs::path(dir_ + "/" + name).parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the path is returned.
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
        return dir_ + "/" + name;
    }

    vktest::PlatformServer server_;
    std::string dir_;
};

// The pair's name carries its own ": ", and the value is appended to it. libcurl leaves out a
// header line with nothing after the colon, so the empty token is not sent at all.
TEST_F(HttpClientServerTest, HeaderPairsBecomeLinesAndABodyMakesAFormPost) {
    server_.Route("POST", "/live/sdk/a.do", ServerReply::Text("reply"));
    Done done;
    httpPostAsync(Collect(done), (server_.HttpUrl() + "/live/sdk/a.do").c_str(), "k=v&x=1", [](HeaderPairs& pairs) {
        pairs.push_back({"appId: ", "A1"});
        pairs.push_back({"token: ", ""});
    });
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(done.code, 0);
    EXPECT_EQ(done.text, "success");
    EXPECT_EQ(done.body, "reply");
    // The completion must not run on the thread that made the call.
    EXPECT_NE(done.thread, std::this_thread::get_id());
    auto req = server_.WaitForRequest(0);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->method, "POST");
    EXPECT_EQ(req->body, "k=v&x=1");
    EXPECT_EQ(req->Header("appId"), "A1");
    EXPECT_EQ(req->HeaderCount("appId"), 1u);
    EXPECT_FALSE(req->HasHeader("token"));
    EXPECT_EQ(req->Header("Content-Type"), "application/x-www-form-urlencoded");
}

// The route takes any method, so the method check at the end is what shows the HEAD. An answer to
// HEAD has no body, which is why the route's text does not arrive.
TEST_F(HttpClientServerTest, EmptyBodyIsAHeadRequest) {
    server_.Route("*", "/h", ServerReply::Text("not sent"));
    Done done;
    httpPostAsync(Collect(done), (server_.HttpUrl() + "/h").c_str(), "", nullptr);
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(done.code, 0);
    EXPECT_EQ(done.body, "");
    EXPECT_EQ(server_.WaitForRequest(0)->method, "HEAD");
}

// Status 307 keeps method and body, so the redirected request still matches the POST route of
// /new. The code tells only about the transfer: 404 and 500 also give 0 and "success", and callers
// see the server's error only in the body.
TEST_F(HttpClientServerTest, RedirectsAreFollowedAndErrorStatusesSucceed) {
    server_.Route("POST", "/old", ServerReply::Redirect("/new", 307));
    server_.Route("POST", "/new", ServerReply::Text("moved here"));
    server_.Route("POST", "/missing", ServerReply::Text("no such page", 404));
    server_.Route("POST", "/broken", ServerReply::Text("server error", 500));
    struct Case {
        const char* path;
        const char* body;
    } cases[] = {{"/old", "moved here"}, {"/missing", "no such page"}, {"/broken", "server error"}};
    for (const Case& c : cases) {
        Done done;
        httpPostAsync(Collect(done), (server_.HttpUrl() + c.path).c_str(), "a=1", nullptr);
        ASSERT_TRUE(done.Wait());
        EXPECT_EQ(done.code, 0) << c.path;
        EXPECT_EQ(done.text, "success");
        EXPECT_EQ(done.body, c.body);
    }
}

// The reply takes 1500 ms, longer than both values. With 501 the request is cut off and gives -1;
// with 500 no limit applies and the late reply arrives, so 500 itself still counts as none.
TEST_F(HttpClientServerTest, TimeOutsAbove500MsApplyAndUpTo500MsMeanNone) {
    server_.Route("POST", "/slow", ServerReply::Text("late").WithDelay(1500));
    for (int timeout : {501, 500}) {
        Done done;
        VKL::Http::requestAsync(
            [&](CHttpClient* client) {
                client->setUrl(server_.HttpUrl() + "/slow");
                client->setBody("x=1");
                client->setTimeout(timeout);
            },
            [&](VKL::Http* request, int code, const std::string& text) {
                done.Set(code, text, request->client()->response());
            });
        ASSERT_TRUE(done.Wait());
        if (timeout == 501) {
            EXPECT_EQ(done.code, -1);
            // Leaves out the first letter so that either capitalisation of libcurl's message
            // matches.
            EXPECT_NE(done.text.find("imed out"), std::string::npos) << done.text;
        } else {
            EXPECT_EQ(done.code, 0);
            EXPECT_EQ(done.body, "late");
        }
    }
}

// An empty URL still ends in a completion, so callers need no separate path for it. The code is
// -1, and only the text carries curl's reason.
TEST_F(HttpClientServerTest, EmptyUrlGivesMinusOneAndTheTextOfCodeThree) {
    Done done;
    httpPostAsync(Collect(done), "", "a=1", nullptr);
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(done.code, -1);
    EXPECT_EQ(done.text, curl_easy_strerror(CURLE_URL_MALFORMAT));
}

// The counter and the body are plain locals without a lock; this works only because requestSync
// returns after the completion.
TEST_F(HttpClientServerTest, RequestSyncHasRunItsCompletionWhenItReturns) {
    server_.Route("POST", "/d", ServerReply::Text("1.2.3.4"));
    int calls = 0;
    std::string body;
    VKL::Http::requestSync(
        [&](CHttpClient* client) {
            // The default is in place before the set-up function runs, so a caller that sets no
            // time limit gets this one.
            EXPECT_EQ(client->timeout(), CHttpClient::kDefaultTimeoutMs);
            client->setUrl(server_.HttpUrl() + "/d");
            client->setBody("dn=example.com");
            client->setTimeout(2000);
        },
        [&](VKL::Http* request, int code, const std::string& text) {
            ++calls;
            EXPECT_EQ(code, 0);
            EXPECT_EQ(text, "success");
            body = request->client()->response();
        });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(body, "1.2.3.4");
    // Checked without polling: the request must be gone as soon as the call returns.
    EXPECT_EQ(HttpAsyn::LiveCount(), 0);
}

TEST_F(HttpClientServerTest, HttpsWorksWithTheTestCaAndFailsWithAnother) {
    server_.Route("POST", "/s", ServerReply::Text("secure"));
    Done ok;
    httpPostAsync(Collect(ok), (server_.HttpsUrl() + "/s").c_str(), "a=1", nullptr);
    ASSERT_TRUE(ok.Wait());
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.body, "secure");

    // The first request has finished, so the new CA file applies only to the next one. It also
    // shows that the setting is read anew for later requests.
    Settings().Set(kHttpCaFileKey, WriteFile("other-ca.pem", "not a certificate\n"));
    Done bad;
    httpPostAsync(Collect(bad), (server_.HttpsUrl() + "/s").c_str(), "a=1", nullptr);
    ASSERT_TRUE(bad.Wait());
    EXPECT_EQ(bad.code, -1);
    EXPECT_FALSE(bad.text.empty());
}

// The file part carries gzip data under the original name with ".zip" appended. The upload works
// on a copy in the temporary directory, which must be gone at the end while the caller's file
// stays.
TEST_F(HttpClientServerTest, UploadSendsTheGzippedFileAndKeepsTheCallersFile) {
    server_.Route("POST", "/upload", ServerReply::Text("stored"));
    std::string content(100000, '\0');
    // The pattern holds zero bytes and every value up to 250, so a copy that stops at a zero or
    // alters line ends would be noticed.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
    std::string path = WriteFile("logs/vksdk_20210203_090507.log", content);
    Done done;
    httpUploadAsync(Collect(done), (server_.HttpUrl() + "/upload").c_str(), path.c_str(), [](HeaderPairs& pairs) {
        pairs.push_back({"msgType: ", "log"});
    });
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(done.code, 0);
    // Unlike a form post, which reports "success", a successful upload has an empty text.
    EXPECT_EQ(done.text, "");
    EXPECT_EQ(done.body, "stored");
    auto req = server_.WaitForRequest(0);
    ASSERT_TRUE(req);
    const vktest::RecordedPart* part = req->Part("file");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->fileName, "vksdk_20210203_090507.log.zip");
    EXPECT_EQ(part->contentType, "application/octet-stream; charset=utf-8");
    auto plain = vktest::Gunzip(part->bytes);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, content);
    EXPECT_EQ(req->Header("msgType"), "log");
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(dir_ + "/tmp"));
}

// The completion is still called, with -1 and no text, and the server must not see any request.
TEST_F(HttpClientServerTest, UploadOfAMissingFileSendsNothing) {
    Done done;
    httpUploadAsync(Collect(done), (server_.HttpUrl() + "/upload").c_str(), (dir_ + "/nope.log").c_str(), nullptr);
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(done.code, -1);
    EXPECT_EQ(done.text, "");
    EXPECT_TRUE(server_.Requests().empty());
}

// Both files are called same.log and share one temporary directory, so copies named by file name
// alone would collide. Different letters and lengths show a mix-up.
TEST_F(HttpClientServerTest, ConcurrentUploadsOfSameNamedFilesBothArriveIntact) {
    server_.Route("POST", "/upload", ServerReply::Text("ok"));
    std::string a = WriteFile("a/same.log", std::string(50000, 'a'));
    std::string b = WriteFile("b/same.log", std::string(60000, 'b'));
    Done done;
    httpUploadAsync(Collect(done), (server_.HttpUrl() + "/upload").c_str(), a.c_str(), nullptr);
    httpUploadAsync(Collect(done), (server_.HttpUrl() + "/upload").c_str(), b.c_str(), nullptr);
    // One Done collects both uploads, so it has to wait for the second call.
    ASSERT_TRUE(done.Wait(2));
    ASSERT_TRUE(server_.WaitForRequests(2));
    std::vector<std::string> got;
    for (const auto& req : server_.Requests()) {
        ASSERT_NE(req.Part("file"), nullptr);
        auto plain = vktest::Gunzip(req.Part("file")->bytes);
        ASSERT_TRUE(plain);
        got.push_back(*plain);
    }
    // The uploads may arrive in either order; sorting puts the text of 'a' first.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got[0], std::string(50000, 'a'));
    EXPECT_EQ(got[1], std::string(60000, 'b'));
    EXPECT_TRUE(fs::is_empty(dir_ + "/tmp"));
}

// The server begins its reply and then stalls, so only the limit of 800 ms ends the request. Here
// the code is curl's own number, whereas a form post that times out gives -1.
TEST_F(HttpClientServerTest, StalledUploadEndsAtTheTimeLimit) {
    Settings().SetInt(kHttpUploadTimeLimitKey, 800);
    server_.Route("POST", "/upload", ServerReply::Text("never finished").StalledAfter(2));
    std::string path = WriteFile("x.log", "some log text");
    Done done;
    httpUploadAsync(Collect(done), (server_.HttpUrl() + "/upload").c_str(), path.c_str(), nullptr);
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(done.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_FALSE(done.text.empty());
    EXPECT_TRUE(fs::exists(path));
}

}  // namespace
