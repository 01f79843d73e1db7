// Going on air in a room where anchors take turns: taking the free stage after the preview and the count-down, or
// applying while another anchor presents; and every client's answer to the start-play and stop-play notices — the
// new presenter changes role, checks and opens camera and microphone and pushes; a stop closes the own play and
// resets the room page. The assistant's window and the pending decision boxes follow both notices.
#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Manager/ILiveAnswerManager.h"
#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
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
#include "UI/CoursewareMgrWnd.h"
#include "UI/GDCtrlAnchorWnd.h"
#include "UI/GuestHandupWnd.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/previewdialog/PreviewDialog.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "win/Clock.h"

namespace {

constexpr const char* kTag = "LiveRoom";

constexpr int kToastMs = 1500;
// Three minutes. While it runs m_bApplyPending stays set unless a start or stop notice clears it
// first; when it ends the user may apply again.
constexpr int kApplyWaitMs = 180000;
constexpr int kAssistantStopBoxMs = 500;
// Result of ApplyForStage when the user turns down the take-over question. StartOnLive's handler
// for TakeStage shows no toast for this code.
constexpr int kDeclined = 2;

// Device requests of the own play.
constexpr int kOpenCameraAndMic = 0x41;
constexpr int kOpenMic = 0x40;
constexpr int kOpenHiddenCameraAndMic = 0x140;
constexpr int kCloseAllOfPlay = 0x75;
constexpr int kCloseGuestPlay = 0x41;

// The two CheckDevicesList codes that have a text of their own; another non-zero code gives a
// failure box with an empty text.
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

void Ignore(int, const std::string&) {}

}  // namespace

// ---- Taking the stage or applying for it ----

void LiveRoomManager::StartOnLive(const EnterRoomParam&, ResultCallback done) {
    thread_.Check();
    ChatRoomDetail* room = CurRoom();
    VKLOG_INFO(kTag, "Start OnLive rmDetail:%p", static_cast<void*>(room));
    if (!room || !svc_.chatRoom) return Complete(done, 1, "");
    VKLOG_INFO(kTag, "start on live anchorAppley:%d, applyed:%d ", room->anchorApplyOpen, m_bApplyPending);
    if (!room->anchorApplyOpen) {
        PopupTip::Show(std::wstring(kTextNoGrab), PopupTip::kNormal, kToastMs, nullptr);
        return Complete(done, 1, "");
    }
    // A pending application blocks a second one in liveMode 1 alone. In the other modes the user
    // may apply again, and ApplyForStage then restarts the wait.
    if (room->liveMode == 1 && m_bApplyPending) {
        PopupTip::Show(std::wstring(kTextApplied), PopupTip::kNormal, kToastMs, nullptr);
        return Complete(done, 1, "");
    }
    svc_.chatRoom->SyncRoomAnchorInfo([this, alive = alive_.Token(), done](int code, std::string text) {
        if (!alive.IsValid()) return;
        // The service's texts of this request come in the system code page.
        text = base::AnsiToUtf8(text);
        // Read again instead of captured: the user may have left or changed rooms while the
        // request ran, and the earlier pointer could be stale.
        ChatRoomDetail* room = CurRoom();
        const std::string live = room ? LiveAnchorId(*room) : std::string();
        VKLOG_INFO(kTag, "SyncRoom Anchor(%s) Info :%d,%s", live.c_str(), code, text.c_str());
        // Tested before the missing room, so that the service's own code reaches the caller
        // instead of the general 1.
        if (code != 0) return Complete(done, code, text);
        if (!room) return Complete(done, 1, text);
        if (svc_.wndManager) {
            if (const WndEntry* panel = svc_.wndManager->FindWnd(IWndManager::KeyOf<GDCtrlAnchorWnd>())) {
                if (panel->wnd) panel->wnd->Close();
            }
        }
        VKLOG_INFO(kTag, "%s", "=====START ON LIVE=====");
        // No live anchor means a free stage, and liveKind 1 lets an anchor take it even when
        // someone presents. With live "a7" and liveKind 0 the user has to apply; with live "" the
        // stage is taken directly.
        if (live.empty() || room->liveKind == 1) {
            TakeStage(room->roomId, room->liveMode, [this, alive, done](int code, const std::string& text) {
                // A toast needs a failure with a text. A failure such as code 1 with "" stays
                // silent here and is only passed on to done.
                if (alive.IsValid() && code != 0 && code != kDeclined && !text.empty() && CurRoom()) {
                    PopupTip::Show(text, PopupTip::kWarning, kToastMs,
                                   m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr);
                }
                Complete(done, code, text);
            });
        } else {
            ApplyForStage(room->roomId, room->liveMode, done);
        }
    });
}

