// The controller's network speed test over the loopback server: a scripted echo probe, the real HTTP client's test
// download and multipart upload, and the upload token answered through the scripted SDK.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Manager/LiveRoomManager.h"
#include "Service/App/IApp.h"
#include "UI/MainWnd.h"
#include "src/LogCapture.h"
#include "src/Manager/MainWndOf.h"
#include "src/Manager/SpeedTestFixture.h"
#include "toolkit/TestDriver.h"

namespace {

using namespace speedtest;

// Runs the speed test's chain of echo probe, download, token request and upload, and checks the
// flags, window texts, server requests and log lines it leaves behind. A case sets its probe and
// routes before the start, answers the token in the middle, and waits for the end before it reads
// results. Stages run on other threads, so cases pump until a log line or counter shows that a
// stage was reached. Waits inside the chain follow the manual clock, which moves only when a case
// advances it.
class LiveRoomSpeedTestServerTest : public SpeedTestFixture {};

TEST_F(LiveRoomSpeedTestServerTest, AFullChainMeasuresAndFeedsThePreviewFlags) {
    server.Route("POST", kUpload, vktest::ServerReply::Json(Json::Value(Json::objectValue)));
    Peer::StartSpeedTest(mgr);
    EXPECT_TRUE(Peer::Speed(mgr).testing);
    EXPECT_EQ(Peer::PreviewFlagBits(mgr) & 1u, 1u);
    ASSERT_TRUE(AnswerToken("k1", "tok-123456", "req-9"));
    ASSERT_TRUE(Ended());
    const auto flags = Peer::Speed(mgr);
    EXPECT_FALSE(flags.testing);
    EXPECT_TRUE(flags.tested);
    // Mask 5 reads bits 0 and 2 together: 4 means the running bit has dropped and the tested bit
    // is up.
    EXPECT_EQ(Peer::PreviewFlagBits(mgr) & 5u, 4u);
    const auto uploads = server.RequestsTo(kUpload);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].Query("key"), "k1");
    EXPECT_EQ(uploads[0].Query("token"), "tok-123456");
    EXPECT_EQ(uploads[0].Query("requestid"), "req-9");
    EXPECT_EQ(uploads[0].Query("type"), "xupload");
    ASSERT_NE(uploads[0].Part("fileContent"), nullptr);
}

TEST_F(LiveRoomSpeedTestServerTest, TheMainWindowShowsTheEchoTimeAndAnInstantUploadAFiniteRate) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    mgr->ShowMainWnd();
    MainWnd* main = MainOf(mgr);
    ASSERT_NE(main, nullptr);
    server.Route("POST", kUpload, vktest::ServerReply::Json(Json::Value(Json::objectValue)));
    Peer::StartSpeedTest(mgr);
    ASSERT_TRUE(AnswerToken("k1", "tok-123456", "req-9"));
    ASSERT_TRUE(Ended());
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(main, "text_network")), "120ms");
    // The manual clock stands still, so the upload took no time at all: it counts as 1 ms.
    const std::string rate = toolkit::test::TextUtf8(toolkit::test::Find(main, "text_download"));
    // Only whole digits match, so the text of an infinite or undefined rate, as a division by zero
    // time would give, fails here.
    EXPECT_TRUE(std::regex_match(rate, std::regex("[0-9]+kB/s"))) << rate;
    EXPECT_TRUE(Peer::Speed(mgr).tested);
}

TEST_F(LiveRoomSpeedTestServerTest, TheEchoTimeShownIsTheMeasuredOneOrNoneNeverAnInventedOne) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    mgr->ShowMainWnd();
    MainWnd* main = MainOf(mgr);
    ASSERT_NE(main, nullptr);
    struct Case {
        const char* name;
        std::vector<int> reports;  // what the probe reports, in order (-1 after each request it sent)
        const char* shown;
    } cases[] = {
        {"a near server answers within the millisecond", {-1, 0, -1, 0, -1, 1}, "0ms"},
        {"no echo at all: the probe could not run", {}, "--ms"},
        {"requests timed out count 500", {-1, 500, -1, 500}, "500ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 77 is none of the expected texts. All cases share one window, so a chain that left the
        // field untouched would show 77ms instead of passing on an earlier result.
        main->SetNetworkLatency(77);
        // The probe captures its own copy, so it doesn't depend on the loop's data while it runs
        // on the pool.
        const std::vector<int> reports = c.reports;
        Peer::SetPingProbe(mgr, [reports](int, char**, const PingCallback& report) {
            int stop = 0;
            for (int ms : reports)
                if (!stop) report(ms, stop);
            return 0;
        });
        server.Route("POST", kUpload, vktest::ServerReply::Json(Json::Value(Json::objectValue)));
        Peer::StartSpeedTest(mgr);
        ASSERT_TRUE(AnswerToken("k1", "tok-123456", "req-9"));
        ASSERT_TRUE(Ended());
        // The -1 entries must not count as echoes: 0, 0 and 1 give a third of a millisecond, shown
        // as 0ms, and two of 500 give 500ms.
        EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(main, "text_network")), c.shown);
    }
}

