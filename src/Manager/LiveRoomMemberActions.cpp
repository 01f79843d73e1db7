// The member card and what the staff do to members from it or from the room window: muting the whole room, muting
// one member, following a member. Each change is one platform request at a time (a second one is dropped while the
// first is out); a successful mute is told to the room and shown on the card while it shows that member.
#include <string>

#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/PersonDetail.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/ServerFile/SvrFile.h"
#include "UI/MyMsgBox.h"
#include "UI/PersonInfoWnd.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "base/Url.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr int kAvatarOriginal = 0;
// The refusal that gets its own text in MuteUser when the platform sent none.
constexpr int kCodeNoRight = -32;

constexpr const char* kLogMuteRoom = "Mute Room mute:%d ,m_roomMuting:%d";
constexpr const char* kLogMuteRoomReply = "MuteRoom callback code:%d";
constexpr const char* kLogMuteUser = "MuteUser room:%s user:%s mute:%d busy:%d";
constexpr const char* kLogFollow = "FollowUser user:%s follow:%d busy:%d";
constexpr const char* kLineRoomMuted = "已开启全体禁言";
constexpr const char* kLineRoomUnmuted = "已解除全体禁言";
// Put directly after the member's name, so it has no subject of its own.
constexpr const char* kLineUserMuted = "已被禁止发言，请注意聊天礼仪";
constexpr const char* kTextNoRight = "无权禁言此人";
constexpr const char* kTextMuteFailed = "禁言失败";

}  // namespace

// Goes with the mute messages to the room as the sender's role. Without a room the role name for
// identity 0 is used.
const char* LiveRoomManager::CallerRoleName() const {
    const ChatRoomDetail* room = CurRoom();
    return RoleName(room ? room->identity : 0);
}

// Asks the platform for the member's details and fills the card when they arrive. The mute state
// is not part of that reply as used here: it is the one the caller passed in.
void LiveRoomManager::ShowPersonInfo(const std::string& roomId, const std::string& userId, bool muted) {
    thread_.Check();
    if (!svc_.chatRoom) return;
    svc_.chatRoom->QueryPersonDetail(
        userId, [this, alive = alive_.Token(), roomId, userId, muted](int code, std::string, PersonDetail* person) {
            if (!alive.IsValid() || code != 0 || !person || !svc_.wndManager) return;
            // The user may have left the room while the query was out, so it is looked up now and
            // not before the request.
            const ChatRoomDetail* room = CurRoom();
            if (!room) return;
            const std::string self = SelfId();
            // An empty own id is ruled out first; otherwise it would match an empty anchor id and
            // give the mute buttons to anyone.
            const bool selfLive = !self.empty() && self == LiveAnchorId(*room);
            const bool assistant = room->identity == Member_RoomAdmin;
            auto* card =
                IWndManager::GetOrCreate<PersonInfoWnd>(svc_.wndManager, m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr);
            if (!card) return;
            // The card may still hold another member, so its texts, states and buttons are all set
            // anew before it is shown.
            card->SetUserIdText(userId);
            card->SetUserName(person->userName);
            card->SetCompanyName(person->orgName);
            card->SetMonitorState(person->isFollow);
            card->SetMuteState(muted);
            card->EnableMonitorButtons(true);
            // Following is open to every user; muting is left to the anchor who is live and to the
            // room's assistant.
            card->EnableMuteButtons(selfLive || assistant);
            card->ShowFor(roomId, userId);
            // The card is already visible at this point, so a slow or failed avatar download does
            // not hold back the rest.
            if (!svc_.userFiles) return;
            svc_.userFiles->GetAvatar(kAvatarOriginal, base::Url(person->userImg),
                                      [this, alive, userId](int result, std::string, SvrFile* file) {
                                          if (!alive.IsValid() || result != 0 || !file) return;
                                          // The card may show another member by now: the avatar is this member's only.
                                          auto* open = IWndManager::Find<PersonInfoWnd>(svc_.wndManager);
                                          if (open && open->GetUserId() == userId)
                                              open->SetAvatar(file->GetLocalPath());
                                      });
        });
}

