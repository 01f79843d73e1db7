// The room's members and chat: members entering and leaving (the assistant's anchor rows, the hand-up list, the user's
// own entry with its end-of-live count-down, the user's own removal), lecturers of a password room, the member card
// with the staff's mutes and following, the chat input's sending, and the room notices carried into the main window
// (chat lines, gifts, mutes, counters, the questionnaire and exam rewards and the luck draw's winner).
//
// Threads: UI thread only (checked in debug builds); every notice it handles is bound to fire there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Manager/Room/IRoomMembers.h"
#include "Service/ChatRoom/LiveRoomTypes.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class ChatRoomDetail;
class Gift;
class IRoomHost;

class RoomMembers final : public IRoomMembers {
public:
    explicit RoomMembers(IRoomHost& host);
    ~RoomMembers();
    RoomMembers(const RoomMembers&) = delete;
    RoomMembers& operator=(const RoomMembers&) = delete;

    // The controller's UnLoad: the end-of-live count-down stops.
    void UnLoad();

    // IRoomMembers.
    void ShowPersonInfo(const std::string& roomId, const std::string& userId, bool muted) override;
    void MuteRoom(const std::string& roomId, bool mute, ResultCallback done) override;
    void MuteUser(const std::string& roomId, const std::string& userId, const std::string& name, bool mute,
                  ResultCallback done) override;
    void FollowUser(const std::string& roomId, const std::string& userId, bool follow, ResultCallback done) override;
    void SendMsg(Im::Conversation* conversation, Im::ImMsg* msg) override;

    // ---- Member and reward notices (RoomMembers.cpp) ----
    void OnUserEnterLeave(const std::string& roomId, const std::string& userId, MemberIdentity userType, bool entered,
                          void* member);
    void OnLecturerEnterLeave(const std::string& roomId, const std::string& userId, MemberIdentity userType,
                              bool entered, void* member);
    void OnQueRewardNotify(int code, const std::string& message, const std::string& roomId, const std::string& userId,
                           const std::string& rewardId, int amount);
    void OnExamRewardNotify(int code, const std::string& message, const std::string& roomId, const std::string& userId,
                            const std::string& rewardId, int amount, float score);
    void OnLuckDrawEnd(const std::string& roomId, const std::string& prizeName, const std::string& userName);

    // ---- Chat, gifts, mutes and counters (RoomMembersNotices.cpp) ----
    void OnImMessages(std::vector<Im::ImMsg*>& msgs);
    void OnGiftReceived(std::string roomId, std::string senderId, std::string senderName, Gift* gift, int count);
    void OnUserMuted(std::string roomId, std::string userId, std::string name);
    void OnRoomMuted(std::string roomId, bool mute);
    void OnRoomCounters(ChatRoomDetail* room);

private:
    friend class LiveRoomManagerTestPeer;

    // The end-of-live count-down of `room` (seconds left `surplusSec` at `since`).
    void StartEndCountdown(ChatRoomDetail* room);
    void KillEndCountdown();

    // ---- Member card, mutes and following (RoomMembersActions.cpp) ----
    // The text of the mute messages: the caller's role in the current room.
    const char* CallerRoleName() const;

    // ---- Chat sending (RoomMembersChat.cpp) ----
    // The box that refuses `msg` under the room's mute rules, or null when it may go.
    static const wchar_t* MuteRefusal(const ChatRoomDetail& room, const std::string& selfId);
    // A paid question to the anchor: the gift service first, then the chat line, or the recharge offer.
    void SendPaidQuestion(Im::Conversation* conversation, Im::ImMsg* msg, const ChatRoomDetail& room);
    // Asks whether to top the balance up; on OK opens the platform's recharge page ("H5ChargeCenter").
    void OfferRecharge();

    IRoomHost& host_;
    base::ThreadChecker thread_;
    bool m_bFollowing = false;
    bool m_bUserMuting = false;
    bool m_roomMuting = false;
    uint64_t m_guestTimer1 = 0;                 // the wait until the count-down's last five minutes
    uint64_t m_guestTimer2 = 0;                 // the count-down's second tick
    ChatRoomDetail* m_countdownRoom = nullptr;  // the end-of-live count-down's room, one reference; null when idle
    uint64_t m_countdownSince = 0;              // the clock's milliseconds when the count-down's room was entered
    base::WeakToken alive_;                     // last: completions check it before touching this object
};
