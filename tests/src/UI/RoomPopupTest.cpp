/*
 * Checks the life of an owned popup obtained through the window registry: one window per class,
 * initialised once, and forgotten by the registry after it closes. The popup under test writes its
 * life events to a trace owned by the fixture and reads its options from static members, because
 * its factory takes nothing but the owner. Both statics must therefore be set before GetOrCreate
 * runs. The tests then end the popup by button, by Close or by destroying its handle, and read the
 * trace.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/WndManager.h"
#include "UI/RoomPopup.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/TestDriver.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace {

struct Trace {
    std::vector<std::string> log;
    bool deleted = false;
};

class Popup : public RoomPopup {
public:
    static Trace* trace;
    static bool reactivate;

    static Popup* CreateWnd(win::HWND owner) {
        auto* wnd = new Popup();
        // The flag is read once per window, before its creation, so changing it later does not
        // affect a popup that already exists.
        if (reactivate) wnd->ReactivateOwnerOnDestroy();
        if (!wnd->CreateOwned(owner, win::WS_POPUP, win::WS_EX_TOOLWINDOW)) return nullptr;
        return wnd;
    }
    using RoomPopup::OnCommand;

protected:
    bool OnInitDialog(win::HWND, win::LPARAM) override {
        trace->log.push_back("init");
        // No handler is added here for btn_close; the first test fires it and still sees the popup
        // destroyed, so the base class supplies that default.
        CreateChildren(R"(<button name="btn_close" pos="0,0,20,20"/><button name="btn_go" pos="30,0,50,20"/>)");
        return true;
    }

private:
    Popup() : RoomPopup("") {
        destroyHandlers += [] { trace->log.push_back("destroyed"); };
    }
    // Being private, the destructor cannot be called by a test: the popup deletes itself once its
    // window is destroyed.
    ~Popup() override { trace->deleted = true; }
};
Trace* Popup::trace = nullptr;
bool Popup::reactivate = false;

class RoomPopupTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        Popup::trace = &trace_;
        Popup::reactivate = false;
        owner_ = std::make_unique<toolkit::SHostWnd>();
        ASSERT_NE(owner_->Create(nullptr), nullptr);
    }
    void TearDown() override {
        owner_->DestroyWindow();
        UiFixture::TearDown();
    }

    // Declared first and so destroyed last: a popup that logs while the registry or the owner goes
    // away still finds its trace.
    Trace trace_;
    WndManager registry_;
    std::unique_ptr<toolkit::SHostWnd> owner_;
};

TEST_F(RoomPopupTest, OneOwnedWindowPerClassInitialisedOnceAndForgottenWhenClosed) {
    Popup* wnd = IWndManager::GetOrCreate<Popup>(&registry_, owner_->GetHwnd());
    ASSERT_NE(wnd, nullptr);
    // The second call passes a null owner and still gets the first window, whose owner stays
    // unchanged.
    EXPECT_EQ(IWndManager::GetOrCreate<Popup>(&registry_, nullptr), wnd);
    EXPECT_EQ(trace_.log, std::vector<std::string>{"init"});
    EXPECT_EQ(wnd->GetOwnerHwnd(), owner_->GetHwnd());
    EXPECT_EQ(win::GetWindowOwner(wnd->GetHwnd()), owner_->GetHwnd());
    EXPECT_TRUE(win::GetWindowExStyle(wnd->GetHwnd()) & win::WS_EX_TOOLWINDOW);

    // The weak token can be asked after the popup is deleted; wnd itself must not be touched once
    // the button has fired.
    std::weak_ptr<RoomPopup> alive = wnd->Alive();
    EXPECT_FALSE(alive.expired());
    wnd->FindChildByName("btn_close")->FireCommand();

    EXPECT_TRUE(alive.expired());
    EXPECT_TRUE(trace_.deleted);
    EXPECT_EQ(trace_.log.back(), "destroyed");
    EXPECT_EQ(registry_.FindWnd(IWndManager::KeyOf<Popup>()), nullptr);
}

TEST_F(RoomPopupTest, CommandsGoToTheirHandlersByNameAndMayReplaceTheClose) {
    Popup* wnd = IWndManager::GetOrCreate<Popup>(&registry_, owner_->GetHwnd());
    ASSERT_NE(wnd, nullptr);
    wnd->OnCommand("btn_go", [] { Popup::trace->log.push_back("go"); });
    wnd->OnCommand("btn_close", [] { Popup::trace->log.push_back("close asked"); });
    wnd->FindChildByName("btn_go")->FireCommand();
    wnd->FindChildByName("btn_close")->FireCommand();
    EXPECT_EQ(trace_.log, (std::vector<std::string>{"init", "go", "close asked"}));
    EXPECT_FALSE(trace_.deleted);
    wnd->Close();
    EXPECT_TRUE(trace_.deleted);
}

TEST_F(RoomPopupTest, DestructionReactivatesTheOwnerOnlyWhenAsked) {
    for (bool reactivate : {false, true}) {
        SCOPED_TRACE(reactivate);
        // Must precede GetOrCreate. The previous pass destroyed its popup, so each pass builds a
        // new one that reads this value.
        Popup::reactivate = reactivate;
        Popup* wnd = IWndManager::GetOrCreate<Popup>(&registry_, owner_->GetHwnd());
        ASSERT_NE(wnd, nullptr);
        win::SetActiveWindow(wnd->GetHwnd());
        std::weak_ptr<RoomPopup> alive = wnd->Alive();
        // Destroyed by someone else than Close: the token expires all the same.
        win::DestroyWindow(wnd->GetHwnd());
        EXPECT_TRUE(alive.expired());
        EXPECT_EQ(win::GetActiveWindow(), reactivate ? owner_->GetHwnd() : nullptr);
    }
}

TEST_F(RoomPopupTest, AMissingOwnerGivesAnUnownedWindow) {
    // The handle belongs to no window, yet creation succeeds and the popup reports a null owner.
    Popup* wnd = IWndManager::GetOrCreate<Popup>(&registry_, reinterpret_cast<win::HWND>(0x1234));
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetOwnerHwnd(), nullptr);
    wnd->Close();
}

}  // namespace
