// The room's ways out of the user's part in a live: the one leave sequence that every exit runs, leaving and
// ending a live from the main window, stopping the user's own broadcast, seat, raised hand or group speech, and
// closing the room's secondary windows.
#include "Manager/Room/RoomLeave.h"

#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomDevices.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomServices.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/LiveAnswer/ILiveAnswer.h"
#include "Service/Timer/ITimer.h"
#include "Service/TreasureBox/ITreasureBox.h"
#include "Service/Ytx/IYuntx.h"
#include "UI/AnchorAskWnd.h"
#include "UI/AssistantWnd.h"
#include "UI/CaptureRegionWnd.h"
#include "UI/CaptureWindowWnd.h"
#include "UI/ChargeRiceWnd.h"
#include "UI/CoursewareMgrWnd.h"
#include "UI/EffectListWnd.h"
#include "UI/ExamAnchorWnd.h"
#include "UI/ExamMainWnd.h"
#include "UI/ExamPublishedDialog.h"
#include "UI/ExamResultWnd.h"
#include "UI/ExamViewerWnd.h"
#include "UI/FullScreenViewerWnd.h"
#include "UI/GDChatRoomWnd.h"
#include "UI/GDCtrlAnchorWnd.h"
#include "UI/GDCtrlViewerWnd.h"
#include "UI/GDNotePadEditWnd.h"
#include "UI/GDNotePadListWnd.h"
#include "UI/GuestHandupWnd.h"
#include "UI/ImQueAnchorWnd.h"
#include "UI/ImQueViewerWnd.h"
#include "UI/LiveAnswer/LiveAnswerCompetition.h"
#include "UI/LiveAnswer/LiveAnswerCompetitionViewList.h"
#include "UI/LiveAnswer/LiveAnswerDoingAnswer.h"
#include "UI/LiveAnswer/LiveAnswerOverGame.h"
#include "UI/LiveAnswer/LiveAnswerRankinglist.h"
#include "UI/LiveAnswer/LiveAnswerSendAnswer2Viewer.h"
#include "UI/LiveAnswer/LiveAnswerStartAnswer.h"
#include "UI/LiveAnswer/LiveAnswerTeamAward.h"
#include "UI/LiveLotteryWnd.h"
#include "UI/LiveRecommendProductsViewList.h"
#include "UI/MutePersonListWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PersonInfoWnd.h"
#include "UI/QueAnchorWnd.h"
#include "UI/QueMainWnd.h"
#include "UI/QueResultWnd.h"
#include "UI/QueViewerWnd.h"
#include "UI/RandCallWnd.h"
#include "UI/RandOverWnd.h"
#include "UI/RedPacketofZFBWnd.h"
#include "UI/ResultDetailWnd.h"
#include "UI/RollCallWnd.h"
#include "UI/SendRedPacketWnd.h"
#include "UI/SignInWnd.h"
#include "UI/Small/StreamQualityChangedWnd.h"
#include "UI/View/ILeaveView.h"
#include "UI/View/IRoomView.h"
#include "UI/previewdialog/PreviewDialog.h"
#include "Util/Log.h"
#include "base/WhenAllTask.h"

