// The notify centre: declared events, subscribers, event maps and the queue of events posted from any thread.
#include "toolkit/SNotifyCenter.h"

#include <algorithm>
#include <atomic>

#include "toolkit/ToolkitLog.h"
#include "win/Window.h"

namespace toolkit {

namespace {

// Delivers an event to its subscribers and, if they leave it unhandled, to the event maps in order
// of registration. FireEventSync does this at once; FireEventAsync puts the event in pending_ and
// posts a message to the centre's message-only window, whose WndProc takes it out through
// DeliverPending and fires it. The mutex covers the queue and the window handle; subscribers and
// maps have no lock and stay on the UI thread.
const char kSecondCenter[] = "a second notify centre replaces the first";
const char kUndeclaredEvent[] = "notify centre: event not declared: ";

constexpr win::UINT kDeliverMessage = win::WM_USER + 0x4E43;

std::atomic<SNotifyCenter*> g_center{nullptr};
std::atomic<uint64_t> g_generation{0};

}  // namespace

SNotifyCenter::SNotifyCenter() : generation_(++g_generation) {
    if (g_center.load()) Log(LogLevel::Warning, kSecondCenter);
    hwnd_ = win::CreateWindowEx(win::HWND_MESSAGE, &SNotifyCenter::WndProc, this);
    g_center = this;
}

SNotifyCenter::~SNotifyCenter() {
    SNotifyCenter* self = this;
    // Clears the global pointer only if it still names this centre, so one made later stays
    // reachable.
    g_center.compare_exchange_strong(self, nullptr);
    win::HWND hwnd = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With the handle nulled under the lock, FireEventAsync on another thread refuses events
        // from here on.
        std::swap(hwnd, hwnd_);
        pending_.clear();
    }
    // Wake-ups still queued for the window are dropped with it.
    if (hwnd && win::IsWindow(hwnd)) win::DestroyWindow(hwnd);
}

SNotifyCenter* SNotifyCenter::getSingletonPtr() { return g_center.load(); }

win::LRESULT SNotifyCenter::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM, win::LPARAM lp) {
    if (msg == win::WM_CREATE) {
        // lp is stored as it comes and cast back to the centre below, so it has to be the `this`
        // given at creation.
        win::SetWindowLongPtr(hwnd, win::GWLP_USERDATA, lp);
        return 0;
    }
    auto* self = reinterpret_cast<SNotifyCenter*>(win::GetWindowLongPtr(hwnd, win::GWLP_USERDATA));
    if (msg == win::WM_DESTROY) {
        win::SetWindowLongPtr(hwnd, win::GWLP_USERDATA, 0);
        return 0;
    }
    if (msg == kDeliverMessage && self) self->DeliverPending();
    return 0;
}

int SNotifyCenter::RegisterEventMap(EventMap map) {
    if (!map) return 0;
    int id = nextMap_++;
    maps_.push_back(Map{id, std::make_shared<EventMap>(std::move(map))});
    return id;
}

bool SNotifyCenter::UnregisterEventMap(int registration) {
    auto it = std::find_if(maps_.begin(), maps_.end(), [&](const Map& m) { return m.id == registration; });
    if (it == maps_.end()) return false;
    maps_.erase(it);
    return true;
}

bool SNotifyCenter::FireEventSync(EventArgs& evt) {
    if (!events_.isEventPresent(evt.id)) {
        Log(LogLevel::Warning, kUndeclaredEvent + std::to_string(evt.id));
        return false;
    }
    if (events_.FireEvent(evt)) return true;
    // Maps registered or removed while one runs: the removed ones are skipped, the added ones wait for the next event.
    std::vector<Map> maps = maps_;
    // The copied entries share ownership of their functions, so a map that unregisters itself
    // while running is not destroyed under its own call.
    for (const Map& m : maps) {
        bool present = std::any_of(maps_.begin(), maps_.end(), [&](const Map& x) { return x.id == m.id; });
        if (!present) continue;
        if ((*m.fn)(&evt)) {
            evt.handled++;
            return true;
        }
    }
    // A map may raise handled yet answer false: later maps still run, but the event counts as
    // handled.
    return evt.handled != 0;
}

bool SNotifyCenter::FireEventAsync(std::shared_ptr<EventArgs> evt) {
    if (!evt) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hwnd_) return false;
    pending_.push_back(std::move(evt));
    // One wake-up per event; each delivers the oldest waiting one.
    if (!win::PostMessage(hwnd_, kDeliverMessage, 0, 0)) {
        // The lock is held since the push, so the last entry is still this event.
        pending_.pop_back();
        return false;
    }
    return true;
}

size_t SNotifyCenter::PendingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size();
}

void SNotifyCenter::DeliverPending() {
    std::shared_ptr<EventArgs> evt;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.empty()) return;
        evt = std::move(pending_.front());
        pending_.pop_front();
    }
    // Fired after the lock is released, since a handler may call FireEventAsync, which takes the
    // same non-recursive mutex.
    FireEventSync(*evt);
}

}  // namespace toolkit
