// Roll call and random call: the presenter calls one viewer onto the microphone; one call runs at a time. The
// presenter's client draws or picks the viewer, invites it and, once the viewer's client accepted, puts it up; every
// client in the room watches the rolling list and the result card; the called viewer's client offers the choice of
// sound or video and joins the presenter's live as a guest.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/Room/CallNameContext.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomMicLink.h"
#include "Manager/Room/RoomServices.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/RandomUserInfo.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/RandCallWnd.h"
#include "UI/RandOverWnd.h"
#include "UI/RollCallWnd.h"
#include "UI/View/IMicLinkView.h"
#include "UI/previewdialog/PrepareCheckSelectBox.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "win/Clock.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr int kTipWarning = 1;
constexpr int kTipMs = 1500;
constexpr int kCheckCameraAndMic = 1;
constexpr int kCheckMicOnly = 0x40;
// CallCheckedAtCalled shows a box of its own for each of these two device check codes; any other
// code except 0 ends the viewer's side there without a message.
constexpr int kNoCamera = -1;
constexpr int kNoMicrophone = -2;
// Limit for the random call: one prepared viewer still lets it start, two refuse it.
constexpr int kMaxSeats = 2;
// A random call walks through these in order, 0, 1, 2, 3. A roll call has nothing to request or
// roll, so it enters directly at kPhaseInviting. CallNameContext::SetPhase decides whether a step
// is accepted, and the code below stops when it answers false.
constexpr int kPhaseRequested = 0;
constexpr int kPhaseRolling = 1;
constexpr int kPhaseInviting = 2;
constexpr int kPhaseResult = 3;
// The presenter's roll runs this long before the invitation goes out.
constexpr int kRollMs = 4500;
// A roll that has come to rest stays this long before it closes.
constexpr int kRestMs = 1500;
// A roll younger than this is closed at once instead of being stopped on the chosen name.
constexpr uint64_t kMinRollMs = 3000;
// Used on both sides of an invitation: as the time the presenter's prepare check is given, and as
// the countdown of the called viewer's choice box. The box opens only after the avatar download
// and the device check, so the two do not start together.
constexpr int kCheckSeconds = 15;
constexpr int kRollingWndSeconds = 15;
constexpr int kResultSeconds = 15;

constexpr const char* kTextSpeechStage = "小组发言阶段，不能进行点名操作";
constexpr const char* kTextRaiseHandOn = "开启举手时不能进行点名操作";
constexpr const char* kTextNobodyLive = "没有主播在麦上，不能进行点名";
constexpr const char* kTextCheckPending = "有用户正在连麦中，请稍候进行点名操作";
constexpr const char* kTextSeatsFull = "上麦学员达到最大值";
constexpr const char* kTextCallRunning = "正在点名，请稍候进行操作";
constexpr const char* kTextCandidatesFailed = "服务器异常引起的点名操作失败";
constexpr const char* kTextNoCandidates = "直播间暂时还没有可连麦的观众，不能使用点名";
constexpr const char* kTextUserSeated = "该用户已经在麦上";
constexpr const char* kTextNoAnswer = "连麦处理超时，对方可能暂时不在";
constexpr const char* kTextLinkFailed = "连麦失败，可能是网络问题";
constexpr const wchar_t* kTextNoCamera = L"主播刚点名与您连麦不成功,请检查您的摄像头是否正常";
constexpr const wchar_t* kTextNoMicrophone = L"主播刚点名与您连麦不成功,请检查您的麦克风是否正常";
constexpr const char* kTitleCall = "点名";
constexpr const char* kTextCalled = "恭喜您获得上台与主播连麦互动的机会";
constexpr const wchar_t* kTextCallMissed = L"刚您被点名邀请连麦直播，您超时未处理";
constexpr const wchar_t* kTitleStage = L"上麦申请";

constexpr const char* kLogPhase = "pahse = %d";
constexpr const char* kLogAvatar = "avatar = %s localId = %s sender = %s";
constexpr const char* kLogPresenterStep = "uid=%s userId=%s context step=%d";
constexpr const char* kLogRandOver = "enter RandOver step";
constexpr const char* kLogShowResult = "ready to show randoverWnd";
constexpr const char* kLogDeviceCheck = "OnPrepareCheckForCallName CheckDevicesList code:%d";

