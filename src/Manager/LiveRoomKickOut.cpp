// Ways out of a room that the user did not choose: the account signed in elsewhere, the media connection lost, the
// chosen camera or microphone unplugged, the play check finding the user no longer presents, and the administrator
// ending the live. Each runs the one leave sequence with its own reason and then tells the user.
#include <memory>
#include <string>

#include "Manager/LiveRoomManager.h"
#include "Service/AV/AVTypes.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/MainSettingWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"
#include "win/Clock.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr const char* kLogKickOut = "TryKickOut do:%d";
constexpr const char* kLogKickOutLeave = "TryKickOut Pause LiveRoom Inner do:%d";
constexpr const char* kLogKickOutCleared = "TryKickOut: the forced offline was cleared meanwhile";
constexpr const char* kLogKickOutWaited = "TryKickOut: busy for %d ms, leaving anyway";
constexpr const char* kLogAvDisconnect = "OnAvDisconnect Pause LiveRoom Inner";
constexpr const char* kLogAvDisconnectEnd = "end OnAvDisconnect Pause LiveRoom Inner";
constexpr const char* kLogAvDisconnectCode = "OnAvDisconnect code:%d message:%s";
constexpr const char* kLogCameraLost = "chosen camera removed: %s";
constexpr const char* kLogMicLost = "chosen microphone removed: %s";
constexpr const char* kLogMismatch = "OnSelfAnchorMismatch why:%d";
constexpr const char* kLogAdminEnd = "live ended by the administrator: %s";
constexpr const wchar_t* kTextNetBroken = L"网络异常，直播中断";
constexpr const wchar_t* kTextCameraLost = L"摄像头断开,退出直播间！";
constexpr const wchar_t* kTextMicLost = L"麦克风断开！";
constexpr const wchar_t* kTextStepDown = L"您已经下麦，直播中断";
constexpr const wchar_t* kTextLiveBroken = L"直播中断";
constexpr const wchar_t* kTextAdminEnd = L"管理员已结束直播";
constexpr const char* kKeyCamera = "av.device.curCamera";
constexpr const char* kKeyMic = "av.device.curMic";
constexpr int kKickOutRetryMs = 3000;

}  // namespace

// ---- Signed in elsewhere ----

void LiveRoomManager::OnForceOffline() {
    thread_.Check();
    if (!m_pSettingWnd) return TryLeaveRoomOnKickOut();
    // No room is open while the settings window is: it gives its camera back, then the session ends.
    m_pSettingWnd->CloseWithCallback([this, alive = alive_.Token()](int, const std::string&) {
        // The forced-offline mark is read again once the settings window has closed; if it was
        // cleared in the meantime, the session is kept.
        if (!alive.IsValid() || !svc_.userSession || !svc_.userSession->IsForceOffline()) return;
        svc_.userSession->Disconnect([this, alive](int, std::string) {
            if (!alive.IsValid() || !svc_.userSession) return;
            svc_.userSession->ClearForceOffline();
            svc_.userSession->KickOutEvent();
        });
    });
}

// Leaves the room and ends the session, waiting first while another operation holds m_bBusy, but
// not without limit. With a limit of 10000 ms the tries at about 0, 3000, 6000 and 9000 ms wait;
// the one at 12000 ms is past the limit and leaves although the mark is still set.
void LiveRoomManager::TryLeaveRoomOnKickOut() {
    thread_.Check();
    // A new call replaces a pending retry, so a repeated notice cannot start a second chain of
    // tries.
    if (m_kickOutTimer != 0 && svc_.timer) svc_.timer->KillTimer(m_kickOutTimer);
    m_kickOutTimer = 0;
    if (svc_.userSession && !svc_.userSession->IsForceOffline()) {
        VKLOG_INFO(kTag, "%s", kLogKickOutCleared);
        m_kickOutSince = 0;
        return;
    }
    VKLOG_INFO(kTag, kLogKickOut, m_bBusy);
    if (m_bBusy) {
        const uint64_t now = win::NowMs();
        // The start is taken at the first busy try and kept through the retries. Taken anew each
        // time, it would hold the elapsed time at zero and the limit would not be reached.
        if (m_kickOutSince == 0) m_kickOutSince = now;
        ConfigStore* settings = svc_.config ? svc_.config->GlobalStore() : nullptr;
        int limitMs = settings ? settings->GetInt(kKickOutWaitKey, kDefaultKickOutWaitMs) : kDefaultKickOutWaitMs;
        // A stored limit of zero or less counts as not set and takes the default.
        if (limitMs <= 0) limitMs = kDefaultKickOutWaitMs;
        // Without a timer service no retry could be made, so the wait is skipped and the leave
        // starts at once.
        if (now - m_kickOutSince < static_cast<uint64_t>(limitMs) && svc_.timer) {
            m_kickOutTimer = svc_.timer->SetOnceTimer(kKickOutRetryMs, [this, alive = alive_.Token()](uint64_t) {
                if (!alive.IsValid()) return;
                m_kickOutTimer = 0;
                TryLeaveRoomOnKickOut();
            });
            return;
        }
        VKLOG_ERROR(kTag, kLogKickOutWaited, static_cast<int>(now - m_kickOutSince));
    }
    m_kickOutSince = 0;
    VKLOG_INFO(kTag, kLogKickOutLeave, m_bBusy);
    m_bBusy = true;
    PauseLiveRoomInner(
        [this, alive = alive_.Token()](int, const std::string&) {
            if (!alive.IsValid()) return;
            m_bBusy = false;
            // The sign-out depends on the mark still being set after the leave. If it was cleared
            // while the leave ran, the room has been left but the session stays connected.
            if (!svc_.userSession || !svc_.userSession->IsForceOffline()) return;
            svc_.userSession->Disconnect([this, alive](int, std::string) {
                if (!alive.IsValid() || !svc_.userSession) return;
                // The mark is still set while the event's subscribers run.
                svc_.userSession->KickOutEvent();
                svc_.userSession->ClearForceOffline();
            });
        },
        Pause_SignedInElsewhere);
}

