// Layouts from XML: "pos" forms, parent resizes, attributes answering S_OK / S_FALSE / E_FAIL, creation by XML name.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ToolkitFixture.h"
#include "toolkit/Events.h"
#include "toolkit/LayoutPos.h"
#include "toolkit/SEventSet.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SStockControls.h"
#include "toolkit/StrUtil.h"

namespace toolkit {
namespace {

using LayoutTest = ToolkitFixture;

TEST(LayoutPosTest, PosFormsPlaceInTheParent) {
    // A plain number counts from the left or top, "-" from the right or bottom, "|" from the
    // centre, "%" is a share of the parent, and "@" is a size. In a 200 by 100 parent "-60" is
    // 140, "|-25" is 75 and "%25" is 50. With two numbers the size comes from the size attribute
    // if given, otherwise from the content: 10 + 30 = 40 and 20 + 12 = 32. Without a position a
    // given size stands at the parent's corner, and with neither the control fills the parent.
    struct Case {
        const char* pos;
        const char* size;
        CRect parent;
        CSize content;
        CRect expect;
    } cases[] = {
        {"10,20", "", CRect(0, 0, 200, 100), CSize(30, 12), CRect(10, 20, 40, 32)},
        {"10,20,-10,-20", "", CRect(0, 0, 200, 100), CSize(), CRect(10, 20, 190, 80)},
        {"0,0,-0,-0", "", CRect(5, 5, 105, 55), CSize(), CRect(5, 5, 105, 55)},
        {"-60,-30,-0,-0", "", CRect(0, 0, 200, 100), CSize(), CRect(140, 70, 200, 100)},
        {"10,10,@50,@20", "", CRect(0, 0, 200, 100), CSize(), CRect(10, 10, 60, 30)},
        {"-60,10,@50,@20", "", CRect(0, 0, 200, 100), CSize(), CRect(140, 10, 190, 30)},
        {"|-25,|-10,|25,|10", "", CRect(0, 0, 200, 100), CSize(), CRect(75, 40, 125, 60)},
        {"%25,0,%75,-0", "", CRect(0, 0, 200, 100), CSize(), CRect(50, 0, 150, 100)},
        {"5,5", "40,10", CRect(0, 0, 200, 100), CSize(30, 12), CRect(5, 5, 45, 15)},
        {"", "40,10", CRect(0, 0, 200, 100), CSize(), CRect(0, 0, 40, 10)},
        {"", "", CRect(0, 0, 200, 100), CSize(), CRect(0, 0, 200, 100)},
    };
    for (const Case& c : cases) {
        LayoutParam p;
        // An empty string is a refused position, not a default one, so the call is left out for
        // it.
        if (*c.pos) {
            ASSERT_TRUE(p.ParsePos(c.pos)) << c.pos;
        }
        if (*c.size) {
            ASSERT_TRUE(p.ParseSize(c.size)) << c.size;
        }
        EXPECT_EQ(p.Place(c.parent, c.content), c.expect) << c.pos << " / " << c.size;
    }
}

TEST(LayoutPosTest, BadPosFormsAreRefused) {
    // Two or four items are accepted, so one, three and five fail. "@" is refused for the first
    // item, as a size cannot say where a control starts, and after a minus sign. A gap between
    // commas and plain letters fail too.
    for (const char* bad : {"", "1", "1,2,3", "a,b", "@5,0", "1,2,3,4,5", "-@3,0", "1,,3,4"}) {
        LayoutParam p;
        EXPECT_FALSE(p.ParsePos(bad)) << bad;
    }
}

TEST_F(LayoutTest, HostLaysOutFromAResourceLayoutAndAgainAfterResize) {
    Write("layout/main.xml", R"(<window size="300,200" title="主窗口" translucent="1" appWnd="0" resizable="1">
        <root colorBkgnd="#FFFFFF">
          <text name="title" pos="10,10" text="标题" font="size:14,bold:1"/>
          <window name="panel" pos="10,40,-10,-10" inset="5,5,5,5">
            <button name="ok" id="1" pos="-80,-30,-0,-0" text="确定"/>
            <window name="left" pos="0,0,@50,-0"/>
          </window>
        </root>
      </window>)");
    UseResources();
    SHostWnd host("layout:main");
    // The width and height passed here are zero, so the window takes its 300 by 200 from the
    // layout.
    ASSERT_NE(host.Create(nullptr, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(host.GetClientSize(), CSize(300, 200));
    EXPECT_EQ(host.GetWindowTitle(), L"主窗口");
    EXPECT_TRUE(host.IsTranslucent());
    EXPECT_TRUE(host.IsResizable());
    SWindow* panel = test::Find(&host, "panel");
    SWindow* ok = test::Find(&host, "ok");
    SWindow* left = test::Find(&host, "left");
    ASSERT_TRUE(panel && ok && left);
    // IsClass also answers for a base class, so a button is a window as well, while GetObjectClass
    // gives just the control's own class.
    EXPECT_TRUE(ok->IsClass("button"));
    EXPECT_TRUE(ok->IsClass("window"));
    EXPECT_STREQ(ok->GetObjectClass(), "button");
    // The panel ends 10 short of the host: 300 - 10 = 290 and 200 - 10 = 190.
    EXPECT_EQ(panel->GetWindowRect(), CRect(10, 40, 290, 190));
    // The inset of 5 shrinks the panel's area for its children to 15,45,285,185. The button starts
    // at 285 - 80 = 205 and 185 - 30 = 155 and ends at that area's corner.
    EXPECT_EQ(ok->GetWindowRect(), CRect(205, 155, 285, 185));
    EXPECT_EQ(left->GetWindowRect(), CRect(15, 45, 65, 185));
    SWindow* title = test::Find(&host, "title");
    // The title has two position numbers and no size, so its text decides the size. That depends
    // on the font, hence lower bounds and not exact numbers.
    CSize ts = title->GetWindowRect().Size();
    EXPECT_GT(ts.cx, 20);
    EXPECT_GT(ts.cy, 10);
    // Resizing the host lays the children out again before the call returns. The panel's inner
    // corner moves to 385,285, and the button, which hangs on that corner, keeps its 80 by 30.
    host.MoveWindow(0, 0, 400, 300);
    EXPECT_EQ(panel->GetWindowRect(), CRect(10, 40, 390, 290));
    EXPECT_EQ(ok->GetWindowRect(), CRect(305, 255, 385, 285));
    host.DestroyWindow();
}

TEST_F(LayoutTest, MissingLayoutFailsTheCreation) {
    UseResources();
    SHostWnd host("layout:does_not_exist");
    // The size given here does not save the creation: without its layout no window is made.
    EXPECT_EQ(host.Create(nullptr, 0, 0, 100, 100), nullptr);
    EXPECT_FALSE(host.IsWindow());
}

TEST_F(LayoutTest, AttributesAnswerHandledNothingMoreOrRefused) {
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 200, 100), nullptr);
    ASSERT_TRUE(host.CreateChildren(R"(<text name="t" pos="1,2,3,4" text="a"/>)"));
    SWindow* t = test::Find(&host, "t");
    // The cases run in order on one control, so what an accepted value sets stays for the later
    // cases and for the checks after the loop. S_OK means the value was taken and a redraw was
    // asked for, S_FALSE that it was taken with nothing more to do, and E_FAIL that it was
    // refused.
    struct Case {
        const char* name;
        const char* value;
        HRESULT hr;
    } cases[] = {
        {"pos", "5,5,50,20", S_OK},
        {"pos", "nonsense", E_FAIL},
        {"colorText", "#FF0000", S_OK},
        {"colorText", "#GG0000", E_FAIL},
        {"font", "size:14,bold:1", S_OK},
        {"font", "size:x", E_FAIL},
        {"name", "t", S_FALSE},
        {"id", "12", S_FALSE},
        {"id", "x12", E_FAIL},
        {"noSuchAttribute", "1", E_FAIL},
        {"visible", "maybe", E_FAIL},
        {"align", "center", S_OK},
        {"align", "middle-ish", E_FAIL},
        {"inset", "1,2", S_OK},
        {"skin", "no_such_skin", E_FAIL},
    };
    for (const Case& c : cases) {
        // The rectangle, the style and the redraw count are saved before the call, so that a
        // refusal can be compared with them.
        CRect before = t->GetWindowRect();
        SwndStyle style = t->GetStyle();
        int inval = host.InvalidateCount();
        HRESULT hr = t->SetAttributeUtf8(c.name, c.value);
        EXPECT_EQ(hr, c.hr) << c.name << "=" << c.value;
        // A refused value must leave no trace: the place, the colour and the font stay, and the
        // host is not asked to paint.
        if (hr == E_FAIL) {
            EXPECT_EQ(t->GetWindowRect(), before) << c.name;
            EXPECT_EQ(t->GetStyle().crText[0], style.crText[0]) << c.name;
            EXPECT_EQ(t->GetStyle().font, style.font) << c.name;
            EXPECT_EQ(host.InvalidateCount(), inval) << c.name;
        }
        // For S_FALSE the redraw count is left unchecked.
        if (hr == S_OK) {
            EXPECT_GT(host.InvalidateCount(), inval) << c.name;
        }
    }
    // These come from the last accepted values. "nonsense", "#GG0000" and "x12" came later and
    // changed nothing, and the id was stored although its answer was S_FALSE.
    EXPECT_EQ(t->GetWindowRect(), CRect(5, 5, 50, 20));
    EXPECT_EQ(t->GetStyle().crText[0], RGBA(255, 0, 0, 255));
    EXPECT_EQ(t->GetID(), 12);
    host.DestroyWindow();
}

// A hidden control, or one inside a hidden parent, has nothing on screen to redraw: its changes ask the host for no
// paint; hiding and showing it redraw the area it covers.
TEST_F(LayoutTest, AHiddenControlsRedrawAsksForNoPaint) {
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 200, 100), nullptr);
    ASSERT_TRUE(
        host.CreateChildren(R"(<window name="page" pos="0,0,100,50"><text name="t" pos="1,2,30,20"/></window>)"));
    SWindow* page = test::Find(&host, "page");
    SWindow* t = test::Find(&host, "t");
    // The count keeps growing, so it is read again before each step, and growth or standstill is
    // measured from there.
    int inval = host.InvalidateCount();
    t->Invalidate();
    EXPECT_GT(host.InvalidateCount(), inval) << "a shown control";
    inval = host.InvalidateCount();
    page->SetVisible(false, true);
    EXPECT_GT(host.InvalidateCount(), inval) << "hiding redraws the area the page covered";
    inval = host.InvalidateCount();
    // The control's own visible flag is still set. Its hidden parent alone must stop the request,
    // so the check has to look up the tree.
    t->Invalidate();
    EXPECT_EQ(host.InvalidateCount(), inval) << "a control in a hidden page";
    page->SetVisible(true, true);
    EXPECT_GT(host.InvalidateCount(), inval) << "showing redraws the page";
    inval = host.InvalidateCount();
    t->SetVisible(false, true);
    EXPECT_GT(host.InvalidateCount(), inval) << "hiding the control redraws its area";
    inval = host.InvalidateCount();
    t->Invalidate();
    EXPECT_EQ(host.InvalidateCount(), inval) << "a hidden control";
    host.DestroyWindow();
}