namespace {

constexpr const char* kTag = "LiveRoom";

// The callback may be empty; testing it here lets the exits report a result without checking for
// one first.
void Complete(const IRoomLeave::ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}

constexpr const wchar_t* kTextConfirmLeave = L"确认离开直播间吗？";
constexpr const wchar_t* kTextConfirmEnd = L"结束直播将解散所有观众，确认结束并关闭本场直播吗？";
constexpr const wchar_t* kTextConfirmAnchorStop = L"确认下麦并结束直播吗？";
constexpr const wchar_t* kTitleAnchorStop = L"下麦";
constexpr const wchar_t* kTextConfirmLinkStop = L"确认结束连麦吗？";
constexpr const char* kTextTimeout = "timeout";
// This name and the next one are keys into a window group. They must equal the names under which
// those windows are registered, otherwise `CloseNamed` finds nothing and the window stays open.
constexpr const char* kZfbName = "zfb";
constexpr const char* kChargeName = "H5ChargeCenter";

// Log texts without a placeholder are logged through "%s". Those with one are passed as the format
// itself, so the arguments at the call must match it in number and type; that is why pause reasons
// are cast to int and strings go in as `c_str()`.
constexpr const char* kLogPause = "PauseLiveRoom Pause LiveRoom Inner";
constexpr const char* kLogPauseInner = "Pause LiveRoom Inner %d";
constexpr const char* kLogStepTimeout = "leave step %s: no answer within %d ms";
constexpr const char* kLogStepLate = "leave step %s: answer (%d) after its time limit, ignored";
constexpr const char* kLogNoChatRoom = "host_.Services().chatRoom is null res:%d";
constexpr const char* kLogNoRoomDetail = "Chat Room detail is null res:%d";
constexpr const char* kLogStopInner = "StopPlaySelfInner reason:%d anchor:%s self:%s";
constexpr const char* kLogAnchorStop = "StopPlaySelfInner Anchor StopPlay Local";
constexpr const char* kLogAnchorStopEnd = "end StopPlaySelfInner Anchor StopPlay Local";
constexpr const char* kLogViewerStop = "StopPlaySelfInner Viewer StopPlay Local";
constexpr const char* kLogStopPlaySelf = "Live Room Stop Play Self";
constexpr const char* kLogStopPlaySelfNoRoom = "Chat Room Detail is nullptr";
constexpr const char* kLogStopPlaySelfAnchor = "Live Room Stop Play Self is anchor";
constexpr const char* kLogAnchorDown = "anchor is going to down and CloseDevices";
constexpr const char* kLogCloseWindows = "CloseWindows leave:%d";

// Closes the window of class `Wnd` when one is registered.
template <class Wnd>
void CloseIfOpen(IWndManager* wnds) {
    if (!wnds) return;
    const WndEntry* entry = wnds->FindWnd(IWndManager::KeyOf<Wnd>());
    if (entry && entry->wnd) entry->wnd->Close();
}

// The fold runs over the comma operator, so the windows close from left to right in the order of
// the template arguments. Each one is looked up just before its turn, so a window that an earlier
// close has already unregistered is skipped.
template <class... Wnds>
void CloseAllOpen(IWndManager* wnds) {
    (CloseIfOpen<Wnds>(wnds), ...);
}

// Closes the window named `name` of the group of class `Wnd` when it is open.
template <class Wnd>
void CloseNamed(IWndManager* wnds, const std::string& name) {
    // A missing manager, a missing group and an unknown name all end as a null `wnd`, so asking to
    // close a window that is not open does nothing.
    WndGroup* group = wnds ? wnds->FindGroup(IWndManager::KeyOf<Wnd>()) : nullptr;
    IWnd* wnd = group ? group->Find(name) : nullptr;
    if (wnd) wnd->Close();
}

// Closes every window of the group of class `Wnd`.
template <class Wnd>
void CloseGroup(IWndManager* wnds) {
    WndGroup* group = wnds ? wnds->FindGroup(IWndManager::KeyOf<Wnd>()) : nullptr;
    if (!group) return;
    // The names are copied before anything is closed, because a close may change the group and
    // `Windows()` must not be walked while that happens.
    std::vector<std::string> names;
    for (const auto& [name, wnd] : group->Windows()) names.push_back(name);
    // Found again by name each time: closing one window may close another.
    for (const std::string& name : names) CloseNamed<Wnd>(wnds, name);
}

}  // namespace

// Only the reference is kept, so the host has to outlive this object.
RoomLeave::RoomLeave(IRoomHost& host) : host_(host) {}

RoomLeave::~RoomLeave() = default;

void RoomLeave::UnLoad() {
    thread_.Check();
    // The id is set back to 0 even without a timer service, so a second `UnLoad` finds nothing to
    // kill.
    if (m_kickOutTimer != 0 && host_.Services().timer) host_.Services().timer->KillTimer(m_kickOutTimer);
    m_kickOutTimer = 0;
}

// ---- Leaving and ending a live ----

