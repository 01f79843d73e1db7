// The group-chat adapter while other members act from their own threads: every completion and event runs on the UI
// thread, each completion once, while the layer's reports race the UI thread's calls.
#include <thread>

#include "src/Service/Ytx/YtxFixture.h"

namespace ytxtest {
namespace {

TEST_F(YtxTest, CompletionsAndEventsRunOnTheUiThreadWhileMembersActElsewhere) {
    YLoggedIn();
    auto a = Peer("a");
    auto b = Peer("b");
    ASSERT_EQ(a->EnterChatRoom("r1"), ytx::kReasonOk);
    ASSERT_EQ(b->JoinMeeting("m1"), ytx::kReasonOk);

    // Each member does a bounded amount of work, so the queues they fill stay small.
    std::thread talker([&] {
        for (int i = 0; i < 300; ++i) a->SendChatRoomMessage("r1", "line " + std::to_string(i));
    });
    std::thread mover([&] {
        for (int i = 0; i < 300; ++i) {
            b->ExitMeeting("m1");
            b->JoinMeeting("m1");
        }
    });

    std::vector<std::thread::id> threads;
    int completions = 0;
    auto record = [&](int, std::string) {
        ++completions;
        threads.push_back(std::this_thread::get_id());
    };
    int queries = 0;
    for (int round = 0; round < 20; ++round) {
        ytx->EnterLiveChatRoom("", "r1", record);
        ytx->JoinVoiceMeeting("m1", record);
        ytx->QueryMeetingMembers("m1", [&](int code, std::string, const std::vector<PersonInfo*>& list) {
            ++queries;
            threads.push_back(std::this_thread::get_id());
            if (code == 0) EXPECT_GE(list.size(), 1u);
        });
        ytx->SendChatRoomMessage("r1", "mine", "");
        Pump();
        ytx->ExitVoiceMeeting("m1", record);
        ytx->ExitLiveChatRoom("r1", record);
        Pump();
    }
    talker.join();
    mover.join();
    // One member change for certain, whatever the threads' timing was.
    Joined("m1");
    ASSERT_EQ(b->ExitMeeting("m1"), ytx::kReasonOk);
    Pump();

    EXPECT_EQ(completions, 80);
    EXPECT_EQ(queries, 20);
    EXPECT_FALSE(chats.empty());
    EXPECT_FALSE(members.empty());
    for (auto id : threads) EXPECT_EQ(id, uiThread);
    for (const auto& c : chats) EXPECT_EQ(c.thread, uiThread);
    for (const auto& m : members) EXPECT_EQ(m.thread, uiThread);
}

}  // namespace
}  // namespace ytxtest