TEST(ColorTest, ColorFormsPutRedInTheLowestByte) {
    // The value holds alpha in the highest byte, then blue, green and red. "#00FF0080" has green
    // FF and alpha 80, which gives 0x8000FF00, and "rgba(1,2,3,4)" gives 0x04030201. Forms without
    // alpha get FF, so "rgb(10,20,30)" becomes 0xFF1E140A. A wrong number of digits or parts, a
    // part above 255 and a colour name are refused.
    struct Case {
        const char* text;
        bool ok;
        COLORREF color;
    } cases[] = {
        {"#FF0000", true, 0xFF0000FF},
        {"#00FF0080", true, 0x8000FF00},
        {"rgba(1,2,3,4)", true, 0x04030201},
        {"rgb(10,20,30)", true, 0xFF1E140A},
        {"#12345", false, 0},
        {"rgba(1,2,3)", false, 0},
        {"rgba(1,2,3,256)", false, 0},
        {"red", false, 0},
    };
    for (const Case& c : cases) {
        COLORREF v = 0;
        EXPECT_EQ(ParseColor(c.text, &v), c.ok) << c.text;
        // The colour is compared for accepted forms alone; what a refusal leaves in the output is
        // not checked.
        if (c.ok) {
            EXPECT_EQ(v, c.color) << c.text;
        }
    }
}