void RoomLeave::PauseLiveRoom(ResultCallback done) {
    thread_.Check();
    if (host_.IsBusy()) return;
    if (MyMsgBox::Show(host_.LeaveView() ? host_.LeaveView()->GetHwnd() : nullptr, kTextConfirmLeave, L"", 1) != 1)
        return;
    // The busy flag goes up only after the user has agreed, so a refusal changes no state. The
    // callback below lowers it again, which also covers the paths that never reach the last leave
    // step, such as a leave already running or no current room.
    host_.SetBusy(true);
    VKLOG_INFO(kTag, "%s", kLogPause);
    PauseLiveRoomInner(
        [this, alive = alive_.Token(), done](int code, const std::string& text) {
            if (alive.IsValid()) host_.SetBusy(false);
            Complete(done, code, text);
        },
        Pause_Normal);
}

void RoomLeave::EndLive(ResultCallback done) {
    thread_.Check();
    if (host_.IsBusy() || !host_.CurRoom()) {
        Complete(done, 1, "");
        return;
    }
    if (MyMsgBox::Show(host_.LeaveView() ? host_.LeaveView()->GetDialogOwner() : nullptr, kTextConfirmEnd, L"", 1) != 1)
        return;
    host_.SetBusy(true);
    // Two results are awaited, one from `EndRoom` and one from the leave sequence. Only then does
    // the home page come up and the busy flag fall, so the window does not switch while either
    // half is still running.
    auto ended = WhenAllTask::Create(2, [this, alive = alive_.Token(), done](int code, std::string) {
        if (alive.IsValid()) {
            if (ILeaveView* view = host_.LeaveView()) view->ShowHomePage();
            host_.SetMediaSharing(false);
            host_.SetBusy(false);
        }
        Complete(done, code, "");
    });
    if (host_.Services().chatRoom) {
        host_.Services().chatRoom->EndRoom(ended->TaskCallback());
    } else {
        // Stands in for the `EndRoom` answer when there is no chat room service. Without it the
        // task would have one result of two and `done` would never be called.
        ended->AddResult(1);
    }
    PauseLiveRoomInner(ended->TaskCallback(), Pause_Normal);
}

// Builds a race between a one-shot timer and the step's own answer, both of which hold the same
// `Wait`. With a limit of 5000 ms and an answer after 7000 ms, `done` gets (-1, "timeout") at
// 5000, and the answer at 7000 is only logged. `step` is kept as a bare pointer, so it must be a
// string literal or something else that outlives the wait.
IRoomLeave::ResultCallback RoomLeave::LeaveStepLimit(const char* step, ResultCallback done) {
    struct Wait {
        bool answered = false;
        uint64_t timer = 0;
    };
    auto wait = std::make_shared<Wait>();
    ConfigStore* settings = host_.Services().config ? host_.Services().config->GlobalStore() : nullptr;
    int limitMs = settings ? settings->GetInt(kLeaveStepWaitKey, kDefaultLeaveStepWaitMs) : kDefaultLeaveStepWaitMs;
    // A setting of 0 or less does not mean "no limit": it falls back to the default, so 0 and -5
    // both give 15000 ms.
    if (limitMs <= 0) limitMs = kDefaultLeaveStepWaitMs;
    // Without a timer service the step has no limit: `wait->timer` stays 0 and `done` depends on
    // the step's own answer alone.
    if (host_.Services().timer) {
        // The timer callback touches only what it captured by value, not this object, so it can
        // still answer `done` after the object is gone.
        wait->timer = host_.Services().timer->SetOnceTimer(limitMs, [wait, done, step, limitMs](uint64_t) {
            if (wait->answered) return;
            wait->answered = true;
            VKLOG_ERROR(kTag, kLogStepTimeout, step, limitMs);
            Complete(done, -1, kTextTimeout);
        });
    }
    return [this, alive = alive_.Token(), wait, done, step](int code, const std::string& text) {
        if (wait->answered) {
            VKLOG_INFO(kTag, kLogStepLate, step, code);
            return;
        }
        wait->answered = true;
        // The wrapper may be called after this object is destroyed, so the token is tested before
        // `host_` is read. If the timer is not killed for that reason, `answered` still keeps it
        // from calling `done` a second time.
        if (wait->timer != 0 && alive.IsValid() && host_.Services().timer)
            host_.Services().timer->KillTimer(wait->timer);
        Complete(done, code, text);
    };
}

