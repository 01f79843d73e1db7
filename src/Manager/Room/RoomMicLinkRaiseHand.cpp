// Hand raising: a viewer raising and lowering a hand and answering the presenter's invitation; the presenter's or an
// assistant's switch that lets viewers raise one, with its room notice and chat line; the presenter's hand-up window
// and the invitation of a hand-raiser onto the microphone.
#include <functional>
#include <string>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomMicLink.h"
#include "Manager/Room/RoomServices.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Im/IImService.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/MakeChatRoomTextMsg.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/AnchorAskWnd.h"
#include "UI/AssistantWnd.h"
#include "UI/GuestHandupWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/IMicLinkView.h"
#include "UI/previewdialog/PrepareCheckSelectBox.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr int kTipNormal = 0;
constexpr int kTipWarning = 1;
// What the device check covers: camera and microphone, or the microphone alone in a sound-only room.
constexpr int kCheckCameraAndMic = 1;
// Chosen when the room's liveMode is 1.
constexpr int kCheckMicOnly = 0x40;
constexpr int kTipMs = 1500;
// The chat line's situation: a notice written by the room's staff.
constexpr int kSituationStaffNotice = 16;

constexpr const char* kTextNobodyLive = "当前无人直播，禁止开启举手";
constexpr const char* kTextSpeechStage = "小组发言阶段，不能进行举手操作";
constexpr const char* kTextSwitchOff = "主播尚未开举手功能";
constexpr const char* kTextNoPresenter = "当前麦上没有主播，不能举手";
constexpr const char* kTextOnSeat = "已经在麦上，当前不能进行举手";
constexpr const char* kTextNoDevices = "不能举手，请检查您的摄像头或麦克风是否正常";
constexpr const wchar_t* kTextConfirmRaise = L"确定举手申请，与主播连麦吗？";
constexpr const wchar_t* kTitleRaise = L"举手";
constexpr const char* kTextUpFailed = "服务器错误，提交举手申请失败";
constexpr const char* kTextUpDone = "已提交举手申请，请耐心等待主播审核";
constexpr const char* kTextRaiseForbidden = "当前禁止举手";
constexpr const char* kTextDownFailed = "服务器错误，取消举手申请失败";
constexpr const char* kLogDeviceCheck = "RaiseHandleViewer CheckDevicesList code:%d";
constexpr const char* kLineOpened = "开启举手";
constexpr const char* kLineClosed = "关闭举手";
constexpr const char* kTitleRaiseBox = "举手";
constexpr const char* kTextInvited = "恭喜您获得上台与主播连麦互动的机会";
// Serves as the countdown of the invited viewer's box and as the time given to the presenter's
// prepare check in InviteHandRaiser.
constexpr int kInviteSeconds = 15;
constexpr const wchar_t* kTextInviteMissed = L"主播刚同意了您的举手申请，您未连上";
constexpr const wchar_t* kTextLinkFailed = L"连麦失败，可能是网络问题";
constexpr const wchar_t* kTitleNotice = L"提示";
constexpr const char* kActionRaise = "举手";
// This text and the next take the pending user's name for their %s; InviteHandRaiser picks between
// them by the pending check's play type.
constexpr const char* kTextInvitingRaiser = "用户%s正在被举手邀请上麦中，请稍候进行操作";
constexpr const char* kTextInvitingCalled = "用户%s正在被点名邀请上麦中，请稍候进行操作";
constexpr const char* kTextAlreadySeated = "该学员已经在麦上，不能重复连麦";
constexpr const char* kTextNoAnswer = "连麦处理超时，对方可能暂时不在";

}  // namespace

// Opening needs a live presenter and a stage other than group speech. Each refusal found here
// finishes done with code 1 and an empty text, having shown its own tip where there is one, so the
// caller has nothing left to display.
void RoomMicLink::OpenRaiseHand(ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !svc_.chatRoom) return Complete(done, 1, "");
    if (host_.LiveAnchorId(*room).empty()) {
        PopupTip::Show(std::string(kTextNobodyLive), kTipWarning, kTipMs, nullptr);
        return Complete(done, 1, "");
    }
    if (room->discussStatus == Discuss_Speech) {
        PopupTip::Show(std::string(kTextSpeechStage), kTipWarning, kTipMs, nullptr);
        return Complete(done, 1, "");
    }
    SwitchRaiseHand(true, room->roomId, room->identity, std::move(done));
}

