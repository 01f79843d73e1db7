// The viewer's ask wall ("layout:im_que_viewer"): the questions on the wall, read only. One at most, kept in the
// window registry under its class, owned by the main window; the room's windows close it by class when the user
// leaves.
//
// The window keeps its own reference on every record it was given until the next fill or its destruction.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <vector>

#include "UI/RoomWnd.h"
#include "win/Window.h"

class ImQueInfo;

class ImQueViewerWnd : public RoomWnd {
public:
    ImQueViewerWnd() : RoomWnd("layout:im_que_viewer") {}
    ~ImQueViewerWnd() override;

    // Owned by `owner` and centred on it; hidden.
    static ImQueViewerWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<ImQueViewerWnd>(owner); }

    // Takes the list (a reference on each record), shows the window and raises it without moving it.
    void SetList(const std::vector<ImQueInfo*>& onWall);
    // What "btn_refresh" runs.
    void SetRefreshHandler(std::function<void()> handler) { refresh_ = std::move(handler); }

    const std::vector<ImQueInfo*>& List() const { return list_; }

protected:
    bool OnCommand(const std::string& name, toolkit::SWindow* sender) override;

private:
    std::vector<ImQueInfo*> list_;
    std::function<void()> refresh_;
};