void RoomLeave::PauseLiveRoomInner(ResultCallback done, PauseReason reason) {
    thread_.Check();
    VKLOG_INFO(kTag, kLogPauseInner, m_bPausing);
    // One leave at a time. A second caller gets code 1 at once and does not wait for the running
    // sequence, whose own `done` is unaffected.
    if (m_bPausing) {
        Complete(done, 1, "");
        return;
    }
    base::WeakToken::Ref alive = alive_.Token();
    // The report always arrives in a later task of the UI thread. Once the object is gone (with its owner), nothing
    // of it is touched: the step that answered last already runs in a later task, and the report goes from there.
    auto finish = [this, alive, done](int code, const std::string& text) {
        if (!alive.IsValid()) return Complete(done, code, text);
        host_.PostUi([this, alive, done, code, text] {
            if (alive.IsValid()) host_.EndCallNameRun();
            Complete(done, code, text);
        });
    };
    host_.Devices().StopSpeedTest();
    m_bPausing = true;
    if (host_.Services().av) host_.Services().av->SetRoomEnteredFlag(false);

    if (!host_.CurRoom()) {
        // With no current room there is only the voice login to drop. The flag falls before the
        // logout is answered, and the result is 0 whatever the logout reports.
        m_bPausing = false;
        if (!host_.Services().yuntx) return finish(0, "");
        host_.Services().yuntx->YLogout(
            LeaveStepLimit("YLogout", [finish](int, const std::string&) { finish(0, ""); }));
        return;
    }
    if (ILeaveView* view = host_.LeaveView()) view->CancelDownCount();

    // The last step: the chat room's own leave, whose answer is the sequence's.
    auto left = [this, alive, finish](int code, const std::string& text) {
        if (alive.IsValid()) {
            // This cleanup does not look at `code`, so a refused or timed out `LeaveRoom` still
            // ends with the room forgotten and the flags down. `m_bPausing` falls before `finish`
            // is called, so `done` may start another leave.
            host_.SetBusy(false);
            host_.SetMediaSharing(false);
            m_bPausing = false;
            host_.ForgetRoomOnLeave();
            if (host_.Services().chatRoom) host_.Services().chatRoom->OnRoomLeaving();
            if (host_.Services().treasureBox) host_.Services().treasureBox->StopTreasureBox();
            if (host_.Services().liveAnswer) host_.Services().liveAnswer->ClearLiveQueInfo();
            host_.Devices().ResetNetworkChecks();
        }
        finish(code, text);
    };
    // After the own play: the voice meeting and the media room side by side, then the chat room.
    auto stopped = [this, alive, left](int, const std::string&) {
        // With the object gone, `host_` must not be touched, so the remaining steps are skipped
        // and the caller is answered with 0. The result of stopping the own play is ignored here:
        // a failure there does not hold up the leave.
        if (!alive.IsValid()) return left(0, "");
        // The chat room is left only when both exits below have reported. The steps are therefore
        // waited on in three stages, and with the default limit the sequence takes about 45 s at
        // worst: 15 for the own play, 15 for the two exits together and 15 for `LeaveRoom`.
        auto exited = WhenAllTask::Create(2, [this, alive, left](int, std::string) {
            if (!alive.IsValid() || !host_.Services().chatRoom) return left(0, "");
            host_.Services().chatRoom->LeaveRoom(LeaveStepLimit("LeaveRoom", left));
        });
        if (host_.Services().yuntx) {
            host_.Services().yuntx->YLogout(LeaveStepLimit("YLogout", exited->TaskCallback()));
        } else {
            // A missing service has to hand in its result too, otherwise the count of two is not
            // reached and the chat room is never left.
            exited->AddResult(0);
        }
        if (host_.Services().av) {
            host_.Services().av->ExitRoom(
                LeaveStepLimit("ExitRoom", [this, alive, exited](int code, const std::string&) {
                    // Runs on a timeout as well as on a real answer, so the push flag does not
                    // stay up when the media room fails to respond. The result is added outside
                    // the check, because the task needs it even when the object is gone.
                    if (alive.IsValid()) host_.SetPushMedia(false);
                    exited->AddResult(code);
                }));
        } else {
            exited->AddResult(0);
        }
    };
    // The first stage needs the room record, which is still present here: `ForgetRoomOnLeave` is
    // called only in the last one.
    StopPlaySelfInner(LeaveStepLimit("StopPlaySelfInner", stopped), reason);
}

