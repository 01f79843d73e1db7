// The loopback platform server against real libcurl transfers: routes, records, TLS, bodies that trickle, stall or
// are large, redirects and refused ports.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>
#include <utility>

#include "base/Base64.h"
#include "base/JsonRead.h"
#include "hub/Credentials.h"
#include "support/GzipBytes.h"
#include "support/PlatformServer.h"
#include "support/RouteFile.h"
#include "support/TempDir.h"
#include "support/UnusedPort.h"

namespace vktest {
namespace {

struct Transfer {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
};

size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// One libcurl transfer; `setup` adds options.
Transfer Fetch(const std::string& url, const std::function<void(CURL*)>& setup = {}) {
    Transfer t;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_CAINFO, PlatformServer::CaFile().c_str());
    if (setup) setup(curl);
    t.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &t.status);
    curl_easy_cleanup(curl);
    return t;
}

class PlatformServerTest : public ::testing::Test {
protected:
    PlatformServer server_;
};

TEST_F(PlatformServerTest, ScriptedJsonRouteAnswersAndRecordsTheRequest) {
    Json::Value data;
    data["n"] = 1;
    server_.Route("POST", "/learn/x.do", ServerReply::Envelope(0, "ok", data));
    curl_slist* headers = curl_slist_append(nullptr, "X-Test: yes");
    Transfer t = Fetch(server_.HttpUrl() + "/learn/x.do?b=2&a=%41+b&flag&c=", [&](CURL* c) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "k=v%26w&z=1");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    });
    curl_slist_free_all(headers);
    ASSERT_EQ(t.code, CURLE_OK);
    EXPECT_EQ(t.status, 200);
    EXPECT_EQ(t.body, R"({"code":0,"data":{"n":1},"message":"ok"})");

    auto req = server_.WaitForRequest(0);
    ASSERT_TRUE(req);
    EXPECT_FALSE(req->unscripted);
    EXPECT_FALSE(req->tls);
    EXPECT_EQ(req->method, "POST");
    EXPECT_EQ(req->path, "/learn/x.do");
    EXPECT_EQ(req->rawQuery, "b=2&a=%41+b&flag&c=");
    EXPECT_EQ(req->rawQueryPairs, (NameValues{{"b", "2"}, {"a", "%41+b"}, {"flag", ""}, {"c", ""}}));
    EXPECT_EQ(req->query, (NameValues{{"b", "2"}, {"a", "A+b"}, {"flag", ""}, {"c", ""}}));
    EXPECT_EQ(req->Header("x-test"), "yes");
    EXPECT_FALSE(req->HasHeader("REMOTE_ADDR"));
    EXPECT_EQ(req->body, "k=v%26w&z=1");
    EXPECT_EQ(req->Form("k"), "v&w");
    EXPECT_EQ(server_.UnscriptedCount(), 0u);
}

TEST_F(PlatformServerTest, UnscriptedPathAnswers404AndIsMarked) {
    server_.Route("GET", "/known", ServerReply::Text("x"));
    Transfer t = Fetch(server_.HttpUrl() + "/unknown?q=1");
    EXPECT_EQ(t.status, 404);
    // Method matters: a POST to a GET route is unscripted too.
    Fetch(server_.HttpUrl() + "/known", [](CURL* c) { curl_easy_setopt(c, CURLOPT_POSTFIELDS, ""); });
    ASSERT_EQ(server_.UnscriptedCount(), 2u);
    auto list = server_.UnscriptedRequests();
    EXPECT_EQ(list[0].path, "/unknown");
    EXPECT_TRUE(list[1].unscripted);
}

TEST_F(PlatformServerTest, SequenceAnswersInTurnAndRepeatsTheLast) {
    server_.RouteSequence("*", "/seq", {ServerReply::Text("one"), ServerReply::Text("two", 500)});
    std::vector<std::pair<long, std::string>> got;
    for (int i = 0; i < 3; ++i) {
        Transfer t = Fetch(server_.HttpUrl() + "/seq");
        got.emplace_back(t.status, t.body);
    }
    EXPECT_EQ(got, (std::vector<std::pair<long, std::string>>{{200, "one"}, {500, "two"}, {500, "two"}}));
}

