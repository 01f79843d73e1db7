// Members entering and leaving the room (the assistant's anchor rows, the hand-up list, the user's own entry with its
// end-of-live count-down, the user's own removal), lecturers of a password room, the questionnaire and exam rewards
// and the luck draw's winner.
#include <algorithm>
#include <string>

#include "Manager/LiveRoomManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/MemAskData.h"
#include "Service/ChatRoom/SPswLiveUserInfo.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/AssistantWnd.h"
#include "UI/MainWnd.h"
#include "UI/PopupTip.h"
#include "UI/View/BroadcastData.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "win/Clock.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr int kToastMs = 1500;
// The count-down shows the last five minutes of a live, a second at a time.
constexpr int kCountdownSeconds = 300;
constexpr int kTickMs = 1000;
constexpr int kLecturerRole = 2;
constexpr int kPasswordRoom = 1;
// The score with two decimals, then the platform's message on its own line: 87.5 is shown as
// 87.50.
constexpr const char* kTextExamScore = "考试分数%.2f\n%s";
constexpr const char* kLogRemoved = "OnUserEnterLeave: the user was removed from room %s";

}  // namespace

// Serves three listeners in turn: the assistant's anchor list, the hand-up list and the user's own
// entry or removal. For other members it ends after the lists; for the user it goes on to close
// the room or set it up.
void LiveRoomManager::OnUserEnterLeave(const std::string&, const std::string& userId, MemberIdentity userType,
                                       bool entered, void*) {
    thread_.Check();
    ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom) return;
    const std::string self = SelfId();
    if (userType == Member_Anchor && m_pAssistantWnd) {
        // The row is updated only for an anchor the room already lists; an unknown id changes
        // nothing.
        auto anchor = svc_.chatRoom->FindInList(room->anchors, userId);
        if (anchor != room->anchors.end()) {
            // Reference counted: the reference made here is given back by the Release after the
            // window has been updated.
            auto* row = new MemAskData;
            row->userId = anchor->userId;
            const bool live = anchor->userId == LiveAnchorId(*room);
            // An anchor who left gets 2 even if he was the live one; of those who entered, the
            // live one gets 0 and another gets 1.
            row->state = !entered ? 2 : live ? 0 : 1;
            if (entered && live) row->tick = kAskNoTime;
            m_pAssistantWnd->UpdateAnchorListItem(row);
            row->Release();
        }
    }
    // Both entering and leaving take the viewer off the list, since the entered flag is not looked
    // at.
    if (userType == Member_Viewer &&
        svc_.chatRoom->FindInList(room->viewerApplies, userId) != room->viewerApplies.end()) {
        svc_.chatRoom->RemoveFromList(room->viewerApplies, userId);
        // Reported after the removal, so the count is the new one: with three hands up, the page
        // hears 2.
        svc_.chatRoom->OnStageListChanged(static_cast<int>(room->viewerApplies.size()));
    }
    // From here on it concerns the user alone. The test for an empty id keeps a missing session
    // from matching an empty user id.
    if (self.empty() || userId != self) return;
    if (!entered) {
        // A pause is already under way, so only the windows are closed; starting another would
        // repeat the leave.
        if (m_bPausing) {
            // The hand-back of the user's own leave.
            CloseWindows(true);
            if (m_pMainWnd) m_pMainWnd->ShowHomePage();
            return;
        }
        // Removed by the room's staff or the platform: the services leave too, so the next entry is not refused.
        VKLOG_INFO(kTag, kLogRemoved, room->roomId.c_str());
        // The windows close once the pause has answered, and they do so whatever its code.
        PauseLiveRoomInner(
            [this, alive = alive_.Token()](int, const std::string&) {
                if (!alive.IsValid()) return;
                CloseWindows(true);
                if (m_pMainWnd) m_pMainWnd->ShowHomePage();
            },
            Pause_Normal);
        return;
    }
    RefreshAcl();
    UpdateCoursewareButton();
    if (svc_.userSession) {
        const PersonInfo& person = svc_.userSession->GetPersonInfo();
        svc_.chatRoom->JoinRoom(room->roomId, self, person.userName, person.userImg, nullptr);
    }
    // The handlers above may have run their own steps: the room is read again.
    room = CurRoom();
    if (!room) return;
    if (m_pMainWnd) m_pMainWnd->SetMuteAllState(room->globalMute);
    if (svc_.chatRoom) svc_.chatRoom->OnStageListChanged(static_cast<int>(room->viewerApplies.size()));
    // Telling the stage list may run handlers that leave or change the room, so the old pointer is
    // not used any further.
    room = CurRoom();
    if (!room) return;
    if (m_pMainWnd) {
        m_pMainWnd->SetQueCount(GetUndoQueCount());
        m_pMainWnd->SetExamCount(GetUndoExamCount());
        // Only a viewer can raise a hand, so the red dot is left alone for the other roles.
        if (userType == Member_Viewer) m_pMainWnd->ShowRaiseHandRedDot(room->viewerApplyOpen, room->viewerApplyOpen);
    }
    // Zero or less means no end time to count down to.
    if (room->surplusSec > 0) StartEndCountdown(room);
}