// ---- Stopping own play ----

void RoomLeave::StopPlaySelf(bool ask, ResultCallback done) {
    thread_.Check();
    VKLOG_INFO(kTag, "%s", kLogStopPlaySelf);
    ChatRoomDetail* room = host_.CurRoom();
    if (!room) {
        VKLOG_ERROR(kTag, "%s", kLogStopPlaySelfNoRoom);
        Complete(done, 1, "");
        return;
    }
    const std::string self = host_.SelfId();
    const win::HWND owner = host_.LeaveView() ? host_.LeaveView()->GetDialogOwner() : nullptr;
    // `ask` decides only about the question put to the current live anchor; a user found in
    // `preparedViewers` is asked in either case. An empty own id is ruled out first, since it
    // would equal an empty anchor id.
    if (!self.empty() && self == host_.LiveAnchorId(*room) && ask) {
        VKLOG_INFO(kTag, "%s", kLogStopPlaySelfAnchor);
        if (MyMsgBox::Show(owner, kTextConfirmAnchorStop, kTitleAnchorStop, 1) != 1) {
            // Code 2 means that the user refused, as distinct from code 1, which is used when
            // there is no room to act on.
            Complete(done, 2, "");
            return;
        }
        if (ILeaveView* view = host_.LeaveView()) view->ResetToolScroll();
    } else if (host_.Services().chatRoom &&
               host_.Services().chatRoom->FindInVector(room->preparedViewers, self) != room->preparedViewers.end()) {
        if (MyMsgBox::Show(owner, kTextConfirmLinkStop, L"", 1) != 1) {
            Complete(done, 2, "");
            return;
        }
    }
    // `room` is not used after the message box. `StopPlaySelfInner` reads the current room again
    // and decides by itself what has to be stopped, so a room that went away during the question
    // ends there with code 1.
    StopPlaySelfInner(std::move(done), Pause_Normal);
}

