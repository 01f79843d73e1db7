// The mic-link's own life (made, loaded and unloaded by the controller), the end of a mic-link (the presenter's and
// the guest's own), the random-call window's delayed close, the main window's task-bar flashing, and the group
// discussion's side of the live: the speech events and the remote-stream operations of the group manager.
#include "Manager/Room/RoomMicLink.h"

#include <memory>
#include <string>

#include "Manager/IWndManager.h"
#include "Manager/Room/CallNameContext.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomServices.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/Timer/ITimer.h"
#include "UI/MyMsgBox.h"
#include "UI/RandCallWnd.h"
#include "UI/View/IMicLinkView.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "base/WhenAllTask.h"
#include "win/WindowState.h"

namespace {

constexpr const char* kTag = "LiveRoom";

constexpr int kCloseMicAndCamera = 0x41;
constexpr int kCloseAllButCamera = 0x75;
// Flashes the task-bar button, not the caption, and goes on until the window comes to the
// foreground.
constexpr win::DWORD kFlashUntilForeground = win::FLASHW_TRAY | win::FLASHW_TIMERNOFG;

constexpr const char* kTextConfirmLinkStopFormat = "确认结束与%s的连麦吗？";
constexpr const wchar_t* kTitleLinkMic = L"连麦";
constexpr const wchar_t* kTextServerError = L"服务器出错";
constexpr const wchar_t* kTitleNotice = L"提示";

constexpr const char* kLogViewerDown = "play viewer going to down";
constexpr const char* kLogViewerDownOk = "play viewer down ok";
constexpr const char* kLogAllowSpeech = "OnAllowSpeechNotify self:'%s' viewer:'%s' Anchor:'%s'";
constexpr const char* kLogStopSpeech = "OnStopSpeechNotify self:'%s' viewer:'%s' Anchor:'%s'";
constexpr const char* kLogCloseGroupSpeech = "OnCloseGroupSpeechNotify self:'%s' Anchor:'%s'";

std::wstring ConfirmLinkStopText(const std::string& userName) {
    // The name is put in by replacement, not by a printf call, so a percent sign in it stays plain
    // text: "50%s" appears as typed. The format must keep its "%s", because replace throws when
    // find does not locate it.
    std::string text = kTextConfirmLinkStopFormat;
    text.replace(text.find("%s"), 2, userName);
    return base::Utf8ToWide(text);
}

// Asks the task bar to flash the main window's dialog owner (count and time-out 0), or to stop.
void FlashDialogOwner(IMicLinkView* main, win::DWORD flags) {
    const win::HWND owner = main ? main->MicLinkBoxOwner() : nullptr;
    if (!owner) return;
    win::FLASHWINFO flash;
    flash.hwnd = owner;
    flash.dwFlags = flags;
    win::FlashWindowEx(&flash);
}

}  // namespace

// svc_ refers to the host's own service table, so each method sees the pointers as they are at its
// call. That is why the methods test a service each time they need it.
RoomMicLink::RoomMicLink(IRoomHost& host) : host_(host), svc_(host.Services()) {}

// Defined here and not in the header, where CallNameContext is only declared: destroying the
// unique_ptr needs the complete type.
RoomMicLink::~RoomMicLink() = default;

void RoomMicLink::Load() { ResetCallName(); }

void RoomMicLink::UnLoad() {
    // Each id is set to 0 even when the timer service is already gone, so a second UnLoad or a
    // later wait finds no stale id to kill.
    for (uint64_t* timer :
         {&m_rollCallTimer, &m_linkMicTimer, &m_callNameTimer1, &m_callNameTimer2, &m_callNameTimer3}) {
        if (*timer != 0 && svc_.timer) svc_.timer->KillTimer(*timer);
        *timer = 0;
    }
    m_pCallNameCtx.reset();
}

void RoomMicLink::Complete(const ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}

// Only the flag is cleared; the call-name context and its timers stay as they are.
void RoomMicLink::EndCallPick() { m_bCallNameRunning = false; }