// Has none of the conditions of opening: hand raising can be switched off when nobody is live or
// during the speech stage.
void RoomMicLink::CloseRaiseHand(ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !svc_.chatRoom) return Complete(done, 1, "");
    SwitchRaiseHand(false, room->roomId, room->identity, std::move(done));
}

// The caller must have checked svc_.chatRoom, which is used here without a test. The identity is
// the one held when the switch was pressed, and it names the role in the chat line even if it
// changes before the answer.
void RoomMicLink::SwitchRaiseHand(bool open, const std::string& roomId, int identity, ResultCallback done) {
    auto switched = [this, alive = alive_.Token(), open, roomId, identity, done](int code, std::string text) {
        // Even if this object is gone, the caller still learns the platform's real answer; just
        // the room notice and the chat line are left out.
        if (!alive.IsValid()) return Complete(done, code, text);
        if (code != 0) {
            // Only an opening tells the user why the platform refused.
            if (open && !text.empty()) {
                IMicLinkView* view = host_.MicLinkView();
                PopupTip::Show(text, kTipWarning, kTipMs, view ? view->MicLinkTipOwner() : nullptr);
            }
            return Complete(done, code, text);
        }
        // The notice goes out before done runs, because done is foreign code that may bring this
        // object to its end.
        if (IChatRoom* chatRoom = svc_.chatRoom) {
            chatRoom->SendRaiseHandSwitchMsg(roomId, Type_ViewerApply, open);
        }
        Complete(done, 0, "");
        // Tested a second time since done has just run and may have destroyed this object.
        if (!alive.IsValid() || !svc_.im) return;
        Im::ImMsg* line = MakeChatRoomTextMsg(kSituationStaffNotice, host_.SelfId(), host_.RoleName(identity), roomId,
                                              open ? kLineOpened : kLineClosed);
        svc_.im->SendMsg(line->GetConversation(), line, nullptr);
        // Gives up this method's hold on the message; line must not be used after it, and so
        // SendMsg and GetConversation come first.
        line->Release();
    };
    if (open) {
        svc_.chatRoom->OpenRaiseHand(roomId, std::move(switched));
    } else {
        svc_.chatRoom->CloseRaiseHand(roomId, std::move(switched));
    }
}

// ---- A viewer's hand ----

void RoomMicLink::RaiseHandleViewer(bool raise) { RaiseHandleViewer(raise, nullptr); }

void RoomMicLink::RaiseHandleViewer(bool raise, ResultCallback done) {
    thread_.Check();
    // Set just before a request goes out and cleared by its answer, so raising and lowering cannot
    // overtake each other on the way to the platform.
    if (m_bRaiseHandBusy) return Complete(done, 1, "");
    ChatRoomDetail* room = host_.CurRoom();
    IChatRoom* chatRoom = svc_.chatRoom;
    if (!room || !chatRoom) return Complete(done, 1, "");
    // The first condition that fails supplies the tip: switch off, then no presenter, then already
    // on a seat. The same conditions apply to raising and lowering.
    const char* refusal = !room->viewerApplyOpen              ? kTextSwitchOff
                          : host_.LiveAnchorId(*room).empty() ? kTextNoPresenter
                          : chatRoom->FindInVector(room->preparedViewers, host_.SelfId()) != room->preparedViewers.end()
                              ? kTextOnSeat
                              : nullptr;
    if (refusal) {
        if (IMicLinkView* view = host_.MicLinkView()) view->ShowHandTip(refusal, true);
        return Complete(done, 1, "");
    }
    const std::string roomId = room->roomId;
    const int what = room->liveMode == 1 ? kCheckMicOnly : kCheckCameraAndMic;
    // The steps run one after another: device check, confirmation for raising only, a fresh look
    // at the room, then the request. Every exit on the way completes done with 1, so a caller
    // waiting on it is always answered.
    host_.CheckDevicesList(what, [this, alive = alive_.Token(), raise, roomId, done](int code, std::string) {
        if (!alive.IsValid()) return Complete(done, 1, "");
        VKLOG_INFO(kTag, kLogDeviceCheck, code);
        if (code != 0) {
            PopupTip::Show(std::string(kTextNoDevices), kTipWarning, kTipMs, nullptr);
            return Complete(done, 1, "");
        }
        if (raise) {
            IMicLinkView* view = host_.MicLinkView();
            const win::HWND owner = view ? view->MicLinkBoxOwner() : nullptr;
            // The token is tested after the box in the same condition, since the box runs its own
            // loop and this object may be gone when it returns. Any answer but 1 counts as a no.
            if (MyMsgBox::Show(owner, kTextConfirmRaise, kTitleRaise, 1) != 1 || !alive.IsValid()) {
                return Complete(done, 1, "");
            }
        }
        // The device check and the box both took time. The request is meant for the room in which
        // the user pressed the button, so a change of room drops it.
        const ChatRoomDetail* now = host_.CurRoom();
        IChatRoom* chatRoom = svc_.chatRoom;
        if (!now || now->roomId != roomId || !chatRoom) return Complete(done, 1, "");
        m_bRaiseHandBusy = true;
        auto answered = [this, alive, raise, roomId, done](int result, std::string) {
            if (!alive.IsValid()) return Complete(done, 1, "");
            // Cleared before the answer is handled, so that done can start another request from
            // within.
            m_bRaiseHandBusy = false;
            OnRaiseHandAnswered(raise, roomId, result, done);
        };
        if (raise) {
            chatRoom->RaiseHandUp(roomId, std::move(answered));
        } else {
            chatRoom->RaiseHandDown(roomId, std::move(answered));
        }
    });
}

