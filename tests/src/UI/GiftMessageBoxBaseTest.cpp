// Pop-up boxes over a control of another window: placement, resizing, their access rules, and the focus handed back
// to the parent's window when they close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/GiftMessageBoxBase.h"
#include "UiTestEnv.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

// Opens boxes over a button named "anchor" in an owner window at a fixed screen position and
// checks where they land, what they own and what happens when they go. A test calls Open, which
// makes the window hidden, then ShowCenter, then Close, and compares screen rectangles and the
// active window. The fixture owns neither window object: the owner deletes itself at its final
// message, so its handle is kept apart to ask whether it still exists.
class TestBox : public GiftMessageBoxBase {
public:
    using GiftMessageBoxBase::GiftMessageBoxBase;
    static TestBox* Open(toolkit::SWindow* parent, int cx, int cy) {
        auto* box = new TestBox("", parent);
        // A failed creation deletes the object here, so a caller gets either a box with a window
        // or null and never has to clean up.
        if (!box->CreateBox(cx, cy)) {
            delete box;
            return nullptr;
        }
        return box;
    }
    bool initDialog = false;

protected:
    bool OnInitDialog(win::HWND focus, win::LPARAM param) override {
        // Set before the base runs. The tests read it straight after Open, so the dialog's
        // initialisation has to happen inside CreateBox.
        initDialog = true;
        return GiftMessageBoxBase::OnInitDialog(focus, param);
    }
};

class GiftMessageBoxBaseTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        owner_ = new OwnerWnd();
        ownerHwnd_ = owner_->Create(nullptr, 400, 100, 600, 400);
        ASSERT_NE(ownerHwnd_, nullptr);
        ASSERT_TRUE(owner_->CreateChildren(R"(<button name="anchor" pos="100,50,@100,@40"/>)"));
        anchor_ = toolkit::test::Find(owner_, "anchor");
        ASSERT_NE(anchor_, nullptr);
    }
    void TearDown() override {
        // Asks by the saved handle and not through owner_, because a test may already have
        // destroyed the owner and with it the object.
        if (win::IsWindow(ownerHwnd_)) owner_->DestroyWindow();
        uitest::UiFixture::TearDown();
    }
    class OwnerWnd : public WndBase {};
    OwnerWnd* owner_ = nullptr;  // deletes itself at its final message
    win::HWND ownerHwnd_ = nullptr;
    toolkit::SWindow* anchor_ = nullptr;
};

TEST_F(GiftMessageBoxBaseTest, ShowsCentredOverTheParentControlAndKeepsItsPlaceWhenResized) {
    TestBox* box = TestBox::Open(anchor_, 300, 120);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->initDialog);
    EXPECT_FALSE(box->IsWindowVisible());  // created hidden
    // The owner is the window that holds the control, not the control itself.
    EXPECT_EQ(box->GetOwner(), owner_->GetHwnd());
    EXPECT_EQ(box->GetParentHwnd(), owner_->GetHwnd());

    box->ShowCenter();
    EXPECT_TRUE(box->IsWindowVisible());
    toolkit::CRect rc = box->GetNativeWindowRect();
    // The control lies at screen x 500 (100 wide), y 150 (40 high).
    EXPECT_EQ(rc.left, 400);
    // 150 + (40 - 120) / 2 gives 110: a box taller than the control sticks out evenly above and
    // below it.
    EXPECT_EQ(rc.top, 150 + (40 - 120) / 2);
    EXPECT_EQ(rc.Width(), 300);
    EXPECT_EQ(rc.Height(), 120);

    box->SetHeight(260);
    const toolkit::CRect resized = box->GetNativeWindowRect();
    // Only the bottom edge moves, from 230 to 370; the box is not centred again for its new
    // height.
    EXPECT_EQ(resized, toolkit::CRect(rc.left, rc.top, rc.right, rc.top + 260));
    EXPECT_TRUE(box->IsWindowVisible());
    box->Close();
}

TEST_F(GiftMessageBoxBaseTest, WithoutAParentTheRectangleStaysUnmappedAndNothingIsActivated) {
    TestBox* box = TestBox::Open(nullptr, 200, 100);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetParentHwnd(), nullptr);
    EXPECT_EQ(box->GetOwner(), nullptr);
    box->ShowCenter();
    // With no control to centre on, 200 × 100 is centred on the origin: (0 - 200) / 2 and (0 -
    // 100) / 2.
    EXPECT_EQ(box->GetNativeWindowRect().TopLeft(), toolkit::CPoint(-100, -50));
    win::SetActiveWindow(owner_->GetHwnd());
    box->Close();
    EXPECT_EQ(win::GetActiveWindow(), owner_->GetHwnd());
}

TEST_F(GiftMessageBoxBaseTest, ClosingActivatesTheParentsWindowAndFiresTheDestroyedEvent) {
    TestBox* box = TestBox::Open(anchor_, 300, 120);
    ASSERT_NE(box, nullptr);
    box->ShowCenter();
    // The box must be the active window first, or the owner being active at the end would prove
    // nothing.
    win::SetActiveWindow(box->GetHwnd());
    ASSERT_EQ(win::GetActiveWindow(), box->GetHwnd());
    int destroyed = 0;
    box->destroyHandlers += [&] {
        destroyed++;
        EXPECT_EQ(win::GetActiveWindow(), owner_->GetHwnd());  // activated before the event
    };
    box->Close();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(win::GetActiveWindow(), owner_->GetHwnd());
}

TEST_F(GiftMessageBoxBaseTest, AnOwnersDestructionTakesItsBoxFirstWhileTheParentControlStillExists) {
    TestBox* box = TestBox::Open(anchor_, 300, 120);
    ASSERT_NE(box, nullptr);
    box->ShowCenter();
    // A handle that is neither null nor the owner's, so a handler that never ran is told apart
    // from one that saw no parent.
    win::HWND parentSeen = reinterpret_cast<win::HWND>(1);
    box->destroyHandlers += [&] { parentSeen = box->GetParentHwnd(); };
    // Read beforehand, since owner_ no longer exists after DestroyWindow.
    const win::HWND ownerHwnd = owner_->GetHwnd();
    owner_->DestroyWindow();
    EXPECT_EQ(parentSeen, ownerHwnd);
}

TEST_F(GiftMessageBoxBaseTest, ControlsOfTheBoxGetTheirAccessRules) {
    TestBox* box = TestBox::Open(anchor_, 300, 120);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->CreateChildren(R"(<button name="pay" acl="Null:show;DisallowPay:hide"/><text name="t" acl=""/>)"));
    EXPECT_EQ(box->AclObjectCount(), 1u);  // an empty "acl" gets no object
    box->Close();
}

}  // namespace