// The text must not be null, because a std::string is built from it. Callers holding a refusal
// pointer test it first.
void Toast(const char* text, win::HWND owner = nullptr) {
    PopupTip::Show(std::string(text), kTipWarning, kTipMs, owner);
}

}  // namespace

// Replaces the whole context instead of clearing its fields, so the chosen user, the phase and the
// stored context string go together. Pointers or references into the old context are dead
// afterwards; reach it through m_pCallNameCtx each time.
void RoomMicLink::ResetCallName() {
    // The old context, destroyed by this assignment, may be the caller: its reset keeps nothing of it on the stack.
    m_pCallNameCtx = std::make_unique<CallNameContext>(svc_.timer, svc_.wndManager, [this] { ResetCallName(); });
}

// For steps whose verdict does not matter, above all the resets: it drops SetPhase's answer and
// does nothing without a context. A step that may be refused has to call SetPhase itself and test
// the result.
void RoomMicLink::SetCallPhase(int phase) {
    if (m_pCallNameCtx) m_pCallNameCtx->SetPhase(phase);
}

// Returns the text to show, or null when the call may start. The order of the tests decides which
// reason the presenter sees if several apply. A roll call leaves after the first three, because
// the viewer is not known yet; CallPicked looks at the pending check and the viewer's seat once a
// name is chosen.
const char* RoomMicLink::CallNameRefusal(const ChatRoomDetail& room, bool random) const {
    if (room.discussStatus == Discuss_Speech) return kTextSpeechStage;
    if (room.viewerApplyOpen) return kTextRaiseHandOn;
    if (host_.LiveAnchorId(room).empty()) return kTextNobodyLive;
    if (!random) return nullptr;
    if (room.currentPrepareCheck) return kTextCheckPending;
    if (room.preparedViewers.size() >= kMaxSeats) return kTextSeatsFull;
    return nullptr;
}

// Asks the context whether it can go to idle, which is how a call still in progress is noticed. A
// true result also means that m_pCallNameCtx is not null, and both presenter entry points rely on
// that when they dereference it right after. On false the user has already been told, so the
// caller just returns.
bool RoomMicLink::StartCallName() {
    if (m_pCallNameCtx && m_pCallNameCtx->SetPhase(CallNameContext::kIdle)) return true;
    Toast(kTextCallRunning);
    VKLOG_INFO(kTag, kLogPhase, m_pCallNameCtx ? m_pCallNameCtx->phase : CallNameContext::kIdle);
    return false;
}

// ---- Random call, presenter ----

void RoomMicLink::AnchorRandCall() {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !svc_.chatRoom) return;
    if (const char* refusal = CallNameRefusal(*room, true)) return Toast(refusal);
    if (!StartCallName()) return;
    m_pCallNameCtx->SetPhase(kPhaseRequested, true);
    // Copied because the answer arrives later: OnRandomCandidates compares it with the room open
    // by then and drops the call if the presenter has moved on.
    const std::string roomId = room->roomId;
    svc_.chatRoom->RandomRollCall(roomId, [this, alive = alive_.Token(), roomId](
                                              int code, std::string text, const std::vector<RandomUserInfo>& found) {
        if (alive.IsValid()) OnRandomCandidates(roomId, code, text, found);
    });
}

