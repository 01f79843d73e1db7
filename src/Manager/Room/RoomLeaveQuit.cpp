// Ending the client from the room window: the rating offered first when due, the confirmation, the leave sequence
// when in a room, then the media side taken down in order and the application's loop ended. Once confirmed there is
// no way back: every step runs whatever the previous one reported, and every wait has the leave step limit, so a
// confirmed quit always ends the program.
#include <string>

#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomLeave.h"
#include "Manager/Room/RoomServices.h"
#include "Service/AV/IAVService.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "UI/MyMsgBox.h"
#include "UI/View/ILeaveView.h"
#include "UI/View/IRoomView.h"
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

void RoomLeave::Quit() {
    thread_.Check();
    VKLOG_INFO(kTag, kLogQuit, host_.IsBusy());
    if (host_.IsBusy()) return;
    if (ChatRoomDetail* room = host_.CurRoom(); room && host_.IsRatingDue(*room)) host_.ShowRateDialog(room);
    if (MyMsgBox::Show(host_.LeaveView() ? host_.LeaveView()->GetDialogOwner() : nullptr, kTextConfirmQuit, kTitleQuit,
                       1) != 1) {
        return;
    }
    VKLOG_INFO(kTag, "%s", kLogReady);
    if (!host_.CurRoom()) {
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

void RoomLeave::InnerQuit() {
    thread_.Check();
    VKLOG_INFO(kTag, "%s", kLogInner);
    if (ILeaveView* view = host_.LeaveView()) view->ShowWindow(win::SW_HIDE);
    base::WeakToken::Ref alive = alive_.Token();
    // The last steps: the SDK let go without waiting, then the application's loop ended.
    auto stopped = [this, alive](int, const std::string&) {
        if (!alive.IsValid()) return;
        if (host_.Services().av) host_.Services().av->UnInitSdk([](int, std::string) {});
        if (host_.Services().app) host_.Services().app->Quit();
    };
    auto exited = [this, alive, stopped](int code, const std::string& text) {
        if (!alive.IsValid()) return;
        host_.SetPushMedia(false);
        if (code == 0) host_.SetBusy(false);
        if (!host_.Services().av) return stopped(code, text);
        host_.Services().av->Stop(LeaveStepLimit("Stop", stopped));
    };
    if (!host_.Services().av) return exited(0, "");
    host_.Services().av->ExitRoom(LeaveStepLimit("ExitRoom", exited));
}