// Runs up to three steps, each started from the answer of the one before: preview, count-down,
// RotatingAnchorUp. A failing step ends the chain and hands its code to done. The lambdas hold
// copies of roomId and done because they run after this method has returned.
void LiveRoomManager::TakeStage(const std::string& roomId, int liveMode, ResultCallback done) {
    base::WeakToken::Ref alive = alive_.Token();
    auto countDown = [this, alive, roomId, done] {
        // The token has to be tested first: m_pMainWnd is a member and must not be read once the
        // manager is gone.
        if (!alive.IsValid() || !m_pMainWnd) return Complete(done, 1, "");
        m_pMainWnd->ShowDownCount([this, alive, roomId, done](int code, const std::string& text) {
            if (!alive.IsValid()) return;
            if (code != 0) return Complete(done, code, text);
            if (!svc_.chatRoom) return Complete(done, 1, "");
            // The local start notice follows the answer, so the presenter goes on air even before the room's own.
            svc_.chatRoom->RotatingAnchorUp(roomId, SelfId(), std::string(), true,
                                            [done](int code, std::string text) { Complete(done, code, text); });
        });
    };
    const ChatRoomDetail* room = CurRoom();
    // The preview is skipped when liveMode is not 0 or answerStatus is 1. For example, liveMode 0
    // with answerStatus 0 goes through PrepareOnLive, while liveMode 1 starts the count-down at
    // once.
    if (liveMode != 0 || (room && room->answerStatus == 1)) return countDown();
    PrepareOnLive(0, [countDown, done](int code, const std::string& text) {
        if (code != 0) return Complete(done, code, text);
        countDown();
    });
}

// Gets the user's consent first, through the take-over question when liveMode is not 0 and through
// PrepareOnLive otherwise, and then sends the application. Being accepted by the service only
// means that the application is waiting; going on air follows later with the start-play notice.
void LiveRoomManager::ApplyForStage(const std::string& roomId, int liveMode, ResultCallback done) {
    base::WeakToken::Ref alive = alive_.Token();
    auto apply = [this, alive, roomId, done] {
        if (!alive.IsValid() || !svc_.chatRoom || !svc_.userSession) return Complete(done, 1, "");
        const std::string self = SelfId();
        // Name and photo are copied now, since the application message that needs them is sent
        // later, from the answer's handler.
        const std::string name = svc_.userSession->GetPersonInfo().userName;
        const std::string photo = svc_.userSession->GetPersonInfo().userImg;
        svc_.chatRoom->RotatingAnchorApply(
            roomId, self, name, [this, alive, roomId, self, name, photo, done](int code, std::string text) {
                if (!alive.IsValid()) return;
                if (code != 0) return Complete(done, code, text);
                // Set only after the service took the application, so a failed request leaves the
                // user free to try again.
                m_bApplyPending = true;
                // One timer: a later application restarts the wait, so an earlier one cannot end it early.
                if (m_applyTimer != 0 && svc_.timer) svc_.timer->KillTimer(m_applyTimer);
                // Zero means that no wait is running. Clearing it here keeps the killed timer's id
                // from surviving when no new timer can be set.
                m_applyTimer = 0;
                if (svc_.timer) {
                    m_applyTimer = svc_.timer->SetOnceTimer(kApplyWaitMs, [this, alive](uint64_t) {
                        if (!alive.IsValid()) return;
                        // The timer has fired, so its id is forgotten; otherwise the next
                        // application would kill an id that is no longer its own.
                        m_applyTimer = 0;
                        m_bApplyPending = false;
                    });
                }
                if (svc_.chatRoom) svc_.chatRoom->SendApplyMsg(roomId, self, name, photo, Type_AnchorApply);
                PopupTip::Show(std::wstring(kTextApplySent), PopupTip::kNormal, kToastMs, nullptr);
                Complete(done, 0, text);
            });
    };
    if (liveMode != 0) {
        const int answer =
            MyMsgBox::Show(m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr, kTextTakeOver, kTitleTakeOver, 1);
        // The manager may have been destroyed while the box was open, so the token is checked
        // before anything else is touched. In that case done is not called.
        if (!alive.IsValid()) return;
        // Answers other than 1 count as a refusal.
        if (answer != 1) return Complete(done, kDeclined, "");
        return apply();
    }
    PrepareOnLive(1, [apply, done](int code, const std::string& text) {
        if (code != 0) return Complete(done, code, text);
        apply();
    });
}

