// Going on air in a room where anchors take turns: taking the free stage after the preview and the count-down, or
// applying while another anchor presents; and every client's answer to the start-play and stop-play notices — the
// new presenter changes role, checks and opens camera and microphone and pushes; a stop closes the own play and
// resets the room page. The assistant's window and the pending decision boxes follow both notices.
#include "Manager/Room/RoomOnAir.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Manager/ILiveAnswerManager.h"
#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/IRoomPicture.h"
#include "Manager/Room/RoomServices.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/MemAskData.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/AssistantWnd.h"
#include "UI/BitmapWnd.h"
#include "UI/GDCtrlAnchorWnd.h"
#include "UI/GuestHandupWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/IRoomView.h"
#include "UI/previewdialog/PreviewDialog.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "win/Clock.h"

namespace {

constexpr const char* kTag = "LiveRoom";

// Both values are milliseconds: a toast shows for 1.5 seconds, and a sent application is treated
// as pending for at most 180000 ms, which is three minutes.
constexpr int kToastMs = 1500;
constexpr int kApplyWaitMs = 180000;
constexpr int kAssistantStopBoxMs = 500;
// Result code handed to the caller when the user answers no to the take-over question. StartOnLive
// shows no toast for it, because the user's own refusal is not a failure.
constexpr int kDeclined = 2;

// Device requests of the own play.
constexpr int kOpenCameraAndMic = 0x41;
constexpr int kOpenMic = 0x40;
constexpr int kOpenHiddenCameraAndMic = 0x140;
constexpr int kCloseAllOfPlay = 0x75;
constexpr int kCloseGuestPlay = 0x41;

// Results of the host's device check that get a text of their own. Another non-zero result still
// stops the play, but with an empty text.
constexpr int kNoCameraList = -1;
constexpr int kNoMicList = -2;

constexpr const char* kKeyGreenScreen = "green.screen.id";

constexpr const wchar_t* kTextNoGrab = L"当前禁止抢麦，请耐心等待助教抱麦";
constexpr const wchar_t* kTextApplied = L"您已提交过申请";
constexpr const wchar_t* kTextTakeOver = L"当前有主播在直播，确认申请替Ta上麦直播吗?";
constexpr const wchar_t* kTitleTakeOver = L"申请上麦";
constexpr const wchar_t* kTextApplySent = L"已提交申请，请耐心等待主播审核";
constexpr const wchar_t* kTextCameraCheck = L"请检查您的摄像头是否正常,请稍后重试";
constexpr const wchar_t* kTextMicCheck = L"请检查您的麦克风是否正常,请稍后重试";
constexpr const wchar_t* kTextAssistantStop = L"助教将您下麦结束直播";

// For requests whose answer changes nothing here, such as the pause after a failed device check.
void Ignore(int, const std::string&) {}

// Lets callers pass an empty callback. Being void, it can be used as "return Complete(...)", so
// that reporting a result and leaving the method stay one step.
void Complete(const IRoomOnAir::ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}

}  // namespace

RoomOnAir::RoomOnAir(IRoomHost& host) : host_(host) {}

// Timers are ended in UnLoad, not here. The timer callbacks set in this class test their alive
// token first, so one that fires after destruction returns before it touches a member.
RoomOnAir::~RoomOnAir() = default;

// Ends the pending timers and zeroes their ids, so a second call finds nothing to kill. An id of 0
// means that no timer is running; the ids are reset even when the timer service is already gone.
void RoomOnAir::UnLoad() {
    thread_.Check();
    ITimer* timer = host_.Services().timer;
    for (uint64_t* id : {&m_stopLiveTimer, &m_inviteTimer, &m_applyTimer}) {
        if (*id != 0 && timer) timer->KillTimer(*id);
        *id = 0;
    }
}

// Forgets a sent application, so that StartOnLive accepts a new one. With endWait false the
// three-minute timer keeps running; when it fires it merely clears the flag again, and a new
// application replaces it first.
void RoomOnAir::ClearApplyPending(bool endWait) {
    thread_.Check();
    if (endWait) {
        if (m_applyTimer != 0 && host_.Services().timer) host_.Services().timer->KillTimer(m_applyTimer);
        m_applyTimer = 0;
    }
    m_bApplyPending = false;
}

