// Remote streams stop on an SDK thread while the UI thread rearranges the seats: the controller's work for each stop
// (its log line, the stream's close, the seat's removal) runs on the UI thread, so nothing of the seat orders is
// touched from two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "src/Manager/LiveRoomPictureFixture.h"

namespace {

using NS_VelkanliveSdk::ScriptedSdk;

class LiveRoomSeatsRace : public liveroomtest::LiveRoomPictureTest {};

TEST_F(LiveRoomSeatsRace, StreamStopsFromTheSdkThreadActOnTheUiThread) {
    constexpr int kGuests = 12;
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    std::vector<NS_VelkanliveSdk::RoomStreamInfo> streams;
    IChatRoom::VideoSeqs& seats = *chat->GetVideoSeqs(true);
    seats.clear();
    seats.emplace_back(1, AV_DEV_REMOTE_CAMERA, 1, "a1", false);
    for (int i = 0; i < kGuests; ++i) {
        const std::string user = "g" + std::to_string(i);
        streams.push_back(ScriptedSdk::StreamRecord(user, "c-" + user, 1));
        streams.push_back(ScriptedSdk::StreamRecord(user, "s-" + user, 8));
    }
    sdk->RaiseStreamUpdate(NS_VelkanliveSdk::ROOM_STREAM_ADDED, "R1", streams);
    Turns();
    sdk->ClearCalls();

    std::atomic<bool> done{false};
    std::thread remover([&] {
        for (size_t i = 0; i < streams.size(); i += 2) {
            sdk->RaiseStreamUpdate(NS_VelkanliveSdk::ROOM_STREAM_REMOVED, "R1", {streams[i], streams[i + 1]});
        }
        done = true;
    });
    // The UI thread keeps rearranging its own view of the seats while the stops arrive.
    while (!done) {
        mgr->Picture().HideVideoSeq(1, true);
        mgr->Picture().HideVideoSeq(1, false);
        trdtest::PumpOnce();
    }
    remover.join();
    EXPECT_TRUE(
        trdtest::PumpUntil([&] { return log.Count("anchor stream is break uId:g") == static_cast<size_t>(kGuests); }));
    EXPECT_TRUE(trdtest::PumpUntil([&] {
        sdk->WaitIdle();
        return sdk->CallsOf("StopPullStream(").size() == streams.size();
    }));
    EXPECT_EQ(Seats(false), "[a1:1:1:1]");
    EXPECT_FALSE(Shown("text_anchor_not_in"));
}

}  // namespace
