// Message queues, message-only windows, thread timers and paint requests of the Win32 stand-in layer (Message.h,
// Window.h, Paint.h), and the queues' second source of messages (a descriptor such as an X connection).
// One process-wide lock guards queues, windows and timers; procedures always run without it.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "win/Clock.h"
#include "win/DesktopWindow.h"
#include "win/Message.h"
#include "win/Paint.h"
#include "win/Window.h"
#include "win/WindowState.h"
#include "win/XWindowSync.h"

namespace win {
namespace {

// A wait "without limit" still gets a deadline, so that it counts as blocked on a manual clock (ManualClock::
// WaitForBlocked). About 35 years: far beyond any test's advance, small enough for the real clock's arithmetic.
constexpr uint64_t kNoDeadlineMs = uint64_t{1} << 40;
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

struct Queue;

// A message sent from another thread, waiting for the target thread to run it.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<Queue> sender;  // woken when done
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    uint64_t intervalMs = 0;
    uint64_t dueMs = 0;
    TIMERPROC proc = nullptr;
};

// A descriptor whose readiness wakes the queue's owner (SetThreadMessageSource). A watcher thread polls it and
// reports it ready once, then waits until the owner has pumped before it polls again: the owner reads the
// descriptor, the watcher never does.
struct MessageSource {
    int fd = -1;
    int control = -1;  // eventfd: the owner re-arms the watcher through it, and stops it
    std::function<void(bool)> pump;
    bool ready = false;  // under the state lock
    std::atomic<bool> stop{false};
    std::thread watcher;
};

struct Queue {
    DWORD tid = 0;
    bool alive = true;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;  // incoming
    bool quit = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    int paintCount = 0;  // windows of this queue with a part to paint
    std::shared_ptr<MessageSource> source;
    TimedCondition cond;   // the owner waits on it for messages, and, inside SendMessage, for its reply
    bool waiting = false;  // the owner is in its wait for messages (test::IsWaitingForMessages)
    uint64_t wakes = 0;    // times the owner came back from that wait (test::WakeCount)
};

// A window's part to paint (Paint.h): nothing, a rectangle, or the whole client area.
struct PaintArea {
    bool any = false;
    bool whole = false;
    RECT rect;