// ---- Start-play notice ----

void LiveRoomManager::OnStartPlayNotify(const std::string& roomId, const std::string& userId,
                                        const std::string& userName, const std::string& userPhoto,
                                        const std::string& oldAnchorId, PlayType type, ConnectType connect,
                                        bool greenScreen) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    // A notice can arrive after the user has left or moved to another room; it must not change the
    // page of the present one.
    if (!room || room->roomId != roomId) return;
    // What the steps below read, taken before any of them can change the room.
    const int identity = room->identity;
    const int answerType = room->answerType;
    const int liveKind = room->liveKind;
    const bool handsOpen = room->viewerApplyOpen;
    const std::string roomName = room->roomName;
    const std::string live = LiveAnchorId(*room);
    const std::string self = SelfId();
    if (m_pMainWnd) m_pMainWnd->SetMuteAllState(room->globalMute);
    VKLOG_INFO(kTag, "OnStartPlayNotify type:%d rId:%s sender:%s/%s/%s/%s", static_cast<int>(type), roomId.c_str(),
               userId.c_str(), userName.c_str(), userPhoto.c_str(), oldAnchorId.c_str());
    base::WeakToken::Ref alive = alive_.Token();

    // A viewer joining as guest leaves the presenter as it is, so this branch ends without
    // touching the page, the presenter's name or the pending application.
    if (type == Type_ViewerApply || type == Type_ViewerInvited) {
        if (userId == self) {
            if (m_pMainWnd) m_pMainWnd->EnableStreamQualityButton(false);
            // Only the viewer's own application resets the raised hand; an invited viewer keeps
            // the state shown before.
            if (type == Type_ViewerApply && m_pMainWnd) m_pMainWnd->SetRaiseHandState(handsOpen, false);
        } else if (!self.empty() && live == self && svc_.av) {
            // Reached only on the presenting anchor's client, for a guest other than itself. Other
            // clients do nothing for this notice.
            svc_.av->OnViewerPlay(userId, true);
        }
        return;
    }
    if (type != Type_AnchorApply) return;

    VKLOG_INFO(kTag, "%s", "Start Play Type_AnchorApply");
    // Any anchor going on air ends the wait, whoever it is. The timer may still be running; when
    // it fires it merely writes false again, and a new application replaces it.
    m_bApplyPending = false;
    m_groupStatus = -1;
    if (m_pMainWnd) m_pMainWnd->StartDurationTimer();
    if (!userName.empty() && m_pMainWnd) {
        m_pMainWnd->SetGuestAnchorName(userName);
        // Cleared before the download, so the previous presenter's picture does not stand beside
        // the new name while the file is fetched or when there is no photo.
        m_pMainWnd->SetGuestAnchorAvatar("");
        if (!userPhoto.empty()) {
            DownloadAvatar(userPhoto, [this](const std::string& path) {
                if (m_pMainWnd) m_pMainWnd->SetGuestAnchorAvatar(path);
            });
        }
    }
    // This client was presenting and has been replaced: its microphone volume is restored and its
    // anchor report stopped. The empty test keeps a notice without an old anchor from matching an
    // empty own id.
    if (!oldAnchorId.empty() && oldAnchorId == self) {
        if (!m_bControlByUI) SetMicVolume(m_lastMicVol, false);
        if (m_pMainWnd) m_pMainWnd->SetMicTipVisible(false);
        if (svc_.chatRoom) svc_.chatRoom->KillAnchorReport();
    }
    // Someone is on air now. A count-down still running here would otherwise end by asking for the
    // stage again.
    if (m_pMainWnd) m_pMainWnd->CancelDownCount();
    RefreshAcl();
    if (m_pMainWnd) {
        m_pMainWnd->EnableCoursewareButton(answerType == 0);
        m_pMainWnd->ShowLiveRoom(roomName);
    }
    if (m_pCoursewareWnd) m_pCoursewareWnd->EnableStartShow(userId == self || identity == Member_RoomAdmin);

    // The preview gives its camera back before the play opens it again.
    auto closePreview = [this, alive] {
        if (!m_pPreviewDlg || !svc_.av) return;
        // The dialog is closed from the camera's answer, not beside it. It may have been closed in
        // the meantime, hence the second test of m_pPreviewDlg.
        svc_.av->CloseCamera2([this, alive](int, const std::string&) {
            if (alive.IsValid() && m_pPreviewDlg) m_pPreviewDlg->Close();
        });
    };
    if (!self.empty() && userId == self) {
        closePreview();
        if (svc_.av) {
            // The rest of the own start hangs on this answer: role change, device check, opening
            // the devices, OnOnAir. connect and greenScreen are copied along because the notice's
            // arguments are gone by then.
            svc_.av->ChangeRoleWhenRound([this, alive, connect, greenScreen](int code, std::string text) {
                if (alive.IsValid()) OnRoleChangedForPlay(code, text, connect, greenScreen);
            });
        }
    } else if (identity == Member_Viewer) {
        if (m_pMainWnd) m_pMainWnd->ShowRaiseHandRedDot(handsOpen, handsOpen);
    } else if (liveKind == 1) {
        closePreview();
    }
    if (m_pMainWnd) m_pMainWnd->EnableStreamQualityButton(true);
}

