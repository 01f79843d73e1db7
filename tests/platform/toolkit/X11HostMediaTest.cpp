// Host windows on a real X display (the tests' own Xvfb, no window manager): the X window a host gets, its pictures,
// sizes and states through X, and mouse and key input played with XTest reaching the controls as messages.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ToolkitFixture.h"
#include "support/ScopedEnv.h"
#include "support/x11/XvfbDisplay.h"
#include "toolkit/Events.h"
#include "toolkit/SHostDialog.h"
#include "toolkit/SHostDisplay.h"
#include "toolkit/SRichEdit.h"
#include "win/DesktopWindow.h"
#include "win/InputState.h"
#include "win/Paint.h"
#include "win/WindowState.h"
#include "win/XServer.h"
#include "win/XWindows.h"

namespace toolkit {
namespace {

using vktest::XvfbDisplay;

// A control that records the mouse and key messages it gets.
class Probe : public SWindow {
public:
    // Focusable, so that a click can move the focus here; key messages go to the focused control.
    Probe() { SetAttribute(L"focusable", L"1", true); }
    void OnLButtonDown(unsigned, CPoint pt) override { Note("down", pt); }
    void OnLButtonUp(unsigned, CPoint pt) override { Note("up", pt); }
    void OnLButtonDblClk(unsigned, CPoint pt) override { Note("dblclk", pt); }
    void OnRButtonDown(unsigned, CPoint pt) override { Note("rdown", pt); }
    // Wheel steps go to their own list, so the click sequences compare without them.
    bool OnMouseWheel(unsigned, short delta, CPoint) override {
        wheel.push_back(delta);
        return true;
    }
    // The last number is the top two bits of the 16-bit flags: bit 14 says the key was already
    // down, bit 15 that it is being released. A first press gives 0, a release 3 (0xC000 >> 14).
    void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override {
        keys.push_back("down " + std::to_string(vk) + " " + std::to_string(repeat) + " " + std::to_string(flags >> 14));
    }
    void OnKeyUp(unsigned vk, unsigned repeat, unsigned flags) override {
        keys.push_back("up " + std::to_string(vk) + " " + std::to_string(repeat) + " " + std::to_string(flags >> 14));
    }
    void OnChar(unsigned ch, unsigned, unsigned) override { chars.push_back(static_cast<wchar_t>(ch)); }

    // Grows in step with points: entry i of one belongs to entry i of the other, as Note is the
    // one place that adds to them.
    std::vector<std::string> clicks;
    std::vector<CPoint> points;
    std::vector<int> wheel;
    std::vector<std::string> keys;
    std::wstring chars;

private:
    void Note(const char* what, CPoint pt) {
        clicks.emplace_back(what);
        points.push_back(pt);
    }
};

// The tests compute with these numbers. In a 300 x 200 client area the negative offsets of the
// probe count from the right and bottom edges, so it covers (10,40)-(290,190). The caption is 30
// high, and the label inside it ends at x = 240.
constexpr char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<window size="300,200" title="探针窗口" resizable="1" minsize="120,90" translucent="1">
  <root colorBkgnd="#336699">
    <caption name="caption" pos="0,0,-0,@30" colorBkgnd="#224466"/>
    <probe name="probe" pos="10,40,-10,-10" colorBkgnd="#CC2020"/>
    <text name="label" pos="40,4,@200,@22" colorText="#FFFFFF">标题 Title</text>
  </root>
</window>)";

// Controls with texts for the published texts.
constexpr char kTextsLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<window size="300,220" title="texts">
  <root colorBkgnd="#336699">
    <text name="label" pos="10,10,@200,@20">标题 Title</text>
    <edit name="input" pos="10,40,@200,@24"/>
    <edit name="secret" pos="10,70,@200,@24" password="1"/>
    <richedit name="list" pos="10,100,@200,@60"/>
    <text name="empty" pos="10,170,@100,@20"/>
    <window pos="120,170,@100,@20" visible="0"><text name="hidden" pos="0,0,-0,-0">unseen</text></window>
  </root>
</window>)";

