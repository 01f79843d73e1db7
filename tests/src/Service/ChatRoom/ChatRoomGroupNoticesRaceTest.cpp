// The IM layer's group notices arrive on several IM threads at once while the UI thread runs: the room's count and
// the events change only on the UI thread, every room-deleted report is told once, and no notice reads its caller's
// group id after the call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/Im/ImService.h"
#include "src/Service/AV/AVServiceFixture.h"
#include "src/Service/ChatRoom/ChatRoomServiceTestPeer.h"

namespace avtest {
namespace {

class ChatRoomGroupNoticesRace : public AVServiceTest {
protected:
    void SetUp() override {
        AddRow<ChatRoomService>();
        AddRow<Im::ImService>();
        AVServiceTest::SetUp();
        chat = ChatRoomService::Create();
    }
    ChatRoomService* chat = nullptr;
};

TEST_F(ChatRoomGroupNoticesRace, NoticesFromManyImThreadsChangeTheRoomOnlyOnTheUiThread) {
    constexpr int kThreads = 4;
    constexpr int kNotices = 200;
    auto* room = new ChatRoomDetail;
    room->roomId = "R1";
    ChatRoomServiceTestPeer::SetCurRoom(chat, room);
    room->Release();
    const std::thread::id ui = std::this_thread::get_id();
    std::atomic<int> offThread{0};
    int reports = 0;
    std::set<int> counts;
    chat->OnGroupReport += [&](std::string group) {
        if (std::this_thread::get_id() != ui) ++offThread;
        if (group == "R1") ++reports;
    };
    chat->OnRoomCountChanged += [&](ChatRoomDetail* r) {
        if (std::this_thread::get_id() != ui) ++offThread;
        counts.insert(r->nowPerson);
    };
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    std::vector<std::thread> imThreads;
    for (int t = 0; t < kThreads; ++t) {
        imThreads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kNotices; ++i) {
                // Each group id is freed as soon as the call returns.
                auto group = std::make_unique<char[]>(3);
                std::memcpy(group.get(), "R1", 3);
                if (i % 2 == 0) {
                    chat->onGroupTipsMessage(group.get(), 1 + i % 3, t * kNotices + i);
                } else {
                    chat->onGroupReportMessage(5, group.get(), nullptr);
                }
            }
            ++done;
        });
    }
    go.store(true);
    while (done.load() < kThreads) {
        trdtest::PumpOnce();
        // The UI thread reads the room while the notices arrive.
        EXPECT_GE(room->nowPerson, 0);
    }
    for (auto& t : imThreads) t.join();
    ASSERT_TRUE(trdtest::PumpUntil(
        [&] { return reports == kThreads * kNotices / 2 && counts.size() == kThreads * kNotices / 2u; }));
    EXPECT_EQ(offThread.load(), 0);
    EXPECT_EQ(counts.size(), static_cast<size_t>(kThreads * kNotices / 2));
    EXPECT_EQ(counts.count(room->nowPerson), 1u);
}

}  // namespace
}  // namespace avtest
