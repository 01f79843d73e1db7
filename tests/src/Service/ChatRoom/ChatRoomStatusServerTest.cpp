// The hourly room-status report of the chat-room service over the loopback server and the manual clock: nothing is
// sent within the hour, a deleted room reaches the service's room-deleted event once, failures are tried four times
// a second apart, and the retries and replies end with the room they serve.
#include <gtest/gtest.h>

#include <future>

#include "Service/ChatRoom/LiveRoomStatus.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

class ChatRoomStatusTest : public ChatRoomServerTest {
protected:
    void SetUp() override {
        ChatRoomServerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
        status = ChatRoomServiceTestPeer::RoomStatus(chat);
        ASSERT_NE(status, nullptr);
        chat->OnGroupReport += [this](std::string id) { deleted.push_back(id); };
    }
    static vktest::ServerReply StatusReply(int value) {
        Json::Value body(Json::objectValue);
        body["status"] = value;
        return Reply("0", body);
    }
    size_t Reports() const { return server.RequestsTo(LiveRoomStatus::kPath).size(); }
    // Waits until `count` reports have arrived, then lets their replies be handled.
    bool WaitReports(size_t count) {
        const bool arrived = trdtest::PumpUntil([&] { return Reports() >= count; });
        Settle();
        return arrived && Reports() == count;
    }
    void Hour() { Advance(LiveRoomStatus::kReportIntervalMs); }

    LiveRoomStatus* status = nullptr;
    std::vector<std::string> deleted;
};

TEST_F(ChatRoomStatusTest, ADeletedRoomStopsTheReportAndReachesTheServiceOnceWithTheEscapedId) {
    server.Route("*", LiveRoomStatus::kPath, StatusReply(2));
    ASSERT_NE(EnterParsedRoom(RoomBody("R&1", "3")), nullptr);
    const size_t before = TimerCount();
    status->EnterRoom();
    status->EnterRoom();
    EXPECT_EQ(TimerCount(), before + 1) << "two entries leave one timer";
    Advance(LiveRoomStatus::kReportIntervalMs - 1);
    Settle();
    EXPECT_EQ(Reports(), 0u) << "the first report goes after a full hour";
    Advance(1);
    ASSERT_TRUE(WaitReports(1));
    const vktest::RecordedRequest request = LastTo(LiveRoomStatus::kPath);
    EXPECT_EQ(request.Query("roomId"), "R&1");
    EXPECT_NE(request.rawQuery.find("roomId=R%261"), std::string::npos) << request.rawQuery;
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !deleted.empty(); }));
    Settle();
    EXPECT_EQ(deleted, std::vector<std::string>{"R&1"});
    EXPECT_EQ(status->TimerId(), 0u);
    Hour();
    EXPECT_TRUE(WaitReports(1)) << "a deleted room is reported no more";

    // A later entry starts afresh.
    server.Route("*", LiveRoomStatus::kPath, StatusReply(1));
    status->EnterRoom();
    EXPECT_NE(status->TimerId(), 0u);
    Hour();
    EXPECT_TRUE(WaitReports(2));
    EXPECT_NE(status->TimerId(), 0u) << "a live room keeps the report running";
    EXPECT_EQ(deleted.size(), 1u);
}

TEST_F(ChatRoomStatusTest, NothingIsSentWithinTheHourOrWithoutARoom) {
    ASSERT_NE(EnterParsedRoom(RoomBody("R1", "3")), nullptr);
    status->EnterRoom();
    Advance(LiveRoomStatus::kReportIntervalMs - 1000);
    status->LeaveRoom();
    EXPECT_EQ(status->TimerId(), 0u);
    Hour();
    Settle();
    EXPECT_EQ(Reports(), 0u);

    // A tick that finds no current room stops without a request.
    status->EnterRoom();
    LeaveParsedRoom();
    Hour();
    Settle();
    EXPECT_EQ(status->TimerId(), 0u);
    EXPECT_EQ(Reports(), 0u);
}

TEST_F(ChatRoomStatusTest, FailedReportsAreTriedFourTimesASecondApartAndOtherRepliesChangeNothing) {
    struct Case {
        const char* name;
        vktest::ServerReply reply;
        size_t attempts;
    };
    const std::vector<Case> cases = {
        {"server error", vktest::ServerReply::Status(500), 4},
        {"status 1", StatusReply(1), 1},
        {"status 0", StatusReply(0), 1},
        {"no status", Reply("0", Json::Value(Json::objectValue)), 1},
        {"not JSON", vktest::ServerReply::Text("<html>"), 4},
    };
    ASSERT_NE(EnterParsedRoom(RoomBody("R1", "3")), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearRequests();
        server.Route("*", LiveRoomStatus::kPath, c.reply);
        status->EnterRoom();
        Hour();
        ASSERT_TRUE(WaitReports(1));
        for (size_t attempt = 2; attempt <= c.attempts; ++attempt) {
            // The retry is armed when the failed reply has been handled.
            ASSERT_TRUE(trdtest::PumpUntil([&] { return status->RetryTimerId() != 0; })) << attempt;
            Seconds(1);
            ASSERT_TRUE(WaitReports(attempt)) << attempt;
        }
        Seconds(5);
        EXPECT_TRUE(WaitReports(c.attempts)) << "nothing more until the next hour";
        EXPECT_NE(status->TimerId(), 0u);
        EXPECT_TRUE(deleted.empty());
        status->LeaveRoom();
    }
}

TEST_F(ChatRoomStatusTest, LeavingCancelsAnArmedRetryAndALateReplyFiresNothing) {
    ASSERT_NE(EnterParsedRoom(RoomBody("R1", "3")), nullptr);
    server.Route("*", LiveRoomStatus::kPath, vktest::ServerReply::Status(500));
    status->EnterRoom();
    Hour();
    ASSERT_TRUE(WaitReports(1));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return status->RetryTimerId() != 0; }));
    status->LeaveRoom();
    EXPECT_EQ(status->RetryTimerId(), 0u);
    Seconds(3);
    EXPECT_TRUE(WaitReports(1)) << "the armed retry was cancelled";

    // A reply that arrives after the room was left fires nothing.
    server.ClearRequests();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.RouteHandler("*", LiveRoomStatus::kPath, [released](const vktest::RecordedRequest& request) {
        if (request.Query("roomId") == "R1") released.wait();
        Json::Value body(Json::objectValue);
        body["status"] = 2;
        return Reply("0", body);
    });
    status->EnterRoom();
    Hour();
    ASSERT_TRUE(WaitReports(1));
    status->LeaveRoom();
    release.set_value();
    // A later request's answer comes after the held one's.
    int code = -1000;
    status->PostStatus("R2", [&code](int c, std::string) { code = c; });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
    Settle();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(status->TimerId(), 0u);
}

}  // namespace
}  // namespace chatroomtest
