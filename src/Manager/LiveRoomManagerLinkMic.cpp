// The controller's end of a mic-link (the presenter's and the guest's own), the random-call window's delayed close,
// the main window's task-bar flashing, and the group discussion's side of the live: the check that refuses stage
// operations while groups discuss, the speech events and the remote-stream operations of the group manager.
#include <memory>
#include <string>

#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/Timer/ITimer.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/RandCallWnd.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "base/WhenAllTask.h"
#include "win/WindowState.h"

namespace {

// These methods take a user off the microphone, on the user's own wish or on a notice from the
// group discussion. The end of the user's own link joins the platform's answer with CloseDevices,
// and m_bViewerStopping keeps a second request out until both have answered. The speech notices
// reach different roles, so each compares the user's own id with the live's anchor, and partly
// with the speaker, before it touches the devices. Callbacks that use the manager test its weak
// token first.
constexpr const char* kTag = "LiveRoom";

constexpr int kCloseMicAndCamera = 0x41;
// 0x75 contains 0x04, 0x10, 0x20 and 0x40, so CloseDevices ends share, media, accompaniment and
// microphone in one call.
constexpr int kCloseAllButCamera = 0x75;
constexpr int kGroupBlockedTipMs = 1000;
constexpr int kTipWarning = 1;
// Flashes the task-bar button until the window comes to the foreground, so no count is needed.
constexpr win::DWORD kFlashUntilForeground = win::FLASHW_TRAY | win::FLASHW_TIMERNOFG;

constexpr const char* kTextConfirmLinkStopFormat = "确认结束与%s的连麦吗？";
constexpr const wchar_t* kTitleLinkMic = L"连麦";
constexpr const wchar_t* kTextServerError = L"服务器出错";
constexpr const wchar_t* kTitleNotice = L"提示";
constexpr const wchar_t* kTextGroupDiscussing = L"正在进行分组讨论,请先结束后再试";

constexpr const char* kLogViewerDown = "play viewer going to down";
constexpr const char* kLogViewerDownOk = "play viewer down ok";
constexpr const char* kLogAllowSpeech = "OnAllowSpeechNotify self:'%s' viewer:'%s' Anchor:'%s'";
constexpr const char* kLogStopSpeech = "OnStopSpeechNotify self:'%s' viewer:'%s' Anchor:'%s'";
constexpr const char* kLogCloseGroupSpeech = "OnCloseGroupSpeechNotify self:'%s' Anchor:'%s'";

// The name is put in by replacement and not by a format call, so a percent sign in it stays plain
// text. The name Li gives 确认结束与Li的连麦吗？. The format must keep its %s, because the search result is
// used untested.
std::wstring ConfirmLinkStopText(const std::string& userName) {
    std::string text = kTextConfirmLinkStopFormat;
    text.replace(text.find("%s"), 2, userName);
    return base::Utf8ToWide(text);
}

// Asks the task bar to flash the main window's dialog owner (count and time-out 0), or to stop.
void FlashDialogOwner(MainWnd* main, win::DWORD flags) {
    const win::HWND owner = main ? main->GetDialogOwner() : nullptr;
    if (!owner) return;
    win::FLASHWINFO flash;
    flash.hwnd = owner;
    flash.dwFlags = flags;
    win::FlashWindowEx(&flash);
}

}  // namespace

// ---- Ending a mic-link ----

void LiveRoomManager::StopLinkMic(const std::string& userId, ResultCallback done) {
    thread_.Check();
    ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom) return Complete(done, 1, "");
    auto seat = svc_.chatRoom->FindInVector(room->preparedViewers, userId);
    if (seat == room->preparedViewers.end()) return Complete(done, 1, "");
    // Seat and room id are copied because the question box below waits for the user, and the
    // room's seat list may change meanwhile.
    const PreparePlayUser user = *seat;
    const std::string roomId = room->roomId;
    const win::HWND owner = m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr;
    if (MyMsgBox::Show(owner, ConfirmLinkStopText(user.userName), kTitleLinkMic, 1) != 1) return Complete(done, 1, "");
    // Tested again, as the service may have gone while the box was open.
    if (!svc_.chatRoom) return Complete(done, 1, "");
    svc_.chatRoom->ViewerDown(roomId, user.userId, user.playType, [done](int code, std::string) {
        if (code != 0) MyMsgBox::Show(nullptr, kTextServerError, kTitleNotice, 0);
        Complete(done, code, "");
    });
}

// The platform request and the closing of the devices run side by side, and done is called after
// both. A call made while one is running answers 1 at once and starts nothing.
void LiveRoomManager::ViewerStopPlayLocal(const std::string& roomId, PreparePlayUser seat, ResultCallback done,
                                          PauseReason) {
    thread_.Check();
    if (m_bViewerStopping) return Complete(done, 1, "");
    VKLOG_INFO(kTag, "%s", kLogViewerDown);
    m_bViewerStopping = true;
    auto down = WhenAllTask::Create(2, [this, alive = alive_.Token(), done](int code, std::string) {
        VKLOG_INFO(kTag, "%s", kLogViewerDownOk);
        if (alive.IsValid()) m_bViewerStopping = false;
        Complete(done, code, "");
    });
    if (svc_.chatRoom) {
        svc_.chatRoom->ViewerDown(roomId, seat.userId, seat.playType, down->TaskCallback());
    } else {
        // Fills the place of the missing platform answer; the join expects two results and would
        // otherwise never complete. The devices are closed all the same.
        down->AddResult(1);
    }
    // Of 0x41 CloseDevices acts on the microphone bit, and as the accompaniment bit is absent it
    // also ends the room's web-file flow.
    CloseDevices(kCloseMicAndCamera, down->TaskCallback());
}

