// The live back-end client against the loopback server: requests as they arrive (path, header lines, decoded form and
// JSON bodies), the reply envelope over real transfers, transport failures, HTTPS verified with the tests' CA, and
// the HTTP-DNS lookup.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LiveRequestTestSupport.h"
#include "common/JsonUtil.h"
#include "common/KeyValueStore.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "support/PlatformServer.h"
#include "support/UnusedPort.h"
#include "util/HttpAsyn.h"

namespace {

using NS_VelkanliveSdk::LiveRequest;
using NS_VelkanliveSdk::PushStreamInfo;
using NS_VelkanliveSdk::PushStreamItem;
using NS_VelkanliveSdk::RequestStreamInfo;
using onair_test::MakeInitToken;
using vktest::ServerReply;

// One completion, waited for on the test thread (network time only; no delay of the system is waited out).
struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    int calls = 0;
    // A start value that no test expects, so a missing callback fails the comparison of codes.
    int code = -99;
    std::string text;
    std::string data;
    // Thread that ran the callback, kept so that a test can tell it from its own.
    std::thread::id thread;

    // Copies the texts while the callback runs, and stores null as empty because a std::string
    // cannot be built from a null pointer. It notifies with the lock still held, so the waiter
    // cannot return and destroy this object before the notification is done.
    void Set(int c, const char* t, const char* d = "") {
        std::lock_guard<std::mutex> lock(mutex);
        ++calls;
        code = c;
        text = t != nullptr ? t : "";
        data = d != nullptr ? d : "";
        thread = std::this_thread::get_id();
        cv.notify_all();
    }
    // Waits up to 20 seconds for the first completion, then polls up to 2000 times 5 ms, about 10
    // seconds, until no request object is alive. The second wait keeps a finishing request from
    // running on into the next step or the teardown. The result tells about the callback alone.
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        const bool ok = cv.wait_for(lock, std::chrono::seconds(20), [&] { return calls >= 1; });
        for (int i = 0; i < 2000 && VKLIVE_COMMON::HttpAsyn::LiveCount() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ok;
    }
    // The callback keeps a plain pointer to this object, so the object has to outlive the request;
    // waiting before it goes out of scope ensures that.
    LiveRequest::ResultCallback Cb() {
        return [this](int c, const char* t) { Set(c, t); };
    }
};

const char kOk[] = R"({"code":"0","msg":"ok","data":{}})";

// Points the client at a fresh loopback server through process-wide settings. Environment 1 leads
// to the plain port and environment 2 to the TLS port, so a test picks the transport with setEnv.
class LiveRequestServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The client is a singleton, so state left by an earlier test has to go before the new
        // values are set.
        onair_test::ResetLiveRequest();
        VKLIVE_COMMON::KeyValueStore& s = VKLIVE_COMMON::Settings();
        s.Set("vksdk.live.host.1", "127.0.0.1:" + std::to_string(server.HttpPort()));
        s.Set("vksdk.live.host.2", "127.0.0.1:" + std::to_string(server.HttpsPort()));
        s.SetInt("vksdk.live.httpDns", 1);
        s.Set("vksdk.live.httpDnsUrl", server.HttpsUrl() + "/d");
        s.SetInt("vksdk.live.httpDnsTimeoutMs", onair_test::kLoopbackDnsLimitMs);
        s.Set("vksdk.http.caFile", vktest::PlatformServer::CaFile());
        // Comes after the host settings so that the environment is chosen with the loopback
        // addresses in place.
        lr->setEnv(1, false);
        lr->setAppId("app1");
        lr->setImei("desk-01");
        // Supplies the tok1 that the header checks expect; a failure here ends the set-up before
        // any request is made.
        ASSERT_TRUE(lr->parseToken(MakeInitToken("tok1;1400;sig1;biz1"), false));
    }
    // The settings outlive the fixture, and the ports in them belong to a server about to be
    // destroyed, so each key set above is removed.
    void TearDown() override {
        VKLIVE_COMMON::KeyValueStore& s = VKLIVE_COMMON::Settings();
        s.Remove("vksdk.live.host.1");
        s.Remove("vksdk.live.host.2");
        s.Remove("vksdk.live.httpDnsUrl");
        s.Remove("vksdk.live.httpDns");
        s.Remove("vksdk.live.httpDnsTimeoutMs");
        s.Remove("vksdk.http.caFile");
        onair_test::ResetLiveRequest();
    }

    // Built before SetUp runs, which is why its ports can be written into the settings there.
    vktest::PlatformServer server;
    LiveRequest* lr = LiveRequest::getInstance();
};

