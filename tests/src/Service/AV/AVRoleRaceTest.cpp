// Role changes asked for on two threads while the SDK's role events arrive on a third: every change is answered
// exactly once, on the AV thread, and the newest one still ends at its time limit.
#include <atomic>
#include <thread>

#include "src/Service/AV/AVServiceFixture.h"

namespace avtest {
namespace {

TEST_F(AVServiceTest, RoleChangesFromTwoThreadsAndEventsFromAThirdAreEachAnsweredOnce) {
    Started();
    ASSERT_EQ(Entered().code, 0);
    sdk->ScriptRoleChange({0, 0, true});
    constexpr int kPerThread = 40;
    std::atomic<int> answers[2 * kPerThread] = {};
    std::atomic<int> offAv{0};
    const std::thread::id avId = avThread;
    auto ask = [&](int first, int role) {
        for (int i = first; i < first + kPerThread; ++i) {
            av->ChangeRole(role, [&answers, &offAv, avId, i](int, std::string) {
                answers[i].fetch_add(1);
                if (std::this_thread::get_id() != avId) offAv.fetch_add(1);
            });
        }
    };
    std::thread one(ask, 0, 1);
    std::thread two(ask, kPerThread, 3);
    std::thread events([&] {
        for (int i = 0; i < kPerThread; ++i) av->OnChangeRoleJoinLive(0);
    });
    one.join();
    two.join();
    events.join();
    // Every change has reached the AV thread (the newest one has set its timer) before time moves.
    Settle();
    // The newest change, when no event took it, ends at its time limit.
    Advance(10000);
    Settle();
    for (int i = 0; i < 2 * kPerThread; ++i) EXPECT_EQ(answers[i].load(), 1) << i;
    EXPECT_EQ(offAv.load(), 0);
    EXPECT_EQ(sdk->CallsOf("changeRole").size(), static_cast<size_t>(2 * kPerThread));
}

}  // namespace
}  // namespace avtest