TEST_F(LiveRoomSpeedTestServerTest, AnEmptyTokenEndsTheChainWithTheTestCleared) {
    Peer::StartSpeedTest(mgr);
    // Key and request id are filled in, so the empty token alone is what ends the chain before an
    // upload.
    ASSERT_TRUE(AnswerToken("k1", "", "req-9"));
    ASSERT_TRUE(Ended());
    EXPECT_FALSE(Peer::Speed(mgr).testing);
    EXPECT_FALSE(Peer::Speed(mgr).tested);
    EXPECT_TRUE(server.RequestsTo(kUpload).empty());
}

TEST_F(LiveRoomSpeedTestServerTest, AStopDuringThePingEndsTheChainAndASecondStartWhileOneRunsStartsNothing) {
    // A probe that keeps reporting until told to stop; its state outlives the case, as the pool task may.
    struct Probe {
        // Atomic because the pool's thread writes these while the test thread polls them.
        std::atomic<int> started{0};
        std::atomic<bool> returned{false};
    };
    auto state = std::make_shared<Probe>();
    Peer::SetPingProbe(mgr, [state](int, char**, const PingCallback& report) {
        ++state->started;
        int stop = 0;
        // The bound ends the probe after 20,000 rounds of at least a real millisecond each, about
        // 20 seconds, should the stop never arrive.
        for (int i = 0; i < 20'000 && !stop; ++i) {
            report(-1, stop);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state->returned = true;
        return 0;
    });
    LogCapture log;
    Peer::StartSpeedTest(mgr);
    Peer::StartSpeedTest(mgr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return state->started == 1; }));
    Peer::StopSpeedTest(mgr);
    EXPECT_FALSE(Peer::Speed(mgr).testing);
    // The probe has to return before the queue is drained. Otherwise the checks below could pass
    // simply because a follow-up hadn't been queued yet.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return state->returned.load(); }));
    toolkit::test::RunUntilIdle();
    // A second chain would have called the probe again and made this 2.
    EXPECT_EQ(state->started, 1);
    EXPECT_TRUE(log.Contains("ping is interrupt"));
    EXPECT_TRUE(server.RequestsTo(kDownload).empty());
}

TEST_F(LiveRoomSpeedTestServerTest, TheGoodNetworkFlagNeedsAnEchoBelow400AndARateOfAtLeast500) {
    struct Case {
        int average;
        double rate;
        bool good;
    };
    // Each of the first two cases misses one limit: 400 is not below 400, and 499.99 is under 500.
    // The passing case comes last because the bit check after the loop reads its result.
    for (const Case& c : {Case{400, 500.00, false}, Case{399, 499.99, false}, Case{399, 500.00, true}}) {
        Peer::Result(mgr, c.average, c.rate);
        EXPECT_EQ(Peer::Speed(mgr).good, c.good) << c.average << " " << c.rate;
        EXPECT_FALSE(Peer::Speed(mgr).testing);
        EXPECT_TRUE(Peer::Speed(mgr).tested);
    }
    // Mask 13 is bits 0, 2 and 3; 12 means tested and good are set and running is clear.
    EXPECT_EQ(Peer::PreviewFlagBits(mgr) & 13u, 12u);
}