// Waits with a one-shot timer until five minutes are left, then ticks every second. With 3600
// seconds left it waits 3300 and first shows 299. With 200 left the wait is raised to 1 second,
// and the first tick, a second later, shows 198.
void LiveRoomManager::StartEndCountdown(ChatRoomDetail* room) {
    // A repeated own entry starts afresh instead of beside the running count-down.
    KillEndCountdown();
    if (!svc_.timer || !room) return;
    // The reference keeps the object alive while the ticks compare its address; a freed one could
    // be replaced by another room at the same address.
    room->AddRef();
    m_countdownRoom = room;
    // The remaining time is worked out from this moment, not by counting ticks, so late or lost
    // ticks do not add up to an error.
    m_countdownSince = win::NowMs();
    const int surplus = room->surplusSec;
    const std::string roomId = room->roomId;
    const int waitSeconds = std::max(1, surplus - kCountdownSeconds);
    const base::WeakToken::Ref alive = alive_.Token();
    m_guestTimer1 = svc_.timer->SetOnceTimer(waitSeconds * 1000, [this, alive, surplus, roomId](uint64_t) {
        if (!alive.IsValid() || !svc_.timer) return;
        // The one-shot timer has fired; its id is cleared so that KillEndCountdown does not kill a
        // timer that no longer exists.
        m_guestTimer1 = 0;
        m_guestTimer2 = svc_.timer->SetRepeatTimer(kTickMs, [this, alive, surplus, roomId](uint64_t id) {
            if (!alive.IsValid()) return;
            const ChatRoomDetail* now = CurRoom();
            // Both the object and the id must match. After leaving, or after entering again with a
            // new room object, the count-down stops itself below.
            if (now && now == m_countdownRoom && now->roomId == roomId) {
                const auto elapsed = static_cast<int64_t>((win::NowMs() - m_countdownSince) / 1000);
                if (m_pMainWnd) m_pMainWnd->ShowEndCountdown(static_cast<int>(surplus - elapsed));
                return;
            }
            if (svc_.timer) svc_.timer->KillTimer(id);
            if (m_guestTimer2 == id) m_guestTimer2 = 0;
            // Gives back the reference taken at the start.
            base::SafeRelease(m_countdownRoom);
            m_countdownRoom = nullptr;
            if (m_pMainWnd) m_pMainWnd->CloseCountdownBubble();
        });
    });
}

// Stops whichever stage is pending, the long wait or the ticks, and gives back the room.
void LiveRoomManager::KillEndCountdown() {
    for (uint64_t* timer : {&m_guestTimer1, &m_guestTimer2}) {
        if (*timer != 0 && svc_.timer) svc_.timer->KillTimer(*timer);
        *timer = 0;
    }
    base::SafeRelease(m_countdownRoom);
    // Cleared so that a second call cannot release the same reference twice.
    m_countdownRoom = nullptr;
}

// The untyped member must point to an SPswLiveUserInfo, because it is cast without a check of its
// type.
void LiveRoomManager::OnLecturerEnterLeave(const std::string&, const std::string&, MemberIdentity, bool entered,
                                           void* member) {
    thread_.Check();
    auto* record = static_cast<SPswLiveUserInfo*>(member);
    const ChatRoomDetail* room = CurRoom();
    if (!record || !room || record->secretType != kLecturerRole || room->liveKind != kPasswordRoom) return;
    // The list is told 0 for entering and 1 for leaving.
    if (m_pMainWnd) m_pMainWnd->UpdateLecturerList(record, entered ? 0 : 1);
}

void LiveRoomManager::OnQueRewardNotify(int code, const std::string& message, const std::string& roomId,
                                        const std::string& userId, const std::string& rewardId, int amount) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    // Notices for another room, such as a late one from the room just left, and those for other
    // members are ignored.
    if (!room || room->roomId != roomId || !svc_.userSession || userId != svc_.userSession->GetPersonInfo().id) return;
    // A failed reward shows the platform's message for a moment instead of the packet.
    if (code != 0) {
        PopupTip::Show(message, PopupTip::kWarning, kToastMs, nullptr);
        return;
    }
    if (m_pMainWnd) m_pMainWnd->ShowQueRewardPacket(rewardId, amount);
}

void LiveRoomManager::OnExamRewardNotify(int code, const std::string& message, const std::string& roomId,
                                         const std::string& userId, const std::string& rewardId, int amount,
                                         float score) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || room->roomId != roomId || !svc_.userSession || userId != svc_.userSession->GetPersonInfo().id) return;
    if (code != 0) {
        // The cast spells out the double that %.2f expects. The score appears even though the
        // reward failed.
        PopupTip::Show(base::StrFormat(kTextExamScore, static_cast<double>(score), message.c_str()), PopupTip::kWarning,
                       kToastMs, nullptr);
        return;
    }
    // On success the score travels with the packet, so no separate tip is needed.
    if (m_pMainWnd) m_pMainWnd->ShowExamRewardPacket(rewardId, amount, score);
}

void LiveRoomManager::OnLuckDrawEnd(const std::string& roomId, const std::string& prizeName,
                                    const std::string& userName) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    // Unlike the rewards, this is not limited to the winner: each user in the room sees the
    // broadcast.
    if (!room || room->roomId != roomId || !m_pMainWnd) return;
    auto* data = new BroadcastData;
    data->winnerName = base::Utf8ToWide(userName);
    data->prizeName = base::Utf8ToWide(prizeName);
    m_pMainWnd->EnqueueBroadcast(*data);
    // Gives back this method's own reference once the broadcast is queued.
    data->Release();
}
