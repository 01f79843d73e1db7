/*
 * Checks that the factory builds a room window hidden and initialises it once, that the registry
 * hands out the same window until it closes, and that a failed control lookup logs its details and
 * yields null. The probe counts in static members, which outlive each window, so the test that
 * reads the count resets it first.
 */
#include <gtest/gtest.h>

#include "Manager/IWndManager.h"
#include "Manager/WndManager.h"
#include "UI/RoomWnd.h"
#include "src/LogCapture.h"
#include "toolkit/SStockControls.h"
#include "win/WindowState.h"

namespace {

class ProbeRoomWnd : public RoomWnd {
public:
    static inline int inits = 0;
    static inline bool shownAtInit = true;
    static ProbeRoomWnd* CreateWnd() { return MakeRoomWnd<ProbeRoomWnd>(); }

    bool OnInitDialog(win::HWND focus, win::LPARAM param) override {
        ++inits;
        // Sampled before the base handler runs, so it tells the state on entry to initialisation.
        shownAtInit = IsWindowVisible();
        return RoomWnd::OnInitDialog(focus, param);
    }
    void KeepTimer(uint64_t id) {
        timer_ = id;
        // The base gets the address of the member, not the id, which lets it clear the stored
        // value later.
        TrackTimer(&timer_);
    }
    uint64_t timer_ = 0;
};

TEST(RoomWnd, FactoryInitialisesOnceHiddenAndASecondLookupReturnsTheSameWindow) {
    ProbeRoomWnd::inits = 0;
    WndManager registry;
    ProbeRoomWnd* wnd = IWndManager::GetOrCreate<ProbeRoomWnd>(&registry);
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(ProbeRoomWnd::inits, 1);
    EXPECT_FALSE(ProbeRoomWnd::shownAtInit);
    EXPECT_FALSE(wnd->IsWindowVisible());
    EXPECT_EQ(IWndManager::GetOrCreate<ProbeRoomWnd>(&registry), wnd);
    EXPECT_EQ(ProbeRoomWnd::inits, 1);

    // Without a timer module the kept id is still cleared; the registry forgets the closed window.
    wnd->KeepTimer(0);
    wnd->Close();
    EXPECT_EQ(registry.FindWnd(IWndManager::KeyOf<ProbeRoomWnd>()), nullptr);
}

TEST(RoomWnd, AFailedLookupLogsTheLineAndYieldsNull) {
    // Built without the registry or the factory, so the test has to create and close it itself.
    auto* wnd = new ProbeRoomWnd;
    ASSERT_NE(wnd->Create(nullptr), nullptr);
    LogCapture log;
    EXPECT_EQ(wnd->FindCtl<toolkit::SButton>("btn_none", 3), nullptr);
    EXPECT_TRUE(log.Contains("FindChildByName2 Failed, no window of class [")) << log.All();
    EXPECT_TRUE(log.Contains("] with name of [btn_none] was found within [3] levels")) << log.All();
    wnd->Close();
}

}  // namespace