TEST_F(LayoutTest, ChildrenFromFragmentsVisibilityAndEnable) {
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 200, 100), nullptr);
    // An unknown control class and XML that does not parse both make the call answer false.
    EXPECT_FALSE(host.CreateChildren("<unknownclass/>"));
    EXPECT_FALSE(host.CreateChildren("<text"));
    ASSERT_TRUE(host.CreateChildren(R"(<window name="outer" visible="0"><button name="b" enable="0"/></window>)"));
    SWindow* outer = test::Find(&host, "outer");
    SWindow* b = test::Find(&host, "b");
    EXPECT_FALSE(outer->IsVisible());
    // Without an argument IsVisible reads the control's own flag; with true it asks the parents
    // too. The button inside the hidden window therefore answers true and then false.
    EXPECT_TRUE(b->IsVisible());
    EXPECT_FALSE(b->IsVisible(true));
    EXPECT_TRUE(b->IsDisabled());
    EXPECT_EQ(b->GetState() & WndState_Disable, WndState_Disable);
    outer->SetVisible(true);
    b->EnableWindow(true);
    // Showing the parent is enough to make the button visible through the whole tree, because its
    // own flag was set from the start.
    EXPECT_TRUE(b->IsVisible(true));
    EXPECT_FALSE(b->IsDisabled(true));
    b->SetUserData(42);
    EXPECT_EQ(b->GetUserData(), 42u);
    host.DestroyWindow();
}

