// Built-in system resources and skins, pictures by any name (LoadImage2), system cursors as handles and the host's
// cursor query, and the notify centre with its event maps and events posted from other threads.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "ToolkitFixture.h"
#include "toolkit/ISkinObj.h"
#include "toolkit/SComponents.h"
#include "toolkit/SNotifyCenter.h"
#include "toolkit/SSkinPool.h"
#include "toolkit/SSysResProvider.h"
#include "win/Cursor.h"
#include "win/Message.h"

namespace toolkit {
namespace {

class SystemResourcesTest : public ToolkitFixture {};

TEST_F(SystemResourcesTest, BuiltinSkinsAreReadFromTheSystemResources) {
    // Nothing is built in until a provider has been loaded.
    EXPECT_EQ(app_->GetBuiltinSkin(SKIN_SYS_SLIDER_THUMB), nullptr);
    EXPECT_EQ(app_->LoadSystemNamedResource(std::make_shared<SSysResProvider>()), SKIN_SYS_COUNT);
    // The literal id ties the number 18 to the slider thumb by name, so reordering the ids would
    // show up here.
    std::shared_ptr<ISkinObj> thumb = app_->GetBuiltinSkin(18);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->GetName(), "_skin.sys.slider.thumb");
    EXPECT_EQ(thumb->GetStates(), 3);
    EXPECT_EQ(thumb->GetSkinSize(), CSize(14, 14));
    // Every built-in skin has a picture that draws.
    for (int id = 0; id < SKIN_SYS_COUNT; ++id) {
        std::shared_ptr<ISkinObj> skin = app_->GetBuiltinSkin(id);
        ASSERT_NE(skin, nullptr) << id;
        CSize sz = skin->GetSkinSize();
        ASSERT_GT(sz.cx, 0) << id;
        // A fresh target for each skin keeps the pixels of one from counting for the next.
        std::unique_ptr<IRenderTarget> rt = app_->GetRenderFactory()->CreateRenderTarget(40, 40);
        skin->Draw(rt.get(), CRect(0, 0, 40, 40), 0);
        EXPECT_GT(VisiblePixels(rt->Snapshot()), 0) << id;
    }
    // Valid ids run from 0 to SKIN_SYS_COUNT - 1; both neighbours of that range answer null.
    EXPECT_EQ(app_->GetBuiltinSkin(SKIN_SYS_COUNT), nullptr);
    EXPECT_EQ(app_->GetBuiltinSkin(-1), nullptr);
    // The provider served the read only: its pictures are not resources of the application afterwards.
    EXPECT_FALSE(app_->HasResource("sysimg:slider.thumb"));
}

TEST_F(SystemResourcesTest, ThumbStatesLookDifferent) {
    app_->LoadSystemNamedResource(std::make_shared<SSysResProvider>());
    std::shared_ptr<ISkinObj> thumb = app_->GetBuiltinSkin(SKIN_SYS_SLIDER_THUMB);
    ASSERT_NE(thumb, nullptr);
    std::vector<std::vector<uint8_t>> looks;
    for (int state = 0; state < 3; ++state) {
        std::unique_ptr<IRenderTarget> rt = app_->GetRenderFactory()->CreateRenderTarget(14, 14);
        thumb->Draw(rt.get(), CRect(0, 0, 14, 14), state);
        std::shared_ptr<IBitmap> bmp = rt->Snapshot();
        // The 784 bytes are copied out because the bitmap is released at the end of each round.
        looks.emplace_back(bmp->GetPixelBits(), bmp->GetPixelBits() + 14 * 14 * 4);
    }
    EXPECT_NE(looks[0], looks[2]);
    EXPECT_NE(looks[1], looks[2]);
}

TEST_F(SystemResourcesTest, TheBuiltinPoolAddsAndRemovesByName) {
    SSkinPool* pool = app_->GetBuiltinSkinPool();
    std::shared_ptr<ISkinObj> skin = app_->CreateSkinByName("imglist");
    ASSERT_NE(skin, nullptr);
    // The pool has no separate name argument: the skin is found and removed by the name set on it
    // here.
    skin->SetAttribute(L"name", L"skin_effect_heart", true);
    EXPECT_TRUE(pool->AddSkin(skin));
    // Skins in the built-in pool are also found by the application's ordinary lookup, and it is
    // the same object that comes back.
    EXPECT_EQ(app_->GetSkin("skin_effect_heart"), skin);
    EXPECT_TRUE(pool->RemoveSkin("skin_effect_heart"));
    EXPECT_EQ(app_->GetSkin("skin_effect_heart"), nullptr);
    // A second removal finds nothing and says so.
    EXPECT_FALSE(pool->RemoveSkin("skin_effect_heart"));
}

TEST_F(SystemResourcesTest, AProviderWithoutSystemResourcesAddsNoSkins) {
    // The directory holds a readable file but no system resources, so the provider itself is valid
    // and the load simply adds nothing. A null provider gives the same result.
    Write("readme.txt", "nothing");
    auto files = std::make_shared<SResProviderFiles>();
    ASSERT_TRUE(files->Init(dir_));
    EXPECT_EQ(app_->LoadSystemNamedResource(files), 0);
    EXPECT_EQ(app_->LoadSystemNamedResource(nullptr), 0);
    EXPECT_EQ(app_->GetBuiltinSkinPool()->Count(), 0u);
}

TEST_F(SystemResourcesTest, TheSystemResourceComponentCanBeRemoved) {
    ASSERT_TRUE(SComponents::Find("soui-sys-resource.dll"));
    // The name works without the extension too. Find answers a callable, and calling it produces
    // the component with its resources.
    EXPECT_NE(SComponents::Find("soui-sys-resource")().resources, nullptr);
    EXPECT_TRUE(SComponents::Remove("soui-sys-resource.dll"));
    EXPECT_FALSE(SComponents::Find("soui-sys-resource.dll"));
    // The component list is static, so without this reset the removal would carry over into tests
    // that run later in the same process.
    SComponents::Reset();
    EXPECT_TRUE(SComponents::Find("soui-sys-resource.dll"));
}

TEST_F(SystemResourcesTest, LoadImage2FindsPicturesByAnyName) {
    // The pictures all differ in size, so the size that comes back tells which file was found.
    WritePng("imgx/gift_44.png", 4, 3, 0, 0, 255);
    WritePng("png/logo.png", 5, 5, 0, 255, 0);
    WritePng("img/plain.png", 6, 2, 255, 0, 0);
    WritePng("loose/file.png", 7, 7, 9, 9, 9);
    UseResources();
    struct Case {
        std::string name;
        CSize size;  // (0, 0): nothing loads
    };
    const std::string file = dir_ + "/loose/file.png";
    // The names come with a type and with or without an extension, bare, or as a file path with or
    // without its prefix. The "../" entry would lead to an existing picture if it were followed as
    // a path, yet nothing may load.
    const Case cases[] = {
        {"imgx:gift_44", {4, 3}},
        {"imgx:gift_44.png", {4, 3}},
        {"gift_44", {4, 3}},
        {"png:logo", {5, 5}},
        {"logo", {5, 5}},
        {"plain", {6, 2}},
        {"file:" + file, {7, 7}},
        {file, {7, 7}},
        {"imgx:missing", {}},
        {"missing", {}},
        {"", {}},
        {"file:", {}},
        {"file:/nonexistent.png", {}},
        {"imgx:../imgx/gift_44", {}},
    };
    for (const Case& c : cases) {
        std::shared_ptr<IBitmap> bmp = app_->LoadImage2(c.name);
        // An empty size marks a name that must answer null, and there is no bitmap to measure
        // then.
        if (c.size == CSize()) {
            EXPECT_EQ(bmp, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(bmp, nullptr) << c.name;
        EXPECT_EQ(bmp->Size(), c.size) << c.name;
    }
}

TEST_F(SystemResourcesTest, SystemCursorsAreHandlesByIdAndName) {
    win::HCURSOR we = app_->LoadCursor(win::IDC_SIZEWE);
    ASSERT_NE(we, nullptr);
    // Asking again, by id or by either form of the name, gives the same handle, so handles can be
    // compared directly.
    EXPECT_EQ(app_->LoadCursor(win::IDC_SIZEWE), we);
    EXPECT_EQ(app_->LoadCursor("sizewe"), we);
    EXPECT_EQ(app_->LoadCursor("IDC_SIZEWE"), we);
    EXPECT_EQ(win::CursorId(we), win::IDC_SIZEWE);
    const uintptr_t six[] = {win::IDC_SIZEALL,  win::IDC_SIZENESW, win::IDC_SIZENS,
                             win::IDC_SIZENWSE, win::IDC_SIZEWE,   win::IDC_UPARROW};
    std::set<win::HCURSOR> handles;
    for (uintptr_t id : six) {
        win::HCURSOR h = app_->LoadCursor(id);
        ASSERT_NE(h, nullptr) << id;
        handles.insert(h);
    }
    // The set drops duplicates, so six entries mean that no two ids share a handle.
    EXPECT_EQ(handles.size(), 6u);
    EXPECT_EQ(app_->LoadCursor(12345), nullptr);
    EXPECT_EQ(app_->LoadCursor("no-such-cursor"), nullptr);
    char instance = 0;
    // System cursors are found only with a null instance; any other pointer answers null, even for
    // a known id.
    EXPECT_EQ(win::LoadCursor(&instance, win::IDC_ARROW), nullptr);
    // The current cursor is process-wide; SetCursor answers the previous one.
    win::ResetCurrentCursor();
    win::HCURSOR arrow = win::GetCursor();
    EXPECT_EQ(win::CursorId(arrow), win::IDC_ARROW);
    EXPECT_EQ(win::SetCursor(we), arrow);
    EXPECT_EQ(win::GetCursor(), we);
    win::ResetCurrentCursor();
}

// A control that answers the cursor query with its own cursor, as a split bar does.
class SizingBar : public SWindow {
    TK_CLASS_NAME(SizingBar, SWindow, "sizingbar")
public:
    // Answering true tells the host that the cursor is settled. The counter lets the tests see how
    // often the question was asked.
    bool OnSetCursor(const CPoint&) override {
        queries++;
        win::SetCursor(win::LoadCursor(nullptr, win::IDC_SIZENS));
        return true;
    }
    // The host asks for the cursor before it delivers the move, so a cursor set here replaces the
    // one from OnSetCursor.
    void OnMouseMove(unsigned, CPoint pt) override {
        // Sets another cursor while it handles the move, over its lower half.
        if (pt.y >= GetWindowRect().CenterPoint().y) win::SetCursor(win::LoadCursor(nullptr, win::IDC_UPARROW));
    }
    int queries = 0;
};

TEST_F(SystemResourcesTest, TheHostAsksTheControlUnderTheMouseForItsCursor) {
    // The class must be registered before the layout text is read, or its sizingbar element could
    // not be created.
    app_->RegisterWindowClass<SizingBar>();
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 300, 200), nullptr);
    ASSERT_TRUE(host.CreateChildren(R"(<window name="panel" pos="0,0,300,100" cursor="hand">
          <text name="label" pos="0,0,100,50"/></window>
        <sizingbar name="bar" pos="0,100,300,140"/>
        <text name="sized" pos="0,150,100,200" cursor="IDC_SIZEWE"/>)"));
    test::MouseMove(&host, CPoint(10, 10));
    EXPECT_EQ(host.GetCurrentCursor(), SysCursor::Hand);  // from the parent of the label
    // The bar spans 100 to 140 with its centre at 120. At 105 only the query sets a cursor, while
    // at 135 the move handler sets another one on top.
    test::MouseMove(&host, CPoint(10, 105));
    EXPECT_EQ(host.GetCurrentCursor(), SysCursor::SizeNS);
    EXPECT_EQ(host.FindChildByName2<SizingBar>("bar")->queries, 1);
    test::MouseMove(&host, CPoint(10, 135));
    EXPECT_EQ(host.GetCurrentCursor(), SysCursor::UpArrow);  // set while the move was handled
    EXPECT_EQ(win::CursorId(host.GetCurrentCursorHandle()), win::IDC_UPARROW);
    test::MouseMove(&host, CPoint(10, 160));
    EXPECT_EQ(host.GetCurrentCursor(), SysCursor::SizeWE);
    // This point is to the right of the last text and below the bar, so no child claims it and the
    // arrow returns.
    test::MouseMove(&host, CPoint(200, 170));
    EXPECT_EQ(host.GetCurrentCursor(), SysCursor::Arrow);
    host.DestroyWindow();
    // The current cursor is shared by the whole process, so it is put back for the tests that
    // follow.
    win::ResetCurrentCursor();
}

TEST_F(SystemResourcesTest, ACapturingControlIsNotAskedForTheCursor) {
    app_->RegisterWindowClass<SizingBar>();
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 300, 200), nullptr);
    ASSERT_TRUE(host.CreateChildren(R"(<sizingbar name="bar" pos="0,0,300,40"/>)"));
    auto* bar = host.FindChildByName2<SizingBar>("bar");
    test::MouseMove(&host, CPoint(10, 5));
    EXPECT_EQ(bar->queries, 1);
    // While the bar holds the capture, neither the move inside it nor the one far below it leads
    // to a query, so the count stays at one.
    bar->SetCapture();
    test::MouseMove(&host, CPoint(10, 6));
    test::MouseMove(&host, CPoint(10, 150));
    EXPECT_EQ(bar->queries, 1);
    bar->ReleaseCapture();
    host.DestroyWindow();
    win::ResetCurrentCursor();
}

