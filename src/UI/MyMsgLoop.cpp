// The program's message loop over the platform queue.
#include "UI/MyMsgLoop.h"

#include "win/KeyboardLayout.h"
#include "win/WindowState.h"

bool MyMsgLoop::PreTranslateMessage(win::MSG* msg) {
    if (msg->message == win::WM_INPUTLANGCHANGEREQUEST) {
        // The message's lParam carries the handle of the requested layout.
        win::ActivateKeyboardLayout(static_cast<uintptr_t>(msg->lParam), win::KLF_REPLACELANG);
        return true;
    }
    return toolkit::SMessageLoop::PreTranslateMessage(msg);
}

bool MyMsgLoop::OnIdle(int /*idleCount*/) {
    std::vector<toolkit::IIdleHandler*> handlers = IdleHandlers();  // a handler may add or remove handlers
    bool more = false;
    for (toolkit::IIdleHandler* handler : handlers) {
        if (handler && handler->OnIdle()) more = true;
    }
    return more;
}

int MyMsgLoop::Run() {
    SetRunning(true);
    SetQuitRequested(false);
    bool doIdle = true;
    int idleCount = 0;
    // A reference to the loop's own record, so the value returned at the end is the wParam of the
    // last message fetched, for WM_QUIT its exit code.
    win::MSG& msg = LastMessage();
    for (;;) {
        DrawFirstFramesWhenQueueEmpty();
        // Only peeks, leaving the message for GetMessage below. Idle rounds go on until a message
        // waits, no handler wants more, or a quit is requested.
        while (doIdle && !win::PeekMessage(&msg, nullptr, 0, 0, win::PM_NOREMOVE)) {
            if (!OnIdle(idleCount++)) doIdle = false;
            if (IsQuitRequested()) break;
        }
        if (IsQuitRequested()) break;
        int ret = win::GetMessage(&msg, nullptr, 0, 0);
        // Handlers can run inside GetMessage and ask to quit; the message just fetched is then not
        // dispatched.
        if (IsQuitRequested()) break;
        if (ret == -1) continue;
        if (ret == 0) break;
        OnMsg(&msg);
        if (IsIdleMessage(&msg)) {
            doIdle = true;
            idleCount = 0;
        }
    }
    SetRunning(false);
    return static_cast<int>(msg.wParam);
}
