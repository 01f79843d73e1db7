// Test fixture for the live back-end clients against the loopback server.
#include "LiveServerFixture.h"

#include <thread>

#include "LiveRequestTestSupport.h"
#include "common/KeyValueStore.h"
#include "util/HttpAsyn.h"

namespace onair_test {

namespace {
// Points the live back-end clients at a loopback server through process-wide settings and lets a
// test thread wait for completions that arrive on other threads. SetUp resets the request object,
// writes the settings and then parses an init token. TearDown waits for running requests before it
// removes the settings, so that a late request does not lose its host halfway. Removal goes by
// this list alone, so a key newly written in UseLoopbackBackEnd has to be added here too.
constexpr const char* kKeys[] = {"vksdk.live.host.1",       "vksdk.live.host.prod",       "vksdk.live.httpDnsUrl",
                                 "vksdk.http.caFile",       "vksdk.ipInfo.url",           "vksdk.monitor.host.test",
                                 "vksdk.monitor.host.prod", "vksdk.live.host.2",          "vksdk.live.scheme",
                                 "vksdk.live.httpDns",      "vksdk.live.httpDnsTimeoutMs"};
}

void Waiter::Signal() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++calls_;
    cv_.notify_all();
}

bool Waiter::Wait(int count) {
    bool ok = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The count is cumulative: after one completion Wait(1) returns at once, and a test that
        // expects another has to pass 2.
        ok = cv_.wait_for(lock, std::chrono::seconds(20), [&] { return calls_ >= count; });
    }
    // Runs with the mutex released, so a late completion can still enter Signal while its request
    // ends.
    WaitRequestsEnded();
    return ok;
}

int Waiter::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void Waiter::WaitRequestsEnded() {
    // 4000 polls of 5 ms bound the wait to roughly 20 s; after that it returns even if requests
    // are still alive.
    for (int i = 0; i < 4000 && VKLIVE_COMMON::HttpAsyn::LiveCount() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void UseLoopbackBackEnd(const vktest::PlatformServer& server) {
    VKLIVE_COMMON::KeyValueStore& s = VKLIVE_COMMON::Settings();
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.HttpPort());
    s.Set("vksdk.live.host.1", hostPort);
    s.Set("vksdk.live.host.prod", hostPort);
    // The back end answers on the server's HTTP port here: the scheme is set to http (https is the default).
    s.Set("vksdk.live.scheme", "http");
    // The HTTP-DNS look-up is off by default; these tests switch it on, over HTTPS as it must be.
    s.SetInt("vksdk.live.httpDns", 1);
    s.Set("vksdk.live.httpDnsUrl", server.HttpsUrl() + "/d");
    s.SetInt("vksdk.live.httpDnsTimeoutMs", kLoopbackDnsLimitMs);
    s.Set("vksdk.http.caFile", vktest::PlatformServer::CaFile());
    s.Set("vksdk.ipInfo.url", server.HttpUrl());
    s.Set("vksdk.monitor.host.test", hostPort + "/mon-test");
    s.Set("vksdk.monitor.host.prod", hostPort + "/mon-prod");
}

void ForgetLoopbackBackEnd() {
    for (const char* key : kKeys) {
        VKLIVE_COMMON::Settings().Remove(key);
    }
}

void LiveServerFixture::SetUp() {
    ResetLiveRequest();
    UseLoopbackBackEnd(server);
    lr->setEnv(1, false);
    lr->setAppId("app1");
    lr->setImei("desk-01");
    // A failed assertion here makes gtest skip the test body, but TearDown still runs.
    ASSERT_TRUE(lr->parseToken(MakeInitToken("tok1;1400;sig1;biz1"), false));
}

void LiveServerFixture::TearDown() {
    Waiter::WaitRequestsEnded();
    ForgetLoopbackBackEnd();
    ResetLiveRequest();
}

void LiveServerFixture::Reply(const std::string& path, const std::string& body, int status) {
    server.Route("POST", path, vktest::ServerReply::Text(body, status, "application/json"));
}

}  // namespace onair_test
