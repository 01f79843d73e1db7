// Waiting helpers for thread tests: bounded real-time waits for states other threads reach on their own, and a
// pump for the test's own (UI) thread.
#pragma once

#include <chrono>
#include <thread>

#include "win/Message.h"

namespace trdtest {

// Runs the calling thread's waiting messages.
inline void PumpOnce() {
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
        win::TranslateMessage(&msg);
        win::DispatchMessage(&msg);
    }
}

// Runs get/translate/dispatch on the calling thread until WM_QUIT.
inline void RunLoop() {
    win::MSG msg;
    while (win::GetMessage(&msg, nullptr, 0, 0) > 0) {
        win::TranslateMessage(&msg);
        win::DispatchMessage(&msg);
    }
}

// Pumps the calling thread's messages until `pred` holds (at most ten seconds of real time).
template <typename Pred>
bool PumpUntil(Pred pred) {
    for (int i = 0; i < 10000; ++i) {
        PumpOnce();
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

}  // namespace trdtest
