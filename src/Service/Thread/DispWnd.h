// The message-only window through which a registered thread receives its tasks: one per registered thread, owned by
// that thread. It runs each task message and frees the task; when its window is destroyed it frees the tasks still
// queued for it, without running them, and then itself.
//
// Threads: created, run and destroyed on its owner thread only.
#pragma once

#include <functional>

#include "win/Message.h"

class DispWnd {
public:
    // The task message: LPARAM is a Task*; WPARAM kPosted (the window frees the task) or kSent (the sender does).
    static constexpr win::UINT kTaskMessage = win::WM_USER + 222;
    static constexpr win::WPARAM kPosted = 0;
    static constexpr win::WPARAM kSent = 1;

    struct Task {
        std::function<void(void*)> fn;
        void* arg = nullptr;
    };

    // Makes the window on the calling thread; null when the window cannot be made.
    static DispWnd* Create();

    win::HWND hwnd() const { return hwnd_; }

private:
    DispWnd() = default;
    ~DispWnd() = default;
    static win::LRESULT Proc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
    void DropQueuedTasks();

    win::HWND hwnd_ = nullptr;
};