void RoomMicLink::OnRaiseHandAnswered(bool raise, const std::string& roomId, int code, const ResultCallback& done) {
    // The switch as the room holds it now: a notice may have closed hand raising while the request was out. A room
    // left meanwhile counts as closed.
    const ChatRoomDetail* room = host_.CurRoom();
    const bool open = room && room->roomId == roomId && room->viewerApplyOpen;
    // This outweighs the platform's code: if raising was answered with 0 but the switch is off by
    // now, done still gets 1, no apply message is sent and the viewer reads that raising is
    // forbidden. A lowering ends without a tip.
    if (!open) {
        if (raise) PopupTip::Show(std::string(kTextRaiseForbidden), kTipNormal, kTipMs, nullptr);
        return Complete(done, 1, "");
    }
    Complete(done, code, "");
    if (code != 0) {
        PopupTip::Show(std::string(raise ? kTextUpFailed : kTextDownFailed), kTipWarning, kTipMs, nullptr);
        return;
    }
    const std::string self = host_.SelfId();
    // An application carries name and picture along with the id, while a withdrawal needs just the
    // id.
    if (svc_.chatRoom && raise) {
        const PersonInfo& person = svc_.userSession->GetPersonInfo();
        svc_.chatRoom->SendApplyMsg(roomId, self, person.userName, person.userImg, Type_ViewerApply);
    } else if (svc_.chatRoom) {
        svc_.chatRoom->SendCancelApplyMsg(roomId, self, Type_ViewerApply);
    }
    if (raise) PopupTip::Show(std::string(kTextUpDone), kTipNormal, kTipMs, nullptr);
    // Reached only after success, so the hand on screen changes when the platform has accepted it
    // and not when the button is pressed.
    if (IMicLinkView* view = host_.MicLinkView()) view->ShowHandState(true, raise);
}

// ---- The presenter's invitation, at the invited viewer ----

void RoomMicLink::OnRaiseHandAgreed(const std::string& roomId, const std::string& senderId, const std::string& userId,
                                    const std::string&, const std::string&, PlayType type, const std::string& context,
                                    int) {
    const ChatRoomDetail* room = host_.CurRoom();
    // Accepts just the answer to a raised hand in this room and for this user; an invitation from
    // a roll call or random call has another play type and goes through OnPrepareCheckForCallName.
    if (type != Type_ViewerApply || !room || room->roomId != roomId || userId != host_.SelfId()) return;
    IMicLinkView* view = host_.MicLinkView();
    const win::HWND owner = view ? view->MicLinkBoxOwner() : nullptr;
    // Taken before the box opens, because after it this object may no longer exist and alive_
    // could not be read. The owner window is held in a local for the same reason.
    const base::WeakToken::Ref alive = alive_.Token();
    const int answer =
        PrepareCheckSelectBox::DoModalBox(owner, room->liveMode, kTitleRaiseBox, kTextInvited, kInviteSeconds);
    if (!alive.IsValid()) return;
    if (answer == PrepareCheckSelectBox::kTimeout) {
        MyMsgBox::Show(owner, kTextInviteMissed, base::Utf8ToWide(kTitleRaiseBox), 0);
        return;
    }
    AcceptInvitation(answer, senderId, roomId, context, Type_ViewerApply,
                     [] { MyMsgBox::Show(nullptr, kTextLinkFailed, kTitleNotice, 0); });
}

