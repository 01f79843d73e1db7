// The ask-wall manager: opens and reloads the staff's and the viewers' ask walls with the lists of the ask-wall
// service, confirms putting a question on the wall and switching automatic on-wall on, sends answers (to the platform
// and, as a chat line, into the room), keeps the staff wall's switch in step with the room's mode and shows the
// failures of all of these.
//
// Every operation keeps the room it started for: a completion that finds another room current (or none) releases
// what it holds and shows nothing. The switch follows only the current room's notices.
//
// Windows are never kept: each step looks them up in the window registry.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "Manager/IImQueManager.h"
#include "Module/ModuleSingleton.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"
#include "win/Window.h"

class ChatRoomDetail;
class IApp;
class IChatRoom;
class IImQue;
class ITimer;
class IUserSession;
class IWndManager;
namespace Im {
class IImService;
class MsgContent;
}  // namespace Im

class ImQueManager : public ModuleSingleton<ImQueManager, IImQueManager> {
public:
    static constexpr const char* kConfirmPutOnWall = "确定将这条提问上墙全体可见吗？";
    static constexpr const char* kConfirmAutoOnWall = "确认开启学员自动上墙功能吗？";
    static constexpr const char* kPutOnWallFailed = "上墙失败";
    static constexpr const char* kReplyFailed = "回复失败，或该提问已被回复";
    static constexpr const char* kAutoOnWallFailed = "自动上墙配置修改失败";
    static constexpr const char* kLoadFailed = "查询提问墙信息失败";
    static constexpr const char* kRefreshFailed = "刷新提问墙信息失败";
    static constexpr int kToastMs = 1500;

    // IModule
    void Load() override;
    void UnLoad() override {}

    // IImQueManager
    void QueryImQue(bool staff) override;
    void PutOnWall(const std::string& askId) override;
    void ReplyQue(const std::string& askId, Im::MsgContent* content) override;
    void SetAutoOnWall(bool enable) override;

private:
    friend class ModuleSingleton<ImQueManager, IImQueManager>;
    ImQueManager() = default;
    ~ImQueManager() override = default;

    ChatRoomDetail* Room() const;
    // Whether `roomId` is still the current room.
    bool StillIn(const std::string& roomId) const;
    win::HWND MainHwnd() const;
    void Notice(const char* text) const;
    void ReportLoadFailure(bool refresh) const;

    void ShowAnchorWall(bool refresh);
    void ShowViewerWall(bool refresh);
    void ApplyAutoOnWall(bool enable);
    void OnAutoOnWallChanged(const std::string& roomId, bool enable);

    ITimer* timer_ = nullptr;
    IWndManager* registry_ = nullptr;
    IChatRoom* chat_ = nullptr;
    IImQue* imQue_ = nullptr;
    Im::IImService* im_ = nullptr;
    IUserSession* session_ = nullptr;
    IApp* app_ = nullptr;
    base::WeakToken alive_;
    VK_THREAD_CHECKER(ownerThread_);
};
