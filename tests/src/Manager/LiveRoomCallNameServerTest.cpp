// The presenter's call-name context in the real controller: its phase steps, the silent time limits on the manual
// clock, and the rolling window a reset closes.
#include <gtest/gtest.h>

#include <string>

#include "Manager/CallNameContext.h"
#include "Manager/IWndManager.h"
#include "UI/PopupTip.h"
#include "UI/RandCallWnd.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "support/LiveRoomFixture.h"

namespace {

using Peer = LiveRoomManagerTestPeer;

class LiveRoomCallNameTest : public liveroomtest::LiveRoomFixture {
protected:
    CallNameContext* Ctx() { return Peer::CallName(mgr); }
    void AdvanceMs(int ms) {
        clock->Advance(ms);
        for (int i = 0; i < 4; ++i) trdtest::PumpOnce();
    }
};

TEST_F(LiveRoomCallNameTest, APhaseMovesOnlyOneStepAtATimeUnlessForcedAndFourStartsAfresh) {
    ASSERT_NE(Ctx(), nullptr);
    EXPECT_EQ(Ctx()->phase, CallNameContext::kIdle);
    const struct {
        int phase;
        bool force;
        bool accepted;
        int after;
        bool timer;
    } steps[] = {
        {1, false, false, -1, false},  // a skip is refused
        {-1, false, true, -1, false},  // the same phase
        {0, true, true, 0, false},     // forced: no timer
        {2, false, false, 0, false},  {1, false, true, 1, true},
        {1, false, true, 1, true},  // the same phase keeps its timer
        {3, false, false, 1, true},   {2, false, true, 2, true},
        {3, true, true, 3, false},  // forcing kills the timer and starts none
        {-1, true, true, -1, false},
    };
    uint64_t lastTimer = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const uint64_t before = Ctx()->timerId;
        EXPECT_EQ(Ctx()->SetPhase(steps[i].phase, steps[i].force), steps[i].accepted);
        EXPECT_EQ(Ctx()->phase, steps[i].after);
        EXPECT_EQ(Ctx()->timerId != 0, steps[i].timer);
        if (!steps[i].accepted || (steps[i].phase == steps[i].after && before == Ctx()->timerId)) continue;
        if (steps[i].timer) {
            EXPECT_NE(Ctx()->timerId, lastTimer) << "a new step runs a new timer";
            lastTimer = Ctx()->timerId;
        }
    }
    Ctx()->SetPhase(0, true);
    Ctx()->SetPhase(1);
    Ctx()->userId = "v1";
    Ctx()->userName = "Viewer";
    Ctx()->context = "ctx";
    EXPECT_TRUE(Ctx()->SetPhase(CallNameContext::kReset));
    ASSERT_NE(Ctx(), nullptr);
    EXPECT_EQ(Ctx()->phase, CallNameContext::kIdle);
    EXPECT_EQ(Ctx()->timerId, 0u);
    EXPECT_EQ(Ctx()->userId, "");
    EXPECT_EQ(Ctx()->userName, "");
    EXPECT_EQ(Ctx()->context, "");
    // The old context's timer went with it.
    AdvanceMs(60000);
    EXPECT_EQ(Ctx()->phase, CallNameContext::kIdle);
}

TEST_F(LiveRoomCallNameTest, ARollingCallGivesUpAfter15sAndAnyLaterStepAfter30sSilently) {
    PopupTip::ClearShown();
    ASSERT_TRUE(Ctx()->SetPhase(0, true));
    ASSERT_TRUE(Ctx()->SetPhase(1));
    Ctx()->userId = "v1";
    AdvanceMs(14999);
    EXPECT_EQ(Ctx()->phase, 1);
    AdvanceMs(1);
    EXPECT_EQ(Ctx()->phase, CallNameContext::kIdle);
    EXPECT_EQ(Ctx()->userId, "");

    ASSERT_TRUE(Ctx()->SetPhase(0, true));
    ASSERT_TRUE(Ctx()->SetPhase(1));
    AdvanceMs(10000);
    ASSERT_TRUE(Ctx()->SetPhase(2));
    AdvanceMs(29999);
    EXPECT_EQ(Ctx()->phase, 2);
    AdvanceMs(1);
    EXPECT_EQ(Ctx()->phase, CallNameContext::kIdle);

    ASSERT_TRUE(Ctx()->SetPhase(2, true));
    ASSERT_TRUE(Ctx()->SetPhase(3));
    AdvanceMs(30000);
    EXPECT_EQ(Ctx()->phase, CallNameContext::kIdle);
    EXPECT_TRUE(PopupTip::Shown().empty());
}

TEST_F(LiveRoomCallNameTest, AResetClosesTheRollingWindowOfItsOwnCheckOnly) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    IWndManager* windows = Get<IWndManager>();
    auto isOpen = [windows] { return windows->FindWnd(IWndManager::KeyOf<RandCallWnd>()) != nullptr; };
    RandCallWnd* rolling = IWndManager::GetOrCreate<RandCallWnd>(windows);
    ASSERT_NE(rolling, nullptr);
    rolling->SetContext("ctx-1");

    Ctx()->context = "ctx-2";
    Ctx()->SetPhase(CallNameContext::kReset);
    for (int i = 0; i < 4; ++i) trdtest::PumpOnce();
    EXPECT_TRUE(isOpen());

    Ctx()->context = "ctx-1";
    Ctx()->SetPhase(CallNameContext::kReset);
    EXPECT_TRUE(trdtest::PumpUntil([&] { return !isOpen(); }));
}

}  // namespace
