// Test fixture for the live back-end clients against the loopback server: the server on free ports of 127.0.0.1 as
// every environment host, the HTTP-DNS, IP-information and monitor hosts; an init token parsed; a waiter for
// completions that run on request threads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "libVkLiveSdk/LiveRequest.h"
#include "support/PlatformServer.h"

namespace onair_test {

// Counts completion calls and lets the test thread wait for them (network time only).
class Waiter {
public:
    void Signal();
    // Waits until `count` calls have happened (at most 20 s), then until the library's requests have ended.
    bool Wait(int count = 1);
    int Calls() const;
    // Waits until no request object of the library's HTTP client is alive.
    static void WaitRequestsEnded();

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    int calls_ = 0;
};

// Points the library's live back end (every environment host, HTTP-DNS, IP-information and monitor hosts, CA file) at
// `server`; ForgetLoopbackBackEnd drops those settings again.
void UseLoopbackBackEnd(const vktest::PlatformServer& server);
void ForgetLoopbackBackEnd();

class LiveServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // "/path" on the loopback server's HTTP listener.
    std::string Url(const std::string& path) const { return server.HttpUrl() + path; }
    // Routes a live back-end reply body (JSON text) for POST `path`.
    void Reply(const std::string& path, const std::string& body, int status = 200);

    vktest::PlatformServer server;
    NS_VelkanliveSdk::LiveRequest* lr = NS_VelkanliveSdk::LiveRequest::getInstance();
};

}  // namespace onair_test
