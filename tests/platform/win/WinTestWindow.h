// Test helpers for the message layer: a window whose procedure is a std::function, and a thread that owns such a
// window and runs a message loop until WM_QUIT.
#pragma once

#include <functional>
#include <future>
#include <thread>

#include "win/Message.h"
#include "win/Window.h"

namespace wintest {

using Proc = std::function<win::LRESULT(win::HWND, win::UINT, win::WPARAM, win::LPARAM)>;

struct ProcBox {
    Proc fn;
};

inline win::LRESULT BoxProc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    if (m == win::WM_CREATE) win::SetWindowLongPtr(h, win::GWLP_USERDATA, l);
    auto* box = reinterpret_cast<ProcBox*>(win::GetWindowLongPtr(h, win::GWLP_USERDATA));
    return box && box->fn ? box->fn(h, m, w, l) : 0;
}

// A window on the calling thread.
inline win::HWND MakeWindow(ProcBox* box) { return win::CreateWindowEx(win::HWND_MESSAGE, BoxProc, box); }

// Runs get/translate/dispatch until WM_QUIT on the calling thread.
inline void RunLoop() {
    win::MSG m;
    while (win::GetMessage(&m, nullptr, 0, 0) > 0) {
        win::TranslateMessage(&m);
        win::DispatchMessage(&m);
    }
}

// A thread owning one window and running a loop until WM_QUIT; destroys its window when the loop ends.
class LoopThread {
public:
    explicit LoopThread(Proc fn) {
        box_.fn = std::move(fn);
        std::promise<void> ready;
        thread_ = std::thread([this, &ready] {
            hwnd_ = MakeWindow(&box_);
            tid_ = win::GetCurrentThreadId();
            ready.set_value();
            RunLoop();
            win::DestroyWindow(hwnd_);
        });
        ready.get_future().wait();
    }
    ~LoopThread() { Join(); }
    void Quit() { win::PostMessage(hwnd_, win::WM_QUIT, 0, 0); }
    void Join() {
        if (!thread_.joinable()) return;
        Quit();
        thread_.join();
    }
    win::HWND hwnd() const { return hwnd_; }
    win::DWORD tid() const { return tid_; }

private:
    ProcBox box_;
    std::thread thread_;
    win::HWND hwnd_ = nullptr;
    win::DWORD tid_ = 0;
};

}  // namespace wintest