    void Add(const RECT* r) {
        if (r == nullptr) {
            any = whole = true;
            return;
        }
        if (r->right <= r->left || r->bottom <= r->top) return;
        if (!any) {
            rect = *r;
        } else {
            rect.left = std::min(rect.left, r->left);
            rect.top = std::min(rect.top, r->top);
            rect.right = std::max(rect.right, r->right);
            rect.bottom = std::max(rect.bottom, r->bottom);
        }
        any = true;
    }
};

struct Window {
    HWND hwnd = nullptr;
    DWORD tid = 0;
    std::shared_ptr<Queue> queue;
    WNDPROC proc = nullptr;
    HWND parent = nullptr;
    LONG_PTR userData = 0;
    bool destroying = false;
    PaintArea update;    // to paint
    PaintArea painting;  // handed to the WM_PAINT being dispatched
    int paintDepth = 0;  // WM_PAINT dispatches under way
};

struct State {
    std::mutex mutex;
    std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
    std::unordered_map<HWND, std::shared_ptr<Window>> windows;
    uintptr_t nextHandle = 0x10000;
    uint32_t nextTimerId = 0;
};

State& TheState() {
    static State* state = new State;  // never destroyed: threads may still post during static destruction
    return *state;
}

void EndThreadQueue();

// Owns the calling thread's queue; ending the thread destroys its windows and releases its waiting senders.
struct ThreadQueueHolder {
    std::shared_ptr<Queue> queue;
    ~ThreadQueueHolder() {
        if (queue) EndThreadQueue();
    }
};
thread_local ThreadQueueHolder t_queue;

DWORD CurrentTid() {
    thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
    return tid;
}

// The calling thread's queue, made on first use. Needs the state lock.
std::shared_ptr<Queue> CurrentQueueLocked(State& s) {
    if (!t_queue.queue) {
        auto q = std::make_shared<Queue>();
        q->tid = CurrentTid();
        s.queues[q->tid] = q;
        t_queue.queue = q;
    }
    return t_queue.queue;
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = static_cast<DWORD>(NowMs());
    return m;
}

void CompleteLocked(const std::shared_ptr<SentMessage>& m, LRESULT result) {
    m->result = result;
    m->done = true;
    if (m->sender) m->sender->cond.NotifyAll();
}

bool InRange(UINT message, UINT min, UINT max) { return (min == 0 && max == 0) || (message >= min && message <= max); }

bool Matches(const MSG& m, HWND filter, UINT min, UINT max) {
    if (filter == kThreadMessagesOnly) {
        if (m.hwnd) return false;
    } else if (filter && m.hwnd != filter) {
        return false;
    }
    return InRange(m.message, min, max);
}

bool TimerMatches(const Timer& t, HWND filter, UINT min, UINT max) {
    if (filter == kThreadMessagesOnly) {
        if (t.hwnd) return false;
    } else if (filter && t.hwnd != filter) {
        return false;
    }
    return InRange(WM_TIMER, min, max);
}

bool HasPosted(const Queue& q, HWND filter, UINT min, UINT max) {
    return std::any_of(q.posted.begin(), q.posted.end(), [&](const MSG& m) { return Matches(m, filter, min, max); });
}

// A window of the queue that waits for WM_PAINT and matches the filter, or null. Needs the state lock.
HWND PaintPendingLocked(State& s, const Queue& q, HWND filter, UINT min, UINT max) {
    if (q.paintCount == 0 || filter == kThreadMessagesOnly || !InRange(WM_PAINT, min, max)) return nullptr;
    for (auto& [hwnd, w] : s.windows) {
        if (w->tid == q.tid && w->update.any && (!filter || filter == hwnd)) return hwnd;
    }
    return nullptr;
}

void Rearm(const MessageSource& source) {
    const uint64_t one = 1;
    ssize_t written = write(source.control, &one, sizeof(one));
    (void)written;  // an eventfd counter cannot overflow from these writes
}

// Polls the source's descriptor and reports it ready to the queue's owner, once per re-arm.
void WatchSource(const std::shared_ptr<MessageSource>& source, const std::shared_ptr<Queue>& q) {
    bool armed = true;
    for (;;) {
        pollfd fds[2] = {{source->control, POLLIN, 0}, {source->fd, POLLIN, 0}};
        if (poll(fds, armed ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            ssize_t got = read(source->control, &count, sizeof(count));
            (void)got;
            if (source->stop.load()) return;
            armed = true;
        }
        if (armed && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            armed = false;
            State& s = TheState();
            std::lock_guard<std::mutex> lock(s.mutex);
            source->ready = true;
            q->cond.NotifyAll();
        }
    }
}

void StopSource(const std::shared_ptr<MessageSource>& source) {
    if (!source) return;
    source->stop = true;
    Rearm(*source);
    if (source->watcher.joinable()) source->watcher.join();
    close(source->control);
}

// Lets the calling thread's source turn what waits on its descriptor into messages. Called with the state lock
// held; runs the pump without it.
void PumpSource(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Queue>& q) {
    std::shared_ptr<MessageSource> source = q->source;
    if (!source) return;
    const bool ready = source->ready;
    source->ready = false;
    lock.unlock();
    source->pump(ready);
    if (ready) Rearm(*source);
    lock.lock();
}

// Runs the messages other threads sent to this thread. Answers whether it ran any.
bool RunIncomingSends(std::unique_lock<std::mutex>& lock, State& s, const std::shared_ptr<Queue>& q) {
    bool ran = false;
    while (!q->sent.empty()) {
        std::shared_ptr<SentMessage> m = q->sent.front();
        q->sent.pop_front();
        auto it = s.windows.find(m->hwnd);
        if (it == s.windows.end() || it->second->tid != q->tid) {
            CompleteLocked(m, 0);
            continue;
        }
        WNDPROC proc = it->second->proc;
        lock.unlock();
        LRESULT result = proc(m->hwnd, m->msg, m->wParam, m->lParam);
        lock.lock();
        CompleteLocked(m, result);
        ran = true;
    }
    return ran;
}

// Takes (or looks at) the next message of the calling thread. Answers true with *out filled, or false when `wait`
// is off and nothing is there.
bool Fetch(MSG* out, HWND filter, UINT min, UINT max, bool remove, bool wait) {
    State& s = TheState();
    std::unique_lock<std::mutex> lock(s.mutex);
    std::shared_ptr<Queue> q = CurrentQueueLocked(s);
    for (;;) {
        PumpSource(lock, q);
        if (RunIncomingSends(lock, s, q)) continue;
        auto it = std::find_if(q->posted.begin(), q->posted.end(),
                               [&](const MSG& m) { return Matches(m, filter, min, max); });
        if (it != q->posted.end()) {
            *out = *it;
            if (remove) q->posted.erase(it);
            return true;
        }
        if (q->quit && (filter == nullptr || filter == kThreadMessagesOnly) && InRange(WM_QUIT, min, max)) {
            *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0);
            if (remove) q->quit = false;
            return true;
        }
        // WM_PAINT stays queued until it is dispatched.
        if (HWND paint = PaintPendingLocked(s, *q, filter, min, max)) {
            *out = MakeMsg(paint, WM_PAINT, 0, 0);
            return true;
        }
        const uint64_t now = NowMs();
        Timer* next = nullptr;
        for (Timer& t : q->timers) {
            if (TimerMatches(t, filter, min, max) && (!next || t.dueMs < next->dueMs)) next = &t;
        }
        if (next && next->dueMs <= now) {
            // One WM_TIMER however late: the next one is due a full interval after this one is taken.
            *out = MakeMsg(next->hwnd, WM_TIMER, next->id, reinterpret_cast<LPARAM>(next->proc));
            if (remove) next->dueMs = now + next->intervalMs;
            return true;
        }
        if (!wait) return false;
        const uint64_t deadline = next ? next->dueMs : now + kNoDeadlineMs;
        // The lock is let go only inside the wait, so a thread that sees `waiting` under it sees the owner asleep.
        q->waiting = true;
        q->cond.WaitUntil(lock, deadline, [&] {
            return !q->sent.empty() || q->quit || HasPosted(*q, filter, min, max) || (q->source && q->source->ready) ||
                   PaintPendingLocked(s, *q, filter, min, max);
        });
        q->waiting = false;
        ++q->wakes;
    }
}

void EndThreadQueue() {
    State& s = TheState();
    std::shared_ptr<Queue> q = t_queue.queue;
    std::vector<HWND> owned;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (auto& [hwnd, w] : s.windows) {
            if (w->tid == q->tid && !w->destroying) owned.push_back(hwnd);
        }
    }
    std::sort(owned.rbegin(), owned.rend());  // newest first
    for (HWND hwnd : owned) DestroyWindow(hwnd);