// ---- Taking the stage or applying for it ----

void RoomOnAir::StartOnLive(const EnterRoomParam&, ResultCallback done) {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    VKLOG_INFO(kTag, "Start OnLive rmDetail:%p", static_cast<void*>(room));
    if (!room || !host_.Services().chatRoom) return Complete(done, 1, "");
    VKLOG_INFO(kTag, "start on live anchorAppley:%d, applyed:%d ", room->anchorApplyOpen, m_bApplyPending);
    if (!room->anchorApplyOpen) {
        PopupTip::Show(std::wstring(kTextNoGrab), PopupTip::kNormal, kToastMs, nullptr);
        return Complete(done, 1, "");
    }
    // A repeated application is refused just in live mode 1. In other modes the pending flag does
    // not stop a new attempt.
    if (room->liveMode == 1 && m_bApplyPending) {
        PopupTip::Show(std::wstring(kTextApplied), PopupTip::kNormal, kToastMs, nullptr);
        return Complete(done, 1, "");
    }
    // The answer arrives later, so the object may be gone by then. In that case the callback
    // returns without calling done, and the caller must not count on an answer.
    host_.Services().chatRoom->SyncRoomAnchorInfo([this, alive = alive_.Token(), done](int code, std::string text) {
        if (!alive.IsValid()) return;
        // The service's texts of this request come in the system code page.
        text = base::AnsiToUtf8(text);
        // The room is looked up again because the pointer from before the request may no longer be
        // valid, and because the choice below needs the refreshed presenter.
        ChatRoomDetail* room = host_.CurRoom();
        const std::string live = room ? host_.LiveAnchorId(*room) : std::string();
        VKLOG_INFO(kTag, "SyncRoom Anchor(%s) Info :%d,%s", live.c_str(), code, text.c_str());
        // A service error is reported before the missing room, so the caller gets the service's
        // own code and not the general 1.
        if (code != 0) return Complete(done, code, text);
        if (!room) return Complete(done, 1, text);
        if (host_.Services().wndManager) {
            if (const WndEntry* panel = host_.Services().wndManager->FindWnd(IWndManager::KeyOf<GDCtrlAnchorWnd>())) {
                if (panel->wnd) panel->wnd->Close();
            }
        }
        VKLOG_INFO(kTag, "%s", "=====START ON LIVE=====");
        // The stage counts as free when nobody presents, and a room of live kind 1 skips applying
        // even when somebody does. Example: a presenter "42" with live kind 0 leads to
        // ApplyForStage, while the same presenter with live kind 1 leads to TakeStage.
        if (live.empty() || room->liveKind == 1) {
            TakeStage(room->roomId, room->liveMode, [this, alive, done](int code, const std::string& text) {
                // The toast needs a living object, a real failure, a text to show and a room still
                // open. The result goes to done in every case, even when the toast is left out.
                if (alive.IsValid() && code != 0 && code != kDeclined && !text.empty() && host_.CurRoom()) {
                    PopupTip::Show(text, PopupTip::kWarning, kToastMs,
                                   host_.View() ? host_.View()->GetDialogOwner() : nullptr);
                }
                Complete(done, code, text);
            });
        } else {
            ApplyForStage(room->roomId, room->liveMode, done);
        }
    });
}

