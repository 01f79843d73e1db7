// What the mic-link shows in the main window and asks of it: the viewer's hand button, its red dot and tips, the
// presenter's hand-up count, the live quiz's veto of a command, and the owners of the mic-link's boxes and toasts.
// The main window implements it.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "win/Message.h"

class ChatRoomDetail;

class IMicLinkView {
public:
    // The owner of the room's message boxes and dialogs.
    virtual win::HWND MicLinkBoxOwner() = 0;
    // The main window's own handle (the owner of its toasts).
    virtual win::HWND MicLinkTipOwner() = 0;
    // The viewer's hand button: enabled, and raised or not.
    virtual void ShowHandState(bool enabled, bool raised) = 0;
    virtual void ShowHandRedDot(bool show, bool tip) = 0;
    // The tip beside the hand button.
    virtual void ShowHandTip(const std::string& text, bool warning) = 0;
    // The count on the presenter's hand-up button.
    virtual void ShowHandupCount(int count) = 0;
    // True when a live quiz forbids the command `action` now; the warning toast was shown over `owner` then.
    virtual bool LiveAnswerBlocks(ChatRoomDetail* room, const std::string& action, win::HWND owner) = 0;

protected:
    ~IMicLinkView() = default;
};
