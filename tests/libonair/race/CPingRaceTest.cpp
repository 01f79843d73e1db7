// The ping probe's socket is read by Ping and GetResult on callers' threads while StopPing closes it: every access is
// under the probe's lock, so a caller sees either the open socket or none.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "util/CPing.h"

using VKLIVE_COMMON::CPing;

namespace {

const uint8_t kRequester[16] = {9};

class SeamPing : public CPing {
public:
    void Open() { UseSocketForTest(socket(AF_INET, SOCK_DGRAM, 0)); }
};

TEST(CPingRaceTest, CallersRacingStopSeeTheSocketOrNone) {
    SeamPing ping;
    ping.Open();
    std::atomic<bool> done{false};
    std::thread caller([&] {
        const unsigned target = htonl(INADDR_LOOPBACK);
        while (!done) {
            const unsigned key = ping.Ping(target, kRequester);
            EXPECT_TRUE(key == target || key == CPing::kNotStarted);
            unsigned avg = 0;
            const int result = ping.GetResult(target, nullptr, nullptr, &avg);
            EXPECT_TRUE(result == 0 || result == 1 || result == static_cast<int>(CPing::kNotStarted));
            ping.RemoveRequester(target, kRequester);
        }
    });
    for (int i = 0; i < 300; ++i) {
        ping.StopPing();
        ping.Open();
    }
    done = true;
    caller.join();
    ping.StopPing();
}

}  // namespace
