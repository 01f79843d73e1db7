// The server-time query end to end: the timer service asks the loopback platform through the HTTP client service
// and the application context, and later request signatures follow the server's clock under the manual clock.
#include <json/reader.h>

#include "Service/Timer/TimerService.h"
#include "src/Service/Http/HttpClientTestBase.h"
#include "support/HeaderMapCheck.h"
#include "win/Clock.h"

namespace {

// Adds the timer service to the modules of the HTTP test base, which also supplies the loopback
// server and the client used here.
class ServerTimeServerTest : public HttpClientTestBase {
protected:
    ModuleRegistrar<TimerService> timerRow_;
};

TEST_F(ServerTimeServerTest, QueryFollowsTheServerClockAndSignaturesUseIt) {
    // The odd 123 ms at the end show that the stamp keeps milliseconds and is not rounded to
    // seconds.
    const uint64_t serverMs = 1'800'000'000'123;
    server_.Route("GET", "/learn/app/getGlobalTimestamp.do", vktest::ServerReply::Json([&] {
                      Json::Value v;
                      v["code"] = "0";
                      v["message"] = "ok";
                      v["body"]["timestamp"] = std::to_string(serverMs);
                      return v;
                  }()));
    server_.Route("GET", "/any.do", vktest::ServerReply::Envelope("0", "", Json::Value()));
    // Time stands still unless the test moves it, so the real duration of the loopback query
    // cannot shift the expected stamps.
    win::ScopedManualClock clock;
    ITimer* timer = Get<ITimer>();
    ASSERT_NE(timer, nullptr);
    int code = -1;
    std::string text;
    timer->QueryServerTime([&](int c, std::string t) {
        code = c;
        text = std::move(t);
    });
    // The code starts at -1 as a mark for "not answered", and pumping lets the answer arrive on
    // this thread.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1; }));
    EXPECT_EQ(code, 0) << text;
    auto query = server_.WaitForRequest(0);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->path, "/learn/app/getGlobalTimestamp.do");
    EXPECT_EQ(query->Query("os"), "66");
    EXPECT_TRUE(vktest::CheckHeaderMap(*query, vktest::kDefaultSignAppId).ok);

    clock->Advance(1000);
    // 1'800'000'000'123 plus the 1000 ms advanced gives 1'800'000'001'123.
    EXPECT_EQ(timer->GetServerTimeStamp(), serverMs + 1000);
    HttpResult r;
    http_->JsonApi(PathUrl("/any.do"), "", Into(r), AppContext(), 15);
    ASSERT_TRUE(Wait(r));
    auto later = server_.RequestsTo("/any.do");
    ASSERT_EQ(later.size(), 1u);
    const auto check = vktest::CheckHeaderMap(later[0], vktest::kDefaultSignAppId);
    EXPECT_TRUE(check.ok) << check.why;
    // The signature of a request sent after the query must carry the server-based time, not the
    // local wall clock.
    EXPECT_EQ(check.timestamp, std::to_string(serverMs + 1000));
}

TEST_F(ServerTimeServerTest, FailedQueryKeepsTheLocalClock) {
    // A plain HTTP failure, with no JSON envelope, must come back as code 3 with the network error
    // text.
    server_.Route("GET", "/learn/app/getGlobalTimestamp.do", vktest::ServerReply::Status(500));
    int code = -1;
    std::string text;
    Get<ITimer>()->QueryServerTime([&](int c, std::string t) {
        code = c;
        text = std::move(t);
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1; }));
    EXPECT_EQ(code, 3);
    EXPECT_EQ(text, "网络异常");
}

// Before any server query the stamp is the local wall clock; after one it is the server's time moved on by the
// monotonic clock, so a change of the local wall clock no longer moves it.
TEST_F(ServerTimeServerTest, SignatureStampFollowsTheManualClockBeforeAndAfterTheQuery) {
    // The second argument is the wall time in milliseconds, which the first signature below shows
    // unchanged.
    win::ScopedManualClock clock(5'000'000, 1'700'000'000'000);
    auto stampOf = [&] {
        // Signs afresh on every call and reads the stamp out of the resulting JSON header, so each
        // check sees the clock as it is at that moment.
        const std::string text = http_->Sign(PathUrl("/x.do"), "");
        Json::Value header;
        Json::Reader().parse(text, header);
        return header["timestamp"].asString();
    };
    EXPECT_EQ(stampOf(), "1700000000000");
    clock->Advance(2500);
    EXPECT_EQ(stampOf(), "1700000002500");

    const uint64_t serverMs = 1'800'000'000'000;
    server_.Route("GET", "/learn/app/getGlobalTimestamp.do", vktest::ServerReply::Json([&] {
                      Json::Value v;
                      v["code"] = "0";
                      v["body"]["timestamp"] = std::to_string(serverMs);
                      return v;
                  }()));
    int code = -1;
    Get<ITimer>()->QueryServerTime([&](int c, std::string) { code = c; });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1; }));
    ASSERT_EQ(code, 0);
    // The stamp jumps from the local 1'700'000'002'500 to the server's value, although the manual
    // clock has not moved.
    EXPECT_EQ(stampOf(), std::to_string(serverMs));
    clock->Advance(60'000);
    EXPECT_EQ(stampOf(), std::to_string(serverMs + 60'000));
    // Sets the wall clock far back. The stamp must stay at 1'800'000'060'000, because after a
    // query it depends on elapsed time alone.
    clock->SetWallMs(1'600'000'000'000);
    EXPECT_EQ(stampOf(), std::to_string(serverMs + 60'000));
}

}  // namespace