    std::shared_ptr<MessageSource> source;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        source = std::move(q->source);
    }
    StopSource(source);

    std::lock_guard<std::mutex> lock(s.mutex);
    q->alive = false;
    for (auto& m : q->sent) CompleteLocked(m, 0);
    q->sent.clear();
    q->posted.clear();
    q->timers.clear();
    auto it = s.queues.find(q->tid);
    if (it != s.queues.end() && it->second == q) s.queues.erase(it);
    t_queue.queue.reset();
}

}  // namespace

DWORD GetCurrentThreadId() { return CurrentTid(); }

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::shared_ptr<Queue> q;
    if (!hwnd) {
        q = CurrentQueueLocked(s);
    } else {
        auto it = s.windows.find(hwnd);
        if (it == s.windows.end()) return 0;
        q = it->second->queue;
    }
    if (!q->alive) return 0;
    q->posted.push_back(MakeMsg(hwnd, msg, wParam, lParam));
    q->cond.NotifyAll();
    return 1;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.queues.find(threadId);
    if (it == s.queues.end() || !it->second->alive) return 0;
    it->second->posted.push_back(MakeMsg(nullptr, msg, wParam, lParam));
    it->second->cond.NotifyAll();
    return 1;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    State& s = TheState();
    std::unique_lock<std::mutex> lock(s.mutex);
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end()) return 0;
    std::shared_ptr<Window> target = it->second;
    std::shared_ptr<Queue> self = CurrentQueueLocked(s);
    if (target->tid == self->tid) {
        WNDPROC proc = target->proc;
        lock.unlock();
        return proc(hwnd, msg, wParam, lParam);
    }
    if (!target->queue->alive) return 0;
    auto m = std::make_shared<SentMessage>();
    m->hwnd = hwnd;
    m->msg = msg;
    m->wParam = wParam;
    m->lParam = lParam;
    m->sender = self;
    target->queue->sent.push_back(m);
    target->queue->cond.NotifyAll();
    for (;;) {
        if (m->done) return m->result;
        if (RunIncomingSends(lock, s, self)) continue;
        self->cond.WaitUntil(lock, NowMs() + kNoDeadlineMs, [&] { return m->done || !self->sent.empty(); });
    }
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax) {
    if (!msg) return -1;
    if (hwnd && hwnd != kThreadMessagesOnly && !IsWindow(hwnd)) return -1;
    Fetch(msg, hwnd, msgFilterMin, msgFilterMax, true, true);
    return msg->message == WM_QUIT ? 0 : 1;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeMsg) {
    if (!msg) return 0;
    return Fetch(msg, hwnd, msgFilterMin, msgFilterMax, (removeMsg & PM_REMOVE) != 0, false) ? 1 : 0;
}