// Runs up to three steps in sequence: preview, count-down, request to the service. A non-zero code
// from one step ends the chain and is passed to done unchanged.
void RoomOnAir::TakeStage(const std::string& roomId, int liveMode, ResultCallback done) {
    base::WeakToken::Ref alive = alive_.Token();
    auto countDown = [this, alive, roomId, done] {
        // The token is tested first, so host_ is not touched once the object is gone. Here done
        // still gets code 1, unlike in the count-down's own callback, which returns silently.
        if (!alive.IsValid() || !host_.View()) return Complete(done, 1, "");
        host_.View()->ShowDownCount([this, alive, roomId, done](int code, const std::string& text) {
            if (!alive.IsValid()) return;
            if (code != 0) return Complete(done, code, text);
            if (!host_.Services().chatRoom) return Complete(done, 1, "");
            // The local start notice follows the answer, so the presenter goes on air even before the room's own.
            host_.Services().chatRoom->RotatingAnchorUp(
                roomId, host_.SelfId(), std::string(), true,
                [done](int code, std::string text) { Complete(done, code, text); });
        });
    };
    const ChatRoomDetail* room = host_.CurRoom();
    // The preview is shown just for live mode 0 with an answer status other than 1. Otherwise the
    // count-down starts at once.
    if (liveMode != 0 || (room && room->answerStatus == 1)) return countDown();
    host_.PrepareOnLive(0, [countDown, done](int code, const std::string& text) {
        if (code != 0) return Complete(done, code, text);
        countDown();
    });
}

// Asks the current presenter for the stage. The user first confirms, in a box or in the preview
// depending on the live mode, and then both ways run the same apply step.
void RoomOnAir::ApplyForStage(const std::string& roomId, int liveMode, ResultCallback done) {
    base::WeakToken::Ref alive = alive_.Token();
    auto apply = [this, alive, roomId, done] {
        if (!alive.IsValid() || !host_.Services().chatRoom || !host_.Services().userSession)
            return Complete(done, 1, "");
        // Id, name and photo are copied into the callback, so the message sent after the answer
        // carries the same person data as the application itself.
        const std::string self = host_.SelfId();
        const std::string name = host_.Services().userSession->GetPersonInfo().userName;
        const std::string photo = host_.Services().userSession->GetPersonInfo().userImg;
        host_.Services().chatRoom->RotatingAnchorApply(
            roomId, self, name, [this, alive, roomId, self, name, photo, done](int code, std::string text) {
                if (!alive.IsValid()) return;
                if (code != 0) return Complete(done, code, text);
                // The flag is set after the service has accepted the application, so a failed one
                // can be repeated at once.
                m_bApplyPending = true;
                // One timer: a later application restarts the wait, so an earlier one cannot end it early.
                if (m_applyTimer != 0 && host_.Services().timer) host_.Services().timer->KillTimer(m_applyTimer);
                m_applyTimer = 0;
                if (host_.Services().timer) {
                    // Without an answer from the presenter the application lapses when this timer
                    // fires, and the user may apply again. The id is zeroed first because a fired
                    // one-shot timer must not be killed later.
                    m_applyTimer = host_.Services().timer->SetOnceTimer(kApplyWaitMs, [this, alive](uint64_t) {
                        if (!alive.IsValid()) return;
                        m_applyTimer = 0;
                        m_bApplyPending = false;
                    });
                }
                // The application was already registered by the request above; this message tells
                // the room about it. It is sent after the flag and the timer are in place.
                if (host_.Services().chatRoom)
                    host_.Services().chatRoom->SendApplyMsg(roomId, self, name, photo, Type_AnchorApply);
                PopupTip::Show(std::wstring(kTextApplySent), PopupTip::kNormal, kToastMs, nullptr);
                Complete(done, 0, text);
            });
    };
    if (liveMode != 0) {
        const int answer =
            MyMsgBox::Show(host_.View() ? host_.View()->GetDialogOwner() : nullptr, kTextTakeOver, kTitleTakeOver, 1);
        // The object can be destroyed while the box is open, so the token is tested before any
        // member is used again.
        if (!alive.IsValid()) return;
        // An answer other than 1 counts as no, which includes closing the box without a choice if
        // that returns another value.
        if (answer != 1) return Complete(done, kDeclined, "");
        return apply();
    }
    // The first argument is 1 here and 0 in TakeStage, which is how the host tells the preview for
    // an application from the one for a free stage.
    host_.PrepareOnLive(1, [apply, done](int code, const std::string& text) {
        if (code != 0) return Complete(done, code, text);
        apply();
    });
}