TEST_F(PlatformServerTest, HandlerSeesTheRecordedRequest) {
    server_.RouteHandler("GET", "/echo", [](const RecordedRequest& r) {
        return ServerReply::Text(r.Query("v") + "|" + std::to_string(r.index));
    });
    server_.RouteHandler("GET", "/throws",
                         [](const RecordedRequest&) -> ServerReply { throw std::runtime_error("boom"); });
    EXPECT_EQ(Fetch(server_.HttpUrl() + "/echo?v=a%20b").body, "a b|0");
    EXPECT_EQ(Fetch(server_.HttpUrl() + "/throws").status, 500);
}

TEST_F(PlatformServerTest, MultipartPartsAreRecordedWithNamesFileNamesAndBytes) {
    server_.Route("POST", "/upload", ServerReply::Envelope(0, "ok", Json::Value()));
    const std::string fileBytes = std::string("\x00\x01\xff\r\n--x", 8) + LargeBody(5000);
    curl_mime* mime = nullptr;
    Transfer t = Fetch(server_.HttpUrl() + "/upload", [&](CURL* c) {
        mime = curl_mime_init(c);
        curl_mimepart* p = curl_mime_addpart(mime);
        curl_mime_name(p, "token");
        curl_mime_data(p, "abc", CURL_ZERO_TERMINATED);
        p = curl_mime_addpart(mime);
        curl_mime_name(p, "image");
        curl_mime_filename(p, "pic.png");
        curl_mime_type(p, "image/png");
        curl_mime_data(p, fileBytes.data(), fileBytes.size());
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
    });
    curl_mime_free(mime);
    ASSERT_EQ(t.code, CURLE_OK);
    auto req = server_.WaitForRequest(0);
    ASSERT_TRUE(req);
    ASSERT_EQ(req->parts.size(), 2u);
    EXPECT_EQ(req->parts[0].name, "token");
    EXPECT_EQ(req->parts[0].bytes, "abc");
    EXPECT_EQ(req->parts[0].fileName, "");
    ASSERT_NE(req->Part("image"), nullptr);
    EXPECT_EQ(req->Part("image")->fileName, "pic.png");
    EXPECT_EQ(req->Part("image")->contentType, "image/png");
    EXPECT_EQ(req->Part("image")->bytes, fileBytes);
}

TEST_F(PlatformServerTest, GzipEncodedRequestBodyIsRecordedDecoded) {
    server_.Route("POST", "/gz", ServerReply::Status(200));
    const std::string packed = Gzip("a=1&b=2");
    curl_slist* headers = curl_slist_append(nullptr, "Content-Encoding: gzip");
    Fetch(server_.HttpUrl() + "/gz", [&](CURL* c) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, packed.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(packed.size()));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    });
    curl_slist_free_all(headers);
    auto req = server_.WaitForRequest(0);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->body, "a=1&b=2");
}

TEST_F(PlatformServerTest, RawBytesGoOutUnchanged) {
    const std::string packed = Gzip(R"({"code":0})");
    server_.Route("GET", "/raw", ServerReply::Bytes(packed, "application/json"));
    curl_slist* h = curl_slist_append(nullptr, "Accept-Encoding: gzip");
    Transfer t = Fetch(server_.HttpUrl() + "/raw", [&](CURL* c) { curl_easy_setopt(c, CURLOPT_HTTPHEADER, h); });
    curl_slist_free_all(h);
    EXPECT_EQ(t.body, packed);
}