BOOL TranslateMessage(const MSG*) { return 0; }

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    State& s = TheState();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only a timer that is still set on this thread with this procedure runs.
        std::shared_ptr<Queue> q = t_queue.queue;
        if (!q) return 0;
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        bool live = std::any_of(q->timers.begin(), q->timers.end(), [&](const Timer& t) {
            return t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc;
        });
        lock.unlock();
        if (live) proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (!msg->hwnd) return 0;
    auto it = s.windows.find(msg->hwnd);
    if (it == s.windows.end() || it->second->tid != CurrentTid()) return 0;
    std::shared_ptr<Window> w = it->second;
    if (msg->message != WM_PAINT) {
        lock.unlock();
        return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    }
    // The part to paint goes to this message: what is invalidated while it runs asks for another one.
    if (w->update.any) w->queue->paintCount--;
    w->painting = w->update;
    w->update = PaintArea();
    w->paintDepth++;
    lock.unlock();
    LRESULT result = w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    lock.lock();
    if (--w->paintDepth == 0) w->painting = PaintArea();
    return result;
}

void PostQuitMessage(int exitCode) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::shared_ptr<Queue> q = CurrentQueueLocked(s);
    q->quit = true;
    q->quitCode = exitCode;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapseMs, TIMERPROC proc) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::shared_ptr<Queue> q = CurrentQueueLocked(s);
    const uint64_t interval = std::clamp<UINT>(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    const uint64_t due = NowMs() + interval;
    if (hwnd) {
        auto it = s.windows.find(hwnd);
        if (it == s.windows.end() || it->second->tid != q->tid) return 0;
    }
    if (hwnd || idEvent) {
        for (Timer& t : q->timers) {
            if (t.hwnd == hwnd && t.id == idEvent) {
                t.intervalMs = interval;
                t.dueMs = due;
                t.proc = proc;
                return hwnd ? 1 : idEvent;
            }
        }
    }
    Timer t;
    t.hwnd = hwnd;
    t.intervalMs = interval;
    t.dueMs = due;
    t.proc = proc;
    if (hwnd) {
        t.id = idEvent;
    } else {
        if (++s.nextTimerId == 0) ++s.nextTimerId;
        t.id = s.nextTimerId;
    }
    q->timers.push_back(t);
    return hwnd ? 1 : t.id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR idEvent) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::shared_ptr<Queue> q = t_queue.queue;
    if (!q) return 0;
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == idEvent; });
    if (it == q->timers.end()) return 0;
    q->timers.erase(it);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Windows