void RoomLeave::StopPlaySelfInner(ResultCallback done, PauseReason reason) {
    thread_.Check();
    if (!host_.Services().chatRoom) {
        VKLOG_ERROR(kTag, kLogNoChatRoom, static_cast<int>(reason));
        Complete(done, 1, "");
        return;
    }
    if (!host_.CurRoom()) {
        VKLOG_ERROR(kTag, kLogNoRoomDetail, static_cast<int>(reason));
        Complete(done, 1, "");
        return;
    }
    // These three reasons close the room's windows before anything is stopped. For the other
    // reasons the windows are left alone here.
    if (reason == Pause_SignedInElsewhere || reason == Pause_AvDisconnected || reason == Pause_AnchorReportEnded) {
        CloseWindows(true);
    }
    // Windows closed above may have ended flows that touched the room: read it afresh.
    ChatRoomDetail* room = host_.CurRoom();
    if (!room) {
        VKLOG_ERROR(kTag, kLogNoRoomDetail, static_cast<int>(reason));
        Complete(done, 1, "");
        return;
    }
    // The ids are copied out of the record because the calls below may change or replace it, while
    // `roomId` and `self` are still needed after them.
    const std::string self = host_.SelfId();
    const std::string anchor = host_.LiveAnchorId(*room);
    const std::string roomId = room->roomId;
    VKLOG_INFO(kTag, kLogStopInner, static_cast<int>(reason), anchor.c_str(), self.c_str());

    // The cases are tried in order: live anchor, prepared seat, raised hand, group speech. The
    // anchor and seat branches return, so at most one of them takes over `done`.
    if (!self.empty() && self == anchor) {
        host_.SetMediaSharing(false);
        host_.RestoreMicVolume();
        if (ILeaveView* view = host_.LeaveView()) view->SetMicTipVisible(false);
        host_.Services().chatRoom->KillAnchorReport();
        VKLOG_INFO(kTag, "%s", kLogAnchorStop);
        AnchorStopPlayLocal(
            [done](int code, const std::string& text) {
                VKLOG_INFO(kTag, "%s", kLogAnchorStopEnd);
                Complete(done, code, text);
            },
            reason);
        return;
    }
    auto seat = host_.Services().chatRoom->FindInVector(room->preparedViewers, self);
    if (seat != room->preparedViewers.end()) {
        VKLOG_INFO(kTag, "%s", kLogViewerStop);
        host_.ViewerStopPlayLocal(roomId, *seat, std::move(done), reason);
        return;
    }
    // Lowering the hand is not waited for and does not use `done`. The code then goes on to the
    // speeches, so a user with both a raised hand and a running speech has both ended.
    if (host_.Services().chatRoom->FindInList(room->viewerApplies, self) != room->viewerApplies.end()) {
        host_.Services().chatRoom->RaiseHandDown(roomId, nullptr);
        host_.Services().chatRoom->SendCancelApplyMsg(roomId, self, Type_ViewerApply);
    }
    // The two calls above may have touched the room, so the pointer is fetched again before its
    // speeches are walked.
    room = host_.CurRoom();
    if (room) {
        for (const ViewerSpeechInfo* speech : room->viewerSpeeches) {
            if (speech && speech->viewerId == self && speech->requestState == 0) {
                StopGroupSpeech(roomId, *speech, std::move(done));
                return;
            }
        }
    }
    // Nothing left to wait for counts as success. A plain viewer gets 0 at once, and the leave
    // sequence moves on to its next stage.
    Complete(done, 0, "");
}

void RoomLeave::StopGroupSpeech(const std::string& roomId, const ViewerSpeechInfo& speech, ResultCallback done) {
    thread_.Check();
    // Turns down a second request while the first is unanswered. The flag goes up before the call
    // below, so an answer that arrives during the call can lower it and is not overwritten
    // afterwards.
    if (m_bStopPlaySelfBusy || !host_.Services().groupDiscuss) {
        Complete(done, 1, "");
        return;
    }
    m_bStopPlaySelfBusy = true;
    host_.Services().groupDiscuss->FinishSingleSpeak(roomId, speech.viewerId,
                                                     [this, alive = alive_.Token(), done](int code, std::string) {
                                                         if (alive.IsValid()) m_bStopPlaySelfBusy = false;
                                                         Complete(done, code, "");
                                                     });
}

void RoomLeave::AnchorStopPlayLocal(ResultCallback done, PauseReason) {
    thread_.Check();
    VKLOG_INFO(kTag, "%s", kLogAnchorDown);
    // This flag is separate from `m_bPausing`: the anchor can step down without leaving the room,
    // and a leave may begin while that request is still out. In that case the inner call gets code
    // 1 and the leave carries on.
    if (m_bAnchorStopping) {
        Complete(done, 1, "");
        return;
    }
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom) {
        Complete(done, 1, "");
        return;
    }
    m_bAnchorStopping = true;
    host_.Services().chatRoom->RotatingAnchorDown(room->roomId, host_.LiveAnchorId(*room), host_.SelfId(),
                                                  Type_AnchorApply, Member_Anchor, true,
                                                  [this, alive = alive_.Token(), done](int code, std::string text) {
                                                      if (alive.IsValid()) m_bAnchorStopping = false;
                                                      Complete(done, code, text);
                                                  });
}