void RoomMicLink::OnRandomCandidates(const std::string& roomId, int code, const std::string& text,
                                     const std::vector<RandomUserInfo>& candidates) {
    IMicLinkView* view = host_.MicLinkView();
    const win::HWND mainHwnd = view ? view->MicLinkTipOwner() : nullptr;
    ChatRoomDetail* room = host_.CurRoom();
    // The phase was set to kPhaseRequested before the request went out, so each early exit from
    // here on has to reset it; otherwise the next call could be turned away as still running.
    if (!room || room->roomId != roomId || !svc_.chatRoom || !m_pCallNameCtx)
        return SetCallPhase(CallNameContext::kReset);
    if (code != 0) {
        SetCallPhase(CallNameContext::kReset);
        return Toast(text.empty() ? kTextCandidatesFailed : text.c_str(), mainHwnd);
    }
    const std::string self = host_.SelfId();
    // Holds pointers into candidates, which works because the draw is finished before this method
    // returns. The presenter himself, anchors, assistants and viewers already prepared are left
    // out: with candidates A, B, C, D where B is an assistant and C is prepared, the draw is
    // between A and D.
    std::vector<const RandomUserInfo*> eligible;
    for (const RandomUserInfo& c : candidates) {
        if (c.userId == self || svc_.chatRoom->FindInList(room->anchors, c.userId) != room->anchors.end() ||
            svc_.chatRoom->FindInVector(room->assistants, c.userId) != room->assistants.end() ||
            svc_.chatRoom->FindInVector(room->preparedViewers, c.userId) != room->preparedViewers.end()) {
            continue;
        }
        eligible.push_back(&c);
    }
    // Must come before the distribution: its upper bound is size() - 1, and with a size of 0 that
    // unsigned subtraction would wrap to a huge index.
    if (eligible.empty()) {
        Toast(kTextNoCandidates, mainHwnd);
        return SetCallPhase(CallNameContext::kReset);
    }
    // Both bounds are inclusive, so three eligible viewers give the indexes 0, 1 and 2 with equal
    // chance.
    std::uniform_int_distribution<size_t> pick(0, eligible.size() - 1);
    const RandomUserInfo& drawn = *eligible[pick(m_callNameRandom)];
    // Remembered before the notice is sent: ShowRoll and CallCheckedAtPresenter go on only if the
    // user they are handed is this one.
    m_pCallNameCtx->userId = drawn.userId;
    m_pCallNameCtx->userName = drawn.userName;
    // The message carries the full candidate list, not just the eligible ones. The names that roll
    // past can therefore include people who could not have been drawn, while the chosen id is
    // always an eligible one.
    if (m_pCallNameCtx->SetPhase(kPhaseRolling)) svc_.chatRoom->SendRollCallMsg(roomId, drawn.userId, candidates);
}

// ---- The random call's notice, every client ----

void RoomMicLink::OnRollCallNotify(const std::string& roomId, const std::string& senderId, const std::string& chosenId,
                                   const std::vector<RandomUserInfo>& candidates) {
    // Handles the notice on the presenter's client as well as on the others; ShowRoll tells them
    // apart. A chosen id that is not in the list ends it here, which also rules out an empty list,
    // for which no avatar would ever answer and start the roll.
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->roomId != roomId) return;
    auto it = std::find_if(candidates.begin(), candidates.end(),
                           [&](const RandomUserInfo& c) { return c.userId == chosenId; });
    if (it == candidates.end()) return;
    // Each avatar answers into its own record; the roll starts once all have answered.
    struct Roll {
        std::vector<RandomUserInfo> members;
        std::string chosenPhoto;  // the chosen member's web address: what the invitation carries
        size_t answered = 0;
    };
    // Shared by all the download callbacks, so it lives until the last of them is gone. The member
    // list is complete before the first download starts, so the count in the callback compares
    // against the final size even if an answer comes at once.
    auto roll = std::make_shared<Roll>();
    roll->members = candidates;
    roll->chosenPhoto = it->userAvatar;
    for (size_t i = 0; i < roll->members.size(); ++i) {
        host_.DownloadAvatar(roll->members[i].userAvatar, [this, alive = alive_.Token(), roll, i, roomId, senderId,
                                                           chosenId](const std::string& path) {
            roll->members[i].userAvatar = path;
            // Counts first and tests the token second, so this object is not touched once it is
            // gone. With five members the first four answers return here and the fifth starts the
            // roll.
            if (++roll->answered < roll->members.size() || !alive.IsValid()) return;
            ShowRoll(roomId, senderId, chosenId, roll->chosenPhoto, roll->members);
        });
    }
}

