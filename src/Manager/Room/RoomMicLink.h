// The live room's mic-link: a viewer raising and lowering a hand and answering the presenter's invitation, the
// presenter's hand-raising switch, hand-up window and invitation of a hand-raiser, the end of a link on either side,
// the roll call and the random call at every client of the room, and the group discussion's speech events and
// remote-stream operations. The room's controller owns it and binds its event handlers.
//
// Threads: UI thread only (checked in debug builds where the operations start); every event it handles fires there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Manager/Room/IRoomMicLink.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class CallNameContext;
class ChatRoomDetail;
class IRoomHost;
class RandomUserInfo;
struct RoomServices;
class ViewerSpeechInfo;

class RoomMicLink final : public IRoomMicLink {
public:
    explicit RoomMicLink(IRoomHost& host);
    ~RoomMicLink();
    RoomMicLink(const RoomMicLink&) = delete;
    RoomMicLink& operator=(const RoomMicLink&) = delete;

    // The controller's Load: a fresh idle call. Its UnLoad: the mic-link's timers killed and the call dropped.
    void Load();
    void UnLoad();

    // IRoomMicLink.
    void RaiseHandleViewer(bool raise) override;
    void RaiseHandleViewer(bool raise, ResultCallback done) override;
    void OpenRaiseHand(ResultCallback done) override;
    void CloseRaiseHand(ResultCallback done) override;
    void OpenGuestHandupWnd() override;
    void StopLinkMic(const std::string& userId, ResultCallback done) override;
    void ViewerStopPlayLocal(const std::string& roomId, PreparePlayUser seat, ResultCallback done,
                             PauseReason reason) override;
    void AnchorRandCall() override;
    void AnchorRollCall() override;
    void EndCallPick() override;
    void CloseAllRemoteStream(ResultCallback done) override;
    void GetRoomPullStreams(ResultCallback done) override;

    // Events, bound by the controller in its order.
    // A call's notice 4107, its prepare check 4105 (apply type 3) and the check's result 4106.
    void OnRollCallNotify(const std::string& roomId, const std::string& senderId, const std::string& chosenId,
                          const std::vector<RandomUserInfo>& candidates);
    void OnPrepareCheckForCallName(const std::string& roomId, const std::string& senderId, const std::string& userId,
                                   const std::string& userName, const std::string& avatar, PlayType type,
                                   const std::string& context, int overTime);
    void OnPrepareCheckResult(const std::string& roomId, const std::string& userId, const std::string& context);
    // The presenter's invitation of a hand-raiser at the invited viewer (apply type 2): the choice of sound or video,
    // the answer to the inviting client, the guest join and its notice.
    void OnRaiseHandAgreed(const std::string& roomId, const std::string& senderId, const std::string& userId,
                           const std::string& userName, const std::string& avatar, PlayType type,
                           const std::string& context, int overTime);
    // Hand raising (type 2) or on-stage requests (type 1) switched on or off in the room.
    void OnApplySwitchNotify(const std::string& roomId, PlayType type, bool enable);
    // Group-discussion speech events.
    void OnAllowSpeechNotify(ViewerSpeechInfo* speaker);
    void OnStopSpeechNotify(const std::string& viewerId);
    void OnCloseGroupSpeechNotify();

private:
    friend class LiveRoomManagerTestPeer;

    // Calls `done` unless it is empty.
    static void Complete(const ResultCallback& done, int code, const std::string& text);

    // ---- Hand raising (RoomMicLinkRaiseHand.cpp) ----
    // The platform's answer to a raised or lowered hand.
    void OnRaiseHandAnswered(bool raise, const std::string& roomId, int code, const ResultCallback& done);
    // Hand raising switched on or off on the platform; on success the room notice and the chat line signed with the
    // user's role `identity` follow.
    void SwitchRaiseHand(bool open, const std::string& roomId, int identity, ResultCallback done);
    // The invited user's choice `answer` of a prepare check of `type` (sound or video; any other answer does
    // nothing): the inviting client is asked and, once it agrees, the guest join starts and the room is told;
    // `refused` runs when it does not agree.
    void AcceptInvitation(int answer, const std::string& senderId, const std::string& roomId,
                          const std::string& context, PlayType type, std::function<void()> refused);
    // Invites a viewer who raised a hand onto the microphone; `done` gets the platform's answer to putting it up.
    void InviteHandRaiser(const std::string& userId, const std::string& userName, const std::string& avatar,
                          ResultCallback done);

    // ---- Roll call and random call (RoomMicLinkCallName.cpp) ----
    // Replaces the call-name context by a fresh idle one (the old one kills its timer and closes its rolling window).
    void ResetCallName();
    // Moves the call-name context to `phase` unless it is gone (kReset replaces it).
    void SetCallPhase(int phase);
    // The toast text that refuses a call in `room` now (a random call checks the seats and a pending check too), or
    // null.
    const char* CallNameRefusal(const ChatRoomDetail& room, bool random) const;
    // True when no call runs; else toasts and logs the running phase.
    bool StartCallName();
    void OnRandomCandidates(const std::string& roomId, int code, const std::string& text,
                            const std::vector<RandomUserInfo>& candidates);
    // The roll with every avatar downloaded: the presenter's own roll (then the invitation 4.5 s later), or a
    // watching or called client's.
    void ShowRoll(const std::string& roomId, const std::string& senderId, const std::string& chosenId,
                  const std::string& chosenPhoto, const std::vector<RandomUserInfo>& members);
    // The random call's invitation and prepare check of the drawn viewer.
    void InviteDrawn(const std::string& roomId, const std::string& userId, const std::string& userName,
                     const std::string& photo);
    // The roll-call window's pick: answers whether the invitation went out.
    bool CallPicked(const std::string& userId, const std::string& userName, const std::string& photo);
    void CallCheckedAtPresenter(const std::string& userId, const std::string& userName, const std::string& avatarPath,
                                const std::string& context);
    void CallCheckedAtCalled(const std::string& roomId, const std::string& senderId, const std::string& context);
    // Stops an open rolling window on its chosen member and closes it `restTimer`'s 1.5 s after it rests; a roll
    // younger than 3 s is closed at once.
    void StopRollingWnd(const std::string& context, uint64_t& restTimer);

    // ---- Links and the task bar (RoomMicLink.cpp) ----
    // Closes the random-call window after `seconds`.
    void CloseRandCallWndLater(int seconds);
    // Starts and stops the task-bar flashing of the main window's dialog owner.
    void FlashMainWnd();
    void StopFlashMainWnd();

    IRoomHost& host_;
    const RoomServices& svc_;  // the controller's: every pointer null outside its Load and UnLoad
    base::ThreadChecker thread_;

    bool m_bViewerStopping = false;
    bool m_bRaiseHandBusy = false;
    bool m_bCallNameRunning = false;
    uint64_t m_rollCallTimer = 0;
    uint64_t m_linkMicTimer = 0;
    uint64_t m_callNameTimer1 = 0;
    uint64_t m_callNameTimer2 = 0;
    uint64_t m_callNameTimer3 = 0;
    std::unique_ptr<CallNameContext> m_pCallNameCtx;        // the presenter's running call; between Load and UnLoad
    std::mt19937 m_callNameRandom{std::random_device{}()};  // draws the random call's viewer
    base::WeakToken alive_;                                 // last: completions check it before touching the mic-link
};