TEST_F(LayoutTest, TabControlShowsOnePage) {
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 200, 100), nullptr);
    ASSERT_TRUE(host.CreateChildren(
        R"(<tabctrl name="tab" curSel="1"><page name="p0"/><page name="p1"/><page name="p2"/></tabctrl>)"));
    auto* tab = host.FindChildByName2<STabCtrl>("tab");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetCurSel(), 1);
    // curSel="1" chose the page during creation, so the first page is already hidden before any
    // call.
    EXPECT_FALSE(test::Find(&host, "p0")->IsVisible());
    EXPECT_TRUE(test::Find(&host, "p1")->IsVisible());
    int changes = 0;
    tab->SubscribeEvent(EVT_TAB_SELCHANGED, [&](EventArgs* e) {
        auto* t = static_cast<EventTabSelChanged*>(e);
        EXPECT_EQ(t->uOldSel, 1);
        EXPECT_EQ(t->uNewSel, 2);
        changes++;
        return true;
    });
    EXPECT_TRUE(tab->SetCurSel(2));
    // There are three pages, so index 3 is out of range. The call answers false and raises no
    // event, which leaves the count at 1.
    EXPECT_FALSE(tab->SetCurSel(3));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(test::Find(&host, "p2")->IsVisible());
    EXPECT_FALSE(test::Find(&host, "p1")->IsVisible());
    // This control gives no header width or height, so the page covers all of it.
    EXPECT_EQ(test::Find(&host, "p2")->GetWindowRect(), tab->GetWindowRect());
    host.DestroyWindow();
}