HWND CreateWindowEx(HWND parent, WNDPROC proc, void* createParam) {
    if (!proc) return nullptr;
    State& s = TheState();
    HWND hwnd;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto w = std::make_shared<Window>();
        w->queue = CurrentQueueLocked(s);
        w->tid = w->queue->tid;
        w->proc = proc;
        w->parent = parent;
        w->hwnd = reinterpret_cast<HWND>(s.nextHandle);
        s.nextHandle += 4;
        hwnd = w->hwnd;
        s.windows[hwnd] = w;
    }
    if (proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(createParam)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    State& s = TheState();
    std::unique_lock<std::mutex> lock(s.mutex);
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end()) return 0;
    std::shared_ptr<Window> w = it->second;
    if (w->tid != CurrentTid() || w->destroying) return 0;
    w->destroying = true;
    lock.unlock();
    // Owned windows go first, newest first, so their destroy handling still finds their owner whole.
    for (HWND owned : GetOwnedWindows(hwnd)) DestroyWindow(owned);
    w->proc(hwnd, WM_DESTROY, 0, 0);
    w->proc(hwnd, WM_NCDESTROY, 0, 0);
    lock.lock();
    s.windows.erase(hwnd);
    Queue& q = *w->queue;
    if (w->update.any) q.paintCount--;
    w->update = PaintArea();
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                   q.posted.end());
    for (auto sit = q.sent.begin(); sit != q.sent.end();) {
        if ((*sit)->hwnd == hwnd) {
            CompleteLocked(*sit, 0);
            sit = q.sent.erase(sit);
        } else {
            ++sit;
        }
    }
    q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                   q.timers.end());
    lock.unlock();
    xsync::Destroyed(hwnd);
    return 1;
}

BOOL IsWindow(HWND hwnd) {
    if (XServer::IsWindowHandle(hwnd)) {
        XServer* server = XServer::Instance();
        return server != nullptr && server->Exists(XServer::WindowOf(hwnd)) ? 1 : 0;
    }
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.windows.count(hwnd) ? 1 : 0;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    if (XWindowFacts x; XServer::IsWindowHandle(hwnd)) {
        if (!XWindowFactsOf(hwnd, &x)) return 0;
        if (processId) *processId = x.pid;
        return x.pid != 0 ? x.pid : 1;
    }
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end()) return 0;
    if (processId) *processId = static_cast<DWORD>(getpid());
    return it->second->tid;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    if (index != GWLP_USERDATA) return 0;
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end()) return 0;
    LONG_PTR old = it->second->userData;
    it->second->userData = value;
    return old;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    if (index != GWLP_USERDATA) return 0;
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(hwnd);
    return it == s.windows.end() ? 0 : it->second->userData;
}

namespace test {

size_t QueueCount() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.queues.size();
}

size_t PendingMessageCount(DWORD threadId) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.queues.find(threadId);
    return it == s.queues.end() ? 0 : it->second->posted.size() + it->second->sent.size();
}

size_t TimerCount(DWORD threadId) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.queues.find(threadId);
    return it == s.queues.end() ? 0 : it->second->timers.size();
}

bool IsWaitingForMessages(DWORD threadId) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.queues.find(threadId);
    return it != s.queues.end() && it->second->waiting;
}

uint64_t WakeCount(DWORD threadId) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.queues.find(threadId);
    return it == s.queues.end() ? 0 : it->second->wakes;
}

size_t WindowCount() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.windows.size();
}

}  // namespace test

}  // namespace win

// ---------------------------------------------------------------------------------------------------------------
// The wait for "an event or any queued message" (win/PollableEvent.h).

#include "win/PollableEvent.h"

namespace win {

void EnsureThreadQueue() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    CurrentQueueLocked(s);
}