// Second half of the own start. It checks the devices, opens those the connection needs and ends
// in OnOnAir. Both failure paths pause the room, show a box and clear m_bBusy.
void LiveRoomManager::OnRoleChangedForPlay(int code, const std::string& text, ConnectType connect, bool greenScreen) {
    // The role change's answer does not decide: the device check does.
    VKLOG_INFO(kTag, "ChangeRound.av code:%d/'%s'", code, text.c_str());
    const ChatRoomDetail* room = CurRoom();
    const int liveMode = room ? room->liveMode : 0;
    base::WeakToken::Ref alive = alive_.Token();
    CheckDevicesList(liveMode == 1 ? 0 : 1, [this, alive, liveMode, connect, greenScreen](int code,
                                                                                          const std::string&) {
        if (!alive.IsValid()) return;
        VKLOG_INFO(kTag, "OnStartPlayNotify CheckDevicesList code:%d", code);
        if (code != 0) {
            const wchar_t* text = code == kNoCameraList ? kTextCameraCheck : code == kNoMicList ? kTextMicCheck : L"";
            PauseLiveRoomInner(Ignore, Pause_Normal);
            ShowFailureBox(text, nullptr);
            // Quit returns at once while m_bBusy is set, so leaving it set after a failed start
            // would keep the user from ending the client.
            m_bBusy = false;
            return;
        }
        // A connection other than audio opens camera and microphone, 0x41. An audio one opens the
        // microphone alone, 0x40, when liveMode is not 0, and 0x140 when it is 0.
        const int flags = connect != Connect_Audio ? kOpenCameraAndMic
                          : liveMode != 0          ? kOpenMic
                                                   : kOpenHiddenCameraAndMic;
        OpenDevices(flags, [this, alive, greenScreen](int code, const std::string&) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                PauseLiveRoomInner(Ignore, Pause_Normal);
                ShowFailureBox(DeviceFailureText(code), nullptr);
                m_bBusy = false;
                return;
            }
            OnOnAir(greenScreen);
        });
    });
}

