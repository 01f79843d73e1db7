// Ending the client from the room window: the rating offered first when due, the confirmation, the leave sequence
// when in a room, then the media side taken down in order and the application's loop ended. Once confirmed there is
// no way back: every step runs whatever the previous one reported, and every wait has the leave step limit, so a
// confirmed quit always ends the program.
#include <string>

#include "Manager/LiveRoomManager.h"
#include "Service/AV/IAVService.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "Util/Log.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr const char* kLogQuit = "quit app do:%d";
constexpr const char* kLogReady = "<<<<<<<<<<app ready to quit>>>>>>>>>>";
constexpr const char* kLogInRoom = "quit app is in ChatRoom";
constexpr const char* kLogInner = "liveroom manager inner quit app";
constexpr const wchar_t* kTextConfirmQuit = L"是否退出？";
constexpr const wchar_t* kTitleQuit = L"退出";

}  // namespace

void LiveRoomManager::Quit() {
    thread_.Check();
    VKLOG_INFO(kTag, kLogQuit, m_bBusy);
    if (m_bBusy) return;
    if (ChatRoomDetail* room = CurRoom(); room && IsRatingDue(*room)) ShowRateDialog(room);
    if (MyMsgBox::Show(m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr, kTextConfirmQuit, kTitleQuit, 1) != 1) {
        return;
    }
    VKLOG_INFO(kTag, "%s", kLogReady);
    if (!CurRoom()) {
        InnerQuit();
        return;
    }
    VKLOG_INFO(kTag, "%s", kLogInRoom);
    PauseLiveRoomInner(LeaveStepLimit("PauseLiveRoomInner",
                                      [this, alive = alive_.Token()](int, const std::string&) {
                                          if (alive.IsValid()) InnerQuit();
                                      }),
                       Pause_Normal);
}

void LiveRoomManager::InnerQuit() {
    thread_.Check();
    VKLOG_INFO(kTag, "%s", kLogInner);
    if (m_pMainWnd) m_pMainWnd->ShowWindow(win::SW_HIDE);
    base::WeakToken::Ref alive = alive_.Token();
    // The last steps: the SDK let go without waiting, then the application's loop ended.
    auto stopped = [this, alive](int, const std::string&) {
        if (!alive.IsValid()) return;
        if (svc_.av) svc_.av->UnInitSdk([](int, std::string) {});
        if (svc_.app) svc_.app->Quit();
    };
    auto exited = [this, alive, stopped](int code, const std::string& text) {
        if (!alive.IsValid()) return;
        shares_->SetPushMedia(false);
        if (code == 0) m_bBusy = false;
        if (!svc_.av) return stopped(code, text);
        svc_.av->Stop(LeaveStepLimit("Stop", stopped));
    };
    if (!svc_.av) return exited(0, "");
    svc_.av->ExitRoom(LeaveStepLimit("ExitRoom", exited));
}