uint32_t MsgWaitForEvent(PollableEvent& event, uint32_t timeoutMs) {
    State& s = TheState();
    std::shared_ptr<Queue> q;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        q = CurrentQueueLocked(s);
    }
    // Setting the event wakes this queue's waiter; the state lock taken first means no wake-up is lost.
    uint64_t waker = event.AddWaker([q] {
        State& st = TheState();
        { std::lock_guard<std::mutex> lock(st.mutex); }
        q->cond.NotifyAll();
    });
    uint32_t result = WAIT_TIMEOUT;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        auto inputWaiting = [&] {
            if (!q->sent.empty() || !q->posted.empty() || q->quit || q->paintCount > 0) return true;
            if (q->source && q->source->ready) return true;
            const uint64_t now = NowMs();
            for (const Timer& t : q->timers)
                if (t.dueMs <= now) return true;
            return false;
        };
        auto ready = [&] { return event.IsSignalled() || inputWaiting(); };
        const uint64_t now = NowMs();
        uint64_t deadline = timeoutMs == INFINITE ? now + kNoDeadlineMs : now + timeoutMs;
        for (;;) {
            uint64_t wakeAt = deadline;
            for (const Timer& t : q->timers) wakeAt = std::min(wakeAt, t.dueMs);
            q->cond.WaitUntil(lock, wakeAt, ready);
            if (event.IsSignalled()) {
                result = WAIT_OBJECT_0;
                break;
            }
            if (inputWaiting()) {
                result = WAIT_INPUT;
                break;
            }
            if (NowMs() >= deadline) break;
        }
    }
    event.RemoveWaker(waker);
    return result;
}

}  // namespace win

// ---------------------------------------------------------------------------------------------------------------
// Paint requests (win/Paint.h) and the queue's second source (win/XWindowSync.h).

namespace win {

BOOL InvalidateRect(HWND hwnd, const RECT* rect) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end()) return 0;
    Window& w = *it->second;
    const bool had = w.update.any;
    w.update.Add(rect);
    if (!had && w.update.any) {
        w.queue->paintCount++;
        w.queue->cond.NotifyAll();
    }
    return 1;
}

namespace {

// The rectangle of a part to paint, the whole client area resolved (outside the state lock).
RECT Resolve(HWND hwnd, const PaintArea& area) {
    if (!area.any) return RECT{};
    if (!area.whole) return area.rect;
    RECT client;
    GetClientRect(hwnd, &client);
    return client;
}

}  // namespace

BOOL GetUpdateRect(HWND hwnd, RECT* rect) {
    PaintArea area;
    {
        State& s = TheState();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.windows.find(hwnd);
        if (it == s.windows.end()) return 0;
        area = it->second->update;
    }
    if (rect) *rect = Resolve(hwnd, area);
    return area.any ? 1 : 0;
}

BOOL BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    if (!paint) return 0;
    PaintArea area;
    {
        State& s = TheState();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.windows.find(hwnd);
        if (it == s.windows.end() || it->second->tid != CurrentTid()) return 0;
        Window& w = *it->second;
        if (w.paintDepth > 0) {
            area = w.painting;
        } else {
            area = w.update;
            if (w.update.any) w.queue->paintCount--;
            w.update = PaintArea();
        }
    }
    paint->rcPaint = Resolve(hwnd, area);
    return 1;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) { return paint && IsWindow(hwnd) ? 1 : 0; }

void SetThreadMessageSource(int fd, std::function<void(bool)> pump) {
    State& s = TheState();
    std::shared_ptr<MessageSource> old;
    std::shared_ptr<Queue> q;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        q = CurrentQueueLocked(s);
        old = std::move(q->source);
    }
    StopSource(old);
    if (fd < 0 || !pump) return;
    auto source = std::make_shared<MessageSource>();
    source->fd = fd;
    source->control = eventfd(0, EFD_CLOEXEC);
    if (source->control < 0) return;
    source->pump = std::move(pump);
    source->watcher = std::thread([source, q] { WatchSource(source, q); });
    std::lock_guard<std::mutex> lock(s.mutex);
    q->source = std::move(source);
}

}  // namespace win