// Runs once the devices are open: starts the periodic anchor report, restores the microphone,
// applies the green screen and resumes the live answer. It reads the room afresh and does nothing
// if the user has left while the devices were opening.
void LiveRoomManager::OnOnAir(bool greenScreen) {
    const ChatRoomDetail* room = CurRoom();
    if (!room) return;
    const std::string roomId = room->roomId;
    const bool school = room->isSchoolLive;
    if (svc_.chatRoom) svc_.chatRoom->StartAnchorReport(room->anchorReportInterval);
    VKLOG_INFO(kTag, "lastMicVol:%d", m_lastMicVol);
    if (!m_bControlByUI) SetMicVolume(m_lastMicVol, false);
    if (m_pMainWnd) m_pMainWnd->SetMicTipVisible(false);
    ConfigStore* user = svc_.config ? svc_.config->UserStore() : nullptr;
    const std::string screen = user ? user->Find(kKeyGreenScreen, "") : std::string();
    // The background needs both a stored screen id and the notice's greenScreen flag; with either
    // missing the picture is left alone.
    if (!screen.empty() && greenScreen && svc_.chatRoom) svc_.chatRoom->UseScreen(screen, [](int, std::string) {});
    if (svc_.liveAnswerManager) svc_.liveAnswerManager->ResumeLiveAnswer(roomId);
    if (school && svc_.userSession) {
        svc_.userSession->upFinishTask([](int code, Json::Value& reply) {
            // JsonCpp's get works on objects (and null) only, so any other reply is logged with an
            // empty message. The result is logged and has no further effect.
            const std::string message = reply.isObject() ? reply.get("message", "").asString() : std::string();
            VKLOG_INFO(kTag, "PetUpFinishTask: code:%d msg:%s", code, message.c_str());
        });
    }
}

// ---- Stop-play notice ----

void LiveRoomManager::OnStopLiveNotify(const std::string& roomId, const std::string& userId, PlayType type, bool,
                                       bool selfAsPlayViewer, MemberIdentity by) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || room->roomId != roomId) return;
    const std::string self = SelfId();
    // Identity, answer type and name are copied because the steps below close windows and devices,
    // after which the record should not be relied on.
    const int identity = room->identity;
    const int answerType = room->answerType;
    const std::string roomName = room->roomName;
    if (m_pMainWnd) m_pMainWnd->SetMuteAllState(room->globalMute);
    base::WeakToken::Ref alive = alive_.Token();
    // Ends this client's part as a guest. The devices are closed first and the un-join request
    // goes out from their answer. Used for the own guest stop and when the anchor's stop ends the
    // guest play too.
    auto leaveGuestPlay = [this, alive] {
        m_groupStatus = -1;
        CloseDevices(kCloseGuestPlay, [this, alive](int, const std::string&) {
            if (alive.IsValid() && svc_.av) svc_.av->RequestUnJoinLive();
        });
    };

    if (type != Type_AnchorApply) {
        if (selfAsPlayViewer && !self.empty() && userId == self) {
            leaveGuestPlay();
            if (m_pMainWnd) m_pMainWnd->SetRaiseHandState(false, false);
        }
        // Gives back the stream quality button that the start notice switched off for a guest.
        if (selfAsPlayViewer && IsPlainViewer() && m_pMainWnd) m_pMainWnd->EnableStreamQualityButton(true);
        return;
    }

    // The empty test keeps a missing own id from matching a notice without a user id, which would
    // shut down devices for nothing.
    const bool mine = !self.empty() && userId == self;
    if (mine) {
        VKLOG_INFO(kTag, "lastMicVol:%d", m_lastMicVol);
        if (!m_bControlByUI) SetMicVolume(m_lastMicVol, false);
        if (m_pMainWnd) m_pMainWnd->SetMicTipVisible(false);
        if (svc_.chatRoom) svc_.chatRoom->KillAnchorReport();
        m_bCallNameRunning = false;
        // The remote streams are closed only after the own devices have answered.
        CloseDevices(kCloseAllOfPlay, [this, alive](int, const std::string&) {
            if (alive.IsValid() && svc_.av) svc_.av->CloseAllRemoteStream(Ignore);
        });
    }
    if (m_pCoursewareWnd) m_pCoursewareWnd->EnableStartShow(false);
    // A stopped live ends the sign-in in the open window too.
    OnSignInSwitched(roomId, false);
    CloseWindows(false);
    if (m_pMainWnd) {
        m_pMainWnd->ShowGuestMiscBar(false);
        m_pMainWnd->ShowVolumeControl(false);
    }
    // The stage is free again, so an old application must not make StartOnLive refuse with the
    // already-applied toast in liveMode 1.
    m_bApplyPending = false;
    RefreshAcl();
    if (m_pMainWnd) {
        m_pMainWnd->EnableCoursewareButton(answerType == 0);
        m_pMainWnd->ShowLiveRoom(roomName);
        m_pMainWnd->ClearVideoViews();
        m_pMainWnd->SetShareWndless(false, 0);
        m_pMainWnd->HideEffects();
        if (BitmapWnd* big = m_pMainWnd->GetBigView()) big->EnableInput(false);
    }
    m_pullStreamQuality = 0;
    m_goldBoxType = 0;
    if (m_pMainWnd) {
        m_pMainWnd->SetGuestAnchorName("");
        m_pMainWnd->SetGuestAnchorAvatar("");
    }
    if (svc_.wndManager) {
        if (const WndEntry* entry = svc_.wndManager->FindWnd(IWndManager::KeyOf<GuestHandupWnd>())) {
            if (auto* handup = dynamic_cast<GuestHandupWnd*>(entry->wnd)) handup->SetAllowChecked(false);
        }
    }
    VKLOG_INFO(kTag, "On Stop Live Notify isSelfAsPlayViewer:%d", selfAsPlayViewer);
    // Not tied to the id in the notice: a guest loses its play when the anchor stops, although the
    // anchor is someone else.
    if (selfAsPlayViewer) leaveGuestPlay();
    // Only the presenter whom a room admin took off the stage gets the box. It comes from a timer
    // because a modal box opened here would hold up the rest of this handler.
    if (by == Member_RoomAdmin && mine && svc_.timer) {
        if (m_stopLiveTimer != 0) svc_.timer->KillTimer(m_stopLiveTimer);
        m_stopLiveTimer = svc_.timer->SetOnceTimer(kAssistantStopBoxMs, [this, alive](uint64_t) {
            if (!alive.IsValid()) return;
            m_stopLiveTimer = 0;
            // Made on first use and kept as a member, so that OnPlayChangedForWnds can cancel it
            // while it is open.
            if (!m_pMsgBox) m_pMsgBox = std::make_unique<MyMsgBox>(0);
            m_pMsgBox->DoModal(m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr, kTextAssistantStop, L"", 0);
        });
    }
    if (identity == Member_Viewer && m_pMainWnd) {
        m_pMainWnd->SetRaiseHandState(false, false);
        m_pMainWnd->ShowRaiseHandRedDot(false, false);
    }
}

