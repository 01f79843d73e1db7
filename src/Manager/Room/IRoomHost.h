// What a feature of the live room reaches of the controller that owns it: the room's services, the main window's
// views and the sibling features. The controller implements it; a test of one feature implements it with doubles.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <source_location>
#include <string>

#include "UI/View/IRoomView.h"

class ChatRoomDetail;
class IRoomCourseware;
class IRoomShares;
struct RoomServices;

class IRoomHost {
public:
    // The services, valid between the controller's Load and UnLoad (every pointer null outside them).
    virtual const RoomServices& Services() const = 0;
    // The main window's views; null while the main window does not exist.
    virtual IRoomView* View() const = 0;

    // The room open now (null when none); roles, presenter and modes are read from it each time.
    virtual ChatRoomDetail* CurRoom() const = 0;
    // The current presenter's id ("" when nobody presents).
    virtual std::string LiveAnchorId(const ChatRoomDetail& room) const = 0;
    // The signed-in user's id ("" when nobody is signed in).
    virtual std::string SelfId() const = 0;
    // Whether the user watches the current room as a plain viewer (no staff role, no answer duty).
    virtual bool IsPlainViewer() const = 0;

    // The room's one busy gate: set while an entry, a leave, a share or another step that must run alone is under
    // way; a step that finds it set does not start.
    virtual bool IsBusy() const = 0;
    virtual void SetBusy(bool busy) = 0;

    // Posts `task` to the UI thread (runs it at once when no thread service is loaded).
    virtual void PostUi(std::function<void()> task, std::source_location from = std::source_location::current()) = 0;

    // Needed by RoomShares
    // True when a running group discussion blocks the action (the controller showed its tip).
    virtual bool CheckGroupDiscussBlocking() = 0;

    // Features
    virtual IRoomShares& Shares() = 0;
    virtual IRoomCourseware& Courseware() = 0;

protected:
    ~IRoomHost() = default;
};
