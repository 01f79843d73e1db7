// Message loop over platform/win's per-thread queue, with idle handlers and message filters.
#include "toolkit/SMessageLoop.h"

#include <algorithm>

#include "toolkit/IMsgLoopFactory.h"
#include "toolkit/SHostWnd.h"
#include "win/WindowState.h"

namespace toolkit {

namespace {
// Takes messages from the thread's queue one at a time and hands each to the keyboard hooks, then
// the filters, then dispatch. Before it blocks, a round draws awaited first frames and runs the
// idle handlers for as long as they ask for more and the queue stays empty. Run tests quit_ after
// the steps that can run handler code, so Quit works from inside a handler. Filters and idle
// handlers are held as raw pointers, so they have to be removed before they are deleted.
constexpr win::UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr win::UINT WM_SYSTIMER = 0x0118;
}  // namespace

std::unique_ptr<SMessageLoop> SMsgLoopFactory::CreateMsgLoop() { return std::make_unique<SMessageLoop>(); }

bool SMessageLoop::AddMessageFilter(IMessageFilter* filter) {
    if (!filter || std::find(msgFilters_.begin(), msgFilters_.end(), filter) != msgFilters_.end()) return false;
    msgFilters_.push_back(filter);
    return true;
}

bool SMessageLoop::RemoveMessageFilter(IMessageFilter* filter) {
    auto it = std::find(msgFilters_.begin(), msgFilters_.end(), filter);
    if (it == msgFilters_.end()) return false;
    msgFilters_.erase(it);
    return true;
}

bool SMessageLoop::AddIdleHandler(IIdleHandler* handler) {
    if (!handler || std::find(idleHandlers_.begin(), idleHandlers_.end(), handler) != idleHandlers_.end()) {
        return false;
    }
    idleHandlers_.push_back(handler);
    return true;
}

bool SMessageLoop::RemoveIdleHandler(IIdleHandler* handler) {
    auto it = std::find(idleHandlers_.begin(), idleHandlers_.end(), handler);
    if (it == idleHandlers_.end()) return false;
    idleHandlers_.erase(it);
    return true;
}

bool SMessageLoop::PreTranslateMessage(win::MSG* msg) {
    // Walks a copy because a filter may add or remove entries while it runs, which would
    // invalidate iterators into msgFilters_. A filter removed meanwhile is still called for this
    // message.
    std::vector<IMessageFilter*> filters = msgFilters_;
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
        if (*it && (*it)->PreTranslateMessage(msg)) return true;
    }
    return false;
}

bool SMessageLoop::OnIdle(int /*idleCount*/) {
    std::vector<IIdleHandler*> handlers = idleHandlers_;
    bool more = false;
    for (IIdleHandler* h : handlers) {
        if (h && h->OnIdle()) more = true;
    }
    return more;
}

int SMessageLoop::Run() {
    bool doIdle = true;
    int idleCount = 0;
    running_ = true;
    quit_ = false;
    for (;;) {
        DrawFirstFramesWhenQueueEmpty();
        while (doIdle && !win::PeekMessage(&msg_, nullptr, 0, 0, win::PM_NOREMOVE)) {
            // Once no handler wants more, idle work rests until IsIdleMessage accepts a message
            // and sets doIdle again.
            if (!OnIdle(idleCount++)) doIdle = false;
            if (quit_) break;
        }
        if (quit_) break;
        int ret = win::GetMessage(&msg_, nullptr, 0, 0);
        // Tested before dispatch, so the WM_NULL posted by Quit merely ends the wait and is not
        // handled.
        if (quit_) break;
        if (ret == -1) continue;
        if (ret == 0) break;
        OnMsg(&msg_);
        if (IsIdleMessage(&msg_)) {
            doIdle = true;
            idleCount = 0;
        }
        if (quit_) break;
    }
    running_ = false;
    return static_cast<int>(msg_.wParam);
}

void SMessageLoop::DrawFirstFramesWhenQueueEmpty() {
    if (!SHostWnd::FirstFramesAwaited()) return;
    win::MSG waiting;
    if (win::PeekMessage(&waiting, nullptr, 0, 0, win::PM_NOREMOVE)) return;
    SHostWnd::DrawFirstFrames();
}

void SMessageLoop::Quit() {
    // Quit has no effect ahead of Run, which also clears quit_ when it starts.
    if (!running_) return;
    quit_ = true;
    // Wake the loop if it waits for a message.
    win::PostMessage(nullptr, win::WM_NULL, 0, 0);
}

void SMessageLoop::OnMsg(win::MSG* msg) {
    if (win::CallKeyboardHooks(*msg)) return;
    if (PreTranslateMessage(msg)) return;
    win::TranslateMessage(msg);
    win::DispatchMessage(msg);
}

bool SMessageLoop::IsIdleMessage(const win::MSG* msg) {
    // Kept per thread, so nested loops on one thread share it. Of two mouse moves with the same
    // lParam in a row, the first answers true and the second false.
    static thread_local win::LPARAM lastPos = 0;
    static thread_local win::UINT lastMouseMsg = 0;
    if (msg->message == win::WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
        if (msg->message == lastMouseMsg && msg->lParam == lastPos) return false;
        lastMouseMsg = msg->message;
        lastPos = msg->lParam;
        return true;
    }
    return msg->message != win::WM_PAINT && msg->message != WM_SYSTIMER;
}

}  // namespace toolkit