void RoomMicLink::AcceptInvitation(int answer, const std::string& senderId, const std::string& roomId,
                                   const std::string& context, PlayType type, std::function<void()> refused) {
    // Shared by the hand-raiser's box and the box of a called viewer, both of which deal with a
    // time-out themselves. An answer that is neither sound nor video sends nothing and shows
    // nothing.
    if (answer != PrepareCheckSelectBox::kAudio && answer != PrepareCheckSelectBox::kVideo) return;
    // The box ran its own loop: read the room again.
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->roomId != roomId || host_.LiveAnchorId(*room).empty() || !svc_.chatRoom) return;
    const bool video = answer == PrepareCheckSelectBox::kVideo;
    // The chosen connection is set before the request, so it is already in place when the answer
    // starts the join.
    host_.SetGroupStatus(video ? Connect_Video : Connect_Audio);
    svc_.chatRoom->SendPrepareCheckReq(
        senderId, roomId, context, type, video,
        [this, alive = alive_.Token(), roomId, context, type, refused](int code, const std::string&) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                // Each caller supplies its own way of reporting the failure, a short tip for a
                // call or a box for a raised hand; an empty function is allowed and reports
                // nothing.
                if (refused) refused();
                return;
            }
            // The viewer joins the live as a guest only once the request was accepted, and then
            // the result is announced with the same context as the invitation.
            if (svc_.av) svc_.av->StartSlaveJoinLive();
            if (svc_.chatRoom) svc_.chatRoom->SendPrepareCheckResultMsg(roomId, context, host_.SelfId(), type);
        });
}

void RoomMicLink::OnApplySwitchNotify(const std::string& roomId, PlayType type, bool enable) {
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->roomId != roomId) return;
    IWndManager* windows = svc_.wndManager;
    if (type == Type_ViewerApply) {
        IMicLinkView* view = host_.MicLinkView();
        if (room->identity == Member_Viewer && view) {
            // The second argument is false for both directions of the switch: a change shows the
            // hand as lowered, and a hand raised under the old setting does not stay up on screen.
            view->ShowHandState(enable, false);
            view->ShowHandRedDot(enable, enable);
        }
        // Keeps the switch in an open hand-up window in step when somebody else has changed it.
        if (auto* handup = IWndManager::Find<GuestHandupWnd>(windows)) handup->SetAllowChecked(enable);
        return;
    }
    // For this type just the switching off matters: the pending applications are forgotten and the
    // lists in both windows that show them are emptied.
    if (type == Type_AnchorApply && !enable) {
        host_.ClearApplyPending();
        if (auto* ask = IWndManager::Find<AnchorAskWnd>(windows)) ask->SetAskList({});
        if (auto* assistant = IWndManager::Find<AssistantWnd>(windows)) assistant->SetAskList({});
    }
}

// ---- The presenter's hand-up window and invitation ----