void RoomLeave::CloseWindows(bool leave) {
    thread_.Check();
    VKLOG_INFO(kTag, kLogCloseWindows, leave);
    IWndManager* wnds = host_.Services().wndManager;
    // A flow waiting in the confirmation box sees a refusal.
    host_.CancelConfirmBox();
    if (ILeaveView* view = host_.LeaveView()) view->CloseRoomDialogs();
    CloseNamed<RedPacketofZFBWnd>(wnds, kZfbName);
    CloseAllOpen<CaptureRegionWnd, CaptureWindowWnd, PersonInfoWnd, AnchorAskWnd, GuestHandupWnd, RollCallWnd,
                 RandCallWnd, RandOverWnd, SignInWnd, QueResultWnd, ResultDetailWnd, SendRedPacketWnd, GDCtrlViewerWnd,
                 LiveAnswerStartAnswer, LiveAnswerDoingAnswer, LiveAnswerRankinglist, StreamQualityChangedWnd,
                 LiveAnswerCompetitionViewList, LiveAnswerCompetition, LiveAnswerSendAnswer2Viewer, LiveAnswerOverGame,
                 LiveAnswerTeamAward, MutePersonListWnd>(wnds);
    // Without a room record every condition on it counts as met: nothing of the room stays open.
    const ChatRoomDetail* room = host_.CurRoom();
    // Both values are copied before further windows close. `identity` is tested again near the
    // end, when the record behind `room` may no longer be valid.
    const int identity = room ? room->identity : Member_None;
    const bool groupsDiscuss = room && room->discussStatus == Discuss_Running;
    // The short form, for a user who stays in the room. Note pads survive it while a group
    // discussion is running, and `ImQueAnchorWnd` survives it for a viewer; the long form below
    // closes both regardless.
    if (!leave) {
        if (identity != Member_Viewer) CloseIfOpen<ImQueAnchorWnd>(wnds);
        if (!groupsDiscuss) CloseAllOpen<GDNotePadListWnd, GDNotePadEditWnd>(wnds);
        return;
    }

    host_.CloseLuckDraw();
    CloseNamed<ChargeRiceWnd>(wnds, kChargeName);
    CloseIfOpen<QueViewerWnd>(wnds);
    CloseGroup<QueMainWnd>(wnds);
    CloseAllOpen<ImQueAnchorWnd, ImQueViewerWnd, ExamViewerWnd, FullScreenViewerWnd, GDCtrlAnchorWnd, GDChatRoomWnd,
                 AssistantWnd, GDNotePadListWnd, GDNotePadEditWnd>(wnds);
    // An exam in progress is submitted before its window goes.
    SubmitOpenExams();
    CloseGroup<ExamPublishedDialog>(wnds);
    host_.ClosePreviewDlg();
    host_.CloseCoursewareMgr();
    // A room administrator keeps these windows even on leaving. With no room record `identity` is
    // `Member_None`, so they are closed.
    if (identity != Member_RoomAdmin) {
        CloseAllOpen<QueAnchorWnd, ExamAnchorWnd>(wnds);
        CloseGroup<ExamResultWnd>(wnds);
    }
    CloseAllOpen<EffectListWnd, LiveRecommendProductsViewList, LiveLotteryWnd>(wnds);
    if (ILeaveView* view = host_.LeaveView()) {
        view->ClearRoomExtras();
        view->ResetToolScroll();
    }
}

void RoomLeave::SubmitOpenExams() {
    IWndManager* wnds = host_.Services().wndManager;
    WndGroup* exams = wnds ? wnds->FindGroup(IWndManager::KeyOf<ExamMainWnd>()) : nullptr;
    if (!exams) return;
    // The ids are taken first because submitting may change the group during the walk.
    std::vector<std::string> ids;
    for (const auto& [id, wnd] : exams->Windows()) ids.push_back(id);
    // Found again by id each time: submitting one page may close another.
    for (const std::string& id : ids) {
        WndGroup* group = wnds->FindGroup(IWndManager::KeyOf<ExamMainWnd>());
        // `Find` may return null for a page that has closed meanwhile; the cast passes null
        // through and that id is skipped.
        if (auto* exam = dynamic_cast<ExamMainWnd*>(group ? group->Find(id) : nullptr)) exam->TrySubmitExam();
    }
}