// ---- The assistant's list and the pending decision boxes ----

void LiveRoomManager::OnPlayChangedForWnds(const std::string& userId, bool started) {
    thread_.Check();
    ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.wndManager) return;
    const WndEntry* entry = svc_.wndManager->FindWnd(IWndManager::KeyOf<AssistantWnd>());
    auto* assistant = entry ? dynamic_cast<AssistantWnd*>(entry->wnd) : nullptr;
    // Without an open assistant window nothing below runs, the withdrawal of the boxes included.
    if (!assistant) return;
    // Without the chat room service, end() stands for "not found" and the list update is skipped.
    auto anchor = svc_.chatRoom ? svc_.chatRoom->FindInList(room->anchors, userId) : room->anchors.end();
    if (anchor != room->anchors.end()) {
        // The row is reference counted: Release below gives up this method's reference, so it must
        // neither be deleted nor used after that.
        auto* row = new MemAskData;
        row->userId = anchor->userId;
        row->state = started ? 0 : 1;
        // The start time goes with a started play only; a stopped row keeps the tick it was
        // constructed with.
        if (started) row->tick = win::NowMs();
        assistant->UpdateAnchorListItem(row);
        row->Release();
        assistant->SetAskList({});
    }
    // A box still asking about a decision the notice made is withdrawn.
    if (m_pMsgBox2) m_pMsgBox2->Cancel();
    if (m_pMsgBox) m_pMsgBox->Cancel();
}

void LiveRoomManager::OnStartPlayForWnds(const std::string&, const std::string& userId, const std::string&,
                                         const std::string&, const std::string&, PlayType, ConnectType, bool) {
    OnPlayChangedForWnds(userId, true);
}

void LiveRoomManager::OnStopPlayForWnds(const std::string&, const std::string& userId, PlayType, bool, bool,
                                        MemberIdentity) {
    OnPlayChangedForWnds(userId, false);
}
