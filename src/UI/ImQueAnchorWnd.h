// The staff's ask wall ("layout:im_que_anchor"): the questions on the wall (an unanswered one can be answered in its
// own answer window) and all questions of the room (each can be put on the wall), with the automatic on-wall switch.
// One at most, kept in the window registry under its class, owned by the main window; the room's windows close it by
// class when the user leaves. While open it reloads itself through the ask-wall manager every minute; when it goes,
// its answer windows go with it.
//
// The switch never changes by a click: the click asks the manager, and the box follows the room's mode when the
// manager sets it. The lists keep a reference on each record until the next fill or the window's destruction.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "UI/ImQueRows.h"
#include "UI/RoomWnd.h"
#include "win/Window.h"

class ChatInput;
class IImQueManager;
class ITimer;
class IWndManager;
namespace Im {
class IImService;
}  // namespace Im

class ImQueAnchorWnd : public RoomWnd {
public:
    static constexpr int kReloadMs = 60000;

    ImQueAnchorWnd() : RoomWnd("layout:im_que_anchor") {}

    // Owned by `owner` and centred on it; hidden.
    static ImQueAnchorWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<ImQueAnchorWnd>(owner); }

    // Sets the switch "chk_auto_show" without reporting a change.
    void SetAutoOnWallCheck(bool enable);
    bool AutoOnWallCheck();
    // Measures the records not measured yet, shows the lists (a reference on each record) and "空空如也" for an empty
    // one, shows the window and raises it without moving it.
    void SetLists(const std::vector<ImQueInfo*>& onWall, const std::vector<ImQueInfo*>& all);
    // What "btn_refresh" runs.
    void SetRefreshHandler(std::function<void()> handler) { refresh_ = std::move(handler); }

    const std::vector<ImQueInfo*>& OnWallList() const { return onWall_->Items(); }
    const std::vector<ImQueInfo*>& AllList() const { return all_->Items(); }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool OnCommand(const std::string& name, toolkit::SWindow* sender) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    void BindOnWallItem(ImQueInfo* record, toolkit::SWindow* row);
    void BindAllItem(ImQueInfo* record, toolkit::SWindow* row);
    void OpenAnswerWnd(const std::string& askId);
    bool OnAutoShowChanged(toolkit::EventArgs* evt);
    void CloseAnswerWnds();

    Im::IImService* im_ = nullptr;
    IImQueManager* manager_ = nullptr;
    IWndManager* registry_ = nullptr;
    ITimer* timer_ = nullptr;
    ChatInput* measure_ = nullptr;
    std::shared_ptr<imque::Adapter> onWall_ = std::make_shared<imque::Adapter>();
    std::shared_ptr<imque::Adapter> all_ = std::make_shared<imque::Adapter>();
    std::function<void()> refresh_;
    uint64_t reloadTimer_ = 0;
};