void RoomMicLink::ShowRoll(const std::string& roomId, const std::string& senderId, const std::string& chosenId,
                           const std::string& chosenPhoto, const std::vector<RandomUserInfo>& members) {
    // The downloads took time, so room and window manager are looked at again instead of being
    // carried over from the notice.
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->roomId != roomId || !svc_.wndManager) return;
    auto it =
        std::find_if(members.begin(), members.end(), [&](const RandomUserInfo& c) { return c.userId == chosenId; });
    if (it == members.end()) return;
    // A copy, since the timer callback below needs it after members is gone. Its userAvatar is
    // already the downloaded path, which suits the window; the invitation takes chosenPhoto
    // instead.
    const RandomUserInfo chosen = *it;
    const std::string self = host_.SelfId();
    if (self == senderId) {
        // A notice for another user than the one drawn, or one that arrives when the context no
        // longer accepts the rolling phase, must not start a second invitation.
        if (!m_pCallNameCtx || m_pCallNameCtx->userId != chosenId || !m_pCallNameCtx->SetPhase(kPhaseRolling)) return;
        if (RandCallWnd* wnd = IWndManager::GetOrCreate<RandCallWnd>(svc_.wndManager)) wnd->SetMembers(members, chosen);
        if (!svc_.timer) return;
        // At most one invitation timer may be pending; a leftover one would invite the viewer of
        // an earlier roll.
        if (m_rollCallTimer != 0) svc_.timer->KillTimer(m_rollCallTimer);
        m_rollCallTimer =
            svc_.timer->SetOnceTimer(kRollMs, [this, alive = alive_.Token(), roomId, chosen, chosenPhoto](uint64_t id) {
                if (!alive.IsValid()) return;
                // Clears the field only if it still names this timer, so that a newer timer's id
                // is not lost.
                if (m_rollCallTimer == id) m_rollCallTimer = 0;
                InviteDrawn(roomId, chosen.userId, chosen.userName, chosenPhoto);
            });
        return;
    }
    RandCallWnd* wnd = IWndManager::GetOrCreate<RandCallWnd>(svc_.wndManager);
    if (!wnd) return;
    // The chosen viewer, and everybody who is not a plain viewer, gets the list as it was sent.
    if (self == chosenId || room->identity != Member_Viewer) {
        wnd->SetMembers(members, chosen);
    } else {
        // A watching viewer finds himself first in the roll.
        const PersonInfo& person = svc_.userSession->GetPersonInfo();
        // His own entry is built from the session and the loop skips him, so he appears once. If
        // the members are A, B, C and he is B, the window gets B, A, C; if he is not among them,
        // the list grows by one.
        std::vector<RandomUserInfo> list{RandomUserInfo(self, person.userName, person.localAvatar, 0, "")};
        for (const RandomUserInfo& m : members) {
            if (m.userId != self) list.push_back(m);
        }
        wnd->SetMembers(list, chosen);
    }
    CloseRandCallWndLater(kRollingWndSeconds);
    FlashMainWnd();
}

void RoomMicLink::InviteDrawn(const std::string& roomId, const std::string& userId, const std::string& userName,
                              const std::string& photo) {
    // Runs when the roll timer fires. A call reset during the roll is stopped here by the phase
    // test. What follows is a chain in which each step starts in the answer of the one before:
    // InviteViewer, DoPrepareCheck, ViewerUp. The connection type for the last step is known only
    // from the check's answer.
    if (!m_pCallNameCtx || !m_pCallNameCtx->SetPhase(kPhaseInviting) || !svc_.chatRoom) return;
    svc_.chatRoom->InviteViewer(
        roomId, userId, Type_ViewerInvited,
        [this, alive = alive_.Token(), roomId, userId, userName, photo](int code, std::string text) {
            if (!alive.IsValid() || !svc_.chatRoom) return;
            // Nobody was invited, so no prepare check will follow and the context is released at
            // once.
            if (code != 0) {
                SetCallPhase(CallNameContext::kReset);
                // The platform's texts come in the system's code page.
                return Toast(base::AnsiToUtf8(text).c_str());
            }
            svc_.chatRoom->DoPrepareCheck(roomId, host_.SelfId(), userId, userName, photo, Type_ViewerInvited,
                                          kCheckSeconds,
                                          [this, alive, roomId, userId](int checked, std::string, ConnectType connect) {
                                              // A refusal or time-out leaves the call to its phase timer.
                                              if (checked != 0 || !alive.IsValid() || !svc_.chatRoom) return;
                                              svc_.chatRoom->ViewerUp(roomId, userId, Type_ViewerInvited, connect,
                                                                      [this, alive](int, std::string) {
                                                                          // The code is ignored: whether or not the viewer got
                                                                          // up, the call has ended and the context is freed
                                                                          // for the next one.
                                                                          if (alive.IsValid()) {
                                                                              SetCallPhase(CallNameContext::kReset);
                                                                          }
                                                                      });
                                          });
        });
}

// ---- Roll call, presenter ----

