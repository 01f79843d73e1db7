// The message loop of a UI thread (and of each modal dialog, nested on the same thread's queue): takes messages
// from platform/win's queue, lets filters and keyboard hooks see them, dispatches them, and while the queue is empty
// draws the first frame of newly shown host windows and runs idle handlers.
// Owned by and used on one UI thread only. Idle handlers and filters are not owned.
#pragma once

#include <cstddef>
#include <vector>

#include "toolkit/IIdleHandler.h"
#include "toolkit/IMessageFilter.h"
#include "win/Message.h"

namespace toolkit {

class SMessageLoop {
public:
    SMessageLoop() = default;
    virtual ~SMessageLoop() = default;
    SMessageLoop(const SMessageLoop&) = delete;
    SMessageLoop& operator=(const SMessageLoop&) = delete;

    // Add answers false for null or an entry already present; Remove answers whether it was present.
    bool AddMessageFilter(IMessageFilter* filter);
    bool RemoveMessageFilter(IMessageFilter* filter);
    bool AddIdleHandler(IIdleHandler* handler);
    bool RemoveIdleHandler(IIdleHandler* handler);

    // Filters, the last added first; true when one handled the message.
    virtual bool PreTranslateMessage(win::MSG* msg);
    // Calls every idle handler (null entries skipped); answers true when at least one answered true.
    virtual bool OnIdle(int idleCount);
    // Runs until WM_QUIT or Quit; answers the last message's wParam.
    virtual int Run();

    bool IsRunning() const { return running_; }
    bool IsQuitRequested() const { return quit_; }
    // Asks a running loop to end after the message it handles now; wakes a loop waiting for messages.
    void Quit();
    // Handles one taken message: keyboard hooks, PreTranslateMessage, then translate and dispatch.
    void OnMsg(win::MSG* msg);
    // False for messages that come back by themselves (repeated mouse moves at the same place, paint, system
    // timers), which must not restart idle processing.
    static bool IsIdleMessage(const win::MSG* msg);

protected:
    // Draws the first frame of the thread's newly shown host windows when no message waits (SHostWnd); every loop's
    // Run calls it before it looks for idle work.
    static void DrawFirstFramesWhenQueueEmpty();
    void SetRunning(bool running) { running_ = running; }
    void SetQuitRequested(bool quit) { quit_ = quit; }
    win::MSG& LastMessage() { return msg_; }
    const std::vector<IIdleHandler*>& IdleHandlers() const { return idleHandlers_; }

    std::vector<IMessageFilter*> msgFilters_;
    std::vector<IIdleHandler*> idleHandlers_;
    win::MSG msg_;
    bool running_ = false;
    bool quit_ = false;
};

}  // namespace toolkit