TEST_F(PlatformServerTest, HttpsIsVerifiedWithTheRunCa) {
    server_.Route("GET", "/s", ServerReply::Text("secure"));
    Transfer ok = Fetch(server_.HttpsUrl() + "/s");
    EXPECT_EQ(ok.code, CURLE_OK);
    EXPECT_EQ(ok.body, "secure");
    Transfer byName = Fetch("https://localhost:" + std::to_string(server_.HttpsPort()) + "/s");
    EXPECT_EQ(byName.code, CURLE_OK);
    auto req = server_.WaitForRequest(0);
    ASSERT_TRUE(req);
    EXPECT_TRUE(req->tls);
    // Without the run's CA the system trust does not know the server.
    Transfer refused = Fetch(server_.HttpsUrl() + "/s", [](CURL* c) {
        curl_easy_setopt(c, CURLOPT_CAINFO, "/etc/ssl/certs/ca-certificates.crt");
    });
    EXPECT_EQ(refused.code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST(PlatformServerTlsTest, TlsVersionOptionLimitsWhatConnects) {
    PlatformServerOptions options;
    options.http = false;
    options.tlsMinVersion = TLS1_3_VERSION;
    PlatformServer server(options);
    ASSERT_TRUE(server.Running());
    server.Route("GET", "/v", ServerReply::Text("v"));
    Transfer tls12 = Fetch(server.HttpsUrl() + "/v", [](CURL* c) {
        curl_easy_setopt(c, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    });
    EXPECT_NE(tls12.code, CURLE_OK);
    Transfer tls13 = Fetch(server.HttpsUrl() + "/v",
                           [](CURL* c) { curl_easy_setopt(c, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_3); });
    EXPECT_EQ(tls13.code, CURLE_OK);
}

TEST_F(PlatformServerTest, LargeBodyOfKnownLengthArrivesWhole) {
    const uint64_t length = 5 * 1024 * 1024 + 17;
    server_.Route("GET", "/big", ServerReply::Large(length));
    Transfer t = Fetch(server_.HttpUrl() + "/big");
    ASSERT_EQ(t.code, CURLE_OK);
    ASSERT_EQ(t.body.size(), length);
    EXPECT_EQ(t.body, LargeBody(length));
}

TEST_F(PlatformServerTest, TrickledBodyArrivesWhole) {
    server_.Route("GET", "/slow", ServerReply::Text("abcdef").Trickled(2, 5));
    Transfer t = Fetch(server_.HttpUrl() + "/slow");
    EXPECT_EQ(t.code, CURLE_OK);
    EXPECT_EQ(t.body, "abcdef");
}

TEST_F(PlatformServerTest, StalledBodyHoldsUntilReleasedThenBreaksOff) {
    server_.Route("GET", "/stall", ServerReply::Text("0123456789").StalledAfter(4));
    auto pending = std::async(std::launch::async, [&] { return Fetch(server_.HttpUrl() + "/stall"); });
    ASSERT_TRUE(server_.WaitForStalled(1));
    EXPECT_EQ(server_.StalledCount(), 1u);
    server_.ReleaseStalls();
    Transfer t = pending.get();
    EXPECT_EQ(t.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(t.body, "0123");
}

TEST(PlatformServerStopTest, StopReleasesStalledReplies) {
    auto server = std::make_unique<PlatformServer>();
    server->Route("GET", "/stall", ServerReply::Text("x").StalledAfter(0));
    const std::string url = server->HttpUrl() + "/stall";
    auto pending = std::async(std::launch::async, [&] { return Fetch(url); });
    ASSERT_TRUE(server->WaitForStalled(1));
    server.reset();
    EXPECT_NE(pending.get().code, CURLE_OK);
}

// A class of clients, each keeping a few connections between its requests, as the client's HTTP service does: 33 of
// them with 3 connections each against the 32 starting threads of the platform server program, with kept connections
// allowed to wait long. A new connection is served while every kept one stays open, and each kept one is used again
// as it was (no connection waits for another to close).
TEST(PlatformServerClassTest, NewConnectionsAreServedWhileEveryKeptConnectionWaitsForItsNextRequest) {
    constexpr int kClients = 33;
    constexpr int kKeptPerClient = 3;
    PlatformServerOptions options;
    options.https = false;
    options.threads = 32;
    options.keepAliveSec = 120;
    PlatformServer server(options);
    server.Route("*", "/entry.do", ServerReply::Text("ok"));
    const std::string url = server.HttpUrl() + "/entry.do";
    std::vector<CURL*> kept;
    std::string sink;
    auto request = [&](CURL* curl, long* connects) {
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        const CURLcode code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, connects);
        return code;
    };
    for (int i = 0; i < kClients * kKeptPerClient; ++i) {
        CURL* curl = curl_easy_init();
        long connects = 0;
        ASSERT_EQ(CURLE_OK, request(curl, &connects)) << "kept connection " << i;
        kept.push_back(curl);
    }
    // Every starting thread now holds a kept connection: one more connection must not wait for them.
    CURL* fresh = curl_easy_init();
    long connects = 0;
    EXPECT_EQ(CURLE_OK, request(fresh, &connects)) << "a new connection beside " << kept.size() << " kept ones";
    EXPECT_EQ(connects, 1);
    curl_easy_cleanup(fresh);
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(CURLE_OK, request(kept[i], &connects)) << i;
        EXPECT_EQ(connects, 0) << "kept connection " << i << " was closed";
        curl_easy_cleanup(kept[i]);
    }
}

// The listening socket of this process bound to 127.0.0.1:port, or -1.
int ListeningSocket(int port) {
    std::error_code ec;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int listening = 0;
        socklen_t flagLength = sizeof listening;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET ||
            ntohs(address.sin_port) != port ||
            getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagLength) != 0 || !listening) {
            continue;
        }
        return fd;
    }
    return -1;
}

