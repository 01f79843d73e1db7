/*
 * Drives a window registry with fake windows that have no native window behind them. Windows enter
 * it as single entries under a key or as named members of a group, either directly or through
 * GetOrCreate, which builds them with their class's CreateWnd. Destroying a fake window runs its
 * destroyHandlers before the delete, and that is how the registry and its groups lose their
 * pointers to it. Each notice is written to the fixture's log, so comparing the whole log checks
 * both the order and the reach of a broadcast. TearDown closes what is still registered and
 * demands that no window is alive, so a test must itself destroy a window the registry has
 * forgotten.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Manager/WndManager.h"

namespace {

// Set to the running test's log in SetUp and back to null in TearDown; Notify checks it because
// the fixture's log is gone between tests.
std::vector<std::string>* g_log = nullptr;

// A window without a native window: Close fires the destroyed event and deletes the object.
class FakeWnd : public IWnd {
public:
    explicit FakeWnd(std::string name) : name_(std::move(name)) { ++alive; }
    ~FakeWnd() override { --alive; }
    // A stubborn window ignores the request, so it stays alive and its destroyed handlers do not
    // run.
    void Close() override {
        if (stubborn) return;
        Destroy();
    }
    // The handlers run while the object is still whole, so they can compare its address with what
    // they stored. After the delete no member may be touched, and the window must have been made
    // with new.
    void Destroy() {
        destroyHandlers();
        delete this;
    }
    // The entry, such as "s1:3:42" for name, flag and argument, is written before the hook runs,
    // so it is in the log even if the hook tears down other windows.
    void Notify(int flag, intptr_t arg) override {
        if (g_log) g_log->push_back(name_ + ":" + std::to_string(flag) + ":" + std::to_string(arg));
        if (onNotify) onNotify();
    }
    const std::string& name() const { return name_; }

    bool stubborn = false;
    // Runs inside Notify. A hook may destroy other windows but not its own, since that would
    // destroy this function object while it is executing.
    std::function<void()> onNotify;
    // Raised by the constructor and lowered by the destructor, so it exposes both leaked windows
    // and unexpected extra ones.
    static int alive;

private:
    std::string name_;
};
int FakeWnd::alive = 0;

// A window class with one instance per registry. `created` counts CreateWnd calls, which tells a
// reused window from a new one.
class SingleA : public FakeWnd {
public:
    SingleA() : FakeWnd("A") {}
    static SingleA* CreateWnd() {
        ++created;
        return new SingleA;
    }
    static int created;
};
int SingleA::created = 0;

// Being a separate type gives it a key of its own next to SingleA.
class SingleB : public FakeWnd {
public:
    SingleB() : FakeWnd("B") {}
    static SingleB* CreateWnd() { return new SingleB; }
};

// A window class with one instance per name. It keeps the owner so that a test can see the
// creation arguments arrive; the "N" prefix affects only the logged name.
class Named : public FakeWnd {
public:
    Named(win::HWND owner, const std::string& name) : FakeWnd("N" + name), owner(owner) {}
    static Named* CreateWnd(win::HWND owner, const std::string& name) { return new Named(owner, name); }
    win::HWND owner;
};

// A second named class, so that two groups exist at once; the owner is ignored.
class Named2 : public FakeWnd {
public:
    explicit Named2(const std::string& name) : FakeWnd("M" + name) {}
    static Named2* CreateWnd(win::HWND, const std::string& name) { return new Named2(name); }
};

// The registry is held by pointer so that a test can destroy it while windows live on and then put
// a new one in its place.
class WndManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counters are static and outlive a test, so each test has to start them from zero.
        FakeWnd::alive = 0;
        SingleA::created = 0;
        g_log = &log;
    }
    void TearDown() override {
        mgr->CloseAll();
        EXPECT_EQ(FakeWnd::alive, 0);
        g_log = nullptr;
    }
    std::unique_ptr<WndManager> mgr = std::make_unique<WndManager>();
    std::vector<std::string> log;
};

TEST_F(WndManagerTest, SingleWindowIsCreatedOnceUntilDestroyed) {
    SingleA* a = IWndManager::GetOrCreate<SingleA>(mgr.get());
    EXPECT_EQ(IWndManager::GetOrCreate<SingleA>(mgr.get()), a);
    EXPECT_EQ(SingleA::created, 1);
    ASSERT_NE(mgr->FindWnd(IWndManager::KeyOf<SingleA>()), nullptr);
    EXPECT_EQ(mgr->FindWnd(IWndManager::KeyOf<SingleA>())->wnd, static_cast<IWnd*>(a));
    a->Destroy();
    EXPECT_EQ(mgr->FindWnd(IWndManager::KeyOf<SingleA>()), nullptr);
    SingleA* again = IWndManager::GetOrCreate<SingleA>(mgr.get());
    EXPECT_EQ(SingleA::created, 2);
    // The pointers are not compared with each other: the allocator may hand out the freed address
    // again, so the creation count of 2 is what proves a new window.
    EXPECT_NE(again, nullptr);
}

TEST_F(WndManagerTest, NamedWindowsAreOnePerName) {
    // An arbitrary non-null handle value; the test only compares it and does not use it as a
    // window.
    auto owner = reinterpret_cast<win::HWND>(0x1234);
    Named* a = IWndManager::GetOrCreate<Named>(mgr.get(), owner, "A");
    Named* b = IWndManager::GetOrCreate<Named>(mgr.get(), owner, "B");
    EXPECT_NE(a, b);
    EXPECT_EQ(IWndManager::GetOrCreate<Named>(mgr.get(), owner, "A"), a);
    EXPECT_EQ(a->owner, owner);
    // This pointer is used again after a window dies and after a new one is added, so the group
    // must stay at the same address through both.
    WndGroup* group = mgr->FindGroup(IWndManager::KeyOf<Named>());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Windows().size(), 2u);
    a->Destroy();
    EXPECT_EQ(group->Find("A"), nullptr);
    EXPECT_EQ(group->Find("B"), static_cast<IWnd*>(b));
    // The freed name makes a new window.
    const int alive = FakeWnd::alive;
    // Only "B" is alive at this point, so a count going from 1 to 2 shows that a window was really
    // made for the freed name.
    Named* again = IWndManager::GetOrCreate<Named>(mgr.get(), owner, "A");
    EXPECT_EQ(FakeWnd::alive, alive + 1);
    EXPECT_EQ(group->Find("A"), static_cast<IWnd*>(again));
    EXPECT_EQ(group->Windows().size(), 2u);
}

// Adding a group under a taken key must hand back the existing one and ignore the new empty one.
// If it were replaced, the registry would lose "x", and TearDown would find it still alive.
TEST_F(WndManagerTest, AddGroupKeepsTheExistingGroup) {
    WndGroup* first = mgr->AddGroup(7, WndGroup(7));
    auto* w = new FakeWnd("x");
    first->Add("x", w);
    WndGroup* second = mgr->AddGroup(7, WndGroup(7));
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->Find("x"), static_cast<IWnd*>(w));
    EXPECT_EQ(mgr->FindGroup(8), nullptr);
}

// Keys and names are registered in descending order (20 before 10, 200 before 100, "b" before
// "a"), so the expected ascending log cannot come from registration order. Single windows come
// before the groups although their creation is not what decides it.
TEST_F(WndManagerTest, BroadcastReachesSingleWindowsByKeyThenGroupsByName) {
    auto* s1 = new FakeWnd("s1");
    auto* s2 = new FakeWnd("s2");
    mgr->RegisterWnd(20, WndEntry{20, s2});
    mgr->RegisterWnd(10, WndEntry{10, s1});
    WndGroup* g2 = mgr->AddGroup(200, WndGroup(200));
    WndGroup* g1 = mgr->AddGroup(100, WndGroup(100));
    g2->Add("a", new FakeWnd("g2a"));
    g1->Add("b", new FakeWnd("g1b"));
    g1->Add("a", new FakeWnd("g1a"));
    mgr->Broadcast(3, 42);
    EXPECT_EQ(log, (std::vector<std::string>{"s1:3:42", "s2:3:42", "g1a:3:42", "g1b:3:42", "g2a:3:42"}));
}

// The first window's notice frees the second while the broadcast is under way. The broadcast
// therefore has to check that a window is still registered before calling it; working through a
// plain copy of the pointers would call into freed memory.
TEST_F(WndManagerTest, WindowDestroyedByAnEarlierNoticeIsNotNotified) {
    auto* first = new FakeWnd("first");
    auto* second = new FakeWnd("second");
    mgr->RegisterWnd(1, WndEntry{1, first});
    mgr->RegisterWnd(2, WndEntry{2, second});
    first->onNotify = [second] { second->Destroy(); };
    mgr->Broadcast(0, 0);
    EXPECT_EQ(log, std::vector<std::string>{"first:0:0"});
    EXPECT_EQ(mgr->FindWnd(2), nullptr);
    log.clear();
    // The hook still holds the pointer to the freed second window, so it must be removed before
    // another broadcast runs it.
    first->onNotify = nullptr;
    mgr->Broadcast(1, 0);
    EXPECT_EQ(log, std::vector<std::string>{"first:1:0"});
}

TEST_F(WndManagerTest, GroupWindowsDestroyedByAnEarlierNoticeAreNotNotified) {
    // A single window's notice destroys a group window (a popup closing another), and a group window's notice
    // destroys a later one of its own group and one of another group; each is freed at once.
    auto* single = new FakeWnd("single");
    mgr->RegisterWnd(1, WndEntry{1, single});
    WndGroup* progress = mgr->AddGroup(100, WndGroup(100));
    WndGroup* volume = mgr->AddGroup(200, WndGroup(200));
    auto* pa = new FakeWnd("pa");
    auto* pb = new FakeWnd("pb");
    auto* pc = new FakeWnd("pc");
    auto* va = new FakeWnd("va");
    progress->Add("a", pa);
    progress->Add("b", pb);
    progress->Add("c", pc);
    volume->Add("a", va);
    single->onNotify = [pa] { pa->Destroy(); };
    pb->onNotify = [pc, va] {
        pc->Destroy();
        va->Destroy();
    };
    mgr->Broadcast(5, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"single:5:1", "pb:5:1"}));
    // Five windows were made; the hooks destroyed pa, pc and va, which leaves single and pb.
    EXPECT_EQ(FakeWnd::alive, 2);
    EXPECT_TRUE(volume->Empty());
    ASSERT_EQ(progress->Windows().size(), 1u);
    EXPECT_EQ(progress->Find("b"), static_cast<IWnd*>(pb));
}

// The notice empties the registry while the broadcast is walking it. The broadcast must cope with
// entries and whole groups vanishing, and must end without reaching "s2" or "ga". The closing
// window is stubborn because deleting it would destroy the hook that is still running.
TEST_F(WndManagerTest, ANoticeThatClosesEveryWindowEndsTheBroadcast) {
    auto* closer = new FakeWnd("closer");
    mgr->RegisterWnd(1, WndEntry{1, closer});
    mgr->AddGroup(100, WndGroup(100))->Add("a", new FakeWnd("ga"));
    mgr->RegisterWnd(2, WndEntry{2, new FakeWnd("s2")});
    closer->stubborn = true;  // it stays alive through its own notice; the registry forgets it
    closer->onNotify = [this] { mgr->CloseAll(); };
    mgr->Broadcast(9, 0);
    EXPECT_EQ(log, std::vector<std::string>{"closer:9:0"});
    EXPECT_EQ(FakeWnd::alive, 1);
    // The registry no longer knows this window, so CloseAll in TearDown would not reach it and the
    // count of living windows would stay at 1.
    closer->Destroy();
}

TEST_F(WndManagerTest, SecondWindowUnderATakenKeyDyingLeavesTheFirst) {
    auto* first = new FakeWnd("first");
    auto* second = new FakeWnd("second");
    mgr->RegisterWnd(5, WndEntry{5, first});
    mgr->RegisterWnd(5, WndEntry{5, second});
    EXPECT_EQ(mgr->FindWnd(5)->wnd, static_cast<IWnd*>(first));
    // The second window was refused because the key was taken. Its death must not remove the entry
    // by key alone, or the first window would be forgotten while alive.
    second->Destroy();
    ASSERT_NE(mgr->FindWnd(5), nullptr);
    EXPECT_EQ(mgr->FindWnd(5)->wnd, static_cast<IWnd*>(first));

    WndGroup* g = mgr->AddGroup(9, WndGroup(9));
    auto* n1 = new FakeWnd("n1");
    auto* n2 = new FakeWnd("n2");
    g->Add("same", n1);
    g->Add("same", n2);
    // The same rule holds inside a group: the name "same" belongs to n1, so the end of n2 must
    // leave it there.
    n2->Destroy();
    EXPECT_EQ(g->Find("same"), static_cast<IWnd*>(n1));
}

// Windows that ignore Close never fire their destroyed handlers, so CloseAll must drop its entries
// itself. A loop that waited for the windows to remove themselves would not end here.
TEST_F(WndManagerTest, CloseAllClosesEveryWindowAndEndsWithAStubbornOne) {
    IWndManager::GetOrCreate<SingleA>(mgr.get());
    SingleB* b = IWndManager::GetOrCreate<SingleB>(mgr.get());
    b->stubborn = true;
    IWndManager::GetOrCreate<Named>(mgr.get(), nullptr, "x");
    Named2* m = IWndManager::GetOrCreate<Named2>(mgr.get(), nullptr, "y");
    m->stubborn = true;
    mgr->CloseAll();
    EXPECT_EQ(mgr->FindWnd(IWndManager::KeyOf<SingleA>()), nullptr);
    EXPECT_EQ(mgr->FindWnd(IWndManager::KeyOf<SingleB>()), nullptr);
    EXPECT_EQ(mgr->FindGroup(IWndManager::KeyOf<Named>()), nullptr);
    EXPECT_EQ(mgr->FindGroup(IWndManager::KeyOf<Named2>()), nullptr);
    EXPECT_EQ(FakeWnd::alive, 2);  // the two stubborn windows are still alive, only forgotten
    b->Destroy();                  // their destroyed handlers find nothing to erase
    m->Destroy();
}

// A window may live longer than the registry that holds it. One window is entered both ways, so
// handlers from a single entry and from a group are both left behind on it when the registry goes.
TEST_F(WndManagerTest, WindowOutlivingTheRegistryDiesSafely) {
    auto* w = new FakeWnd("w");
    int ownHandlerRuns = 0;
    mgr->RegisterWnd(1, WndEntry{1, w});
    mgr->AddGroup(2, WndGroup(2))->Add("n", w);
    mgr->Broadcast(1, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"w:1:0", "w:1:0"})) << "reached as a single and as a named window";
    w->destroyHandlers += [&] { ++ownHandlerRuns; };
    // One handler comes from RegisterWnd, one from the group's Add, and the third is the test's
    // own.
    EXPECT_EQ(w->destroyHandlers.size(), 3u);

    // Destroying the registry does not close the window: w is still used below. A new registry is
    // put in place at once because TearDown calls CloseAll through the pointer.
    mgr.reset();
    mgr = std::make_unique<WndManager>();
    log.clear();
    mgr->Broadcast(2, 0);
    EXPECT_TRUE(log.empty()) << "a new registry knows nothing of the window";

    // The registry's handlers find their state gone and do nothing; the window's own handler after them still runs.
    w->Destroy();
    EXPECT_EQ(ownHandlerRuns, 1);
    EXPECT_EQ(FakeWnd::alive, 0);
}

}  // namespace