// X answers asynchronously, so the tests act through the host or the display connection and then
// poll with Until for the effect on the other side. The display is shared by the whole suite; the
// application, its resources and the host window are made anew for each test.
class X11HostTest : public ToolkitFixture {
protected:
    static void SetUpTestSuite() { xvfb_ = XvfbDisplay::ForHostWindows(); }
    static void TearDownTestSuite() { XvfbDisplay::HeadlessAgain(); }

    // The display is checked first, because the application made by the base SetUp has to come up
    // on X11 for these tests to mean anything.
    void SetUp() override {
        ASSERT_NE(xvfb_, nullptr) << XvfbDisplay::LastError();
        ToolkitFixture::SetUp();
        ASSERT_TRUE(app_->UsesX11());
        // Registered before any host is created, since the layout names a probe element and the
        // Open method casts what it finds to Probe.
        app_->RegisterWindowClass("probe", [] { return std::unique_ptr<SWindow>(new Probe); });
        Write("layout/probe.xml", kLayout);
        Write("layout/texts.xml", kTextsLayout);
        UseResources();
    }
    void TearDown() override {
        // The host goes before the base class resets the application it was created under. It may
        // be null here, when SetUp stopped early or the test has reset it itself.
        if (host_) host_->DestroyWindow();
        host_.reset();
        ToolkitFixture::TearDown();
    }

    // Makes and shows the probe window at (x, y) and waits until the server shows it painted.
    void Open(int x = 100, int y = 100) {
        // Width and height 0 leave the size to the layout, here 300 x 200.
        host_ = std::make_unique<SHostWnd>("layout:probe");
        ASSERT_NE(host_->Create(nullptr, x, y, 0, 0), nullptr);
        host_->ShowWindow(win::SW_SHOWNORMAL);
        // The toolkit handle is turned into the desktop layer's handle and that into the X window
        // id, which is what the display helper works with. Zero means there is no X window.
        window_ = win::XServer::WindowOf(win::XDesktopHandle(host_->GetHwnd()));
        ASSERT_NE(window_, 0u);
        ASSERT_TRUE(Until([&] { return xvfb_->Viewable(window_) && Painted(); }));
        probe_ = static_cast<Probe*>(test::Find(host_.get(), "probe"));
        ASSERT_NE(probe_, nullptr);
    }
    // Each round runs the toolkit's pending work and then asks the condition. Without that pumping
    // the host would never handle the X events a test is waiting for. The result tells whether the
    // condition came true, so callers assert it.
    static bool Until(const std::function<bool()>& done) {
        return XvfbDisplay::PumpUntil([] { test::RunUntilIdle(); }, done);
    }
    // Nothing waits to be painted and the server has every request.
    bool Painted() {
        win::RECT r;
        // A non-zero result means an area still waits for painting, so the sync below is done only
        // once the drawing requests have been issued.
        if (win::GetUpdateRect(host_->GetHwnd(), &r)) return false;
        win::test::SyncXWindows();
        return true;
    }
    // A point of a control in root coordinates.
    CPoint OnScreen(const char* name, CPoint offset = CPoint(-1, -1)) {
        // A negative x in the offset, as in the default, selects the centre; otherwise the offset
        // counts from the control's top left corner. With the host at (100,100), offset (30,20) in
        // the probe is (40,60) in the client area and (140,160) on the screen.
        SWindow* w = test::Find(host_.get(), name);
        CRect r = w->GetWindowRect();
        CPoint pt = offset.x < 0 ? r.CenterPoint() : CPoint(r.left + offset.x, r.top + offset.y);
        host_->ClientToScreen(&pt);
        return pt;
    }
    // Compares what the server holds for the window with a fresh render of the same host, so a
    // lost or stale paint shows up as a difference.
    void ExpectScreenMatchesRender() {
        ASSERT_TRUE(Until([&] { return Painted(); }));
        std::vector<uint32_t> shot;
        int w = 0, h = 0;
        ASSERT_TRUE(xvfb_->Screenshot(window_, &shot, &w, &h));
        std::shared_ptr<IBitmap> render = host_->Render();
        ASSERT_NE(render, nullptr);
        // The sizes must agree before the pixels are compared, as w and h are also used to read
        // the render's buffer.
        ASSERT_EQ(CSize(w, h), render->Size());
        const std::vector<uint32_t> expected = vktest::PremultipliedFromBgra(render->GetPixelBits(), w, h);
        // A difference of up to 2 per colour channel passes, which leaves room for rounding in the
        // alpha arithmetic.
        EXPECT_LE(vktest::LargestChannelDifference(shot, expected), 2);
    }

