// The message-only window through which a registered thread receives its tasks: one per registered thread, owned by
// that thread. It runs each task message and frees the task; when its window is destroyed it frees the tasks still
// queued for it, without running them, and then itself.
//
// Threads: created, run and destroyed on its owner thread only.
#pragma once

#include <functional>
#include <source_location>

#include "win/Message.h"

class DispWnd {
public:
    // The task message: WPARAM kPosted (LPARAM a task posted with win::PostTask, which the window runs or frees) or
    // kSent (LPARAM a Task* the sender owns).
    static constexpr win::UINT kTaskMessage = win::WM_USER + 222;
    static constexpr win::WPARAM kPosted = 0;
    static constexpr win::WPARAM kSent = 1;

    struct Task {
        std::function<void(void*)> fn;
        void* arg = nullptr;
        std::source_location from;
    };
    // Runs a sent or pool task: one that throws is caught and reported with its poster's place.
    static void Run(Task& task);
    // Reports a pool task that will not run.
    static void ReportDropped(const Task& task);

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