void LiveRoomManager::CloseRandCallWndLater(int seconds) {
    thread_.Check();
    if (!svc_.timer) return;
    // A later call replaces the earlier wait, which would otherwise close the later window early.
    if (m_linkMicTimer != 0) svc_.timer->KillTimer(m_linkMicTimer);
    // SetOnceTimer takes milliseconds, so 3 seconds are passed as 3000.
    m_linkMicTimer = svc_.timer->SetOnceTimer(seconds * 1000, [this, alive = alive_.Token()](uint64_t id) {
        if (!alive.IsValid()) return;
        // Only the timer still on record clears the field, so a late callback of a replaced timer
        // cannot wipe the newer id.
        if (m_linkMicTimer == id) m_linkMicTimer = 0;
        if (!svc_.wndManager) return;
        // The window is looked up when the timer fires, since the user may have closed it during
        // the wait.
        const WndEntry* entry = svc_.wndManager->FindWnd(IWndManager::KeyOf<RandCallWnd>());
        if (entry && entry->wnd) entry->wnd->Close();
    });
}

void LiveRoomManager::FlashMainWnd() {
    thread_.Check();
    FlashDialogOwner(m_pMainWnd, kFlashUntilForeground);
}

void LiveRoomManager::StopFlashMainWnd() {
    thread_.Check();
    FlashDialogOwner(m_pMainWnd, win::FLASHW_STOP);
}

// ---- Group discussion ----

bool LiveRoomManager::CheckGroupDiscussBlocking() {
    const ChatRoomDetail* room = CurRoom();
    if (!room || room->discussStatus != Discuss_Running) return false;
    PopupTip::Show(std::wstring(kTextGroupDiscussing), kTipWarning, kGroupBlockedTipMs,
                   m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr);
    return true;
}

// For viewer 7 and anchor 3, the client of 7 joins the live, the client of 3 starts playing 7, and
// a client of 9 does nothing. An anchor named as speaker also changes nothing on its own client.
void LiveRoomManager::OnAllowSpeechNotify(ViewerSpeechInfo* speaker) {
    const ChatRoomDetail* room = CurRoom();
    if (!room || !speaker) return;
    const std::string self = SelfId();
    const std::string anchor = LiveAnchorId(*room);
    const std::string viewer = speaker->viewerId;
    VKLOG_INFO(kTag, kLogAllowSpeech, self.c_str(), viewer.c_str(), anchor.c_str());
    if (!svc_.av || self.empty()) return;
    if (self == viewer && self != anchor) {
        svc_.av->StartSlaveJoinLive();
    } else if (self != viewer && self == anchor) {
        svc_.av->OnViewerPlay(viewer, true);
    }
}

void LiveRoomManager::OnStopSpeechNotify(const std::string& viewerId) {
    const ChatRoomDetail* room = CurRoom();
    if (!room) return;
    const std::string self = SelfId();
    const std::string anchor = LiveAnchorId(*room);
    VKLOG_INFO(kTag, kLogStopSpeech, self.c_str(), viewerId.c_str(), anchor.c_str());
    // Only the speaker who is not the anchor gives up the microphone; the anchor's own devices
    // serve the live and stay open.
    if (!self.empty() && viewerId == self && self != anchor) CloseDevices(kCloseMicAndCamera, nullptr);
}

void LiveRoomManager::OnCloseGroupSpeechNotify() {
    const ChatRoomDetail* room = CurRoom();
    if (!room) return;
    const std::string self = SelfId();
    const std::string anchor = LiveAnchorId(*room);
    VKLOG_INFO(kTag, kLogCloseGroupSpeech, self.c_str(), anchor.c_str());
    // No speaker is named here, so a client closes its devices whenever its id differs from the
    // anchor's, whether it was speaking or not.
    if (self != anchor) CloseDevices(kCloseAllButCamera, nullptr);
}

// The service's code is dropped: done gets 0 unless this user is the anchor, in which case
// StopPlaySelfInner takes over done and decides the answer.
void LiveRoomManager::CloseAllRemoteStream(ResultCallback done) {
    thread_.Check();
    if (!svc_.av) return Complete(done, 0, "");
    svc_.av->CloseAllRemoteStream([this, alive = alive_.Token(), done](int, std::string) {
        if (!alive.IsValid()) return Complete(done, 0, "");
        // Room and anchor are read after the streams have closed, because either may have changed
        // during the wait.
        const ChatRoomDetail* room = CurRoom();
        const std::string self = SelfId();
        if (room && !self.empty() && self == LiveAnchorId(*room)) return StopPlaySelfInner(done, Pause_Normal);
        Complete(done, 0, "");
    });
}

void LiveRoomManager::GetRoomPullStreams(ResultCallback done) {
    thread_.Check();
    if (!svc_.av) return Complete(done, 0, "");
    // done only signals that the query has ended; a failure is reported as 0 too.
    svc_.av->GetRoomPullStreams([done](int, std::string) { Complete(done, 0, ""); });
}
