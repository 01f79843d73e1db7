// The school-room notice over its real layout: opened once as a child of its owner, closed by either button.
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "SmallWndsFixture.h"
#include "UI/Small/NoticeVKLiveWnd.h"
#include "win/WindowState.h"

namespace {

// Opens the notice with a stand-alone configuration behind it and checks how it closes, what it
// shows and how it is drawn. The fixture registers the configuration with the module manager
// through a global pointer, then creates the owner window that the notice is opened on. A test may
// change the stores between two openings, and the next notice has to show the new value. Opening
// again while a notice exists returns that same notice, so it must be closed first.
class FakeConfig : public IConfig {
public:
    ConfigStore* GlobalStore() override { return &global; }
    ConfigStore* UserStore() override { return &user; }
    ConfigStore* MemoryStore() override { return &memory; }
    ConfigStore global, user, memory;
};

// The registered functions capture nothing, so they reach the running test's configuration through
// this pointer.
FakeConfig* g_config = nullptr;

class NoticeVKLiveWndTest : public smalltest::SmallWndsFixture {
protected:
    void SetUp() override {
        SmallWndsFixture::SetUp();
        // Set before registering, because the last function reports the service as present only
        // while this pointer is not null.
        g_config = &config_;
        ModuleManager::Register(
            typeid(IConfig), [] { return static_cast<void*>(static_cast<IConfig*>(g_config)); },
            [] { return static_cast<IModule*>(nullptr); }, [] { return g_config != nullptr; });
        ASSERT_NE(owner_.Create(nullptr, 100, 100, 800, 600), nullptr);
    }
    void TearDown() override {
        owner_.DestroyWindow();
        SmallWndsFixture::TearDown();
        // Cleared after the base class has finished, so a configuration lookup during its teardown
        // still finds the stores.
        g_config = nullptr;
    }
    FakeConfig config_;
    toolkit::SHostWnd owner_;
};

TEST_F(NoticeVKLiveWndTest, EitherButtonClosesTheNoticeAndItLeavesTheRegistry) {
    for (const char* button : {"btn_cancel", "btn_close"}) {
        NoticeVKLiveWnd* wnd = NoticeVKLiveWnd::Open(registry_.get(), owner_.GetHwnd());
        ASSERT_NE(wnd, nullptr) << button;
        EXPECT_EQ(NoticeVKLiveWnd::Open(registry_.get(), owner_.GetHwnd()), wnd) << button;
        // Kept apart from the object, since after the click the handle is checked and the window
        // object may be gone.
        win::HWND hwnd = wnd->GetHwnd();
        EXPECT_TRUE(wnd->IsWindowVisible());
        EXPECT_EQ(win::GetParent(wnd->GetHwnd()), owner_.GetHwnd());
        EXPECT_EQ(wnd->GetClientSize(), toolkit::CSize(460, 250));
        EXPECT_EQ(toolkit::test::TextUtf8(wnd->FindChildByName("btn_cancel")), "知道了");
        ASSERT_TRUE(toolkit::test::Click(wnd->FindChildByName(button))) << button;
        toolkit::test::RunUntilIdle();
        EXPECT_FALSE(win::IsWindow(hwnd)) << button;
        EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<NoticeVKLiveWnd>()), nullptr) << button;
    }
}

TEST_F(NoticeVKLiveWndTest, TheLinkIsTheConfiguredDownloadPageElseTheDefault) {
    NoticeVKLiveWnd* wnd = NoticeVKLiveWnd::Open(registry_.get(), owner_.GetHwnd());
    ASSERT_NE(wnd, nullptr);
    const std::string shown = toolkit::test::TextUtf8(wnd->FindChildByName("link_download"));
    EXPECT_EQ(shown, NoticeVKLiveWnd::DownloadUrl());
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix.
    EXPECT_EQ(shown.rfind("https://", 0), 0u);
    toolkit::CSize size;
    EXPECT_GT(VisiblePixels(wnd, "notice_vk_live.png", &size), 460 * 250 / 2);
    EXPECT_EQ(size, toolkit::CSize(460, 250));
    // What the controls draw on the notice's paper: each line's text, the button's label and the close cross.
    std::shared_ptr<toolkit::IBitmap> shot = wnd->Render();
    ASSERT_NE(shot, nullptr);
    // The paper colour is taken from the picture itself, halfway across the 460 wide notice, so
    // the ink counts below do not depend on a fixed colour.
    const toolkit::COLORREF paper = uitest::PixelAt(*shot, toolkit::CPoint(230, 30));
    for (const char* name : {"txt_notice_1", "link_download", "txt_notice_3", "btn_close"}) {
        EXPECT_GT(uitest::InkIn(*shot, wnd->FindChildByName(name)->GetWindowRect(), paper), 10) << name;
    }
    const toolkit::CRect button = wnd->FindChildByName("btn_cancel")->GetWindowRect();
    // Sampled 6 inside the left edge, outside the area searched for the label, which starts at 10.
    // The label is then counted against the button's own face and not against the paper.
    const toolkit::COLORREF face = uitest::PixelAt(*shot, toolkit::CPoint(button.left + 6, button.CenterPoint().y));
    EXPECT_FALSE(uitest::Near(face, paper)) << "the button's face";
    EXPECT_GT(uitest::InkIn(
                  *shot, toolkit::CRect(button.left + 10, button.top + 4, button.right - 10, button.bottom - 4), face),
              20)
        << "the button's label";
    wnd->Close();

    // The first notice is already closed here. Otherwise Open would return it with the old link.
    config_.global.SetString("server.quibra.schoolClientUrl", "https://school.example.org/get");
    wnd = NoticeVKLiveWnd::Open(registry_.get(), owner_.GetHwnd());
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(toolkit::test::TextUtf8(wnd->FindChildByName("link_download")), "https://school.example.org/get");
    wnd->Close();
}

}  // namespace