// ---- Ending a mic-link ----

void RoomMicLink::StopLinkMic(const std::string& userId, ResultCallback done) {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || !svc_.chatRoom) return Complete(done, 1, "");
    auto seat = svc_.chatRoom->FindInVector(room->preparedViewers, userId);
    if (seat == room->preparedViewers.end()) return Complete(done, 1, "");
    // The seat and the room id are copied before the box opens, because the seat list can change
    // while the user decides, which would leave the iterator dangling.
    const PreparePlayUser user = *seat;
    const std::string roomId = room->roomId;
    IMicLinkView* view = host_.MicLinkView();
    const win::HWND owner = view ? view->MicLinkBoxOwner() : nullptr;
    // Declining is reported to the caller as code 1 with no text, the same as a user without a
    // seat.
    if (MyMsgBox::Show(owner, ConfirmLinkStopText(user.userName), kTitleLinkMic, 1) != 1) return Complete(done, 1, "");
    // The service is tested again because an UnLoad during the box can have cleared it.
    if (!svc_.chatRoom) return Complete(done, 1, "");
    // The callback holds only `done` and calls a static method, so it does not need this object to
    // be alive. A failure shows a box first, then the caller gets the platform's code.
    svc_.chatRoom->ViewerDown(roomId, user.userId, user.playType, [done](int code, std::string) {
        if (code != 0) MyMsgBox::Show(nullptr, kTextServerError, kTitleNotice, 0);
        Complete(done, code, "");
    });
}

void RoomMicLink::ViewerStopPlayLocal(const std::string& roomId, PreparePlayUser seat, ResultCallback done,
                                      PauseReason) {
    thread_.Check();
    // While one stop is running, a second is turned away with code 1 and does not wait for the
    // first.
    if (m_bViewerStopping) return Complete(done, 1, "");
    VKLOG_INFO(kTag, "%s", kLogViewerDown);
    m_bViewerStopping = true;
    // The task waits for two results: the platform taking the viewer down and the devices closing.
    // The running flag is cleared only after both, and only if this object still lives; `done` is
    // called either way. The log line is written whatever the code is.
    auto down = WhenAllTask::Create(2, [this, alive = alive_.Token(), done](int code, std::string) {
        VKLOG_INFO(kTag, "%s", kLogViewerDownOk);
        if (alive.IsValid()) m_bViewerStopping = false;
        Complete(done, code, "");
    });
    if (IChatRoom* chatRoom = svc_.chatRoom) {
        chatRoom->ViewerDown(roomId, seat.userId, seat.playType, down->TaskCallback());
    } else {
        // The count of two has to be met, so a missing service adds a failed result in place of
        // the platform's answer. Without it the completion would not run and m_bViewerStopping
        // would stay set, refusing each later stop.
        down->AddResult(1);
    }
    host_.CloseDevices(kCloseMicAndCamera, down->TaskCallback());
}

void RoomMicLink::CloseRandCallWndLater(int seconds) {
    thread_.Check();
    ITimer* timer = svc_.timer;
    if (!timer) return;
    // A later call replaces the earlier wait, which would otherwise close the later window early.
    if (m_linkMicTimer != 0) timer->KillTimer(m_linkMicTimer);
    // The timer takes milliseconds, so 3 seconds become 3000.
    m_linkMicTimer = timer->SetOnceTimer(seconds * 1000, [this, alive = alive_.Token()](uint64_t id) {
        if (!alive.IsValid()) return;
        // The id is cleared only if it is still this timer's own, so a late callback of a replaced
        // wait cannot wipe the id of the newer one.
        if (m_linkMicTimer == id) m_linkMicTimer = 0;
        IWndManager* windows = svc_.wndManager;
        if (!windows) return;
        // The window is looked up when the timer fires, as it may have been closed or opened anew
        // during the wait.
        const WndEntry* entry = windows->FindWnd(IWndManager::KeyOf<RandCallWnd>());
        if (entry && entry->wnd) entry->wnd->Close();
    });
}

