// The task window of a registered thread: runs task messages, frees dropped ones, deletes itself with its window.
#include "Service/Thread/DispWnd.h"

#include <memory>

#include "win/Window.h"

DispWnd* DispWnd::Create() {
    auto* wnd = new DispWnd;
    if (!win::CreateWindowEx(win::HWND_MESSAGE, &DispWnd::Proc, wnd)) {
        return nullptr;  // a refused creation still ran WM_NCDESTROY, which deleted `wnd`
    }
    return wnd;
}

win::LRESULT DispWnd::Proc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
    if (msg == win::WM_CREATE) {
        auto* self = reinterpret_cast<DispWnd*>(lParam);
        self->hwnd_ = hwnd;
        win::SetWindowLongPtr(hwnd, win::GWLP_USERDATA, lParam);
        return 0;
    }
    auto* self = reinterpret_cast<DispWnd*>(win::GetWindowLongPtr(hwnd, win::GWLP_USERDATA));
    if (!self) return 0;
    if (msg == kTaskMessage) {
        auto* task = reinterpret_cast<Task*>(lParam);
        if (!task) return 0;
        if (wParam == kSent) {
            if (task->fn) task->fn(task->arg);
            return 1;
        }
        std::unique_ptr<Task> owned(task);
        if (owned->fn) owned->fn(owned->arg);
        return 1;
    }
    if (msg == win::WM_NCDESTROY) {
        self->DropQueuedTasks();
        win::SetWindowLongPtr(hwnd, win::GWLP_USERDATA, 0);
        delete self;
    }
    return 0;
}

void DispWnd::DropQueuedTasks() {
    win::MSG msg;
    while (win::PeekMessage(&msg, hwnd_, kTaskMessage, kTaskMessage, win::PM_REMOVE)) {
        if (msg.wParam == kPosted) delete reinterpret_cast<Task*>(msg.lParam);
    }
}