// ---- Start-play notice ----

void RoomOnAir::OnStartPlayNotify(const std::string& roomId, const std::string& userId, const std::string& userName,
                                  const std::string& userPhoto, const std::string& oldAnchorId, PlayType type,
                                  ConnectType connect, bool greenScreen) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    // Notices for a room other than the open one are dropped before anything changes.
    if (!room || room->roomId != roomId) return;
    // What the steps below read, taken before any of them can change the room.
    const int identity = room->identity;
    const int answerType = room->answerType;
    const int liveKind = room->liveKind;
    const bool handsOpen = room->viewerApplyOpen;
    const std::string roomName = room->roomName;
    const std::string live = host_.LiveAnchorId(*room);
    const std::string self = host_.SelfId();
    if (host_.View()) host_.View()->Chat().SetMuteAllState(room->globalMute);
    VKLOG_INFO(kTag, "OnStartPlayNotify type:%d rId:%s sender:%s/%s/%s/%s", static_cast<int>(type), roomId.c_str(),
               userId.c_str(), userName.c_str(), userPhoto.c_str(), oldAnchorId.c_str());
    base::WeakToken::Ref alive = alive_.Token();

    // A viewer joining the play touches little: the viewer's own client updates its toolbar, and
    // the presenter's client tells the AV service about the new viewer. Other clients do nothing,
    // and the presenter change below is not reached.
    if (type == Type_ViewerApply || type == Type_ViewerInvited) {
        if (userId == self) {
            if (host_.View()) host_.View()->Toolbar().EnableStreamQualityButton(false);
            if (type == Type_ViewerApply && host_.View()) host_.View()->Toolbar().SetRaiseHandState(handsOpen, false);
        } else if (!self.empty() && live == self && host_.Services().av) {
            host_.Services().av->OnViewerPlay(userId, true);
        }
        return;
    }
    if (type != Type_AnchorApply) return;

    VKLOG_INFO(kTag, "%s", "Start Play Type_AnchorApply");
    // Whoever took the stage, the application is settled. The timer is left running, since its
    // callback has nothing more to do than clear this flag.
    m_bApplyPending = false;
    host_.ResetGroupStatus();
    if (host_.View()) host_.View()->Toolbar().StartDurationTimer();
    if (!userName.empty() && host_.View()) {
        host_.View()->Header().SetGuestAnchorName(userName);
        // The old picture is cleared at once, so the new presenter's name does not stand beside
        // the previous presenter's face while the download runs.
        host_.View()->Header().SetGuestAnchorAvatar("");
        if (!userPhoto.empty()) {
            host_.DownloadAvatar(userPhoto, [this](const std::string& path) {
                if (host_.View()) host_.View()->Header().SetGuestAnchorAvatar(path);
            });
        }
    }
    // This client was the presenter until now and must stop acting as one. Without ending the
    // anchor report here it would go on reporting after the hand-over.
    if (!oldAnchorId.empty() && oldAnchorId == self) {
        host_.RestoreMicVolume(false);
        if (host_.View()) host_.View()->Toolbar().SetMicTipVisible(false);
        if (host_.Services().chatRoom) host_.Services().chatRoom->KillAnchorReport();
    }
    // A count-down may still be running here when the notice arrives, for example because another
    // anchor took the stage first.
    if (host_.View()) host_.View()->CancelDownCount();
    host_.RefreshAcl();
    if (host_.View()) {
        host_.View()->Toolbar().EnableCoursewareButton(answerType == 0);
        host_.View()->ShowLiveRoom(roomName);
    }
    host_.EnableCoursewareStartShow(userId == self || identity == Member_RoomAdmin);

    // The preview gives its camera back before the play opens it again.
    auto closePreview = [this, alive] {
        // Without an open preview or an AV service there is nothing to hand back. The window is
        // closed in the answer to the camera request, and looked up again there because the user
        // may have closed it meanwhile.
        if (!host_.OpenPreview() || !host_.Services().av) return;
        host_.Services().av->CloseCamera2([this, alive](int, const std::string&) {
            if (!alive.IsValid()) return;
            if (PreviewDialog* preview = host_.OpenPreview()) preview->Close();
        });
    };
    // The new presenter's own client starts the push: role change, device check, opening the
    // devices, then OnOnAir. The camera is asked back from the preview before the role change is
    // requested. An empty own id does not count as a match.
    if (!self.empty() && userId == self) {
        closePreview();
        if (host_.Services().av) {
            host_.Services().av->ChangeRoleWhenRound([this, alive, connect, greenScreen](int code, std::string text) {
                if (alive.IsValid()) OnRoleChangedForPlay(code, text, connect, greenScreen);
            });
        }
    } else if (identity == Member_Viewer) {
        if (host_.View()) host_.View()->Toolbar().ShowRaiseHandRedDot(handsOpen, handsOpen);
    } else if (liveKind == 1) {
        // In live kind 1 other non-viewer members may have a preview open as well, and it is
        // closed although they do not present.
        closePreview();
    }
    if (host_.View()) host_.View()->Toolbar().EnableStreamQualityButton(true);
}