TEST_F(LiveRequestServerTest, FormRequestArrivesWithTheLiveHeaderSetAndDecodedValues) {
    server.Route("POST", "/live/sdk/applyMonitor.do",
                 ServerReply::Text(R"({"code":"0","data":{"pullStream":"rtmp://p/s"}})", 200, "application/json"));
    Done done;
    // The arguments are application, user and room in this order, as the form fields below show.
    // Their characters include a separator, an equals sign, a space and multi-byte text.
    lr->monitorAudience("a&b=c", "x y", "直播间 1",
                        [&done](int c, const char* t, const char* d) { done.Set(c, t, d); });
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(0, done.code);
    EXPECT_EQ("rtmp://p/s", done.data);
    EXPECT_NE(std::this_thread::get_id(), done.thread);  // completed on the request's own thread
    auto req = server.WaitForRequest(0);
    ASSERT_TRUE(req);
    EXPECT_EQ("POST", req->method);
    EXPECT_EQ("/live/sdk/applyMonitor.do", req->path);
    EXPECT_EQ("a&b=c", req->Form("appId"));
    EXPECT_EQ("直播间 1", req->Form("liveId"));
    EXPECT_EQ("x y", req->Form("userId"));
    // Exactly three pairs: an unencoded ampersand in the first value would have produced a fourth.
    EXPECT_EQ(3u, req->FormPairs().size());
    // The header carries the id given to setAppId, while the form field of the same name above
    // carries the argument.
    EXPECT_EQ("app1", req->Header("appId"));
    EXPECT_EQ("tok1", req->Header("token"));
    EXPECT_EQ("desk-01", req->Header("imei"));
    EXPECT_EQ("3", req->Header("device"));
    EXPECT_EQ("4.4.1", req->Header("version"));
    EXPECT_EQ("other", req->Header("operator"));
    // The client contacted no route other than the scripted one.
    EXPECT_EQ(0u, server.UnscriptedCount());
}

TEST_F(LiveRequestServerTest, ApplyPushStreamOverTheWire) {
    server.Route("POST", "/live/sdk/applyPushStream.do",
                 ServerReply::Text(R"({"code":"0","data":{"direction":1,"encrypt":0,
                     "pushStreams":[{"url":"rtmp://push.example.com/app/s1","streamType":2001,"streamName":"s1",
                     "streamId":3}],"pullStreams":[{"uid":"g","sn":"g1","sid":4}]}})",
                                   200, "application/json"));
    Done done;
    std::vector<RequestStreamInfo> push;
    std::vector<std::shared_ptr<PushStreamInfo>> pull;
    // The two bits of the mask become two streamType fields, 2001 and 9001.
    lr->applyPushStream("R1", 0x2 | 0x80,
                        [&](int c, const char* t, const std::vector<RequestStreamInfo>& p,
                            const std::vector<std::shared_ptr<PushStreamInfo>>& q) {
                            push = p;
                            pull = q;
                            done.Set(c, t);
                        });
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(0, done.code);
    ASSERT_EQ(1u, push.size());
    EXPECT_EQ("s1", push[0].streamName);
    ASSERT_EQ(1u, pull.size());
    EXPECT_EQ("g1", pull[0]->sn);
    // The push host is taken from the address in the reply: the part between the scheme and the
    // first slash of the path.
    EXPECT_EQ("push.example.com", lr->getPushHost());
    auto req = server.WaitForRequest(0);
    ASSERT_TRUE(req);
    // Compares the raw body because streamType appears twice and the order of the fields counts.
    EXPECT_EQ("liveId=R1&streamType=2001&streamType=9001", req->body);
}

