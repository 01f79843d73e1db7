// The focus as windows are shown, clicked and left, and files dropped onto a host window.
#include <string>
#include <vector>

#include "ToolkitFixture.h"
#include "toolkit/StrUtil.h"
#include "toolkit/TestDriverShell.h"
#include "win/DragDrop.h"
#include "win/WindowState.h"

namespace toolkit {
namespace {

// A blank host that records its focus messages and the files dropped on it.
class RecordingHost : public SHostWnd {
public:
    std::vector<std::string> events;
    bool finish = true;

protected:
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override {
        if (msg == win::WM_SETFOCUS) events.push_back("setfocus");
        if (msg == win::WM_KILLFOCUS) events.push_back("killfocus");
        if (msg == win::WM_DROPFILES) {
            auto drop = reinterpret_cast<win::HDROP>(wp);
            const win::UINT count = win::DragQueryFileW(drop, win::kDragQueryCount, nullptr, 0);
            std::string files = "drop " + std::to_string(count);
            for (win::UINT i = 0; i < count; ++i) {
                wchar_t small[4] = {};
                const win::UINT copied = win::DragQueryFileW(drop, i, small, 4);
                files += " " + std::to_string(win::DragQueryFileW(drop, i, nullptr, 0)) + ":" + std::to_string(copied) +
                         ":" + ToUtf8(small);
            }
            events.push_back(files);
            if (finish) win::DragFinish(drop);
            result = 0;
            return true;
        }
        return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    }
};

class FocusAndDropTest : public ToolkitFixture {
protected:
    void TearDown() override {
        win::test::ResetDragDrop();
        ToolkitFixture::TearDown();
    }
};

TEST_F(FocusAndDropTest, AnActivatedWindowTakesTheFocusAndAClickElsewhereTakesItAway) {
    RecordingHost main, popup;
    ASSERT_NE(main.Create(nullptr, 0, 0, 200, 200), nullptr);
    ASSERT_NE(popup.Create(nullptr, win::WS_POPUP, win::WS_EX_TOOLWINDOW, 0, 0, 0, 0), nullptr);
    main.ShowWindow(win::SW_SHOWNORMAL);
    EXPECT_EQ(win::GetFocus(), main.GetHwnd());
    // Shown without activation: the focus stays.
    popup.SetWindowPos(nullptr, 10, 10, 50, 50, win::SWP_SHOWWINDOW | win::SWP_NOACTIVATE);
    EXPECT_EQ(win::GetFocus(), main.GetHwnd());
    EXPECT_TRUE(popup.events.empty());
    // Shown with activation: the pop-up takes it.
    popup.SetWindowPos(nullptr, 10, 10, 50, 50, win::SWP_SHOWWINDOW);
    EXPECT_EQ(win::GetFocus(), popup.GetHwnd());
    EXPECT_EQ(main.events, (std::vector<std::string>{"setfocus", "killfocus"}));
    EXPECT_EQ(popup.events, std::vector<std::string>{"setfocus"});
    // A click on the pop-up keeps it; a click on the main window takes it away.
    ASSERT_TRUE(test::ClickAt(&popup, CPoint(5, 5)));
    EXPECT_EQ(popup.events.size(), 1u);
    ASSERT_TRUE(test::ClickAt(&main, CPoint(100, 100)));
    EXPECT_EQ(win::GetActiveWindow(), main.GetHwnd());
    EXPECT_EQ(popup.events, (std::vector<std::string>{"setfocus", "killfocus"}));
    // A click outside the program's windows.
    popup.ShowWindow(win::SW_SHOW);
    ASSERT_EQ(win::GetFocus(), popup.GetHwnd());
    test::ClickOutside();
    EXPECT_EQ(win::GetFocus(), nullptr);
    EXPECT_EQ(win::GetActiveWindow(), nullptr);
    EXPECT_EQ(popup.events.back(), "killfocus");
    // A disabled window is not activated by a click.
    win::EnableWindow(main.GetHwnd(), 0);
    test::ClickAt(&main, CPoint(100, 100));
    EXPECT_EQ(win::GetActiveWindow(), nullptr);
    popup.DestroyWindow();
    main.DestroyWindow();
}

TEST_F(FocusAndDropTest, DroppedFilesReachOnlyAWindowThatAcceptsThemAndTheHandleListsThem) {
    RecordingHost host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 100, 100), nullptr);
    EXPECT_FALSE(test::DropFiles(&host, {L"/tmp/a.pdf"}));
    EXPECT_TRUE(host.events.empty());
    win::DragAcceptFiles(host.GetHwnd(), 1);
    EXPECT_TRUE(win::test::AcceptsFiles(host.GetHwnd()));
    ASSERT_TRUE(test::DropFiles(&host, {L"/tmp/a.pdf", L"/x"}));
    // Count, each length, and copies cut to the buffer with their ending zero.
    EXPECT_EQ(host.events, std::vector<std::string>{"drop 2 10:3:/tm 2:2:/x"});
    EXPECT_EQ(win::test::OpenDropCount(), 0u);
    // A handle not finished stays open; a finished one answers nothing more.
    host.finish = false;
    ASSERT_TRUE(test::DropFiles(&host, {L"/tmp/b.doc"}));
    EXPECT_EQ(win::test::OpenDropCount(), 1u);
    win::DragAcceptFiles(host.GetHwnd(), 0);
    EXPECT_FALSE(test::DropFiles(&host, {L"/tmp/c.doc"}));
    EXPECT_EQ(win::DragQueryFileW(nullptr, win::kDragQueryCount, nullptr, 0), 0u);
    // The message filter has nothing to let through: recorded.
    EXPECT_EQ(win::ChangeWindowMessageFilter(win::WM_DROPFILES, win::MSGFLT_ADD), 1);
    EXPECT_EQ(win::test::MessageFilterCalls(),
              (std::vector<std::pair<win::UINT, win::DWORD>>{{win::WM_DROPFILES, win::MSGFLT_ADD}}));
    host.DestroyWindow();
}

}  // namespace
}  // namespace toolkit