void RoomOnAir::OnRoleChangedForPlay(int code, const std::string& text, ConnectType connect, bool greenScreen) {
    // The role change's answer does not decide: the device check does.
    VKLOG_INFO(kTag, "ChangeRound.av code:%d/'%s'", code, text.c_str());
    const ChatRoomDetail* room = host_.CurRoom();
    const int liveMode = room ? room->liveMode : 0;
    base::WeakToken::Ref alive = alive_.Token();
    // Live mode 1 passes 0 and other modes pass 1, so the check differs between the two cases.
    host_.CheckDevicesList(liveMode == 1 ? 0 : 1, [this, alive, liveMode, connect, greenScreen](int code,
                                                                                                const std::string&) {
        if (!alive.IsValid()) return;
        VKLOG_INFO(kTag, "OnStartPlayNotify CheckDevicesList code:%d", code);
        if (code != 0) {
            const wchar_t* text = code == kNoCameraList ? kTextCameraCheck : code == kNoMicList ? kTextMicCheck : L"";
            // The live is paused before the box appears, since the room has already announced this
            // user as presenter. The busy state is released last, so the user can try again.
            host_.PauseLiveRoomInner(Ignore, Pause_Normal);
            host_.ShowFailureBox(text, nullptr);
            host_.SetBusy(false);
            return;
        }
        // Example: a connect type other than audio gives 0x41 in any live mode. Audio gives 0x40
        // when the live mode is 1, and 0x140 when it is 0.
        const int flags = connect != Connect_Audio ? kOpenCameraAndMic
                          : liveMode != 0          ? kOpenMic
                                                   : kOpenHiddenCameraAndMic;
        host_.OpenDevices(flags, [this, alive, greenScreen](int code, const std::string&) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                host_.PauseLiveRoomInner(Ignore, Pause_Normal);
                host_.ShowDeviceFailureBox(code);
                host_.SetBusy(false);
                return;
            }
            OnOnAir(greenScreen);
        });
    });
}

// Last step of the own start, reached once the devices are open. It does what needs a running
// play: reporting, microphone volume, the saved green screen, the live answer and, in a school
// live, the finished task.
void RoomOnAir::OnOnAir(bool greenScreen) {
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room) return;
    // Both values are copied before the service calls, so the later steps do not read through the
    // room pointer.
    const std::string roomId = room->roomId;
    const bool school = room->isSchoolLive;
    if (host_.Services().chatRoom) host_.Services().chatRoom->StartAnchorReport(room->anchorReportInterval);
    host_.RestoreMicVolume(true);
    if (host_.View()) host_.View()->Toolbar().SetMicTipVisible(false);
    ConfigStore* user = host_.Services().config ? host_.Services().config->UserStore() : nullptr;
    const std::string screen = user ? user->Find(kKeyGreenScreen, "") : std::string();
    // The saved screen is applied when the notice asked for a green screen and the user has one
    // stored. A missing store reads like an empty id.
    if (!screen.empty() && greenScreen && host_.Services().chatRoom)
        host_.Services().chatRoom->UseScreen(screen, [](int, std::string) {});
    if (host_.Services().liveAnswerManager) host_.Services().liveAnswerManager->ResumeLiveAnswer(roomId);
    if (school && host_.Services().userSession) {
        host_.Services().userSession->upFinishTask([](int code, Json::Value& reply) {
            // JsonCpp's get expects an object, so a reply of another kind is logged with an empty
            // message. The result is logged and not acted on.
            const std::string message = reply.isObject() ? reply.get("message", "").asString() : std::string();
            VKLOG_INFO(kTag, "PetUpFinishTask: code:%d msg:%s", code, message.c_str());
        });
    }
}