void RoomMicLink::AnchorRollCall() {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !svc_.chatRoom || !svc_.wndManager) return;
    if (const char* refusal = CallNameRefusal(*room, false)) return Toast(refusal);
    if (!StartCallName()) return;
    // The context is taken as soon as the window is about to open, before any name is picked, so a
    // random call started meanwhile meets a context that is already in use.
    m_pCallNameCtx->SetPhase(kPhaseInviting, true);
    IMicLinkView* view = host_.MicLinkView();
    const win::HWND owner = view ? view->MicLinkBoxOwner() : nullptr;
    RollCallWnd* wnd = IWndManager::Find<RollCallWnd>(svc_.wndManager);
    // The handler is added only when the window is created. Opening a window that already exists
    // must not add it again, or the handlers would pile up with each roll call.
    if (!wnd) {
        wnd = IWndManager::GetOrCreate<RollCallWnd>(svc_.wndManager, owner);
        if (!wnd) return SetCallPhase(CallNameContext::kReset);
        // Closing the window gives the call up.
        wnd->destroyHandlers += [this, alive = alive_.Token()] {
            if (alive.IsValid()) SetCallPhase(CallNameContext::kReset);
        };
    }
    // The returned bool tells the window whether the pick was taken on. A true means that the
    // invitation was sent off, not that the viewer has accepted.
    wnd->Show([this, alive = alive_.Token()](const std::string& userId, const std::string& userName, const std::string&,
                                             const std::string& photo) {
        return alive.IsValid() && CallPicked(userId, userName, photo);
    });
}

bool RoomMicLink::CallPicked(const std::string& userId, const std::string& userName, const std::string& photo) {
    // Checks the room again, because the window may have stood open while hand raising was
    // switched on, another check began or the viewer took a seat. Every false return has started
    // nothing.
    if (host_.CheckGroupDiscussBlocking()) return false;
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || !svc_.chatRoom || !m_pCallNameCtx) return false;
    const char* refusal = room->viewerApplyOpen       ? kTextRaiseHandOn
                          : room->currentPrepareCheck ? kTextCheckPending
                          : svc_.chatRoom->FindInVector(room->preparedViewers, userId) != room->preparedViewers.end()
                              ? kTextUserSeated
                          : m_bCallNameRunning ? kTextCallRunning
                                               : nullptr;
    if (refusal) {
        Toast(refusal);
        return false;
    }
    // Guards against a second pick while this one is out. From here each way a live object's call
    // can end has to clear it: a refused phase, a failed invitation, a failed check, and the
    // answer to ViewerUp.
    m_bCallNameRunning = true;
    // The window can still be open after an earlier call has reset the context. If it stands at
    // idle, the phase is set with true, as AnchorRollCall does when it starts a call; otherwise it
    // is an ordinary step within the running one.
    const bool idle = m_pCallNameCtx->phase == CallNameContext::kIdle;
    if (!m_pCallNameCtx->SetPhase(kPhaseInviting, idle)) {
        m_bCallNameRunning = false;
        Toast(kTextCallRunning);
        return false;
    }
    // CallCheckedAtPresenter compares the notice's user with this id, so it has to be stored
    // before the invitation leaves.
    m_pCallNameCtx->userId = userId;
    m_pCallNameCtx->userName = userName;
    const std::string roomId = room->roomId;
    svc_.chatRoom->InviteViewer(
        roomId, userId, Type_ViewerInvited,
        [this, alive = alive_.Token(), roomId, userId, userName, photo](int code, std::string text) {
            if (!alive.IsValid()) return;
            if (code != 0 || !svc_.chatRoom) {
                SetCallPhase(CallNameContext::kReset);
                m_bCallNameRunning = false;
                return Toast(base::AnsiToUtf8(text).c_str());
            }
            svc_.chatRoom->DoPrepareCheck(roomId, host_.SelfId(), userId, userName, photo, Type_ViewerInvited,
                                          kCheckSeconds,
                                          [this, alive, roomId, userId](int checked, std::string, ConnectType connect) {
                                              if (!alive.IsValid()) return;
                                              if (checked != 0 || !svc_.chatRoom) {
                                                  m_bCallNameRunning = false;
                                                  return;
                                              }
                                              svc_.chatRoom->ViewerUp(roomId, userId, Type_ViewerInvited, connect,
                                                                      [this, alive](int, std::string) {
                                                                          if (!alive.IsValid()) return;
                                                                          SetCallPhase(CallNameContext::kReset);
                                                                          m_bCallNameRunning = false;
                                                                      });
                                          });
        });
    return true;
}