TEST_F(LayoutTest, TabHeadersSelectTheirPagesAndARemovedPageGoes) {
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 350, 200), nullptr);
    ASSERT_TRUE(host.CreateChildren(R"(<tabctrl name="tab" pos="10,10,-0,-0" tabWidth="100" tabHeight="32">
        <page name="p0" title="推送题目"/><page name="p1" title="战队排行"/><page name="p2" title="个人排行"/>
      </tabctrl>)"));
    auto* tab = host.FindChildByName2<STabCtrl>("tab");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetTabWidth(), 100);
    // Headers stand side by side from the control's corner: 10 + 2 x 100 = 210, and they are 32
    // high, from 10 to 42. The pages start at 42, under them.
    EXPECT_EQ(tab->GetTabRect(2), CRect(210, 10, 310, 42));
    EXPECT_EQ(test::Find(&host, "p0")->GetWindowRect(), CRect(10, 42, 350, 200)) << "pages below the headers";
    EXPECT_EQ(static_cast<STabPage*>(tab->GetItem(1))->GetTitle(), L"战队排行");
    EXPECT_GT(VisiblePixels(host.Render()), 0) << "the titles and the mark are drawn";

    // The x of 250 lies between 210 and 310, inside the third header.
    ASSERT_TRUE(test::ClickAt(&host, CPoint(250, 20)));
    EXPECT_EQ(tab->GetCurSel(), 2);
    EXPECT_TRUE(test::Find(&host, "p2")->IsVisible());

    // Removing a page before the shown one keeps that page shown; removing the shown page shows page 0.
    EXPECT_TRUE(tab->RemoveItem(1));
    EXPECT_EQ(tab->GetItemCount(), 2);
    EXPECT_EQ(test::Find(&host, "p1"), nullptr);
    // The shown page moved from index 2 to 1 when the one before it went, so the selection has to
    // follow the page and not the old number.
    EXPECT_EQ(tab->GetCurSel(), 1);
    EXPECT_TRUE(test::Find(&host, "p2")->IsVisible());
    // Index 1 is now the shown page itself, so this removal makes the control fall back to page 0.
    EXPECT_TRUE(tab->RemoveItem(1));
    EXPECT_EQ(tab->GetCurSel(), 0);
    EXPECT_TRUE(test::Find(&host, "p0")->IsVisible());
    // A single page is left, so index 1 no longer exists and the call is refused.
    EXPECT_FALSE(tab->RemoveItem(1));
    ASSERT_TRUE(test::ClickAt(&host, CPoint(150, 20)));  // no header there any more
    EXPECT_EQ(tab->GetCurSel(), 0);
    host.DestroyWindow();
}

