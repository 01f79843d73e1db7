// Members entering and leaving the room (the assistant's anchor rows, the hand-up list, the user's own entry with its
// end-of-live count-down, the user's own removal), lecturers of a password room, the questionnaire and exam rewards
// and the luck draw's winner.
#include "Manager/Room/RoomMembers.h"

#include <algorithm>
#include <string>

#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomServices.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/MemAskData.h"
#include "Service/ChatRoom/SPswLiveUserInfo.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/AssistantWnd.h"
#include "UI/PopupTip.h"
#include "UI/View/BroadcastData.h"
#include "UI/View/IRoomView.h"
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
// Compared with the record's `secretType`, not with the `MemberIdentity` passed to the handler.
// The next value is compared with the room's `liveKind`.
constexpr int kLecturerRole = 2;
constexpr int kPasswordRoom = 1;
constexpr const char* kTextExamScore = "考试分数%.2f\n%s";
constexpr const char* kLogRemoved = "OnUserEnterLeave: the user was removed from room %s";

}  // namespace

RoomMembers::RoomMembers(IRoomHost& host) : host_(host) {}

RoomMembers::~RoomMembers() = default;

void RoomMembers::UnLoad() {
    thread_.Check();
    // Stops the timers and gives back the reference held on the room record, which would otherwise
    // stay alive as long as the count-down.
    KillEndCountdown();
}

void RoomMembers::OnUserEnterLeave(const std::string&, const std::string& userId, MemberIdentity userType, bool entered,
                                   void*) {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom) return;
    const std::string self = host_.SelfId();
    // Rows are updated only while the assistant window is open, and only for a user listed among
    // the room's anchors.
    if (userType == Member_Anchor && host_.AssistantWindow()) {
        auto anchor = host_.Services().chatRoom->FindInList(room->anchors, userId);
        if (anchor != room->anchors.end()) {
            auto* row = new MemAskData;
            row->userId = anchor->userId;
            const bool live = anchor->userId == host_.LiveAnchorId(*room);
            // Leaving gives 2 whoever the anchor is. On entry the anchor now live gets 0 and any
            // other listed anchor gets 1.
            row->state = !entered ? 2 : live ? 0 : 1;
            if (entered && live) row->tick = kAskNoTime;
            host_.AssistantWindow()->UpdateAnchorListItem(row);
            // Drops the reference that came with `new`. The row must not be used here afterwards.
            row->Release();
        }
    }
    if (userType == Member_Viewer &&
        host_.Services().chatRoom->FindInList(room->viewerApplies, userId) != room->viewerApplies.end()) {
        // Done on entry as well as on leaving, so a hand raised earlier does not survive a
        // reconnect. The new count is reported only when an entry was actually found.
        host_.Services().chatRoom->RemoveFromList(room->viewerApplies, userId);
        host_.Services().chatRoom->OnStageListChanged(static_cast<int>(room->viewerApplies.size()));
    }
    // From here on the event concerns the user's own presence. An empty own id is rejected so that
    // it cannot match an empty `userId`.
    if (self.empty() || userId != self) return;
    if (!entered) {
        // While a leave sequence is running, this event is its echo, so only the windows are
        // handled. Starting `LeaveRemovedRoom` here as well would set off a second leave beside
        // the first.
        if (host_.IsPausing()) {
            // The hand-back of the user's own leave.
            host_.CloseRoomWindows(true);
            if (host_.View()) host_.View()->ShowHomePage();
            return;
        }
        // Removed by the room's staff or the platform: the services leave too, so the next entry is not refused.
        VKLOG_INFO(kTag, kLogRemoved, room->roomId.c_str());
        host_.LeaveRemovedRoom([this, alive = alive_.Token()](int, const std::string&) {
            if (!alive.IsValid()) return;
            host_.CloseRoomWindows(true);
            if (host_.View()) host_.View()->ShowHomePage();
        });
        return;
    }
    host_.RefreshAcl();
    host_.RefreshCoursewareButton();
    if (host_.Services().userSession) {
        const PersonInfo& person = host_.Services().userSession->GetPersonInfo();
        host_.Services().chatRoom->JoinRoom(room->roomId, self, person.userName, person.userImg, nullptr);
    }
    // The handlers above may have run their own steps: the room is read again.
    room = host_.CurRoom();
    if (!room) return;
    if (host_.View()) host_.View()->Chat().SetMuteAllState(room->globalMute);
    if (host_.Services().chatRoom)
        host_.Services().chatRoom->OnStageListChanged(static_cast<int>(room->viewerApplies.size()));
    // Read once more because the stage list notification above runs other code that may have ended
    // or replaced the room.
    room = host_.CurRoom();
    if (!room) return;
    if (host_.View()) {
        host_.View()->Header().SetQueCount(host_.UndoQueCount());
        host_.View()->Header().SetExamCount(host_.UndoExamCount());
        if (userType == Member_Viewer)
            host_.View()->Toolbar().ShowRaiseHandRedDot(room->viewerApplyOpen, room->viewerApplyOpen);
    }
    // With zero or negative remaining time no count-down is started.
    if (room->surplusSec > 0) StartEndCountdown(room);
}