// ---- Stop-play notice ----

void RoomOnAir::OnStopLiveNotify(const std::string& roomId, const std::string& userId, PlayType type, bool,
                                 bool selfAsPlayViewer, MemberIdentity by) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->roomId != roomId) return;
    const std::string self = host_.SelfId();
    const int identity = room->identity;
    const int answerType = room->answerType;
    const std::string roomName = room->roomName;
    if (host_.View()) host_.View()->Chat().SetMuteAllState(room->globalMute);
    base::WeakToken::Ref alive = alive_.Token();
    auto leaveGuestPlay = [this, alive] {
        host_.ResetGroupStatus();
        // Leaving the live is requested in the answer to the close, so the devices are released
        // before the connection is given up.
        host_.CloseDevices(kCloseGuestPlay, [this, alive](int, const std::string&) {
            if (alive.IsValid() && host_.Services().av) host_.Services().av->RequestUnJoinLive();
        });
    };

    if (type != Type_AnchorApply) {
        // The devices are closed when the stopped viewer is this user, while the button below
        // depends on the member being a plain viewer.
        if (selfAsPlayViewer && !self.empty() && userId == self) {
            leaveGuestPlay();
            if (host_.View()) host_.View()->Toolbar().SetRaiseHandState(false, false);
        }
        if (selfAsPlayViewer && host_.IsPlainViewer() && host_.View())
            host_.View()->Toolbar().EnableStreamQualityButton(true);
        return;
    }

    // True on the client whose own play was stopped. An empty own id must not match an empty user
    // id.
    const bool mine = !self.empty() && userId == self;
    if (mine) {
        host_.RestoreMicVolume(true);
        if (host_.View()) host_.View()->Toolbar().SetMicTipVisible(false);
        if (host_.Services().chatRoom) host_.Services().chatRoom->KillAnchorReport();
        host_.ClearCallNameRunning();
        // Remote streams are closed after the own devices have answered, whatever code the answer
        // carries.
        host_.CloseDevices(kCloseAllOfPlay, [this, alive](int, const std::string&) {
            if (alive.IsValid() && host_.Services().av) host_.Services().av->CloseAllRemoteStream(Ignore);
        });
    }
    // Counterpart of the start notice, which enables this for the new presenter and the room
    // admin. After a stop nobody may start the courseware show.
    host_.EnableCoursewareStartShow(false);
    // A stopped live ends the sign-in in the open window too.
    host_.OnSignInSwitched(roomId, false);
    host_.CloseWindows(false);
    if (host_.View()) {
        host_.View()->Toolbar().ShowGuestMiscBar(false);
        host_.View()->Toolbar().ShowVolumeControl(false);
    }
    m_bApplyPending = false;
    host_.RefreshAcl();
    if (host_.View()) {
        host_.View()->Toolbar().EnableCoursewareButton(answerType == 0);
        // The page is rebuilt first, and the video views, share state and effects are cleared
        // after it.
        host_.View()->ShowLiveRoom(roomName);
        host_.View()->Seats().ClearVideoViews();
        host_.View()->Seats().SetShareWndless(false, 0);
        host_.View()->Effects().HideEffects();
        if (BitmapWnd* big = host_.View()->Seats().GetBigView()) big->EnableInput(false);
    }
    host_.Picture().ResetPullStreamQuality();
    host_.ResetGoldBoxType();
    if (host_.View()) {
        host_.View()->Header().SetGuestAnchorName("");
        host_.View()->Header().SetGuestAnchorAvatar("");
    }
    if (host_.Services().wndManager) {
        // The hand-up window may be closed or be of another type; in both cases there is nothing
        // to reset.
        if (const WndEntry* entry = host_.Services().wndManager->FindWnd(IWndManager::KeyOf<GuestHandupWnd>())) {
            if (auto* handup = dynamic_cast<GuestHandupWnd*>(entry->wnd)) handup->SetAllowChecked(false);
        }
    }
    VKLOG_INFO(kTag, "On Stop Live Notify isSelfAsPlayViewer:%d", selfAsPlayViewer);
    // A viewer connected to the stopped presenter has to leave too, although the notice names the
    // presenter as the user.
    if (selfAsPlayViewer) leaveGuestPlay();
    // Tells the presenter that an assistant ended the play. It does not appear when the presenter
    // stopped it, nor on other clients. The half-second delay lets this method finish first, and a
    // second notice within that time replaces the timer, so one box appears.
    if (by == Member_RoomAdmin && mine && host_.Services().timer) {
        if (m_stopLiveTimer != 0) host_.Services().timer->KillTimer(m_stopLiveTimer);
        m_stopLiveTimer = host_.Services().timer->SetOnceTimer(kAssistantStopBoxMs, [this, alive](uint64_t) {
            if (!alive.IsValid()) return;
            // Zeroed before the modal box opens, because the box can stay open for long and the
            // timer has already fired.
            m_stopLiveTimer = 0;
            host_.NoticeBox(true)->DoModal(host_.View() ? host_.View()->GetDialogOwner() : nullptr, kTextAssistantStop,
                                           L"", 0);
        });
    }
    if (identity == Member_Viewer && host_.View()) {
        host_.View()->Toolbar().SetRaiseHandState(false, false);
        host_.View()->Toolbar().ShowRaiseHandRedDot(false, false);
    }
}