    // Obtained once for the suite and not deleted here.
    static XvfbDisplay* xvfb_;
    std::unique_ptr<SHostWnd> host_;
    // The X id is a plain number, so it can still be used to ask the server about the window after
    // the host has been destroyed.
    unsigned long window_ = 0;
    // Points into the control tree of host_ and is set by Open alone; tests that create their host
    // themselves leave it null.
    Probe* probe_ = nullptr;
};

XvfbDisplay* X11HostTest::xvfb_ = nullptr;

TEST_F(X11HostTest, HostIsAnXWindowOfItsLayoutWithTitleTypeAndItsPicture) {
    Open(120, 80);
    int x = 0, y = 0, w = 0, h = 0;
    // There is no window manager to move or decorate the window, so position and size are exactly
    // those asked for.
    ASSERT_TRUE(xvfb_->Geometry(window_, &x, &y, &w, &h));
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 80);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(xvfb_->Depth(window_), 32) << "a translucent layout gets an ARGB visual";
    EXPECT_EQ(xvfb_->TextProperty(window_, "_NET_WM_NAME"), "探针窗口");
    EXPECT_EQ(xvfb_->Pid(window_), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(xvfb_->AtomProperty(window_, "_NET_WM_WINDOW_TYPE"),
              std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"});
    // The display layer sees it like any other window.
    win::HWND seen = win::XDesktopHandle(host_->GetHwnd());
    char className[32];
    ASSERT_GT(win::GetClassName(seen, className, sizeof(className)), 0);
    EXPECT_STREQ(className, "SOUIHOST");
    EXPECT_EQ(win::GetWindowText(seen), L"探针窗口");
    ExpectScreenMatchesRender();

    // A change of one control is painted and shown.
    test::Find(host_.get(), "label")->SetWindowText(L"改变 Changed");
    ExpectScreenMatchesRender();

    // Hiding unmaps the window but leaves it existing; only the destroy after it makes the id
    // vanish from the server.
    host_->ShowWindow(win::SW_HIDE);
    EXPECT_TRUE(Until([&] { return !xvfb_->Mapped(window_); }));
    host_->DestroyWindow();
    EXPECT_TRUE(Until([&] { return !xvfb_->Exists(window_); }));
}

TEST_F(X11HostTest, AFlashRequestIsTheWindowsUrgencyHintUntilItStops) {
    Open();
    EXPECT_FALSE(xvfb_->Urgent(window_));
    win::FLASHWINFO flash;
    flash.hwnd = host_->GetHwnd();
    flash.dwFlags = win::FLASHW_TRAY | win::FLASHW_TIMERNOFG;
    // The return value is the state before the call: 0 here because nothing flashed yet, 1 for the
    // stop request below.
    EXPECT_EQ(win::FlashWindowEx(&flash), 0);
    EXPECT_TRUE(Until([&] { return xvfb_->Urgent(window_); }));
    flash.dwFlags = win::FLASHW_STOP;
    EXPECT_EQ(win::FlashWindowEx(&flash), 1) << "it was flashing";
    EXPECT_TRUE(Until([&] { return !xvfb_->Urgent(window_); }));
    win::FLASHWINFO kept;
    // The last request stays readable after flashing ends, and it is the stop request.
    ASSERT_TRUE(win::testing::FlashRequest(host_->GetHwnd(), &kept));
    EXPECT_EQ(kept.dwFlags, static_cast<win::DWORD>(win::FLASHW_STOP));
}

TEST_F(X11HostTest, ResizingThroughXRelaysOutAndTheNextPictureHasTheNewSize) {
    Open();
    xvfb_->Resize(window_, 420, 260);
    ASSERT_TRUE(Until([&] { return host_->GetClientSize() == CSize(420, 260); }));
    // The right and bottom edges follow the new size: 420 - 10 = 410 and 260 - 10 = 250, while
    // left and top stay.
    EXPECT_EQ(probe_->GetWindowRect(), CRect(10, 40, 410, 250));
    // The position is unchanged, so the far corner is 100 + 420 and 100 + 260.
    EXPECT_EQ(host_->GetNativeWindowRect(), CRect(100, 100, 520, 360));
    ExpectScreenMatchesRender();

    // Sizes the program sets go to X.
    host_->MoveWindow(150, 120, 240, 180);
    int x = 0, y = 0, w = 0, h = 0;
    // Geometry comes first in the condition, so w and h are looked at only after a successful
    // query has filled them.
    ASSERT_TRUE(Until([&] { return xvfb_->Geometry(window_, &x, &y, &w, &h) && w == 240 && h == 180; }));
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 120);
    ExpectScreenMatchesRender();
}