// A class entering its room at once: 33 clients, each opening several connections in the same moment. Each listener's
// queue of connections not yet accepted holds them all, as the kernel reports it for the listening socket: a full
// queue drops a connection, which the client sends again only a second later.
TEST(PlatformServerClassTest, EachListenerQueuesAClassOfConnectionsArrivingAtOnce) {
    constexpr unsigned kClassConnections = 33 * 8;
    PlatformServer server;
    for (const int port : {server.HttpPort(), server.HttpsPort()}) {
        const int fd = ListeningSocket(port);
        ASSERT_GE(fd, 0) << "no listening socket on port " << port;
        tcp_info info{};
        socklen_t length = sizeof info;
        ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length), 0);
        // For a listening socket the kernel gives the queue's bound in tcpi_sacked.
        EXPECT_GE(info.tcpi_sacked, kClassConnections) << "the queue of port " << port;
    }
}

TEST_F(PlatformServerTest, RedirectIsFollowed) {
    server_.Route("GET", "/from", ServerReply::Redirect("/to"));
    server_.Route("GET", "/to", ServerReply::Text("landed"));
    Transfer t = Fetch(server_.HttpUrl() + "/from", [](CURL* c) { curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L); });
    EXPECT_EQ(t.body, "landed");
    EXPECT_EQ(server_.RequestCount(), 2u);
}

TEST_F(PlatformServerTest, WaitForRequestGivesUpAtItsLimit) {
    EXPECT_FALSE(server_.WaitForRequest(0, 20));
    EXPECT_FALSE(server_.WaitForRequests(1, 20));
}

TEST(UnusedPortTest, ConnectionIsRefused) {
    UnusedPort port;
    EXPECT_GT(port.Port(), 0);
    EXPECT_EQ(Fetch(port.HttpUrl() + "/x").code, CURLE_COULDNT_CONNECT);
}

TEST_F(PlatformServerTest, RouteFileScriptsRoutesAndRefusesMalformedEntries) {
    TempDir dir;
    const std::string good = dir.Write("routes.json", R"({"routes":[
        {"method":"GET","path":"/a","json":{"code":0}},
        {"path":"/b","body":"hello","status":201,"headers":{"X-B":"1"}},
        {"method":"GET","path":"/c","sequence":[{"status":500},{"json":1}]}]})");
    std::string error;
    ASSERT_TRUE(LoadRouteFile(server_, good, &error)) << error;
    EXPECT_EQ(Fetch(server_.HttpUrl() + "/a").body, R"({"code":0})");
    Transfer b = Fetch(server_.HttpUrl() + "/b");
    EXPECT_EQ(b.status, 201);
    EXPECT_EQ(b.body, "hello");
    EXPECT_EQ(Fetch(server_.HttpUrl() + "/c").status, 500);
    EXPECT_EQ(Fetch(server_.HttpUrl() + "/c").body, "1");

    for (const char* bad :
         {"{", R"({"routes":{}})", R"({"routes":[{"method":"GET"}]})", R"({"routes":[{"path":"/x","status":"ok"}]})"}) {
        const std::string path = dir.Write("bad.json", bad);
        error.clear();
        EXPECT_FALSE(LoadRouteFile(server_, path, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(LoadRouteFile(server_, dir.File("missing.json"), &error));
    // The development platform's own file loads.
    EXPECT_TRUE(LoadRouteFile(server_, DefaultRouteFile(), &error)) << error;
}

}  // namespace
}  // namespace vktest