// Headers on the left stand in a column; every change asks first, and a cancelled one keeps the page; a page added
// from XML comes after the others, hidden.
TEST_F(LayoutTest, LeftTabHeadersAskBeforeEveryChangeAndAddedPagesComeLast) {
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 400, 300), nullptr);
    ASSERT_TRUE(host.CreateChildren(R"(<tabctrl name="tab" pos="0,0,-0,-0" tabAlign="left" tabWidth="96"
        tabHeight="40"><page name="p0" title="直播间"/></tabctrl>)"));
    auto* tab = host.FindChildByName2<STabCtrl>("tab");
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->IsTabAlignLeft());
    // InsertItem answers the new page's index, which is the old page count because the page goes
    // at the end.
    EXPECT_EQ(tab->InsertItem(R"(<page name="p1" title="组1"><text name="inner" pos="0,0,-0,-0"/></page>)"), 1);
    EXPECT_EQ(tab->InsertItem(R"(<page name="p2" title="组2"/>)"), 2);
    // A fragment whose control is not a page gives -1, as does broken XML on the next line.
    // Neither adds anything, so the count stays 3.
    EXPECT_EQ(tab->InsertItem(R"(<text name="no_page"/>)"), -1);
    EXPECT_EQ(tab->InsertItem("<page"), -1);
    EXPECT_EQ(tab->GetItemCount(), 3);
    EXPECT_FALSE(test::Find(&host, "p1")->IsVisible());
    // In a column the header's height sets the step: 2 x 40 = 80, down to 120, and 96 wide. The
    // pages take what is left from 96 on.
    EXPECT_EQ(tab->GetTabRect(2), CRect(0, 80, 96, 120));
    // The page is hidden at this point but has been laid out already, so showing it later needs no
    // new placement.
    EXPECT_EQ(test::Find(&host, "p1")->GetWindowRect(), CRect(96, 0, 400, 300)) << "pages right of the headers";
    EXPECT_EQ(static_cast<STabPage*>(tab->GetItem(1))->GetTitle(), L"组1");

    std::vector<std::pair<int, int>> asked, changed;
    bool cancel = false;
    tab->GetEventSet()->subscribeEvent(EVT_TAB_SELCHANGING, [&](EventArgs* e) {
        auto* evt = static_cast<EventTabSelChanging*>(e);
        asked.emplace_back(evt->uOldSel, evt->uNewSel);
        // The handler reads the flag by reference, so setting cancel further down changes its
        // answer without a new subscription.
        evt->bCancel = cancel;
        return true;
    });
    tab->GetEventSet()->subscribeEvent(EVT_TAB_SELCHANGED, [&](EventArgs* e) {
        auto* evt = static_cast<EventTabSelChanged*>(e);
        changed.emplace_back(evt->uOldSel, evt->uNewSel);
        return true;
    });
    ASSERT_TRUE(test::ClickAt(&host, CPoint(40, 100)));  // the header of page 2
    EXPECT_EQ(tab->GetCurSel(), 2);
    EXPECT_TRUE(test::Find(&host, "p2")->IsVisible());
    cancel = true;
    // A change made from code asks first as well, and the cancelled call answers false.
    EXPECT_FALSE(tab->SetCurSel(1));
    // The y of 60 falls in the second header, 40 to 80. The click is delivered and counts as done,
    // although the change it asks for is cancelled.
    ASSERT_TRUE(test::ClickAt(&host, CPoint(40, 60)));
    EXPECT_EQ(tab->GetCurSel(), 2);
    EXPECT_FALSE(test::Find(&host, "p1")->IsVisible());
    // Three attempts were asked about, but just the first went through, so one changed event
    // follows. Both cancelled attempts start from page 2, because the selection never moved.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 2}, {2, 1}, {2, 1}}));
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_GT(VisiblePixels(host.Render()), 0);
    host.DestroyWindow();
}

TEST_F(LayoutTest, APosSetAtRunTimeRelaysTheControlOut) {
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 300, 100), nullptr);
    ASSERT_TRUE(host.CreateChildren(
        R"(<window name="row" pos="20,10,@200,@20"><window name="bar" pos="0,0,@0,-0"/></window>)"));
    SWindow* bar = test::Find(&host, "bar");
    // "@0" is a valid size and gives a control with no width that still has its place in the
    // layout.
    EXPECT_EQ(bar->GetWindowRect().Width(), 0);
    EXPECT_EQ(bar->SetAttribute(L"pos", L"0,0,@150,-0", false), S_OK);
    // The new position takes effect at once, with no relayout call here. It counts from the row's
    // corner: 20 + 150 = 170, and the height runs to the row's bottom at 30.
    EXPECT_EQ(bar->GetWindowRect(), CRect(20, 10, 170, 30));
    host.DestroyWindow();
}

