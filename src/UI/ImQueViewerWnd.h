// The viewer's ask wall ("layout:im_que_viewer"): the questions on the wall with their answers, read only. One at
// most, kept in the window registry under its class, owned by the main window; the room's windows close it by class
// when the user leaves.
//
// The list keeps a reference on each record until the next fill or the window's destruction.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "UI/ImQueRows.h"
#include "UI/RoomWnd.h"
#include "win/Window.h"

class ChatInput;
namespace Im {
class IImService;
}  // namespace Im

class ImQueViewerWnd : public RoomWnd {
public:
    ImQueViewerWnd() : RoomWnd("layout:im_que_viewer") {}

    // Owned by `owner` and centred on it; hidden.
    static ImQueViewerWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<ImQueViewerWnd>(owner); }

    // Measures the records not measured yet, shows the list (a reference on each record) and "空空如也" when it is
    // empty, shows the window and raises it without moving it.
    void SetList(const std::vector<ImQueInfo*>& onWall);
    // What "btn_refresh" runs.
    void SetRefreshHandler(std::function<void()> handler) { refresh_ = std::move(handler); }

    const std::vector<ImQueInfo*>& List() const { return list_->Items(); }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool OnCommand(const std::string& name, toolkit::SWindow* sender) override;

private:
    Im::IImService* im_ = nullptr;
    ChatInput* measure_ = nullptr;
    std::shared_ptr<imque::Adapter> list_ = std::make_shared<imque::Adapter>();
    std::function<void()> refresh_;
};