void RoomMembers::StartEndCountdown(ChatRoomDetail* room) {
    // A repeated own entry starts afresh instead of beside the running count-down.
    KillEndCountdown();
    if (!host_.Services().timer || !room) return;
    // The reference keeps the record alive while it is being watched. Its address therefore cannot
    // be reused for another room, which is what makes the pointer comparison in the tick reliable.
    room->AddRef();
    m_countdownRoom = room;
    // The remaining time is worked out from this moment, not by counting ticks, so late or dropped
    // ticks do not make the display drift.
    m_countdownSince = win::NowMs();
    const int surplus = room->surplusSec;
    const std::string roomId = room->roomId;
    // With 1000 s left the wait is 700 s, and the first tick a second later shows about 299. With
    // 200 s left the difference is -100, so the wait is raised to 1 s and the first value is about
    // 198.
    const int waitSeconds = std::max(1, surplus - kCountdownSeconds);
    const base::WeakToken::Ref alive = alive_.Token();
    m_guestTimer1 = host_.Services().timer->SetOnceTimer(waitSeconds * 1000, [this, alive, surplus, roomId](uint64_t) {
        if (!alive.IsValid() || !host_.Services().timer) return;
        // The one-shot timer has fired, so its id is cleared; `KillEndCountdown` would otherwise
        // try to kill a timer that is no longer running.
        m_guestTimer1 = 0;
        m_guestTimer2 = host_.Services().timer->SetRepeatTimer(kTickMs, [this, alive, surplus, roomId](uint64_t id) {
            if (!alive.IsValid()) return;
            const ChatRoomDetail* now = host_.CurRoom();
            // Both the record and its room id must be unchanged. The id check also catches a
            // record that has been filled again for a different room.
            if (now && now == m_countdownRoom && now->roomId == roomId) {
                const auto elapsed = static_cast<int64_t>((win::NowMs() - m_countdownSince) / 1000);
                if (host_.View()) host_.View()->ShowEndCountdown(static_cast<int>(surplus - elapsed));
                return;
            }
            // The user is no longer in the room the count-down began in, so the repeating timer
            // ends itself here, gives back the record and closes the bubble.
            if (host_.Services().timer) host_.Services().timer->KillTimer(id);
            if (m_guestTimer2 == id) m_guestTimer2 = 0;
            base::SafeRelease(m_countdownRoom);
            m_countdownRoom = nullptr;
            if (host_.View()) host_.View()->CloseCountdownBubble();
        });
    });
}

void RoomMembers::KillEndCountdown() {
    // Either timer may be the pending one, depending on whether the last five minutes have begun,
    // so both are handled. An id of 0 means not running and is skipped.
    for (uint64_t* timer : {&m_guestTimer1, &m_guestTimer2}) {
        if (*timer != 0 && host_.Services().timer) host_.Services().timer->KillTimer(*timer);
        *timer = 0;
    }
    base::SafeRelease(m_countdownRoom);
    m_countdownRoom = nullptr;
}

void RoomMembers::OnLecturerEnterLeave(const std::string&, const std::string&, MemberIdentity, bool entered,
                                       void* member) {
    thread_.Check();
    // The cast is unchecked: the sender of this event has to pass an `SPswLiveUserInfo` or null.
    auto* record = static_cast<SPswLiveUserInfo*>(member);
    const ChatRoomDetail* room = host_.CurRoom();
    if (!record || !room || record->secretType != kLecturerRole || room->liveKind != kPasswordRoom) return;
    if (host_.View()) host_.View()->Toolbar().UpdateLecturerList(record, entered ? 0 : 1);
}

void RoomMembers::OnQueRewardNotify(int code, const std::string& message, const std::string& roomId,
                                    const std::string& userId, const std::string& rewardId, int amount) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    // The notice names a room and a user. One for another room or another member is dropped, so
    // only the rewarded user sees the packet or the failure.
    if (!room || room->roomId != roomId || !host_.Services().userSession ||
        userId != host_.Services().userSession->GetPersonInfo().id)
        return;
    if (code != 0) {
        PopupTip::Show(message, PopupTip::kWarning, kToastMs, nullptr);
        return;
    }
    if (host_.View()) host_.View()->Effects().ShowQueRewardPacket(rewardId, amount);
}

void RoomMembers::OnExamRewardNotify(int code, const std::string& message, const std::string& roomId,
                                     const std::string& userId, const std::string& rewardId, int amount, float score) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->roomId != roomId || !host_.Services().userSession ||
        userId != host_.Services().userSession->GetPersonInfo().id)
        return;
    if (code != 0) {
        // The score is shown with two decimals above the server's message, so 86.5 appears as
        // 86.50 on the first line.
        PopupTip::Show(base::StrFormat(kTextExamScore, static_cast<double>(score), message.c_str()), PopupTip::kWarning,
                       kToastMs, nullptr);
        return;
    }
    if (host_.View()) host_.View()->Effects().ShowExamRewardPacket(rewardId, amount, score);
}

void RoomMembers::OnLuckDrawEnd(const std::string& roomId, const std::string& prizeName, const std::string& userName) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    // There is no check of the own id here, unlike for the rewards: everyone in the room sees who
    // won.
    if (!room || room->roomId != roomId || !host_.View()) return;
    auto* data = new BroadcastData;
    data->winnerName = base::Utf8ToWide(userName);
    data->prizeName = base::Utf8ToWide(prizeName);
    host_.View()->Effects().EnqueueBroadcast(*data);
    // Gives up the reference from `new` once the broadcast has been handed over.
    data->Release();
}