TEST_F(LayoutTest, SplitBarStyleAccessToItsOwnPosition) {
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 300, 200), nullptr);
    ASSERT_TRUE(host.CreateChildren(R"(<window name="bar" pos="0,-120,-0,@6"/>)"));
    SWindow* bar = test::Find(&host, "bar");
    PosItem top;
    // Index 1 is the top edge. The item keeps sign and distance apart, so "-120" reads as
    // direction -1 and value 120, and the bar stands at 200 - 120 = 80 with a height of 6.
    ASSERT_TRUE(bar->GetLayoutPos(1, &top));
    EXPECT_EQ(top.dir, -1);
    EXPECT_EQ(top.value, 120);
    EXPECT_EQ(bar->GetWindowRect(), CRect(0, 80, 300, 86));
    // Changing the value alone keeps the direction, so the bar still counts from the bottom: 200 -
    // 100 = 100, down to 106.
    top.value = 100;
    ASSERT_TRUE(bar->SetLayoutPos(1, top));
    // The rectangle is read after the relayout, which applies the changed position.
    bar->RequestRelayout();
    EXPECT_EQ(bar->GetWindowRect(), CRect(0, 100, 300, 106));
    host.DestroyWindow();
}

}  // namespace
}  // namespace toolkit

namespace toolkit {
namespace {

using IncludeLayoutTest = ToolkitFixture;

TEST_F(IncludeLayoutTest, IncludedLayoutsAddTheirControlsWhereTheyStandAndAMissingOneIsSkipped) {
    // The outer include element makes no control of its own. The button and the text from the next
    // level both become direct children of the panel that holds the include.
    Write("layout/inner.xml", R"(<include><button name="inner_ok" pos="0,0,@40,@20"/>
        <include src="layout:deepest"/></include>)");
    Write("layout/deepest.xml", R"(<include><text name="deepest" pos="0,30,@40,@20"/></include>)");
    // The layout includes itself before its own text, so that text is made only if the nesting
    // stops and the rest of the file is still read.
    Write("layout/self.xml", R"(<include><include src="layout:self"/><text name="self_text" pos="0,0"/></include>)");
    Write("layout/outer.xml", R"(<window size="300,200"><root>
          <window name="panel" pos="10,10,-10,-10"><include src="layout:inner"/></window>
          <include src="layout:missing"/>
          <include src="layout:self"/>
          <text name="after" pos="0,0"/>
        </root></window>)");
    UseResources();
    SHostWnd host("layout:outer");
    // A missing include does not fail the window, unlike a missing layout for the window itself.
    ASSERT_NE(host.Create(nullptr, 0, 0, 0, 0), nullptr);
    SWindow* panel = test::Find(&host, "panel");
    SWindow* ok = test::Find(&host, "inner_ok");
    ASSERT_TRUE(panel && ok);
    EXPECT_EQ(ok->GetParent(), panel);
    // The button is placed in its new parent, whose corner is at 10,10, so 40 by 20 ends at 50,30.
    EXPECT_EQ(ok->GetWindowRect(), CRect(10, 10, 50, 30));
    ASSERT_NE(test::Find(&host, "deepest"), nullptr);
    EXPECT_EQ(test::Find(&host, "deepest")->GetParent(), panel);
    // A layout including itself stops after a few levels; the rest of the window is still made.
    EXPECT_NE(test::Find(&host, "self_text"), nullptr);
    EXPECT_NE(test::Find(&host, "after"), nullptr);
    host.DestroyWindow();
}

TEST_F(IncludeLayoutTest, SystemCommandsMinimiseMaximiseAndRestoreAHost) {
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 100, 100, 300, 200), nullptr);
    host.ShowWindow(win::SW_SHOW);
    host.SendMessage(win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0);
    EXPECT_TRUE(host.IsZoomed());
    EXPECT_EQ(host.GetClientSize(), SHostWnd::GetScreenSize());
    host.SendMessage(win::WM_SYSCOMMAND, win::SC_RESTORE, 0);
    EXPECT_FALSE(host.IsZoomed());
    // Restoring brings back the place from before the maximising as well as the size: 100 + 300 =
    // 400 and 100 + 200 = 300.
    EXPECT_EQ(host.GetNativeWindowRect(), CRect(100, 100, 400, 300));
    host.SendMessage(win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
    EXPECT_TRUE(win::GetWindowStyle(host.GetHwnd()) & 0x20000000);  // WS_MINIMIZE
    host.SendMessage(win::WM_SYSCOMMAND, win::SC_RESTORE, 0);
    // The same restore command also ends a minimised state, and the style bit is how the test sees
    // it.
    EXPECT_FALSE(win::GetWindowStyle(host.GetHwnd()) & 0x20000000);
    // Other commands are left to the window.
    EXPECT_EQ(host.SendMessage(win::WM_SYSCOMMAND, 0xF060, 0), 0);
    EXPECT_TRUE(host.IsWindow());
    host.DestroyWindow();
}

TEST_F(IncludeLayoutTest, PowerEventsReachEveryTopLevelWindowOfTheThread) {
    struct PowerHost : SHostWnd {
        std::vector<win::WPARAM> events;
        bool ProcessWindowMessage(win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                  win::LRESULT& result) override {
            // The event is noted before the message goes on to the base class, so it is recorded
            // whatever the base answers.
            if (msg == win::WM_POWERBROADCAST) events.push_back(wp);
            return SHostWnd::ProcessWindowMessage(h, msg, wp, lp, result);
        }
    };
    PowerHost a, b;
    ASSERT_NE(a.Create(nullptr, 0, 0, 10, 10), nullptr);
    // The second window is owned by the first but is still a top-level window, so the broadcast
    // reaches both and answers 2.
    ASSERT_NE(b.Create(a.GetHwnd(), 0, 0, 10, 10), nullptr);
    EXPECT_EQ(win::testing::BroadcastPowerEvent(win::PBT_APMSUSPEND), 2);
    win::testing::BroadcastPowerEvent(win::PBT_APMRESUMEAUTOMATIC);
    // The events must arrive in the order they were sent, suspend before resume.
    EXPECT_EQ(a.events, (std::vector<win::WPARAM>{win::PBT_APMSUSPEND, win::PBT_APMRESUMEAUTOMATIC}));
    EXPECT_EQ(b.events.size(), 2u);
    // Owned windows, newest first.
    EXPECT_EQ(win::GetOwnedWindows(a.GetHwnd()), std::vector<win::HWND>{b.GetHwnd()});
    b.DestroyWindow();
    a.DestroyWindow();
}

TEST(LayoutPosTest, TheMainWindowsPosFormsPlaceInTheParent) {
    const struct {
        // The parent is 1366 by 768. "-12" and "-30" give 1354 and 738. The centre is 683, so
        // "|-309" starts at 374 and "@206" ends at 580. "|0" with "@1440" runs to 2123, past the
        // parent's right edge: a placement is not clipped to its parent. "-252" gives 1114, and
        // 232 more is 1346.
        const char* pos;
        CRect expect;
    } cases[] = {
        {"1,65,-12,-30", CRect(1, 65, 1354, 738)},         {"0,0,-0,@52", CRect(0, 0, 1366, 52)},
        {"|0,0,@1440,@720", CRect(683, 0, 2123, 720)},     {"|-309,17,@206,@128", CRect(374, 17, 580, 145)},
        {"-252,60,@232,@160", CRect(1114, 60, 1346, 220)},
    };
    for (const auto& c : cases) {
        LayoutParam p;
        ASSERT_TRUE(p.ParsePos(c.pos)) << c.pos;
        EXPECT_EQ(p.Place(CRect(0, 0, 1366, 768), CSize()), c.expect) << c.pos;
    }
}

}  // namespace
}  // namespace toolkit
