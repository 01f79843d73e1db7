// The staff's ask wall ("layout:im_que_anchor"): the questions on the wall and all questions of the room, with the
// automatic on-wall switch. One at most, kept in the window registry under its class, owned by the main window; the
// room's windows close it by class when the user leaves.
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

class ImQueAnchorWnd : public RoomWnd {
public:
    ImQueAnchorWnd() : RoomWnd("layout:im_que_anchor") {}
    ~ImQueAnchorWnd() override;

    // Owned by `owner` and centred on it; hidden.
    static ImQueAnchorWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<ImQueAnchorWnd>(owner); }

    // Sets the switch "chk_auto_show" without reporting a change.
    void SetAutoOnWallCheck(bool enable);
    bool AutoOnWallCheck();
    // Takes the lists (a reference on each record), shows the window and raises it without moving it.
    void SetLists(const std::vector<ImQueInfo*>& onWall, const std::vector<ImQueInfo*>& all);
    // What "btn_refresh" runs.
    void SetRefreshHandler(std::function<void()> handler) { refresh_ = std::move(handler); }

    const std::vector<ImQueInfo*>& OnWallList() const { return onWall_; }
    const std::vector<ImQueInfo*>& AllList() const { return all_; }

protected:
    bool OnCommand(const std::string& name, toolkit::SWindow* sender) override;

private:
    std::vector<ImQueInfo*> onWall_;
    std::vector<ImQueInfo*> all_;
    std::function<void()> refresh_;
};
