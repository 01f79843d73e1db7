// The window picker's watch on the picked window's system events (move and size start and end, destruction): one
// object per pick. No system event hook exists here: Start reports success without installing one, so the handler
// never runs and the picker follows its window with its own timer; Stop has nothing to unhook.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "win/Message.h"

constexpr uint32_t EVENT_SYSTEM_MOVESIZESTART = 0x000A;
constexpr uint32_t EVENT_SYSTEM_MOVESIZEEND = 0x000B;
constexpr uint32_t EVENT_OBJECT_DESTROY = 0x8001;

class CWinEventManager {
public:
    // (event id, the window it concerns)
    using EventHandler = std::function<void(uint32_t, win::HWND)>;

    // A new watch (logged with its address).
    static std::unique_ptr<CWinEventManager> get();

    ~CWinEventManager();

    // Watches `events` of `window`, reported to `handler`; answers true (no hook is installed).
    bool Start(const std::vector<uint32_t>& events, win::HWND window, EventHandler handler);
    // Logs the hook and, when one is installed, removes it and forgets the handler and the window.
    void Stop();

    bool IsHooked() const { return m_hWinEventHook != nullptr; }

private:
    CWinEventManager() = default;

    void* m_hWinEventHook = nullptr;
    std::vector<uint32_t> events_;
    win::HWND window_ = nullptr;
    EventHandler handler_;
};