// ---- The call's prepare check, every client ----

void RoomMicLink::OnPrepareCheckForCallName(const std::string& roomId, const std::string& senderId,
                                            const std::string& userId, const std::string& userName,
                                            const std::string& avatar, PlayType type, const std::string& context, int) {
    const ChatRoomDetail* room = host_.CurRoom();
    // Invitations of hand-raisers carry Type_ViewerApply and are dropped here; OnRaiseHandAgreed
    // deals with them.
    if (type != Type_ViewerInvited || !room || room->roomId != roomId || host_.LiveAnchorId(*room).empty()) return;
    host_.DownloadAvatar(
        avatar, [this, alive = alive_.Token(), roomId, senderId, userId, userName, context](const std::string& path) {
            if (!alive.IsValid()) return;
            const std::string self = host_.SelfId();
            VKLOG_INFO(kTag, kLogAvatar, path.c_str(), self.c_str(), senderId.c_str());
            // One notice, three roles: the presenter goes on to the result card, the called viewer
            // to the device check and choice box, and all others just watch. The presenter is
            // tested first.
            if (self == senderId) return CallCheckedAtPresenter(userId, userName, path, context);
            if (self == userId) return CallCheckedAtCalled(roomId, senderId, context);
            FlashMainWnd();
            StopRollingWnd(context, m_callNameTimer3);
            RandOverWnd* over = svc_.wndManager ? IWndManager::GetOrCreate<RandOverWnd>(svc_.wndManager) : nullptr;
            if (!over) return;
            // Stored so that OnPrepareCheckResult can tell whether a result belongs to this card.
            over->SetContext(context);
            over->ShowResult(false, userName, "", path, kResultSeconds, [this, alive](int, const std::string&) {
                if (!alive.IsValid()) return;
                StopFlashMainWnd();
                if (auto* wnd = IWndManager::Find<RandOverWnd>(svc_.wndManager)) wnd->Close();
            });
        });
}

void RoomMicLink::CallCheckedAtPresenter(const std::string& userId, const std::string& userName,
                                         const std::string& avatarPath, const std::string& context) {
    if (!m_pCallNameCtx) return;
    VKLOG_INFO(kTag, kLogPresenterStep, m_pCallNameCtx->userId.c_str(), userId.c_str(), m_pCallNameCtx->phase);
    // Both tests must pass before the card is prepared: the notice has to concern the viewer held
    // in the context, and the context has to accept the result phase. The line is logged
    // beforehand, so a mismatch leaves a trace.
    if (m_pCallNameCtx->userId != userId || !m_pCallNameCtx->SetPhase(kPhaseResult)) return;
    VKLOG_INFO(kTag, "%s", kLogRandOver);
    m_pCallNameCtx->context = context;
    // Kept as a callable because it runs at one of two moments: at once if no roll is on screen,
    // as in a roll call, or after the roll has stopped on the name and rested for 1500 ms.
    auto showResult = [this, alive = alive_.Token(), userName, avatarPath, context] {
        if (!alive.IsValid() || !svc_.wndManager) return;
        VKLOG_INFO(kTag, "%s", kLogShowResult);
        RandOverWnd* over = IWndManager::GetOrCreate<RandOverWnd>(svc_.wndManager);
        if (!over) return;
        over->SetContext(context);
        // On the presenter's side the end of the card also ends the call: the context is reset and
        // the presenter is told that no answer came. The watchers' card in
        // OnPrepareCheckForCallName only closes.
        over->ShowResult(true, userName, "", avatarPath, kResultSeconds, [this, alive](int, const std::string&) {
            if (!alive.IsValid()) return;
            if (auto* wnd = IWndManager::Find<RandOverWnd>(svc_.wndManager)) wnd->Close();
            SetCallPhase(CallNameContext::kReset);
            Toast(kTextNoAnswer);
        });
    };
    auto* rolling = IWndManager::Find<RandCallWnd>(svc_.wndManager);
    if (!rolling) return showResult();
    // Has to be set before the roll stops, so that a result arriving during the rest can find this
    // window by its context.
    rolling->SetContext(context);
    rolling->StopRolling([this, alive = alive_.Token(), showResult](int, const std::string&) {
        if (!alive.IsValid() || !svc_.timer) return;
        m_callNameTimer1 = svc_.timer->SetOnceTimer(kRestMs, [this, alive, showResult](uint64_t id) {
            if (!alive.IsValid()) return;
            if (m_callNameTimer1 == id) m_callNameTimer1 = 0;
            if (auto* wnd = IWndManager::Find<RandCallWnd>(svc_.wndManager)) wnd->Close();
            showResult();
        });
    });
}