TEST_F(LiveRequestServerTest, JsonRequestCarriesTheJsonHeaderSetAndAnErrorStatusBodyIsRead) {
    server.Route("POST", "/live/sdk/startPush2.do", ServerReply::Text(kOk, 500, "application/json"));
    PushStreamItem item;
    item.streamName = "s1";
    item.streamType = 3001;
    Done done;
    lr->StartPush2("R1", {item}, 1, done.Cb());
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(0, done.code);  // a 500 whose body says "0" goes through the success path
    EXPECT_EQ("push stream succ", done.text);
    auto req = server.WaitForRequest(0);
    ASSERT_TRUE(req);
    EXPECT_EQ("application/json", req->Header("Content-Type"));
    // The JSON type must be the sole Content-Type line, without a second one for form data beside
    // it.
    EXPECT_EQ(1u, req->HeaderCount("Content-Type"));
    VKLIVE_COMMON::JsonPtr body = VKLIVE_COMMON::JsonLoad(req->body);
    ASSERT_TRUE(body);
    EXPECT_EQ("R1", VKLIVE_COMMON::JsonGetString(body.get(), "liveId"));
    const json_t* s = json_array_get(json_object_get(body.get(), "streams"), 0);
    // The third argument of StartPush2 ends up inside the stream entry. The default 0 differs from
    // the expected 1, so a missing member fails as well.
    EXPECT_EQ(1, VKLIVE_COMMON::JsonGetInt(s, "desktopMute", 0));
}

// A connection failure is reported per operation: starting a push gives 7002, while saving the
// second user gives -1 with a text.
TEST_F(LiveRequestServerTest, RefusedConnectionTakesTheTransportFailurePath) {
    vktest::UnusedPort unused;
    VKLIVE_COMMON::Settings().Set("vksdk.live.host.1", "127.0.0.1:" + std::to_string(unused.Port()));
    lr->setEnv(1, false);
    Done start;
    lr->StartPush2("R1", {}, 1, start.Cb());
    ASSERT_TRUE(start.Wait());
    EXPECT_EQ(7002, start.code);
    Done slave;
    lr->saveSlaveUserId("R1", "m", "u", slave.Cb());
    ASSERT_TRUE(slave.Wait());
    EXPECT_EQ(-1, slave.code);
    EXPECT_FALSE(slave.text.empty());
}

TEST_F(LiveRequestServerTest, HttpsSchemeReachesTheTlsServerVerifiedWithTheTestCa) {
    server.Route("POST", "/live/sdk/pausePush2.do", ServerReply::Text(kOk, 200, "application/json"));
    // Chooses the TLS port and the https scheme together; either one alone would not reach the
    // server.
    lr->setEnv(2, true);
    EXPECT_EQ("https://127.0.0.1:" + std::to_string(server.HttpsPort()), lr->getBaseUrl());
    Done ok;
    lr->StopPush2("R1", {}, ok.Cb());
    ASSERT_TRUE(ok.Wait());
    EXPECT_EQ(0, ok.code);
    auto req = server.WaitForRequest(0);
    ASSERT_TRUE(req);
    EXPECT_TRUE(req->tls);

    // Without the tests' CA the server's certificate is refused.
    VKLIVE_COMMON::Settings().Remove("vksdk.http.caFile");
    // The setting is removed without another setEnv, so the certificate file has to be looked up
    // again for this request.
    Done refused;
    lr->StopPush2("R1", {}, refused.Cb());
    ASSERT_TRUE(refused.Wait());
    EXPECT_EQ(7003, refused.code);
    // The count stays at the one good request, since a refused handshake ends before any HTTP
    // request is sent.
    EXPECT_EQ(1u, server.RequestCount());
}

TEST_F(LiveRequestServerTest, HttpDnsLookupOverTheWire) {
    server.Route("POST", "/d", ServerReply::Text("10.2.3.4;10.2.3.5"));
    // The answer lists two addresses separated by a semicolon, and the first is taken.
    EXPECT_EQ("10.2.3.4", lr->resolveDNS("media.example.com"));
    auto req = server.WaitForRequest(0);
    ASSERT_TRUE(req);
    EXPECT_EQ("media.example.com", req->Form("dn"));

    // Scripting the same path again replaces the earlier reply. An incomplete address, an error
    // status and a closed port all have to end in an empty string, so the caller has one failure
    // value to test for.
    server.Route("POST", "/d", ServerReply::Text("10.2.3"));
    EXPECT_EQ("", lr->resolveDNS("media.example.com"));
    server.Route("POST", "/d", ServerReply::Status(404));
    EXPECT_EQ("", lr->resolveDNS("media.example.com"));

    vktest::UnusedPort unused;
    VKLIVE_COMMON::Settings().Set("vksdk.live.httpDnsUrl", "https://127.0.0.1:" + std::to_string(unused.Port()) + "/d");
    EXPECT_EQ("", lr->resolveDNS("media.example.com"));
}

}  // namespace