// Mutes or unmutes everyone in two steps: the platform sets the state, then a message tells the
// room. The caller's done gets the result of the message if the first step succeeds, otherwise the
// error of that step.
void LiveRoomManager::MuteRoom(const std::string& roomId, bool mute, ResultCallback done) {
    thread_.Check();
    VKLOG_INFO(kTag, kLogMuteRoom, mute ? 1 : 0, m_roomMuting ? 1 : 0);
    // A call dropped here does not run done, so callers must not wait for it.
    if (m_roomMuting || !svc_.chatRoom) return;
    m_roomMuting = true;
    svc_.chatRoom->SetRoomMute(
        roomId, mute, [this, alive = alive_.Token(), roomId, mute, done](int code, std::string text) {
            VKLOG_INFO(kTag, kLogMuteRoomReply, code);
            // With the manager gone no member may be touched, but the caller still gets its
            // answer.
            if (!alive.IsValid()) return Complete(done, code, text);
            // Cleared before the message is sent, so the next change does not have to wait for
            // that.
            m_roomMuting = false;
            if (code != 0 || !svc_.chatRoom) return Complete(done, code, text);
            // The room learns of the change; that send answers the caller.
            svc_.chatRoom->SendRoomMuteMsg(CallerRoleName(), roomId, mute ? kLineRoomMuted : kLineRoomUnmuted, mute,
                                           [done](int sent, std::string sentText) { Complete(done, sent, sentText); });
        });
}

void LiveRoomManager::MuteUser(const std::string& roomId, const std::string& userId, const std::string& name, bool mute,
                               ResultCallback done) {
    thread_.Check();
    VKLOG_INFO(kTag, kLogMuteUser, roomId.c_str(), userId.c_str(), mute ? 1 : 0, m_bUserMuting ? 1 : 0);
    // Unmuting a member is not asked through here.
    if (!mute || m_bUserMuting || !svc_.chatRoom) return;
    m_bUserMuting = true;
    // The fixed true is enough, since a false mute has already returned above.
    svc_.chatRoom->ForbidUserSendMsg(
        roomId, userId, true, [this, alive = alive_.Token(), roomId, userId, name, done](int code, std::string text) {
            if (!alive.IsValid()) return Complete(done, code, text);
            m_bUserMuting = false;
            if (code != 0) {
                // The caller is answered before the modal box opens, so it does not wait for the
                // user. Its callback may destroy the manager, so the token is tested again before
                // the window is read.
                Complete(done, code, text);
                if (!alive.IsValid()) return;
                // The platform's own text comes first. With an empty text, -32 gives the no-right
                // message and another code, such as -5, the general one.
                const std::string shown = !text.empty() ? text : code == kCodeNoRight ? kTextNoRight : kTextMuteFailed;
                MyMsgBox::Show(m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr, base::Utf8ToWide(shown), L"", 0);
                return;
            }
            if (svc_.chatRoom) {
                // Sent without a callback: the member is already muted, so the caller does not
                // learn whether the message arrived.
                svc_.chatRoom->SendUserMuteMsg(CallerRoleName(), roomId, userId, name + kLineUserMuted, true, nullptr);
            }
            // Find does not open a card that the user has closed. Room and member must both match,
            // as the card may have moved on since the request.
            auto* card = IWndManager::Find<PersonInfoWnd>(svc_.wndManager);
            if (card && card->GetFirstId() == roomId && card->GetUserId() == userId) {
                card->SetMuteState(true);
                // There is no unmute through this method, so the buttons have no further use for
                // this member.
                card->EnableMuteButtons(false);
            }
            Complete(done, 0, "");
        });
}

// Handles both following and unfollowing. The room id is not used, because the platform request
// names the member alone.
void LiveRoomManager::FollowUser(const std::string& /*roomId*/, const std::string& userId, bool follow,
                                 ResultCallback done) {
    thread_.Check();
    VKLOG_INFO(kTag, kLogFollow, userId.c_str(), follow ? 1 : 0, m_bFollowing ? 1 : 0);
    // One request at a time in either direction; a dropped call does not run done.
    if (m_bFollowing || !svc_.chatRoom) return;
    m_bFollowing = true;
    svc_.chatRoom->FollowUser(follow, userId,
                              [this, alive = alive_.Token(), userId, follow, done](int code, std::string text) {
                                  if (!alive.IsValid()) return Complete(done, code, text);
                                  m_bFollowing = false;
                                  // On failure the card keeps its earlier state, which is still
                                  // the true one.
                                  if (code == 0) {
                                      auto* card = IWndManager::Find<PersonInfoWnd>(svc_.wndManager);
                                      if (card && card->GetUserId() == userId) card->SetMonitorState(follow);
                                  }
                                  // Comes last, because the callback may destroy the manager and
                                  // no member is read after it.
                                  Complete(done, code, text);
                              });
}
