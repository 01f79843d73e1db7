// The room engine's door against the loopback back end: the room's streams asked by roomStatus (the role the reply
// sets, the line's level, the streams reported) and join-live entering the vendor room then asking for the streams.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "libVKLive/LiveRequest.h"
#include "libVKLive/impl/internal/CInternalStore.h"
#include "libonair/LiveServerFixture.h"
#include "libonair/LogCapture.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "util/OnairLog.h"

namespace {

using onair_test::LogCapture;
using onair_test::Waiter;

constexpr char kStatusPath[] = "/live/sdk/roomStatus.do";
// TearDown removes these two ids from the store by name, so a stream added here must be added
// there too.
constexpr char kTwoPulls[] = R"({"code":"0","msg":"ok","data":{"pullStreams":[
    {"sid":601,"ss":1,"uid":"u2"},{"sid":602,"ss":1,"uid":"u3"}]}})";

// Joins the loopback server with the engine harness. The server is started first and stopped last,
// so the engine has it for its whole life.
class CVKLiveDoorServerTest : public onair_test::LiveServerFixture, public onair_test::RoomEngineHarness {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        business->setEnv(1);
        business->reset();
        StartEngine();
        SelectVendor();
        live().setRoomHandler(&roomHandler);
        CVKLiveTestAccess::SetRoomIds(*engine, "R1", "me", "anchor");
        CVKLiveTestAccess::SetRoom(*engine, 1, 0, 0, 42);
    }
    void TearDown() override {
        // Waits for requests still under way, so that no reply arrives at an engine being stopped
        // or puts a stream back after the removal below.
        Waiter::WaitRequestsEnded();
        for (const char* id : {"601", "602"}) {
            VKLIVE_INTER::CInternalStore::getInstance()->findStream(
                [id](const VKLIVE_INTER::CStream& s) { return s.idText() == id; }, true);
        }
        StopEngine();
        business->reset();
        LiveServerFixture::TearDown();
    }
    // Polls (at most 20 s of real time) until `done` holds.
    static bool Eventually(const std::function<bool()>& done) {
        // 4000 rounds of 5 ms make the 20 seconds.
        for (int i = 0; i < 4000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Asked once more, so a condition met during the last sleep still counts; done must
        // therefore bear repeated calls.
        return done();
    }
    // Gives the level of the first line containing the part, or -1 when there is none.
    static int LevelOf(const LogCapture& log, const std::string& part) {
        for (const LogCapture::Line& line : log.Lines()) {
            if (line.text.find(part) != std::string::npos) return line.level;
        }
        return -1;
    }

    VKLIVE_INTER::LiveRequest* business = VKLIVE_INTER::LiveRequest::getInstance();
};

TEST_F(CVKLiveDoorServerTest, FailingRoomStatusLogsAtErrorSetsThePlayerRoleAndReportsNothing) {
    Reply(kStatusPath, R"({"code":"5","msg":"bad room"})");
    LogCapture log;
    door().roomStatus();
    // roomStatus returns before the reply has been handled, so the log line is the sign to wait
    // for.
    ASSERT_TRUE(Eventually([&] { return log.Contains("getRoomState info ec:"); }));
    // Without this wait an empty event list could merely mean that the report had not come yet.
    Waiter::WaitRequestsEnded();
    EXPECT_TRUE(log.Contains("Qb::roomStatus rId:R1 uId:me"));
    EXPECT_EQ(LOG_ERROR, LevelOf(log, "getRoomState info ec:"));
    EXPECT_EQ(2, CVKLiveTestAccess::Role(*engine));
    EXPECT_TRUE(roomHandler.log.Events().empty());
    // The failing reply is not followed by a second request.
    EXPECT_EQ(1u, server.RequestsTo(kStatusPath).size());
}

TEST_F(CVKLiveDoorServerTest, RoomStatusReportsTheStreamsAsAdded) {
    Reply(kStatusPath, kTwoPulls);
    LogCapture log;
    door().roomStatus();
    ASSERT_TRUE(roomHandler.log.WaitFor(1));
    // The last number is how many streams were reported, both in a single event.
    EXPECT_EQ(std::vector<std::string>{"streams:1:2"}, roomHandler.log.Events());
    EXPECT_EQ(LOG_INFO, LevelOf(log, "getRoomState info ec:0/"));
    EXPECT_EQ(2, CVKLiveTestAccess::Role(*engine));
}

// The streams the room's list announces are kept as well as reported: each can then be pulled.
TEST_F(CVKLiveDoorServerTest, AStreamAnnouncedByRoomStatusCanBePulled) {
    Reply(kStatusPath, kTwoPulls);
    door().roomStatus();
    ASSERT_TRUE(roomHandler.log.WaitFor(1));
    for (const char* id : {"601", "602"}) {
        EXPECT_NE(nullptr, VKLIVE_INTER::CInternalStore::getInstance()->findStream(id, false)) << id;
    }
    const VKLIVE::PlayOptions options;
    // With this flag set the start goes to the vendor adapter, which records it, so no CDN player
    // is involved.
    CVKLiveTestAccess::SetInMergeRoom(*engine, true);
    EXPECT_EQ(0, live().startPlay("601", 0, &options));
    EXPECT_EQ(1u, api->CallsOf("startPlay").size());
    EXPECT_EQ(-1, live().startPlay("699", 0, &options)) << "a stream nobody announced";
}

TEST_F(CVKLiveDoorServerTest, JoinEntersTheVendorRoomThenReportsTheRoomsStreams) {
    business->setRoomMergeType(2);
    Reply(kStatusPath, kTwoPulls);
    LogCapture log;
    EXPECT_TRUE(door().startJoin2Anchor());
    // The join returns true while the vendor's answer is still open; the next check shows that the
    // streams are not asked for until it comes.
    ASSERT_EQ(1u, api->Pending("EnterRoom"));
    EXPECT_TRUE(server.RequestsTo(kStatusPath).empty());
    // Code 0 completes the entry, and this answer is what sets off the roomStatus request.
    OnVendorThread([&] { api->Complete("EnterRoom", 0, ""); });
    ASSERT_TRUE(roomHandler.log.WaitFor(1));
    EXPECT_EQ(std::vector<std::string>{"streams:1:2"}, roomHandler.log.Events());
    EXPECT_TRUE(log.Contains("m_eCurrRole = ELR_Pusher"));
    EXPECT_EQ(1, CVKLiveTestAccess::Role(*engine));  // the streams' reply leaves the role
}

}  // namespace