namespace vktest {
namespace {

TEST_F(PlatformServerTest, RouteFileWritesTheRunsValuesAndAnswersEachAccountItsCase) {
    TempDir dir;
    const std::string file = dir.Write("routes.json", R"({"routes":[
        {"method":"*","path":"/push","json":{"url":"rtmp://127.0.0.1:${rtmpPort}/live/s","other":"${unknown}"}},
        {"method":"*","path":"/who","json":{"who":"default"},
         "cases":[{"when":{"sid":"S2"},"json":{"who":"query"}},
                  {"when":{"userName":"u3","kind":1},"json":{"who":"form or json"}}]}]})");
    std::string error;
    ASSERT_TRUE(LoadRouteFile(server_, file, &error, {{"rtmpPort", "19350"}})) << error;
    EXPECT_EQ(Fetch(server_.HttpUrl() + "/push").body,
              R"({"other":"${unknown}","url":"rtmp://127.0.0.1:19350/live/s"})");

    struct Case {
        std::string target;
        std::string body;  // posted when not empty
        std::string contentType;
        std::string who;
    };
    const Case cases[] = {
        {"/who", "", "", "default"},
        {"/who?sid=S2", "", "", "query"},
        {"/who?sid=S1", "", "", "default"},
        {"/who", "userName=u3&kind=1", "application/x-www-form-urlencoded", "form or json"},
        {"/who", "userName=u3", "application/x-www-form-urlencoded", "default"},
        {"/who", R"({"userName":"u3","kind":1})", "application/json", "form or json"},
        {"/who", R"({"userName":"u4","kind":1})", "application/json", "default"},
    };
    for (const Case& c : cases) {
        curl_slist* headers = nullptr;
        Transfer t = Fetch(server_.HttpUrl() + c.target, [&](CURL* curl) {
            if (c.body.empty()) return;
            headers = curl_slist_append(headers, ("Content-Type: " + c.contentType).c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, c.body.c_str());
        });
        curl_slist_free_all(headers);
        EXPECT_EQ(t.body, R"({"who":")" + c.who + R"("})") << c.target << " " << c.body;
    }

    for (const char* bad :
         {R"({"routes":[{"path":"/x","cases":[]}]})", R"({"routes":[{"path":"/x","cases":[{"json":1}]}]})",
          R"({"routes":[{"path":"/x","cases":[{"when":{"a":[1]},"json":1}]}]})"}) {
        const std::string path = dir.Write("bad.json", bad);
        error.clear();
        EXPECT_FALSE(LoadRouteFile(server_, path, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(PlatformRoutesTest, DemoRoomGivesEachAccountItsRecordsAndTheRunsRtmpAddresses) {
    PlatformServer server;
    std::string error;
    ASSERT_TRUE(LoadRouteFile(server, DefaultRouteFile(), &error, {{"rtmpPort", "19351"}})) << error;
    auto post = [&](const std::string& target, const std::string& form = std::string()) {
        Transfer t = Fetch(server.HttpsUrl() + target,
                           [&](CURL* curl) { curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str()); });
        EXPECT_EQ(t.status, 200) << target;
        Json::Value v;
        Json::Reader().parse(t.body, v);
        return v;
    };
    // The code login answers each demo account; the password login (whose credentials travel encrypted) the anchor.
    const Json::Value viewer =
        post("/learn-login/clientapi/user/login/loginWithVerCode.do?userName=13800000002&verCode=1234");
    const Json::Value anchor =
        post("/learn-login/clientapi/user/login/loginWithVerCode.do?userName=13800000001&verCode=1234");
    EXPECT_EQ(post("/learn-login/loginQuibra.do", "loginInfo=x")["body"]["sid"].asString(),
              anchor["body"]["sid"].asString());
    const std::string viewerSid = viewer["body"]["sid"].asString();
    const std::string anchorSid = anchor["body"]["sid"].asString();
    ASSERT_NE(viewerSid, anchorSid);

    // The live list shows the demo room; each account's room record names its part in it.
    const Json::Value list = post("/learn/app/clientapi/live/queryLiveRoomsByStatus.do?sid=" + anchorSid);
    ASSERT_EQ(list["body"]["roomArr"].size(), 1u);
    const std::string room = list["body"]["roomArr"][0]["roomId"].asString();
    const std::string detail = "/learn/app/clientapi/live/queryLiveRoomDetailById.do?roomId=" + room + "&sid=";
    EXPECT_EQ(post(detail + anchorSid)["body"]["identity"].asString(), "1");
    EXPECT_EQ(post(detail + viewerSid)["body"]["identity"].asString(), "3");
    // The viewer's record seats the live anchor's camera, where the viewer's room shows the stream.
    Json::Value layout;
    Json::Reader().parse(post(detail + viewerSid)["body"]["windowLayout"].asString(), layout);
    EXPECT_EQ(layout[0]["userId"].asString(), anchor["body"]["userId"].asString());
    EXPECT_EQ(layout[0]["videoType"].asString(), "camera");

    // The media library's back end puts the anchor on its own RTMP road to the run's nginx, and hands the viewer the
    // same stream to play.
    const Json::Value entered = post("/live/sdk/entryLiveRoomAnchor.do");
    EXPECT_EQ(entered["data"]["meeting"].asInt(), 0);
    EXPECT_EQ(entered["data"]["mix"].asInt(), 0);
    const std::string push = "rtmp://127.0.0.1:19351/live/demo-" + room;
    EXPECT_EQ(post("/live/sdk/applyPushStream.do")["data"]["pushStreams"][0]["url"].asString(), push);
    const Json::Value viewerEntry = post("/live/sdk/entryLiveRoom.do", "userId=" + viewer["body"]["userId"].asString());
    // The stream's application and name on nginx; the client plays it from the play host its settings name.
    const Json::Value& pulled = viewerEntry["data"]["pullStreams"][0];
    EXPECT_EQ("rtmp://127.0.0.1:19351/" + pulled["can"].asString() + "/" + pulled["sn"].asString(), push);
    // Nobody is live when the anchor enters; from his going on air to his going down the platform names him as the
    // live one, and again after he is back on air.
    const std::string anchors = "/learn/app/clientapi/live/rotatingplay/anchors.do?id=" + room;
    const std::string anchorId = anchor["body"]["userId"].asString();
    const std::string rotating = "/learn/app/clientapi/live/rotatingplay/anchor/";
    EXPECT_EQ(post(anchors)["body"]["anchorId"].asString(), "");
    for (int round = 0; round < 2; ++round) {
        post(rotating + "up.do?roomId=" + room + "&anchorId=" + anchorId + "&sid=" + anchorSid);
        EXPECT_EQ(post(anchors)["body"]["anchorId"].asString(), anchorId);
        EXPECT_EQ(post(anchors)["body"]["anchorId"].asString(), anchorId);
        post(rotating + "down.do?roomId=" + room + "&anchorId=" + anchorId + "&sid=" + anchorSid);
        EXPECT_EQ(post(anchors)["body"]["anchorId"].asString(), "");
    }
    EXPECT_EQ(server.UnscriptedCount(), 0u);
}

// A road's values: "core" and "vendor" name the media vendor's number of the room records, written as a number
// where the file has the placeholder alone; any other road is refused and adds nothing.
TEST(RouteValuesTest, RoadsGiveTheirVendorNumberAndWholeNumbersLoseTheirQuotes) {
    const std::string reply = R"({"pf":"${roadVendor}","road":"${road}","port":"${rtmpPort}",)"
                              R"("url":"rtmp://h:${rtmpPort}/live","text":"${roadVendor}x","other":"${unknown}"})";
    struct Case {
        const char* road;
        const char* written;
    };
    const Case cases[] = {
        {"core", R"({"pf":0,"road":"core","port":19350,"url":"rtmp://h:19350/live","text":"0x","other":"${unknown}"})"},
        {"vendor",
         R"({"pf":2,"road":"vendor","port":19350,"url":"rtmp://h:19350/live","text":"2x","other":"${unknown}"})"},
    };
    for (const Case& c : cases) {
        RouteValues values{{"rtmpPort", "19350"}};
        ASSERT_TRUE(AddRoadValues(c.road, &values)) << c.road;
        EXPECT_EQ(SubstituteRouteValues(reply, values), c.written) << c.road;
    }
    for (const char* road : {"", "Vendor", "zego", "2"}) {
        RouteValues values;
        EXPECT_FALSE(AddRoadValues(road, &values)) << road;
        EXPECT_TRUE(values.empty()) << road;
    }
    // Text values stay text, and a lone "-" is no number.
    EXPECT_EQ(SubstituteRouteValues(R"({"a":"${a}","b":"${b}"})", {{"a", "x1"}, {"b", "-"}}), R"({"a":"x1","b":"-"})");
    EXPECT_EQ(SubstituteRouteValues(R"({"a":"${a}"})", {{"a", "-7"}}), R"({"a":-7})");
}

// The platform's credentials in replies: the IM signature of an identifier under the run's key (the one the hub server
// checks), the live token that carries one as the client unscrambles it; the key itself never stands in a reply.
TEST(RouteValuesTest, CredentialsAreSignedWithThePlatformsKeyWhichNeverAppearsItself) {
    const std::string reply =
        R"({"sig":"${imSig:biz_10001}","token":"${initToken:live;1400000001;${imSig:biz_10001};biz_}",)"
        R"("key":"${platformKey}"})";
    const std::string sig = hub::SignInSignature("k1", "im", "biz_10001");
    ASSERT_EQ(sig.size(), 64u);
    Json::Value written;
    ASSERT_TRUE(base::ReadJson(SubstituteRouteValues(reply, {{kRoutePlatformKey, "k1"}}), &written));
    EXPECT_EQ(written["sig"].asString(), sig);
    EXPECT_EQ(written["key"].asString(), "${platformKey}");
    std::string scrambled;
    ASSERT_TRUE(base::Base64Decode(written["token"].asString(), &scrambled));
    for (char& c : scrambled) c = static_cast<char>(static_cast<unsigned char>(c) ^ 0x5A);
    EXPECT_EQ(scrambled, "live;1400000001;" + sig + ";biz_");
    // Without a key the signature is one no hub server takes.
    ASSERT_TRUE(base::ReadJson(SubstituteRouteValues(reply, {}), &written));
    EXPECT_EQ(written["sig"].asString(), "unsigned:biz_10001");
}

// The demo room's back-end replies select the run's road for both accounts: no vendor on the core road (the library
// pushes to nginx itself), the vendor's cloud on the vendor road, where the viewer plays the anchor's stream by the
// vendor's stream id.
TEST(PlatformRoutesTest, DemoRoomSelectsTheRunsRoad) {
    for (const auto& [road, vendor] : {std::pair<std::string, int>{"core", 0}, {"vendor", 2}}) {
        SCOPED_TRACE(road);
        PlatformServer server;
        RouteValues values{{"rtmpPort", "19352"}};
        ASSERT_TRUE(AddRoadValues(road, &values));
        std::string error;
        ASSERT_TRUE(LoadRouteFile(server, DefaultRouteFile(), &error, values)) << error;
        auto post = [&](const std::string& target, const std::string& form) {
            Transfer t = Fetch(server.HttpsUrl() + target,
                               [&](CURL* curl) { curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str()); });
            Json::Value v;
            EXPECT_TRUE(Json::Reader().parse(t.body, v)) << target;
            return v["data"];
        };
        const Json::Value anchor = post("/live/sdk/entryLiveRoomAnchor.do", "userId=10001");
        const Json::Value viewer = post("/live/sdk/entryLiveRoom.do", "userId=10002");
        ASSERT_TRUE(anchor["pf"].isInt());
        EXPECT_EQ(anchor["pf"].asInt(), vendor);
        ASSERT_TRUE(viewer["pf"].isInt());
        EXPECT_EQ(viewer["pf"].asInt(), vendor);
        // The vendor's stream information (Base64 of a JSON object) names the stream the anchor is given to push.
        const std::string pushed = post("/live/sdk/applyPushStream.do", "")["pushStreams"][0]["streamId"].asString();
        for (const Json::Value& pulled :
             {viewer["pullStreams"][0], post("/live/sdk/roomStatus.do", "")["pullStreams"][0]}) {
            const std::string msid = pulled["msid"].asString();
            std::string text(msid.size(), '\0');
            const int length =
                EVP_DecodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(msid.data()), static_cast<int>(msid.size()));
            ASSERT_GT(length, 0) << msid;
            Json::Value info;
            ASSERT_TRUE(Json::Reader().parse(text.c_str(), info)) << text;
            EXPECT_EQ(info["s"].asString(), pushed);
            EXPECT_EQ(info["t"].asInt(), 1);  // a camera's stream
        }
        EXPECT_TRUE(post("/live/sdk/changeAnchor.do", "").isObject());  // the anchor change of the vendor road
        EXPECT_EQ(server.UnscriptedCount(), 0u);
    }
}

TEST(PlatformRoutesTest, DevelopmentPlatformAnswersTheTimeOfTheMoment) {
    PlatformServer server;
    std::string error;
    ASSERT_TRUE(LoadRouteFile(server, DefaultRouteFile(), &error)) << error;
    const auto before =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    Transfer t = Fetch(server.HttpUrl() + "/learn/app/getGlobalTimestamp.do");
    ASSERT_EQ(t.status, 200);
    Json::Value v;
    Json::Reader().parse(t.body, v);
    const long long stamp = std::stoll(v["body"]["timestamp"].asString());
    EXPECT_GE(stamp, before);
    EXPECT_LT(stamp, before + 60'000);
}

}  // namespace
}  // namespace vktest
