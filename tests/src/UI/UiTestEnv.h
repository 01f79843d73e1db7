// Shared set-up of the UI tests: the toolkit application with the layer's render factory over the program's own
// resources folder, and a timer service double on the thread's timers, registered as ITimer for the test's scope.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "Module/ModuleManager.h"
#include "Service/Timer/ITimer.h"
#include "support/SourcePaths.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/SApplication.h"
#include "toolkit/SRenderFactory.h"
#include "toolkit/SResProviderFiles.h"
#include "toolkit/TestDriver.h"
#include "win/Message.h"

namespace uitest {

inline std::string ResourcesDir() { return (std::filesystem::path(vktest::SourceRoot()) / "resources").string(); }

// Pixels of renderings: what a control draws itself, told apart from a plain background.
// The straight-alpha colour of a pixel.
inline toolkit::COLORREF PixelAt(const toolkit::IBitmap& bmp, toolkit::CPoint pt) {
    const uint8_t* p = bmp.GetPixelBits() + (static_cast<size_t>(pt.y) * bmp.Width() + pt.x) * 4;
    return toolkit::RGBA(p[2], p[1], p[0], p[3]);
}
// Whether two colours match within `tolerance` in every channel, alpha included.
inline bool Near(toolkit::COLORREF a, toolkit::COLORREF b, int tolerance = 12) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}
// Pixels of `rc` (clipped to the picture) that differ from `paper` by more than `tolerance`: ink on paper.
inline int InkIn(const toolkit::IBitmap& bmp, const toolkit::CRect& rc, toolkit::COLORREF paper, int tolerance = 60) {
    const toolkit::CRect area = rc.Intersect(toolkit::CRect(0, 0, bmp.Width(), bmp.Height()));
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) n += !Near(PixelAt(bmp, toolkit::CPoint(x, y)), paper, tolerance);
    return n;
}

// ITimer over platform/win thread timers (one-shot and repeating only).
class ThreadTimerDouble : public ITimer {
public:
    static ThreadTimerDouble*& Current() {
        static ThreadTimerDouble* current = nullptr;
        return current;
    }
    ~ThreadTimerDouble() override {
        for (auto& [id, t] : timers_) win::KillTimer(nullptr, id);
    }
    uint64_t SetTimer(int intervalMs, int ticks, TickFunc tick, DoneFunc done) override {
        if (ticks == 1 && !done) return SetOnceTimer(intervalMs, std::move(tick));
        if (ticks <= 0) return SetRepeatTimer(intervalMs, std::move(tick));
        return Add(intervalMs, std::move(tick), false, ticks, std::move(done));
    }
    uint64_t SetTimer(int intervalMs, int ticks, TickFunc tick) override {
        return SetTimer(intervalMs, ticks, std::move(tick), nullptr);
    }
    uint64_t SetRepeatTimer(int intervalMs, TickFunc tick) override { return Add(intervalMs, std::move(tick), false); }
    uint64_t SetOnceTimer(int intervalMs, TickFunc tick) override { return Add(intervalMs, std::move(tick), true); }
    void KillTimer(uint64_t id) override {
        if (timers_.erase(id)) win::KillTimer(nullptr, id);
        killed++;
    }
    // The timers of the calling thread go. Every timer of this double is set on the thread that made it (the test's UI
    // thread); another thread ending, as the database thread does while the thread service unloads, has none, and
    // must not touch the map the UI thread is clearing at the same moment.
    void DropThreadTimers() override {
        if (std::this_thread::get_id() != owner_) return;
        for (auto& [id, t] : timers_) win::KillTimer(nullptr, id);
        timers_.clear();
    }
    uint64_t GetServerTimeStamp() override { return 0; }
    void QueryServerTime(ResultCallback) override {}
    size_t Pending() const { return timers_.size(); }
    int killed = 0;

private:
    const std::thread::id owner_ = std::this_thread::get_id();
    struct Entry {
        TickFunc tick;
        bool once;
        int ticksLeft = -1;  // counted timers: ticks still to come
        DoneFunc done;
    };
    uint64_t Add(int ms, TickFunc tick, bool once, int ticks = -1, DoneFunc done = nullptr) {
        win::UINT_PTR id = win::SetTimer(nullptr, 0, static_cast<win::UINT>(ms), &ThreadTimerDouble::Proc);
        if (!id) return 0;
        timers_[id] = Entry{std::move(tick), once, ticks, std::move(done)};
        return id;
    }
    static void Proc(win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
        ThreadTimerDouble* self = Current();
        if (!self) return;
        auto it = self->timers_.find(id);
        if (it == self->timers_.end()) return;
        TickFunc tick = it->second.tick;
        if (it->second.once) {
            // The real service forgets a one-shot timer after its tick; a kill inside the tick still counts.
            tick(id);
            if (self->timers_.erase(id)) win::KillTimer(nullptr, id);
            return;
        }
        if (it->second.ticksLeft > 0) {
            // A counted timer: its last tick is followed by its completion, and then it is forgotten.
            const bool last = --it->second.ticksLeft == 0;
            DoneFunc done = it->second.done;
            tick(id);
            if (!last) return;
            if (self->timers_.erase(id)) win::KillTimer(nullptr, id);
            if (done) done();
            return;
        }
        tick(id);
    }
    std::map<uint64_t, Entry> timers_;
};

// Makes `timer` the current timer double and registers it as ITimer for the test's module scope.
inline void RegisterTimerDouble(ThreadTimerDouble* timer) {
    ThreadTimerDouble::Current() = timer;
    ModuleManager::Register(
        typeid(ITimer), [] { return static_cast<void*>(static_cast<ITimer*>(ThreadTimerDouble::Current())); },
        [] { return static_cast<IModule*>(nullptr); }, [] { return ThreadTimerDouble::Current() != nullptr; });
}

// The application over the program's resources, the timer double as ITimer, and a clean queue around each test.
class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        toolkit::test::RunUntilIdle();
        RegisterTimerDouble(&timer_);
        app_ =
            std::make_unique<toolkit::SApplication>(std::make_shared<toolkit::SRenderFactory>(), nullptr, "SOUIHOST");
        auto provider = std::make_shared<toolkit::SResProviderFiles>();
        ASSERT_TRUE(provider->Init(ResourcesDir())) << ResourcesDir();
        app_->AddResProvider(provider);
    }
    void TearDown() override {
        toolkit::test::RunUntilIdle();
        app_.reset();
        ThreadTimerDouble::Current() = nullptr;
    }

    ModuleManager::TestScope scope_;
    ThreadTimerDouble timer_;
    std::unique_ptr<toolkit::SApplication> app_;
};

}  // namespace uitest