void RoomMicLink::FlashMainWnd() {
    thread_.Check();
    FlashDialogOwner(host_.MicLinkView(), kFlashUntilForeground);
}

void RoomMicLink::StopFlashMainWnd() {
    thread_.Check();
    // FLASHW_STOP ends the flashing and puts the window back in its original state.
    FlashDialogOwner(host_.MicLinkView(), win::FLASHW_STOP);
}

// ---- Group discussion ----

void RoomMicLink::OnAllowSpeechNotify(ViewerSpeechInfo* speaker) {
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !speaker) return;
    const std::string self = host_.SelfId();
    const std::string anchor = host_.LiveAnchorId(*room);
    const std::string viewer = speaker->viewerId;
    VKLOG_INFO(kTag, kLogAllowSpeech, self.c_str(), viewer.c_str(), anchor.c_str());
    IAVService* av = svc_.av;
    if (!av || self.empty()) return;
    // The notice makes two clients act. With anchor "a" and speaker "v", client "v" joins the live
    // and client "a" starts playing "v"; a third client "w" does nothing. If the anchor is the
    // speaker, neither branch applies.
    if (self == viewer && self != anchor) {
        av->StartSlaveJoinLive();
    } else if (self != viewer && self == anchor) {
        av->OnViewerPlay(viewer, true);
    }
}

void RoomMicLink::OnStopSpeechNotify(const std::string& viewerId) {
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room) return;
    const std::string self = host_.SelfId();
    const std::string anchor = host_.LiveAnchorId(*room);
    VKLOG_INFO(kTag, kLogStopSpeech, self.c_str(), viewerId.c_str(), anchor.c_str());
    // Only the speaker who was stopped closes the microphone and camera. The anchor is left out,
    // since closing them would hit the live itself.
    if (!self.empty() && viewerId == self && self != anchor) host_.CloseDevices(kCloseMicAndCamera, nullptr);
}

void RoomMicLink::OnCloseGroupSpeechNotify() {
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room) return;
    const std::string self = host_.SelfId();
    const std::string anchor = host_.LiveAnchorId(*room);
    VKLOG_INFO(kTag, kLogCloseGroupSpeech, self.c_str(), anchor.c_str());
    // Unlike the stop of one speaker, this concerns every client but the live anchor's, whether or
    // not its user was speaking.
    if (self != anchor) host_.CloseDevices(kCloseAllButCamera, nullptr);
}

void RoomMicLink::CloseAllRemoteStream(ResultCallback done) {
    thread_.Check();
    IAVService* av = svc_.av;
    // Without an audio-video service there are no streams to close here, so the caller gets
    // success.
    if (!av) return Complete(done, 0, "");
    // The service's code is ignored: a failed close does not keep the live anchor from stopping
    // the own play next.
    av->CloseAllRemoteStream([this, alive = alive_.Token(), done](int, std::string) {
        if (!alive.IsValid()) return Complete(done, 0, "");
        // The room and the anchor are read inside the callback, because the user may have left or
        // changed the room since the call. For the live anchor `done` is handed on to
        // StopPlaySelfInner, so it must not be completed here too; anyone else gets code 0 at
        // once.
        const ChatRoomDetail* room = host_.CurRoom();
        const std::string self = host_.SelfId();
        if (room && !self.empty() && self == host_.LiveAnchorId(*room))
            return host_.StopPlaySelfInner(done, Pause_Normal);
        Complete(done, 0, "");
    });
}

void RoomMicLink::GetRoomPullStreams(ResultCallback done) {
    thread_.Check();
    IAVService* av = svc_.av;
    if (!av) return Complete(done, 0, "");
    // The caller learns only that the request has finished: it gets code 0 with no text whatever
    // the service answers. The callback needs no token, as it does not touch this object.
    av->GetRoomPullStreams([done](int, std::string) { Complete(done, 0, ""); });
}