// ---- Media connection and devices ----

void LiveRoomManager::OnAvDisconnect(int code, std::string message) {
    thread_.Check();
    VKLOG_INFO(kTag, kLogAvDisconnectCode, code, message.c_str());
    // The mark stays set from here until the leave reports, so further disconnect events in that
    // time start neither a second leave nor a second box.
    if (!CurRoom() || m_bAvDisconnecting) return;
    m_bAvDisconnecting = true;
    VKLOG_INFO(kTag, "%s", kLogAvDisconnect);
    PauseLiveRoomInner(
        [this, alive = alive_.Token()](int, const std::string&) {
            if (!alive.IsValid()) return;
            VKLOG_INFO(kTag, "%s", kLogAvDisconnectEnd);
            m_bAvDisconnecting = false;
            // Posted: the leave's report returns before the box's loop starts.
            PostUi([this, alive] {
                if (alive.IsValid()) ShowReusableBox(kTextNetBroken);
            });
        },
        Pause_AvDisconnected);
}

// An empty answer can mean that no choice is stored or that no settings are at hand. Callers must
// therefore refuse an empty device id before they compare, or it would count as the chosen device.
std::string LiveRoomManager::ChosenDevice(const char* key) const {
    ConfigStore* settings = svc_.config ? svc_.config->GlobalStore() : nullptr;
    return settings ? settings->Find(key, "") : std::string();
}

// The previous state is not used; any new state other than AV_DEVICE_OPEN counts as a removal. In
// a room the loss of the chosen camera starts a leave, while other cameras may come and go.
void LiveRoomManager::OnCameraListChanged(const AVDeviceInfo& device, AVDeviceState, AVDeviceState now) {
    thread_.Check();
    const bool added = now == AV_DEVICE_OPEN;
    if (!CurRoom()) {
        // Outside a room the settings window follows the list.
        if (m_pSettingWnd) m_pSettingWnd->OnCameraRemoved(device.id, NS_VelkanliveSdk::AV_DEVICE_CAMERA, added);
        return;
    }
    if (added || device.id.empty() || device.id != ChosenDevice(kKeyCamera)) return;
    VKLOG_INFO(kTag, kLogCameraLost, device.id.c_str());
    m_bBusy = true;
    PauseLiveRoomInner(
        [this, alive = alive_.Token()](int, const std::string&) {
            if (!alive.IsValid()) return;
            m_bBusy = false;
            MyMsgBox::Show(m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr, kTextCameraLost, L"", 0);
        },
        Pause_CameraRemoved);
}

// The same test as for the camera, but the room is kept: no leave runs and m_bBusy is not touched,
// so the box is shown directly.
void LiveRoomManager::OnMicListChanged(const AVDeviceInfo& device, AVDeviceState, AVDeviceState now) {
    thread_.Check();
    const bool added = now == AV_DEVICE_OPEN;
    if (!CurRoom()) {
        if (m_pSettingWnd) m_pSettingWnd->OnMicRemoved(device.id, NS_VelkanliveSdk::AV_DEVICE_MICROPHONE, added);
        return;
    }
    if (added || device.id.empty() || device.id != ChosenDevice(kKeyMic)) return;
    // The live goes on without the microphone.
    VKLOG_INFO(kTag, kLogMicLost, device.id.c_str());
    MyMsgBox::Show(m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr, kTextMicLost, L"", 0);
}

void LiveRoomManager::ShowReusableBox(const std::wstring& text) {
    if (!m_pMsgBox) m_pMsgBox = std::make_unique<MyMsgBox>(0);
    m_pMsgBox->DoModal(m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr, text, L"", 0);
}

// ---- The play check and the administrator ----

void LiveRoomManager::OnSelfAnchorMismatch(PlayCheckReason why) {
    thread_.Check();
    VKLOG_INFO(kTag, kLogMismatch, static_cast<int>(why));
    if (!CurRoom()) return;  // nothing to leave
    PauseLiveRoomInner(
        [this, alive = alive_.Token(), why](int, const std::string&) {
            if (!alive.IsValid()) return;
            const win::HWND owner = m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr;
            // Two reasons have texts of their own and any other value gets the general one, so a
            // reason added later is still reported to the user.
            if (why == PlayCheck_NetFail) {
                ShowReusableBox(kTextNetBroken);
            } else if (why == PlayCheck_Mismatch) {
                MyMsgBox::Show(owner, kTextStepDown, L"", 0);
            } else {
                MyMsgBox::Show(owner, kTextLiveBroken, L"", 0);
            }
        },
        Pause_Normal);
}

void LiveRoomManager::OnLiveEndedByAdmin(std::string roomId) {
    thread_.Check();
    ChatRoomDetail* room = CurRoom();
    // A notice about another room is ignored, as it may arrive after the user has moved on.
    if (!room || room->roomId != roomId) return;
    VKLOG_INFO(kTag, kLogAdminEnd, roomId.c_str());
    // The room is read again after the leave and after the box, when the service may have let go
    // of it; this reference keeps it valid until the Release at the end.
    room->AddRef();
    // Open exams are handed in before the leave starts, while the room is still the current one.
    SubmitOpenExams();
    PauseLiveRoomInner(nullptr, Pause_Normal);
    MyMsgBox::Show(m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr, kTextAdminEnd, L"", 0);
    if (IsRatingOwed(*room)) ShowRateDialog(room);
    room->Release();
}