// Brings a running roll to its end on the called viewer's and the watchers' clients. The restTimer
// argument must be a field of this object: its address is kept in callbacks that run after this
// method has returned, and the alive token covers only what belongs to this object.
void RoomMicLink::StopRollingWnd(const std::string& context, uint64_t& restTimer) {
    auto* rolling = IWndManager::Find<RandCallWnd>(svc_.wndManager);
    // A roll begun at 10000 ms is closed outright at 12000, being 2000 ms old; at 13000 it has
    // reached the limit and is stopped on the name, then closed after the rest.
    if (rolling && win::NowMs() - rolling->GetRollingSince() >= kMinRollMs) {
        rolling->SetContext(context);
        uint64_t* timer = &restTimer;
        rolling->StopRolling([this, alive = alive_.Token(), timer](int, const std::string&) {
            if (!alive.IsValid() || !svc_.timer) return;
            *timer = svc_.timer->SetOnceTimer(kRestMs, [this, alive, timer](uint64_t id) {
                if (!alive.IsValid()) return;
                if (*timer == id) *timer = 0;
                if (auto* wnd = IWndManager::Find<RandCallWnd>(svc_.wndManager)) wnd->Close();
            });
        });
    } else if (rolling) {
        rolling->Close();
    }
}

void RoomMicLink::CallCheckedAtCalled(const std::string& roomId, const std::string& senderId,
                                      const std::string& context) {
    FlashMainWnd();
    StopRollingWnd(context, m_callNameTimer2);
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->roomId != roomId) return;
    // A live mode of 1 asks for a microphone only; in any other mode a missing camera also counts
    // as a failure.
    const int what = room->liveMode == 1 ? kCheckMicOnly : kCheckCameraAndMic;
    host_.CheckDevicesList(what, [this, alive = alive_.Token(), roomId, senderId, context](int code, std::string) {
        if (!alive.IsValid()) return;
        VKLOG_INFO(kTag, kLogDeviceCheck, code);
        if (code == kNoCamera) return host_.ShowFailureBox(kTextNoCamera, nullptr);
        if (code == kNoMicrophone) return host_.ShowFailureBox(kTextNoMicrophone, nullptr);
        if (code != 0) return;
        // Read again, since the pointer taken before the device check may no longer be the current
        // room.
        const ChatRoomDetail* room = host_.CurRoom();
        if (!room || room->roomId != roomId) return;
        IMicLinkView* view = host_.MicLinkView();
        const win::HWND owner = view ? view->MicLinkBoxOwner() : nullptr;
        const int answer =
            PrepareCheckSelectBox::DoModalBox(owner, room->liveMode, kTitleCall, kTextCalled, kCheckSeconds);
        // The modal box handles messages while it is open, so this object may have been destroyed
        // before it returns. Nothing of it may be used before this test.
        if (!alive.IsValid()) return;
        if (answer == PrepareCheckSelectBox::kTimeout) {
            MyMsgBox::Show(owner, kTextCallMissed, kTitleStage, 0);
            return;
        }
        AcceptInvitation(answer, senderId, roomId, context, Type_ViewerInvited, [] { Toast(kTextLinkFailed); });
    });
}

void RoomMicLink::OnPrepareCheckResult(const std::string& roomId, const std::string&, const std::string& context) {
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->roomId != roomId) return;
    // A window that was never given a context matches any result, so a roll still running is
    // closed as well. With a result for c1, windows holding an empty string or c1 close, and one
    // holding c2 stays.
    auto matches = [&](const std::string& own) { return own.empty() || own == context; };
    if (auto* rolling = IWndManager::Find<RandCallWnd>(svc_.wndManager); rolling && matches(rolling->GetContext())) {
        rolling->Close();
    }
    if (auto* over = IWndManager::Find<RandOverWnd>(svc_.wndManager); over && matches(over->GetContext())) {
        over->Close();
    }
}
