// The task window of a registered thread: runs task messages, frees dropped ones, deletes itself with its window.
#include "Service/Thread/DispWnd.h"

#include <exception>

#include "win/PostTask.h"
#include "win/TaskReport.h"
#include "win/Window.h"

namespace {
const char kQueue[] = "thread service";
const char kUnknownException[] = "an exception that is not a std::exception";
}  // namespace

DispWnd* DispWnd::Create() {
    auto* wnd = new DispWnd;
    if (!win::CreateWindowEx(win::HWND_MESSAGE, &DispWnd::Proc, wnd)) {
        return nullptr;  // a refused creation still ran WM_NCDESTROY, which deleted `wnd`
    }
    return wnd;
}

win::LRESULT DispWnd::Proc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
    // The object's address arrives as LPARAM and is stored in the window, where later messages
    // find it. Messages outside the span from WM_CREATE to WM_NCDESTROY find null and get 0.
    if (msg == win::WM_CREATE) {
        auto* self = reinterpret_cast<DispWnd*>(lParam);
        self->hwnd_ = hwnd;
        win::SetWindowLongPtr(hwnd, win::GWLP_USERDATA, lParam);
        return 0;
    }
    auto* self = reinterpret_cast<DispWnd*>(win::GetWindowLongPtr(hwnd, win::GWLP_USERDATA));
    if (!self) return 0;
    if (msg == kTaskMessage) {
        if (!lParam) return 0;
        // The sender waits in SendMessage and owns the Task, so it is run but not freed. The
        // result 1 is how ThreadService::Send learns that it ran.
        if (wParam == kSent) {
            Run(*reinterpret_cast<Task*>(lParam));
            return 1;
        }
        win::RunTaskMessage(lParam);
        return 1;
    }
    if (msg == win::WM_NCDESTROY) {
        // The queue is emptied while the window handle is still usable, and the stored pointer is
        // cleared before the object goes.
        self->DropQueuedTasks();
        win::SetWindowLongPtr(hwnd, win::GWLP_USERDATA, 0);
        delete self;
    }
    return 0;
}

void DispWnd::DropQueuedTasks() {
    win::MSG msg;
    while (win::PeekMessage(&msg, hwnd_, kTaskMessage, kTaskMessage, win::PM_REMOVE)) {
        if (msg.wParam == kPosted) win::DropTaskMessage(msg.lParam);
    }
}

void DispWnd::Run(Task& task) {
    // Calling an empty std::function would throw, so it is skipped.
    if (!task.fn) return;
    // Exceptions stop here, so the thread's message loop or the pool's worker goes on to its next
    // task.
    try {
        task.fn(task.arg);
    } catch (const std::exception& e) {
        win::ReportTask(kQueue, task.from, win::ThrewText(e.what()));
    } catch (...) {
        win::ReportTask(kQueue, task.from, win::ThrewText(kUnknownException));
    }
}

void DispWnd::ReportDropped(const Task& task) { win::ReportTask(kQueue, task.from, win::kDroppedText); }
