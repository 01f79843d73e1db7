// The program's window interface: a second base of every host window that the window registry keeps.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>

#include "Module/HandlerList.h"

class IWnd {
public:
    virtual ~IWnd() = default;
    // Each window decides how it closes; the native window is destroyed and destroyHandlers fire.
    virtual void Close() = 0;
    // Flag 0 carries an IAclToken in `arg` and re-applies the access rules; other flags belong to their senders.
    virtual void Notify(int flag, intptr_t arg) {
        (void)flag;
        (void)arg;
    }

    // Fired once, when the window handles WM_DESTROY.
    HandlerList<void()> destroyHandlers;
};
