// Dispatching GLib's default main context from the pump thread, and the watcher that wakes the pump.
#include "browser/view/Pump.h"

#include <glib.h>
#include <poll.h>

#include <cerrno>

namespace browser {
namespace {

constexpr char kWatcherName[] = "browser-pump";
constexpr size_t kInitialPolls = 16;

}  // namespace

Pump::Pump(std::function<void()> wake)
    : wake_(std::move(wake)), polls_(kInitialPolls), interrupt_(win::CreatePollableEvent()), watcher_(kWatcherName) {
    watcher_.Start([this] { Watch(); });
}

Pump::~Pump() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.NotifyAll();
    interrupt_->Set();
    watcher_.Stop();
}

int Pump::Query(int* priority, int* timeout) {
    GMainContext* context = g_main_context_default();
    g_main_context_prepare(context, priority);
    for (;;) {
        const int n = g_main_context_query(context, *priority, timeout, polls_.data(), static_cast<int>(polls_.size()));
        if (n <= static_cast<int>(polls_.size())) return n;
        polls_.resize(static_cast<size_t>(n));
    }
}

int64_t Pump::Run(int maxDispatches, int* dispatched) {
    *dispatched = 0;
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) return 0;
    int timeout = -1;
    int n = 0;
    for (;;) {
        int priority = 0;
        n = Query(&priority, &timeout);
        g_poll(polls_.data(), static_cast<guint>(n), 0);
        if (!g_main_context_check(context, priority, polls_.data(), n)) break;
        g_main_context_dispatch(context);
        if (++*dispatched >= maxDispatches) {
            // At the limit: the caller comes back at once for what may still be ready.
            g_main_context_release(context);
            return 0;
        }
    }
    g_main_context_release(context);
    std::vector<Fd> watched;
    watched.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) watched.push_back({polls_[i].fd, static_cast<short>(polls_[i].events)});
    {
        std::lock_guard<std::mutex> lock(mutex_);
        watched_ = std::move(watched);
        ++generation_;
    }
    changed_.NotifyAll();
    interrupt_->Set();
    return timeout;
}

bool Pump::WaitReady(int timeoutMs) {
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) return false;
    int priority = 0;
    int timeout = -1;
    const int n = Query(&priority, &timeout);
    const int wait = timeout < 0 ? timeoutMs : std::min(timeout, timeoutMs);
    g_poll(polls_.data(), static_cast<guint>(n), wait);
    const bool ready = g_main_context_check(context, priority, polls_.data(), n);
    // A finished check leaves its ready sources to be dispatched before the next prepare.
    if (ready) g_main_context_dispatch(context);
    g_main_context_release(context);
    return ready;
}

void Pump::Watch() {
    uint64_t seen = 0;
    std::vector<pollfd> fds;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.Wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            fds.clear();
            for (const Fd& f : watched_) fds.push_back({f.fd, f.events, 0});
        }
        fds.push_back({interrupt_->Fd(), POLLIN, 0});
        for (;;) {
            // Reset before looking for a newer set: a Run handing one afterwards interrupts the poll below.
            interrupt_->Reset();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_) return;
                if (generation_ != seen) break;
            }
            for (pollfd& f : fds) f.revents = 0;
            int ready = 0;
            do {
                ready = poll(fds.data(), fds.size(), -1);
            } while (ready < 0 && errno == EINTR);
            if (ready <= 0 || fds.back().revents != 0) continue;
            // The pump runs and hands a new set; until then this set has said what it had to say.
            wake_();
            break;
        }
    }
}

}  // namespace browser