TEST_F(X11HostTest, MaximiseAndRestoreChangeItsStateBothWays) {
    Open();
    host_->ShowWindow(win::SW_SHOWMAXIMIZED);
    int x = 0, y = 0, w = 0, h = 0;
    // The host takes the whole 1920 x 1080 screen by itself, as no window manager is there to do
    // it.
    ASSERT_TRUE(Until([&] { return xvfb_->Geometry(window_, &x, &y, &w, &h) && w == 1920 && h == 1080; }));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    std::vector<std::string> state = xvfb_->AtomProperty(window_, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_MAXIMIZED_VERT"), state.end());
    host_->ShowWindow(win::SW_RESTORE);
    ASSERT_TRUE(Until([&] { return xvfb_->Geometry(window_, &x, &y, &w, &h) && w == 300 && h == 200; }));
    // Restoring has to clear the state property as well as the size, or other X clients would
    // still see a maximised window.
    EXPECT_TRUE(xvfb_->AtomProperty(window_, "_NET_WM_STATE").empty());

    // As a window manager would: the state property changes and the host follows.
    xvfb_->SetWmState(window_, {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
    ASSERT_TRUE(Until([&] { return host_->IsZoomed(); }));
    EXPECT_TRUE(Until([&] { return host_->GetClientSize() == CSize(1920, 1080); }));
    xvfb_->SetWmState(window_, {});
    // Clearing the property brings back the 300 x 200 from before the maximising, so the restored
    // size must survive a change that came from outside.
    ASSERT_TRUE(Until([&] { return !host_->IsZoomed() && host_->GetClientSize() == CSize(300, 200); }));

    // Minimised without a window manager: withdrawn until restored, minimised all along for the program.
    host_->ShowWindow(win::SW_MINIMIZE);
    // The program sees the minimised state at once, so this is checked without waiting; the
    // unmapping on the server is polled for.
    EXPECT_TRUE(win::IsIconic(host_->GetHwnd()));
    ASSERT_TRUE(Until([&] { return !xvfb_->Mapped(window_); }));
    host_->ShowWindow(win::SW_RESTORE);
    EXPECT_FALSE(win::IsIconic(host_->GetHwnd()));
    EXPECT_TRUE(Until([&] { return xvfb_->Viewable(window_); }));
}

TEST_F(X11HostTest, ClicksDoubleClicksAndTheWheelArriveAsSuch) {
    Open();
    const CPoint at = OnScreen("probe", CPoint(30, 20));
    xvfb_->Click(at.x, at.y);
    // Press and release are separate events, so waiting for the first entry alone could compare
    // the list too early.
    ASSERT_TRUE(Until([&] { return probe_->clicks.size() >= 2; }));
    EXPECT_EQ(probe_->clicks, (std::vector<std::string>{"down", "up"}));
    EXPECT_EQ(probe_->points.front(), CPoint(40, 60)) << "client coordinates of the host";
    EXPECT_EQ(win::GetActiveWindow(), host_->GetHwnd()) << "a click activates its window";

    // A right click breaks the run; then a second left press within the double-click time and distance is a
    // double click (the two clicks go out together, so a loaded machine cannot stretch the time between them).
    xvfb_->Click(at.x, at.y, 3);
    xvfb_->Click(at.x, at.y);
    xvfb_->Click(at.x + 1, at.y);
    // Seven entries: two from the first click, one for the right press (Probe records no right
    // release), and four for the pair, whose second press arrives as "dblclk" in place of "down".
    ASSERT_TRUE(Until([&] { return probe_->clicks.size() >= 7; }));
    EXPECT_EQ(probe_->clicks, (std::vector<std::string>{"down", "up", "rdown", "down", "up", "dblclk", "up"}));

    // X reports the wheel as buttons: 4 is one notch up and 5 one notch down, which arrive as +120
    // and -120.
    xvfb_->Click(at.x, at.y, 4);
    xvfb_->Click(at.x, at.y, 5);
    xvfb_->Click(at.x, at.y, 5);
    ASSERT_TRUE(Until([&] { return probe_->wheel.size() >= 3; }));
    EXPECT_EQ(probe_->wheel, (std::vector<int>{120, -120, -120}));
}

TEST_F(X11HostTest, KeysBecomeKeyMessagesAndCharactersOfTheFocusedControl) {
    Open();
    const CPoint at = OnScreen("probe");
    xvfb_->Click(at.x, at.y);
    // Keys typed before the probe has the focus would go elsewhere, so the click must have been
    // handled first.
    ASSERT_TRUE(Until([&] { return host_->GetFocus() == probe_->GetSwnd(); }));
    win::test::SyncXWindows();  // the focus request is at the server before the keys
    EXPECT_EQ(xvfb_->KeyboardFocus(), window_);
    xvfb_->Type("aB1");
    ASSERT_TRUE(Until([&] { return probe_->chars.size() >= 3; }));
    EXPECT_EQ(probe_->chars, L"aB1");
    // Key down: repeat count 1, bits 30 and 31 clear; key up: both set.
    EXPECT_EQ(probe_->keys.front(), "down 65 1 0");
    // The releases need a wait of their own, since the third character can arrive before they do.
    // The expected entry is key 65, the A key, with both flag bits set.
    ASSERT_TRUE(
        Until([&] { return std::find(probe_->keys.begin(), probe_->keys.end(), "up 65 1 3") != probe_->keys.end(); }));
    // The capital B needs Shift, which shows up as a key press of its own with code 16.
    EXPECT_NE(std::find(probe_->keys.begin(), probe_->keys.end(), "down 16 1 0"), probe_->keys.end()) << "Shift";
    // The high bit is set while a key is held, so Shift must count as released after the typing.
    EXPECT_EQ(win::GetKeyState(win::VK_SHIFT) & 0x8000, 0);

    // Backspace and Enter type control characters; Delete types none.
    probe_->chars.clear();
    xvfb_->Key(XK_BackSpace);
    // Delete is sent between the other two, so a character from it would land in the middle of the
    // expected string.
    xvfb_->Key(XK_Delete);
    xvfb_->Key(XK_Return);
    ASSERT_TRUE(Until([&] { return probe_->chars.size() >= 2; }));
    EXPECT_EQ(probe_->chars, L"\b\r");
}

TEST_F(X11HostTest, UnderTheTestSwitchTheWindowPublishesItsControlsAndTheLastLineEachShows) {
    vktest::ScopedEnv publish(SHostDisplay::kTestSwitch, "1");
    host_ = std::make_unique<SHostWnd>("layout:texts");
    ASSERT_NE(host_->Create(nullptr, 100, 100, 0, 0), nullptr);
    host_->ShowWindow(win::SW_SHOWNORMAL);
    window_ = win::XServer::WindowOf(win::XDesktopHandle(host_->GetHwnd()));
    // Reads the property from the server on each call, so the waits below see every new
    // publication.
    auto texts = [&] { return xvfb_->TextProperty(window_, SHostDisplay::kTextsProperty); };
    ASSERT_TRUE(Until([&] { return !texts().empty(); }));
    // Only the label is listed: the inputs, the list and the text named "empty" have no text yet,
    // and "hidden" sits in an invisible parent.
    EXPECT_EQ(texts(), "label\t标题 Title\n");
    EXPECT_NE(xvfb_->TextProperty(window_, SHostDisplay::kControlsProperty).find(" 200 24 input\n"), std::string::npos);

    // An input as typed, a password box as drawn, a list's newest line (a tab kept as a space, a long line cut).
    test::Find(host_.get(), "input")->SetWindowText(L"hello");
    test::Find(host_.get(), "secret")->SetWindowText(L"s3cret");
    // The cast is needed for the list's own type; the layout declares it as a richedit.
    auto* list = static_cast<SRichEdit*>(test::Find(host_.get(), "list"));
    list->SetWindowText(L"Viewer: first\nAnchor:\tsecond\n\n");
    const std::string shown = "label\t标题 Title\ninput\thello\nsecret\t******\nlist\tAnchor: second\n";
    ASSERT_TRUE(Until([&] { return texts() == shown; })) << texts();
    list->SetWindowText(L"first\r\n" + std::wstring(300, L'x'));
    // Waits for the new last line first, because until then the property still holds "Anchor:
    // second".
    ASSERT_TRUE(Until([&] { return texts().find("list\tx") != std::string::npos; })) << texts();
    // The line break right after the run of x proves the cut is at exactly kPublishedTextChars,
    // not merely somewhere beyond it.
    EXPECT_NE(texts().find("list\t" + std::string(SHostDisplay::kPublishedTextChars, 'x') + "\n"), std::string::npos);

    // A control hidden, or emptied, leaves the list.
    test::Find(host_.get(), "label")->SetVisible(false, true);
    list->SetWindowText(L"");
    ASSERT_TRUE(Until([&] { return texts() == "input\thello\nsecret\t******\n"; })) << texts();
}

TEST_F(X11HostTest, ACentredTopLevelWindowLiesInsideTheWorkAreaWithItsTitleBarReachable) {
    vktest::ScopedEnv publish(SHostDisplay::kTestSwitch, "1");
    // The work area goes again whatever the case's end, for the tests after this one.
    struct WorkAreaReset {
        XvfbDisplay* x;
        // A destructor runs also when a failed ASSERT returns from the test early.
        ~WorkAreaReset() { x->SetWorkArea({}); }
    } reset{xvfb_};
    // The expected points start from centring on the screen, (1920 - 1366) / 2 = 277 and (1080 -
    // 768) / 2 = 156, and change only on the axis where the area forces it. With the left panel,
    // 277 lies before 500 and becomes 500, while 156 still fits between 30 and 1060 - 768 = 292.
    struct Case {
        const char* name;
        std::vector<long> area;  // x, y, width, height; empty: none set (the whole 1920 x 1080 screen)
        CPoint at;               // where the 1366 x 768 window goes
    } cases[] = {
        {"no work area: centred on the screen", {}, CPoint(277, 156)},
        {"a panel on the left: moved right into the area", {500, 30, 1400, 1030}, CPoint(500, 156)},
        {"an area narrower than the window: its left edge", {0, 24, 1280, 1000}, CPoint(0, 156)},
        {"an area lower than the window: its top edge", {0, 400, 1920, 600}, CPoint(277, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the window is created and centred, so the placement already meets this case's
        // area.
        xvfb_->SetWorkArea(c.area);
        host_ = std::make_unique<SHostWnd>("layout:probe");
        ASSERT_NE(host_->Create(nullptr, 0, 0, 1366, 768), nullptr);
        host_->CenterWindow();
        host_->ShowWindow(win::SW_SHOWNORMAL);
        window_ = win::XServer::WindowOf(win::XDesktopHandle(host_->GetHwnd()));
        ASSERT_NE(window_, 0u);
        // The window where X has it, and its title bar where it publishes it.
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(Until([&] { return xvfb_->Viewable(window_) && xvfb_->Geometry(window_, &x, &y, &w, &h); }));
        EXPECT_EQ(CPoint(x, y), c.at);
        // Published lines are "x y width height name".
        std::string caption;
        ASSERT_TRUE(Until([&] {
            std::istringstream lines(xvfb_->TextProperty(window_, SHostDisplay::kControlsProperty));
            for (std::string line; std::getline(lines, line);) {
                // Compares the last 8 characters, " caption" with its leading space, so a control
                // whose longer name merely ends in "caption" does not match.
                if (line.size() > 8 && line.compare(line.size() - 8, 8, " caption") == 0) caption = line;
            }
            return !caption.empty();
        }));
        int cx = -1, cy = -1;
        ASSERT_EQ(std::sscanf(caption.c_str(), "%d %d", &cx, &cy), 2) << caption;
        // Without a work area the limits are the screen's own origin. Right and bottom are not
        // tested, since the window is larger than the area in two of the cases.
        const long left = c.area.empty() ? 0 : c.area[0], top = c.area.empty() ? 0 : c.area[1];
        EXPECT_GE(cx, left);
        EXPECT_GE(cy, top);
        // Each case ends with its host gone and the queue drained, so the next window starts with
        // no leftover events.
        host_->DestroyWindow();
        host_.reset();
        test::RunUntilIdle();
    }
}

TEST_F(X11HostTest, DraggingTheCaptionMovesTheWindowThroughThePointerGrab) {
    Open(200, 150);
    const CPoint from = OnScreen("caption", CPoint(270, 10));  // beside the label
    xvfb_->MoveTo(from.x, from.y);
    xvfb_->Button(1, true);
    // The moves start only once the press has been handled and the capture taken; earlier ones
    // would not belong to the drag.
    ASSERT_TRUE(Until([&] { return win::GetCapture() == host_->GetHwnd(); }));
    for (int step = 1; step <= 4; ++step) {
        xvfb_->MoveTo(from.x + 15 * step, from.y + 10 * step);
        // Waiting after each step makes the host follow every intermediate position instead of one
        // merged jump to the end.
        ASSERT_TRUE(Until([&] { return host_->GetNativeWindowRect().left == 200 + 15 * step; }));
    }
    xvfb_->Button(1, false);
    ASSERT_TRUE(Until([&] { return win::GetCapture() == nullptr; }));
    // Four steps of (15,10) add (60,40) to the start at (200,150), giving (260,190); the size
    // stays 300 x 200.
    EXPECT_EQ(host_->GetNativeWindowRect(), CRect(260, 190, 560, 390));
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(Until([&] { return xvfb_->Geometry(window_, &x, &y, &w, &h) && x == 260 && y == 190; }));
}

TEST_F(X11HostTest, DisabledWindowsDropInputAndCloseRequestsReachEnabledOnesAsWmClose) {
    Open();
    win::EnableWindow(host_->GetHwnd(), 0);
    const CPoint at = OnScreen("probe");
    xvfb_->Click(at.x, at.y);
    xvfb_->SendDeleteWindow(window_);
    // Everything the server sent so far is taken and dropped: a later click on the enabled window is the first seen.
    xvfb_->Sync();
    // The order matters: the server first finishes what the test sent, then the host's connection
    // is brought up to date and its events are handled, and only then is the window enabled.
    // Enabling earlier could let the old click through.
    win::test::SyncXWindows();
    test::RunUntilIdle();
    win::EnableWindow(host_->GetHwnd(), 1);
    xvfb_->Click(at.x, at.y);
    ASSERT_TRUE(Until([&] { return probe_->clicks.size() >= 2; }));
    EXPECT_EQ(probe_->clicks, (std::vector<std::string>{"down", "up"}));
    EXPECT_TRUE(host_->IsWindow()) << "the close request of the disabled window was dropped";

    xvfb_->SendDeleteWindow(window_);
    ASSERT_TRUE(Until([&] { return !host_->IsWindow(); })) << "WM_CLOSE destroys a plain host";
    EXPECT_TRUE(Until([&] { return !xvfb_->Exists(window_); }));
}

// The test's thread timer: what the modal loop runs while the test waits in DoModal.
std::function<void()>* g_tick = nullptr;
// The timer takes a plain function without a context argument, so the test's closure is reached
// through the global pointer. It is null outside the modal test, and the tick then does nothing.
void OnTick(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    if (g_tick) (*g_tick)();
}

TEST_F(X11HostTest, ModalDialogTakesTheInputOverItsDisabledOwnerWhileTimersRun) {
    Open();
    Write("layout/dlg.xml", R"(<window size="160,100"><root colorBkgnd="#EEEEEE">
      <button name="ok" pos="20,50,@120,@30">OK</button></root></window>)");
    SHostDialog dialog("layout:dlg");
    int ticks = 0;
    // Moves from 0 (waiting for the dialog to show) to 1 (owner clicked) and 2 (OK clicked), one
    // stage per tick at most, so the modal loop runs between the clicks.
    int step = 0;
    std::function<void()> tick = [&] {
        ticks++;
        // The timer starts before DoModal, so ticks can come while the dialog has no window to ask
        // about.
        if (!dialog.IsWindow()) return;
        const unsigned long shown = win::XServer::WindowOf(win::XDesktopHandle(dialog.GetHwnd()));
        if (step == 0 && shown != 0 && xvfb_->Viewable(shown) && ticks >= 3) {
            // Subscribed before OK is clicked; ending the dialog from this handler is what lets
            // DoModal return with IDOK.
            test::Find(&dialog, "ok")->SubscribeEvent(EVT_CMD, [&](EventArgs*) {
                dialog.EndDialog(IDOK);
                return true;
            });
            // The owner is disabled: a click on a part the dialog leaves free does nothing.
            const CPoint owner = OnScreen("probe", CPoint(5, 5));
            xvfb_->Click(owner.x, owner.y);
            step = 1;
        } else if (step == 1 && ticks >= 8) {
            // The button's centre is (20 + 120 / 2, 50 + 30 / 2) = (80,65) in the dialog, then
            // moved to screen coordinates. This waits for the eighth tick at the earliest, leaving
            // the owner's click time to arrive.
            CPoint pt = test::Find(&dialog, "ok")->GetWindowRect().CenterPoint();
            dialog.ClientToScreen(&pt);
            xvfb_->Click(pt.x, pt.y);
            step = 2;
        } else if (ticks > 2000) {
            // At 10 ms a tick this is about 20 seconds. The code -7 differs from IDOK, so the test
            // fails instead of waiting in the modal loop forever.
            dialog.EndDialog(-7);  // the clicks never arrived
        }
    };
    // The closure refers to locals of this test, so the pointer is set before the timer starts and
    // cleared after it is killed.
    g_tick = &tick;
    const win::UINT_PTR timer = win::SetTimer(nullptr, 0, 10, &OnTick);
    ASSERT_NE(timer, 0u);
    const int code = dialog.DoModal(host_->GetHwnd());
    win::KillTimer(nullptr, timer);
    g_tick = nullptr;
    EXPECT_EQ(code, IDOK);
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(probe_->clicks.empty()) << "the disabled owner got no input";
    // The owner was disabled only for the dialog's run and must take input again afterwards.
    EXPECT_TRUE(win::IsWindowEnabled(host_->GetHwnd()));
}

}  // namespace
}  // namespace toolkit