TEST_F(LiveRoomSpeedTestServerTest, AFailedUploadReportsAfterTenSecondsInAll) {
    // Fails after 3 s: seven ticks of a second to go.
    server.RouteHandler("POST", kUpload, [this](const vktest::RecordedRequest&) {
        // Moving the clock inside the handler makes the upload seem to last 3 s without real
        // waiting, which leaves 10 - 3 = 7.
        clock->Advance(3000);
        return vktest::ServerReply::Status(500);
    });
    LogCapture log;
    Peer::StartSpeedTest(mgr);
    ASSERT_TRUE(AnswerToken("k1", "tok-123456", "req-9"));
    // The clock may move only once this line shows that the remaining wait was set up; ticks made
    // earlier would not count towards it.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("upload failed: 1, rate in 7 s"); })) << log.All();
    Seconds(6);
    EXPECT_TRUE(Peer::Speed(mgr).testing);
    Seconds(1);
    ASSERT_TRUE(Ended());
    // A failed upload still completes the test, unlike a stop or an empty token.
    EXPECT_TRUE(Peer::Speed(mgr).tested);

    // Fails after 12 s: reported at once.
    server.RouteHandler("POST", kUpload, [this](const vktest::RecordedRequest&) {
        clock->Advance(12000);
        return vktest::ServerReply::Status(500);
    });
    Peer::StartSpeedTest(mgr);
    ASSERT_TRUE(AnswerToken("k2", "tok-123456", "req-10"));
    // No seconds are ticked here: 12 s already exceeds the ten, so the chain has to end by itself.
    ASSERT_TRUE(Ended());
    EXPECT_EQ(server.RequestsTo(kUpload).size(), 2u);
    EXPECT_FALSE(log.Contains("tok-123456")) << "the token reached the log";
}

TEST_F(LiveRoomSpeedTestServerTest, AStopDuringTheDownloadCancelsItAndAsksNoToken) {
    // Sending 300 KiB in pieces of 8 KiB takes 38 of them, which keeps the transfer open for the
    // stop to land in.
    server.Route("GET", kDownload, vktest::ServerReply::Large(300 * 1024, "video/mp4").Trickled(8 * 1024, 20));
    LogCapture log;
    Peer::StartSpeedTest(mgr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("----in download----"); }));
    Peer::StopSpeedTest(mgr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("download is interrupt"); })) << log.All();
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(log.Contains("----in apply token---"));
    EXPECT_FALSE(Peer::Speed(mgr).tested);
}

TEST_F(LiveRoomSpeedTestServerTest, WithoutASettingTheTokenIsAwaitedTenSeconds) {
    server.Route("POST", kUpload, vktest::ServerReply::Json(Json::Value(Json::objectValue)));
    LogCapture log;
    Peer::StartSpeedTest(mgr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("----in apply token---"); })) << log.All();
    // Nine seconds stay one short of the limit, so the test must still be running and the token
    // that follows still leads to an upload.
    Seconds(9);
    EXPECT_TRUE(Peer::Speed(mgr).testing);
    EXPECT_FALSE(log.Contains("get sdk token is invalid"));
    ASSERT_TRUE(AnswerToken("k1", "tok-123456", "req-9"));
    ASSERT_TRUE(Ended());
    EXPECT_EQ(server.RequestsTo(kUpload).size(), 1u);
    EXPECT_TRUE(Peer::Speed(mgr).tested);
}

TEST_F(LiveRoomSpeedTestServerTest, ALateTokenEndsTheChainAndAnEarlierFileGoesFirstLeavingWhatALinkNamed) {
    // Set before the start, this shortens the token wait to 2 s, which the two ticked seconds
    // below use up.
    Get<IConfig>()->GlobalStore()->SetString("speedTest.tokenWaitMs", "2000");
    const std::string local = Get<IApp>()->GetTempDir() + "/QuibraSpeedTest.mp4";
    const std::string target = Get<IApp>()->GetTempDir() + "/keep.txt";
    std::filesystem::create_directories(Get<IApp>()->GetTempDir());
    // A file left by an earlier run would make symlink fail, as it doesn't replace an existing
    // path.
    std::filesystem::remove(local);
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), local.c_str()), 0) << local;
    LogCapture log;
    Peer::StartSpeedTest(mgr);
    // The token is requested after the download, so by now the link at the download's path has
    // been dealt with.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("----in apply token---"); })) << log.All();
    std::string kept;
    // Had the download written through the link, the target would hold its bytes instead of
    // "keep".
    std::ifstream(target) >> kept;
    EXPECT_EQ(kept, "keep");
    Seconds(2);
    ASSERT_TRUE(Ended());
    EXPECT_FALSE(Peer::Speed(mgr).testing);
    // The answer comes after the chain has ended; it must neither start an upload nor mark the
    // test as done.
    ASSERT_TRUE(AnswerToken("k1", "tok-123456", "req-9"));
    toolkit::test::RunUntilIdle();
    EXPECT_TRUE(server.RequestsTo(kUpload).empty());
    EXPECT_FALSE(Peer::Speed(mgr).tested);
}

}  // namespace