// ---- The assistant's list and the pending decision boxes ----

void RoomOnAir::OnPlayChangedForWnds(const std::string& userId, bool started) {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().wndManager) return;
    const WndEntry* entry = host_.Services().wndManager->FindWnd(IWndManager::KeyOf<AssistantWnd>());
    auto* assistant = entry ? dynamic_cast<AssistantWnd*>(entry->wnd) : nullptr;
    if (!assistant) return;
    // Without the chat room service the end iterator stands for "not found", so both cases share
    // the test below.
    auto anchor =
        host_.Services().chatRoom ? host_.Services().chatRoom->FindInList(room->anchors, userId) : room->anchors.end();
    if (anchor != room->anchors.end()) {
        auto* row = new MemAskData;
        row->userId = anchor->userId;
        // State 0 marks a presenting anchor and 1 an anchor who is not. The start time is filled
        // in for a start, so a stop leaves the row's default tick.
        row->state = started ? 0 : 1;
        if (started) row->tick = win::NowMs();
        assistant->UpdateAnchorListItem(row);
        // Gives up the reference held since the row was created; the row must not be used here
        // afterwards.
        row->Release();
        assistant->SetAskList({});
    }
    // A box still asking about a decision the notice made is withdrawn.
    if (MyMsgBox* confirm = host_.ConfirmBox()) confirm->Cancel();
    if (MyMsgBox* notice = host_.NoticeBox(false)) notice->Cancel();
}

// Passes on the user id alone. The play type is not looked at, so a viewer's play comes through
// too, but changes a row just when that user is in the anchor list.
void RoomOnAir::OnStartPlayForWnds(const std::string&, const std::string& userId, const std::string&,
                                   const std::string&, const std::string&, PlayType, ConnectType, bool) {
    OnPlayChangedForWnds(userId, true);
}

void RoomOnAir::OnStopPlayForWnds(const std::string&, const std::string& userId, PlayType, bool, bool, MemberIdentity) {
    OnPlayChangedForWnds(userId, false);
}