// ---- Notify centre ----

constexpr int kEvtSession = 10020000;

// Carries a number so that the receivers can show which event arrived and in what order. It has no
// sender.
struct EventSession : EventArgs {
    explicit EventSession(int s) : EventArgs(nullptr, kEvtSession), state(s) {}
    int state;
};

// Registers itself with the existing centre on construction and leaves it on destruction, through
// the base class. It records what it receives in seen, and the handle flag decides what it
// answers, so a test can play both a handling and a passing receiver.
class CentreHost : public SHostWnd, public TAutoEventMapReg<CentreHost> {
public:
    std::vector<int> seen;
    bool handle = true;

protected:
    bool _HandleEvent(EventArgs* evt) override {
        // The id has to be checked before the cast, because only events with this id are known to
        // be an EventSession.
        if (evt->GetID() != kEvtSession) return false;
        seen.push_back(static_cast<EventSession*>(evt)->state);
        return handle;
    }
};

TEST_F(SystemResourcesTest, NotifyCentreDeliversToSubscribersThenEventMaps) {
    SNotifyCenter centre;
    EXPECT_EQ(SNotifyCenter::getSingletonPtr(), &centre);
    // An event has to be declared to the centre before it can be delivered; the undeclared one at
    // the end of the test is refused.
    centre.addEvent(kEvtSession);
    std::vector<std::string> order;
    int sub = centre.subscribeEvent(kEvtSession, [&](EventArgs* e) {
        order.push_back("subscriber " + std::to_string(static_cast<EventSession*>(e)->state));
        // Answering false leaves the event unhandled, so it goes on to the event maps.
        return false;
    });
    ASSERT_GT(sub, 0);
    {
        CentreHost host;
        EXPECT_EQ(centre.EventMapCount(), 1u);
        EventSession evt(7);
        // The subscriber passed, so the true comes from the host's answer.
        EXPECT_TRUE(centre.FireEventSync(evt));
        EXPECT_EQ(host.seen, std::vector<int>{7});
        EXPECT_EQ(order, std::vector<std::string>{"subscriber 7"});
        host.handle = false;
        EventSession again(8);
        // Nobody handles this one, so the answer is false, although the host did receive it.
        EXPECT_FALSE(centre.FireEventSync(again));
        EXPECT_EQ(host.seen, (std::vector<int>{7, 8}));
    }
    // The host's registration went with it.
    EXPECT_EQ(centre.EventMapCount(), 0u);
    // A subscriber that handles the event keeps it from the maps.
    CentreHost host;
    // The first subscriber is removed by the id it was given, leaving only the one that handles
    // the event.
    centre.unsubscribeEvent(kEvtSession, sub);
    centre.subscribeEvent(kEvtSession, [](EventArgs*) { return true; });
    EventSession taken(9);
    EXPECT_TRUE(centre.FireEventSync(taken));
    EXPECT_TRUE(host.seen.empty());
    // Undeclared events are not delivered.
    EventArgs undeclared(nullptr, 4242);
    EXPECT_FALSE(centre.FireEventSync(undeclared));
}

