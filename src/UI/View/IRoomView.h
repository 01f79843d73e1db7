// What the live room's controllers see of the main window: the frame (pages, window state, the dialog owner, the
// count-downs) and its parts, each behind its own view interface. The window implements them and decides nothing:
// it shows what it is told.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "Module/HandlerList.h"
#include "UI/View/IChatPanelView.h"
#include "UI/View/IEffectsView.h"
#include "UI/View/ILeaveView.h"
#include "UI/View/IListPageView.h"
#include "UI/View/IMicLinkView.h"
#include "UI/View/IRoomHeaderView.h"
#include "UI/View/ISeatsView.h"
#include "UI/View/IToolbarView.h"
#include "win/Message.h"

class ChatRoomDetail;
namespace toolkit {
class SHostWnd;
class SWindow;
}  // namespace toolkit

class IRoomView {
public:
    using ResultCallback = std::function<void(int, const std::string&)>;

    // ---- Parts ----
    virtual IListPageView& List() = 0;
    virtual IRoomHeaderView& Header() = 0;
    virtual ISeatsView& Seats() = 0;
    virtual IEffectsView& Effects() = 0;
    virtual IChatPanelView& Chat() = 0;
    virtual IToolbarView& Toolbar() = 0;
    // What the leave sequence sees of the window.
    virtual ILeaveView& LeaveView() = 0;
    // What the mic-link sees of the window.
    virtual IMicLinkView& MicLinkView() = 0;

    // ---- Frame ----
    virtual win::HWND GetHwnd() const = 0;
    virtual bool ShowWindow(int cmd) = 0;
    // The window's toolkit host, for windows placed against its controls.
    virtual toolkit::SHostWnd* GetHostWnd() = 0;
    // Destroys the window.
    virtual void Close() = 0;
    // Fired once, when the window is destroyed.
    virtual HandlerList<void()>& DestroyHandlers() = 0;
    // The owner of the room's message boxes and dialogs: the room's hidden owner window, or the main window outside
    // rooms.
    virtual win::HWND GetDialogOwner() = 0;
    // The centre of the room page, to which the room's panels and windows are anchored.
    virtual toolkit::SWindow* GetLiveRoomMaster() const = 0;
    // True when a live quiz forbids the command `action` now; the warning toast was shown over `owner` then.
    virtual bool CheckLiveAnswerBlocking(ChatRoomDetail* room, const std::string& action, win::HWND owner) = 0;
    virtual void SetUserId(const std::string& userId) = 0;
    // The controller logs every video frame while this is on (the chat commands switch it).
    virtual bool IsVideoFrameLogOn() const = 0;

    // ---- Pages and the room reset ----
    virtual void ShowHomePage() = 0;
    virtual void ShowLiveRoom(const std::string& title) = 0;
    virtual void ResetRoomView() = 0;
    // Clears the entering-room flag and asks the controller for the live list.
    virtual void ReturnToList() = 0;
    virtual void Minimize() = 0;
    virtual void Restore() = 0;
    virtual void CloseRoomDialogs() = 0;

    // ---- Count-downs ----
    // The start-of-live count-down; `done` runs once: (0, "success") when it finished, (1, "") when cancelled.
    virtual void ShowDownCount(ResultCallback done) = 0;
    virtual void CancelDownCount() = 0;
    virtual void ShowEndCountdown(int secondsLeft) = 0;
    virtual void CloseCountdownBubble() = 0;

protected:
    ~IRoomView() = default;
};