void RoomMicLink::OpenGuestHandupWnd() {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->identity == Member_Viewer || !svc_.wndManager) return;
    IMicLinkView* view = host_.MicLinkView();
    if (view && view->LiveAnswerBlocks(room, kActionRaise, view->MicLinkTipOwner())) return;
    GuestHandupWnd* wnd = IWndManager::GetOrCreate<GuestHandupWnd>(svc_.wndManager);
    if (!wnd) return;
    // Opening the window counts as having seen the raised hands, so the counter goes back to zero.
    if (view) view->ShowHandupCount(0);
    base::WeakToken::Ref alive = alive_.Token();
    // The four handlers are assigned anew on each opening, which replaces those of a window that
    // already existed instead of adding to them. Each one tests the token and answers done with 1
    // if this object is gone, so the window is not left waiting.
    wnd->onAgree = [this, alive](const std::string& id, const std::string& name, const std::string& photo,
                                 GuestHandupWnd::Done done) {
        if (!alive.IsValid()) return Complete(done, 1, "");
        InviteHandRaiser(id, name, photo, std::move(done));
    };
    wnd->onOver = [this, alive](const std::string& id, GuestHandupWnd::Done done) {
        if (!alive.IsValid()) return Complete(done, 1, "");
        StopLinkMic(id, std::move(done));
    };
    wnd->onAllowOn = [this, alive](GuestHandupWnd::Done done) {
        if (!alive.IsValid()) return Complete(done, 1, "");
        OpenRaiseHand(std::move(done));
    };
    wnd->onAllowOff = [this, alive](GuestHandupWnd::Done done) {
        if (!alive.IsValid()) return Complete(done, 1, "");
        CloseRaiseHand(std::move(done));
    };
    // Comes after the handlers, so they are in place when the window appears; the switch starts
    // from what the room holds now.
    wnd->ShowWithAllow(room->viewerApplyOpen);
    if (svc_.chatRoom) svc_.chatRoom->OnStageListChanged(0);
}

// Invites, waits for the viewer's check and then puts the viewer up, each step starting in the
// answer of the one before. A refusal at any point finishes done and ends the chain; done reports
// success only when ViewerUp does.
void RoomMicLink::InviteHandRaiser(const std::string& userId, const std::string& userName, const std::string& avatar,
                                   ResultCallback done) {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || !svc_.chatRoom) return Complete(done, 1, "");
    if (room->discussStatus == Discuss_Speech) {
        PopupTip::Show(std::string(kTextSpeechStage), kTipWarning, kTipMs, nullptr);
        return Complete(done, 1, "");
    }
    if (const PreparePlayUser* pending = room->currentPrepareCheck.get()) {
        // Copied before Complete, since done may change the room and with it the pending check
        // that the pointer refers to.
        const std::string name = pending->userName;
        const char* format = pending->playType == Type_ViewerInvited ? kTextInvitingCalled : kTextInvitingRaiser;
        Complete(done, 1, "");
        PopupTip::Show(base::StrFormat(format, name.c_str()), kTipWarning, kTipMs, nullptr);
        return;
    }
    if (svc_.chatRoom->FindInVector(room->preparedViewers, userId) != room->preparedViewers.end()) {
        Complete(done, 1, "");
        PopupTip::Show(std::string(kTextAlreadySeated), kTipWarning, kTipMs, nullptr);
        return;
    }
    const std::string roomId = room->roomId;
    svc_.chatRoom->InviteViewer(
        roomId, userId, Type_ViewerApply,
        [this, alive = alive_.Token(), roomId, userId, userName, avatar, done](int code, std::string text) {
            // Comes before the token test because this branch uses nothing of this object, so the
            // presenter still sees the platform's reason after it is gone.
            if (code != 0) {
                Complete(done, 1, "");
                // The platform's texts come in the system's code page.
                PopupTip::Show(base::AnsiToUtf8(text), kTipWarning, kTipMs, nullptr);
                return;
            }
            if (!alive.IsValid() || !svc_.chatRoom) return Complete(done, 1, "");
            svc_.chatRoom->DoPrepareCheck(
                roomId, host_.SelfId(), userId, userName, avatar, Type_ViewerApply, kInviteSeconds,
                [this, alive, roomId, userId, done](int checked, std::string checkText, ConnectType connect) {
                    // As above, a failed check is reported without touching this object. The
                    // check's own text goes to done, while the tip is a fixed one.
                    if (checked != 0) {
                        Complete(done, 1, checkText);
                        PopupTip::Show(std::string(kTextNoAnswer), kTipWarning, kTipMs, nullptr);
                        return;
                    }
                    if (!alive.IsValid() || !svc_.chatRoom) return Complete(done, 1, "");
                    // The last callback holds nothing but done and therefore needs no token; the
                    // code and text of ViewerUp reach the window unchanged.
                    svc_.chatRoom->ViewerUp(roomId, userId, Type_ViewerApply, connect,
                                            [done](int up, std::string upText) { Complete(done, up, upText); });
                });
        });
}