TEST_F(SystemResourcesTest, EventsPostedFromOtherThreadsArriveOnTheUiThreadInOrder) {
    SNotifyCenter centre;
    centre.addEvent(kEvtSession);
    CentreHost host;
    // The test's own thread runs the message loop and so counts as the UI thread.
    std::thread::id uiThread = std::this_thread::get_id();
    std::vector<std::thread::id> threads;
    centre.subscribeEvent(kEvtSession, [&](EventArgs*) {
        threads.push_back(std::this_thread::get_id());
        return false;
    });
    // The events are held by shared pointers, so they outlive the worker that made them.
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(centre.FireEventAsync(std::make_shared<EventSession>(i)));
    });
    // Joining first ensures that all five events are queued before the count is checked. Nothing
    // has been delivered yet, because this thread has not run its loop.
    worker.join();
    EXPECT_EQ(centre.PendingCount(), 5u);
    EXPECT_TRUE(host.seen.empty());
    test::RunUntilIdle();
    EXPECT_EQ(host.seen, (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_EQ(threads.size(), 5u);
    for (auto id : threads) EXPECT_EQ(id, uiThread);
    EXPECT_EQ(centre.PendingCount(), 0u);
    // A null event is refused rather than queued.
    EXPECT_FALSE(centre.FireEventAsync(nullptr));
}

TEST_F(SystemResourcesTest, EventsStillQueuedWhenTheCentreGoesAreDropped) {
    auto centre = std::make_unique<SNotifyCenter>();
    centre->addEvent(kEvtSession);
    int delivered = 0;
    centre->subscribeEvent(kEvtSession, [&](EventArgs*) {
        delivered++;
        return true;
    });
    centre->FireEventAsync(std::make_shared<EventSession>(1));
    // The centre goes while its event is still waiting, and the singleton pointer is cleared with
    // it.
    centre.reset();
    EXPECT_EQ(SNotifyCenter::getSingletonPtr(), nullptr);
    // Running the loop now must neither reach the destroyed centre nor call its subscriber, so the
    // count stays at zero.
    test::RunUntilIdle();
    EXPECT_EQ(delivered, 0);
    // A host made without a centre registers nowhere and goes quietly.
    CentreHost host;
    EXPECT_TRUE(host.seen.empty());
}

TEST_F(SystemResourcesTest, AHostOutlivingItsCentreLeavesTheNextCentreAlone) {
    auto first = std::make_unique<SNotifyCenter>();
    auto host = std::make_unique<CentreHost>();
    // The first centre has to go before the second is made, since the singleton pointer refers to
    // one centre at a time. The host is left with a registration whose centre no longer exists.
    first.reset();
    SNotifyCenter second;
    second.addEvent(kEvtSession);
    CentreHost other;
    EXPECT_EQ(second.EventMapCount(), 1u);
    host.reset();  // its registration belonged to the first centre
    // The one remaining entry is that of the other host, which the event below still reaches.
    EXPECT_EQ(second.EventMapCount(), 1u);
    EventSession evt(3);
    EXPECT_TRUE(second.FireEventSync(evt));
    EXPECT_EQ(other.seen, std::vector<int>{3});
}

}  // namespace
}  // namespace toolkit
