// The discussion flow of the group manager: the presenter's panel and its commands, creating the groups (with the
// questions that clear mic links and raised hands first), ending the discussion and the speech stage, the status
// changes, a viewer's own-team notice, the way from the live room into a group and back, and the room's play state.
#include <algorithm>
#include <memory>

#include "Manager/GroupManager.h"
#include "Manager/ILiveRoomManager.h"
#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomMicLink.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/GroupDiscuss/GroupDataInfo.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/GroupDiscuss/NotepadOverviewGroupInfo.h"
#include "Service/GroupDiscuss/TeamStructInfo.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/GDChatRoomWnd.h"
#include "UI/GDCtrlAnchorWnd.h"
#include "UI/GDNotePadEditWnd.h"
#include "UI/GDNotePadListWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"
#include "base/RefHeld.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "base/WhenAllTask.h"
#include "win/WindowState.h"

namespace {

constexpr const char* kTag = "GroupManager";

constexpr const char* kNobodyLive = "当前无人直播,不能使用分组讨论";
constexpr const char* kEndDiscussQuestion = "确定结束分组讨论,进入小组发言?";
constexpr const char* kEndSpeechQuestion = "确定结束小组发言并解散所有分组吗?";
constexpr const char* kEndCaption = "结束分组";
constexpr const char* kEnterGroupQuestion = "确定暂时离开直播间,进入该语音讨论组吗?";
constexpr const char* kEnterGroupCaption = "进入讨论组";
constexpr const char* kLinkPending = "正在处理连麦，请等待15s后再试";
constexpr const char* kEndLinkQuestion = "正在处理连麦，是否结束连麦并开启分组讨论？";
constexpr const char* kCloseRaiseHandQuestion = "正在处理举手发言，是否关闭举手并开启分组讨论？";
constexpr const char* kTipCaption = "提示";
constexpr const char* kHandled = "处理成功";
constexpr const char* kNotHandled = "处理失败";
constexpr const char* kEndDiscussFailed = "结束分组失败";
constexpr const char* kEndSpeechFailed = "结束小组发言失败";
constexpr const char* kGroupListFailed = "网络异常,获取分组列表失败";
constexpr const char* kOwnTeamCaption = "分组讨论";
constexpr const char* kUnknownTeam = "尚未收到分组通知";
constexpr const char* kEnterFailed = "进入直播讨论组失败";
constexpr const char* kNoTeam = "detail or curTeamInfo is null";
constexpr const char* kEnterFailedText = "enter chatroom or meeting fail";

// The limits of the creation page when the platform's configuration cannot be read.
constexpr int kDefaultMaxTeams = 10;
constexpr int kDefaultMaxMembers = 100;
// Create replies above this code are conflict reports whose decimal digits are flags.
constexpr int kConflictBase = 50000;
// The layout of the module's confirmations: title, OK and cancel.
constexpr unsigned kTwoButtons = 1;
// The box's answer for OK; any other value counts as no.
constexpr int kYes = 1;

// Looks the window up without creating it, so closing one that is not open does nothing.
template <class Wnd>
void CloseWnd(IWndManager* registry) {
    if (Wnd* wnd = IWndManager::Find<Wnd>(registry)) wnd->Close();
}

}  // namespace

// ---- Helpers ----------------------------------------------------------------------------------------------------

ChatRoomDetail* GroupManager::CurRoom() const { return chat_ ? chat_->GetCurRoom() : nullptr; }

// The empty test matters: while nobody is live the anchor's id is empty and would equal the id of
// a session that has none.
bool GroupManager::IsLiveUser(const ChatRoomDetail& room) const {
    return session_ && !room.liveAnchor.userId.empty() && room.liveAnchor.userId == session_->GetUserInfo().userId;
}

// Keeps `anchorPanel_` and its destroyed handler in step. The handler is added only for a panel
// other than the kept one, so repeated calls do not subscribe twice.
GDCtrlAnchorWnd* GroupManager::GetOrCreateAnchorPanel() {
    GDCtrlAnchorWnd* panel = registry_ ? IWndManager::GetOrCreate<GDCtrlAnchorWnd>(registry_, MainHwnd()) : nullptr;
    if (panel && panel != anchorPanel_) {
        if (anchorPanel_) anchorPanel_->destroyHandlers -= Bound<&GroupManager::OnAnchorPanelDestroyed>{this};
        panel->destroyHandlers += Bound<&GroupManager::OnAnchorPanelDestroyed>{this};
    }
    anchorPanel_ = panel;
    return panel;
}

void GroupManager::OnAnchorPanelDestroyed() { anchorPanel_ = nullptr; }

// The panel's commands call this on their early returns as well as in their completions; a path
// that left it out would leave the panel busy.
void GroupManager::EndPanelBusy() {
    if (anchorPanel_) anchorPanel_->EndBusy();
}

void GroupManager::ClosePanel() {
    if (anchorPanel_) anchorPanel_->Close();
}

// Other handlers can run while the question is open, UnLoad among them. Callers therefore have to
// read `anchorPanel_` and the room's state again after a yes.
bool GroupManager::Confirm(win::HWND owner, const std::string& text, const std::string& caption) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!msgBox_) return false;
    // Taken before the question because `this` may be gone when it returns; the local token can
    // still be read then.
    const base::WeakToken::Ref alive = alive_.Token();
    const int answer = msgBox_->DoModal(owner, base::Utf8ToWide(text), base::Utf8ToWide(caption), kTwoButtons);
    if (!alive.IsValid()) return false;
    // UnLoad during the question handed the box over to be deleted once its run has returned.
    retiredBox_.reset();
    return answer == kYes;
}

void GroupManager::Warn(const std::string& text, int durationMs, win::HWND owner) {
    PopupTip::Show(text, PopupTip::kWarning, durationMs, owner);
}

// ---- The presenter's panel --------------------------------------------------------------------------------------

void GroupManager::OpenAnchorCtrlWnd() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    MainWindow();
    ChatRoomDetail* room = CurRoom();
    if (!room) return;
    // Confirm answers "no" while there is no box, so it is made before the panel can send its
    // first command.
    if (!msgBox_) msgBox_ = std::make_unique<MyMsgBox>(kTwoButtons);
    // An assistant needs somebody live to start a discussion, but may open the panel without one
    // while a discussion or its speech stage is under way.
    if (room->identity == Member_RoomAdmin && room->liveAnchor.userId.empty() && room->discussStatus == Discuss_None) {
        Warn(kNobodyLive, 1000, MainHwnd());
        return;
    }
    if (!GetOrCreateAnchorPanel()) return;
    // The limits belong to the creation page, so a discussion already under way skips the query
    // and goes straight to the refresh.
    if (room->discussStatus != Discuss_None || !discuss_) return RefreshAnchorPanel();
    discuss_->GetConfiguration([this, alive = alive_.Token()](int code, std::string, int maxTeams, int maxMembers) {
        if (!alive.IsValid()) return;
        // A failed query does not keep the panel shut: it opens with the default limits of 10
        // teams and 100 members.
        if (code != 0) {
            maxTeams = kDefaultMaxTeams;
            maxMembers = kDefaultMaxMembers;
        }
        if (!anchorPanel_) return;
        anchorPanel_->SetLimits(maxTeams, maxMembers);
        RefreshAnchorPanel();
    });
}

void GroupManager::RefreshAnchorPanel() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = CurRoom();
    if (!room || !anchorPanel_) return;
    anchorPanel_->ShowCloseButtons(IsLiveUser(*room) || room->identity == Member_RoomAdmin);
    if (room->discussStatus != Discuss_None) EnterGroupDiscussStep(room->discussStatus);
    // The step above can close the panel, as it does for a presenter off air in the speech stage,
    // so the pointer is tested again.
    if (!anchorPanel_) return;
    anchorPanel_->Show([this, alive = alive_.Token()](GroupDiscussCmd cmd, void* data) {
        if (alive.IsValid()) OnGroupDiscussCmd(cmd, data);
    });
}

// The type behind `data` follows from `cmd`: a CreateGroupParam for creating, a GroupDataInfo for
// entering, and nothing that is read for the two endings. The casts rely on the panel keeping to
// this.
void GroupManager::OnGroupDiscussCmd(GroupDiscussCmd cmd, void* data) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    switch (cmd) {
        case CmdCreateGroups: {
            const auto* param = static_cast<const CreateGroupParam*>(data);
            if (!param) return EndPanelBusy();
            return CreateGroups(param->membersPerTeam, param->teamCount, param->limitMinutes);
        }
        case CmdEndDiscussion:
        case CmdEndSpeech: {
            const bool discussion = cmd == CmdEndDiscussion;
            const win::HWND owner = anchorPanel_ ? anchorPanel_->GetHwnd() : nullptr;
            if (!Confirm(owner, discussion ? kEndDiscussQuestion : kEndSpeechQuestion, kEndCaption)) {
                return EndPanelBusy();
            }
            return discussion ? FinishDiscussion() : FinishSpeechStage();
        }
        case CmdEnterGroup:
            return EnterGroupFromPanel(static_cast<GroupDataInfo*>(data));
    }
}

// Goes through the question, the closing of the remote streams and the entry in that order, and
// ends the panel's busy state when the entry has answered. A failed entry brings the user back to
// the live room.
void GroupManager::EnterGroupFromPanel(GroupDataInfo* group) {
    ChatRoomDetail* room = CurRoom();
    if (!group || !room) return EndPanelBusy();
    // This reference keeps the group alive through the question and both asynchronous steps, while
    // the panel may be given a new list.
    std::shared_ptr<GroupDataInfo> held = base::SharedRef(group);
    // Leaving one's own live needs a yes; leaving somebody else's stream does not.
    if (IsLiveUser(*room)) {
        const win::HWND owner = anchorPanel_ ? anchorPanel_->GetHwnd() : nullptr;
        if (!Confirm(owner, kEnterGroupQuestion, kEnterGroupCaption)) return EndPanelBusy();
    }
    // The result of closing the streams is not looked at, so a failure there does not stop the
    // entry.
    auto enter = [this, alive = alive_.Token(), held](int, const std::string&) {
        if (!alive.IsValid()) return;
        EnterGroup(held.get(), [this, alive, held](int code, std::string) {
            if (!alive.IsValid()) return;
            EndPanelBusy();
            if (code != 0) ReturnToLiveRoom();
        });
    };
    if (live_)
        live_->MicLink().CloseAllRemoteStream(enter);
    else
        enter(0, "");
}

// ---- Creating and ending --------------------------------------------------------------------------------------

void GroupManager::CreateGroups(int membersPerTeam, int teamCount, int limitMinutes) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = CurRoom();
    if (!room || !discuss_) return EndPanelBusy();
    std::shared_ptr<ChatRoomDetail> held = base::SharedRef(room);
    // The service takes the time limit before the two sizes, unlike this method's own parameters.
    // All three are plain ints, so a swap would still compile.
    discuss_->CreateDiscuss(room->roomId, limitMinutes, membersPerTeam, teamCount,
                            [this, alive = alive_.Token(), held](int code, std::string text) {
                                if (!alive.IsValid()) return;
                                EndPanelBusy();
                                if (code == 0) return EnterGroupDiscussStep(Discuss_Running);
                                // Codes up to 50000 are ordinary failures and the reply's text is
                                // shown; above that the digits say what stands in the way.
                                if (code <= kConflictBase) return Warn(text, 2000, MainHwnd());
                                ResolveCreateConflict(code, *held);
                            });
}

// Asks one question, chosen by the most pressing conflict, and on a yes clears what the digits
// named. The panel is made busy again for that request, and ConflictEndStep frees it.
void GroupManager::ResolveCreateConflict(int code, ChatRoomDetail& room) {
    // Code 50011 leaves 11: thousands and hundreds are 0, so no link is pending; the tens digit 1
    // means raised hands and the ones digit 1 viewers on the microphone.
    const int flags = code % 10000;
    const bool linking = flags / 1000 % 10 != 0 || flags / 100 % 10 != 0;
    const bool raiseHand = flags / 10 % 10 != 0;
    const bool onMic = flags % 10 != 0;
    VKLOG_INFO(kTag, "create discuss conflict code:%d", code);
    if (!anchorPanel_) return;
    const base::WeakToken::Ref alive = alive_.Token();
    auto ask = [this, &alive](const char* text) {
        const win::HWND owner = anchorPanel_ ? anchorPanel_->GetHwnd() : nullptr;
        const bool yes =
            MyMsgBox::Show(owner, base::Utf8ToWide(text), base::Utf8ToWide(kTipCaption), kTwoButtons) == kYes;
        // A yes that comes after the module is gone counts as no, so the code below returns before
        // it touches a member.
        return yes && alive.IsValid();
    };
    if (linking) {
        // With a pending link alone there is nothing to clear from here, so even a yes ends
        // without a request.
        if (!ask(kLinkPending) || (!raiseHand && !onMic)) return;
        if (anchorPanel_) anchorPanel_->SetBusy();
        return ClearStageJointly(room, raiseHand, onMic, true);
    }
    // Here the viewers are taken down before raise-hand is closed, the reverse of the branch
    // above; the last argument decides it.
    if (onMic) {
        if (!ask(kEndLinkQuestion)) return;
        if (anchorPanel_) anchorPanel_->SetBusy();
        return ClearStageJointly(room, raiseHand, onMic, false);
    }
    if (raiseHand) {
        if (!ask(kCloseRaiseHandQuestion)) return;
        if (anchorPanel_) anchorPanel_->SetBusy();
        // Without the live manager the step is completed at once with code 1, so the busy state
        // still ends and the failure is shown.
        if (live_)
            live_->MicLink().CloseRaiseHand(ConflictEndStep());
        else
            ConflictEndStep()(1, "");
    }
}

// Gathers a varying number of requests into a single completion. The two lambdas count what they
// really start, and a part that is not wanted or has no service behind it adds nothing.
void GroupManager::ClearStageJointly(ChatRoomDetail& room, bool closeRaiseHand, bool takeViewersDown,
                                     bool raiseHandFirst) {
    std::shared_ptr<WhenAllTask> all = WhenAllTask::Create(ConflictEndStep());
    int requests = 0;
    auto closeHands = [&] {
        if (!closeRaiseHand || !live_) return;
        ++requests;
        live_->MicLink().CloseRaiseHand(all->TaskCallback());
    };
    auto takeDown = [&] {
        if (!takeViewersDown || !chat_) return;
        // A copy: the service changes the room's list as the viewers leave.
        const std::vector<PreparePlayUser> viewers = room.preparedViewers;
        for (const PreparePlayUser& viewer : viewers) {
            ++requests;
            chat_->ViewerDown(room.roomId, viewer.userId, viewer.playType, all->TaskCallback());
        }
    };
    if (raiseHandFirst) {
        closeHands();
        takeDown();
    } else {
        takeDown();
        closeHands();
    }
    // The number is known only after both lambdas have run: closing raise-hand and taking two
    // viewers down makes 3.
    all->SetTotal(requests);
}

// Builds the completion shared by the ways of clearing a conflict, so each of them ends the busy
// state that was set before its request.
ResultCallback GroupManager::ConflictEndStep() {
    return [this, alive = alive_.Token()](int code, std::string) {
        if (!alive.IsValid()) return;
        EndPanelBusy();
        // The groups are not created here: the presenter presses the create button again.
        Warn(code == 0 ? kHandled : kNotHandled, 2000, nullptr);
    };
}

// On success the speech stage is entered right here instead of waiting for the status event, which
// leads to the same step.
void GroupManager::FinishDiscussion() {
    ChatRoomDetail* room = CurRoom();
    if (!room || !discuss_) return EndPanelBusy();
    discuss_->FinishDiscuss(room->roomId, [this, alive = alive_.Token()](int code, std::string) {
        if (!alive.IsValid()) return;
        EndPanelBusy();
        if (code == 0) return EnterGroupDiscussStep(Discuss_Speech);
        Warn(kEndDiscussFailed, 2000, MainHwnd());
    });
}

// Success leads to the step for no discussion, which closes the panel and the notes windows.
void GroupManager::FinishSpeechStage() {
    ChatRoomDetail* room = CurRoom();
    if (!room || !discuss_) return EndPanelBusy();
    discuss_->FinishSpeak(room->roomId, [this, alive = alive_.Token()](int code, std::string) {
        if (!alive.IsValid()) return;
        EndPanelBusy();
        if (code == 0) return EnterGroupDiscussStep(Discuss_None);
        Warn(kEndSpeechFailed, 2000, MainHwnd());
    });
}

// ---- Status changes ---------------------------------------------------------------------------------------------

void GroupManager::OnDiscussStatus(DiscussStatus status) { EnterGroupDiscussStep(status); }

// Reached from the panel's commands, from the status event and from a panel refresh, so the same
// status may be applied more than once. Without a panel the running status changes nothing, while
// the speech stage still takes the user back to the live room.
void GroupManager::EnterGroupDiscussStep(int status) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = CurRoom();
    if (!room) return;
    if (status == Discuss_Running) {
        if (anchorPanel_) {
            anchorPanel_->SetStep(Discuss_Running);
            if (discuss_) {
                discuss_->SyncMyGroup(
                    room->roomId,
                    [this, alive = alive_.Token()](int code, std::string, const std::vector<GroupDataInfo*>& list) {
                        if (alive.IsValid()) OnOwnGroups(code, list);
                    });
            }
        }
    } else if (status == Discuss_Speech) {
        if (anchorPanel_) {
            // A presenter who is not on air has nothing to lead in the speech stage.
            if (room->identity == Member_Anchor && !IsLiveUser(*room)) {
                ClosePanel();
                // Returning here also skips the notes query below, which has no panel left to
                // fill.
                return ReturnToLiveRoom();
            }
            anchorPanel_->SetStep(Discuss_Speech);
            // The panel may keep these three handlers longer than the module lives, so each holds
            // a token and does nothing once it is invalid.
            const base::WeakToken::Ref alive = alive_.Token();
            anchorPanel_->SetOnApproveSpeech(
                [this, alive](std::string teamId, std::string viewerId, std::string teamSeq, ResultCallback done) {
                    if (alive.IsValid()) ApproveSpeech(teamId, viewerId, teamSeq, std::move(done));
                });
            anchorPanel_->SetOnStopSpeech([this, alive](std::string viewerId, ResultCallback done) {
                if (alive.IsValid()) StopSpeaker(viewerId, std::move(done));
            });
            anchorPanel_->SetOnDownloadAvatar([this, alive](const std::string& url, AvatarCallback done) {
                if (alive.IsValid()) DownloadAvatar(url, std::move(done));
            });
            anchorPanel_->SetSpeechList(room->viewerSpeeches);
        }
        // Everybody in a group leaves it for the speech stage.
        ReturnToLiveRoom();
    } else {
        ClosePanel();
        CloseWnd<GDNotePadListWnd>(registry_);
        CloseWnd<GDNotePadEditWnd>(registry_);
    }
    // The branches above may have closed the panel, so it is tested again before the notes are
    // asked for.
    if ((status == Discuss_Running || status == Discuss_Speech) && anchorPanel_ && discuss_) {
        discuss_->GetNoteSimpleList(
            room->roomId,
            [this, alive = alive_.Token()](int code, std::string, const std::vector<NotepadOverviewGroupInfo*>& list) {
                // A failed query leaves the previews as they were and shows no message.
                if (alive.IsValid() && code == 0 && anchorPanel_) anchorPanel_->SetNotepadPreviews(list);
            });
    }
}

// Drops null entries, sorts the groups by number and gives them to the panel once their pictures
// are local. The download's result is ignored because a picture that fails is replaced by the
// default avatar.
void GroupManager::OnOwnGroups(int code, const std::vector<GroupDataInfo*>& list) {
    if (code != 0) return Warn(kGroupListFailed, 1000, MainHwnd());
    std::vector<GroupDataInfo*> sorted;
    for (GroupDataInfo* group : list)
        if (group) sorted.push_back(group);
    // Numbers 3, 1, 2 come out as 1, 2, 3; groups with equal numbers keep the order of the reply.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GroupDataInfo* a, const GroupDataInfo* b) { return a->teamSeq < b->teamSeq; });
    VKLOG_INFO(kTag, "grouplist.size=%d", static_cast<int>(sorted.size()));
    // The groups are kept (one reference each) until their avatars are local.
    auto held = std::make_shared<std::vector<base::RefHeld<GroupDataInfo>>>();
    for (GroupDataInfo* group : sorted) {
        VKLOG_INFO(kTag, "pInfo->m_refcount = %d", group->RefCount());
        // The download outlasts this call, and the plain pointers in `sorted` hold no reference of
        // their own.
        held->push_back(base::HoldRef(group));
    }
    DownLoadGroupListAvatar(sorted, [this, alive = alive_.Token(), held](int, std::string) {
        if (!alive.IsValid() || !anchorPanel_) return;
        std::vector<GroupDataInfo*> groups;
        // These pointers are covered by `held` only as long as this callback exists, so a panel
        // that keeps them needs references of its own.
        for (const auto& group : *held) groups.push_back(group.get());
        anchorPanel_->SetGroupList(groups);
    });
}

// ---- A viewer's own team ----------------------------------------------------------------------------------------

void GroupManager::OnOwnTeam(int teamSeq) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = CurRoom();
    if (!room) return;
    if (!msgBox_) msgBox_ = std::make_unique<MyMsgBox>(kTwoButtons);
    if (IRoomView* main = MainWindow()) main->Toolbar().OnGroupDiscussStatus(Discuss_Running);
    // The question runs on a later turn, and the room may have been left by then; the reference
    // keeps its status readable.
    std::shared_ptr<ChatRoomDetail> held = base::SharedRef(room);
    // Posting lets the event that brought the team number return before the modal question opens.
    // The task needs no token, since PostUi drops it when the module is gone.
    PostUi([this, teamSeq, held] {
        const std::string text = "您被分配到" + std::to_string(teamSeq) + "组,开始分组讨论吧";
        if (!Confirm(MainHwnd(), text, kOwnTeamCaption)) return;
        // The discussion may have moved on while the question was open.
        if (held->discussStatus != Discuss_Running) return;
        LeaveLiveForGroup([this, alive = alive_.Token()](int code, const std::string&) {
            // This also covers the early answer 1 of LeaveLiveForGroup, given when there is no
            // current team, where that method does not go back itself.
            if (alive.IsValid() && code != 0) ReturnToLiveRoom();
        });
    });
}

void GroupManager::OnAssignedToGroup(int teamSeq, int memberCount) {
    if (IRoomView* main = MainWindow()) main->Toolbar().SetDiscussTitle(teamSeq, memberCount);
}

void GroupManager::OnCountdown(int secondsLeft) {
    if (chatWnd_) chatWnd_->SetTimeLeft(secondsLeft);
}

// ---- Into a group and back --------------------------------------------------------------------------------------

void GroupManager::LeaveLiveForGroup(std::function<void(int, const std::string&)> done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = CurRoom();
    // The team is not chosen here, unlike in EnterGroup: it must already be the room's current
    // one.
    if (!room || !room->curTeamInfo) {
        if (done) done(1, kNoTeam);
        return;
    }
    // The remote streams are closed before the group's meeting is entered, and their result is
    // ignored, so the entry is tried in either case.
    auto enter = [this, alive = alive_.Token(), done](int, const std::string&) {
        if (!alive.IsValid()) return;
        OpenGroupMainWnd2([this, alive, done](int code, std::string) {
            if (!alive.IsValid()) return;
            // The way back starts before `done` hears of the failure, so the caller has nothing to
            // undo for the entry.
            if (code != 0) ReturnToLiveRoom();
            if (done) done(code, "");
        });
    };
    // The controller also stops the user's own play when he is the one on air.
    if (live_)
        live_->MicLink().CloseAllRemoteStream(enter);
    else
        enter(0, "");
}

// The panel's group is matched by `teamId` to the room's own team record, because the entry works
// on the room's current team. A group the room does not know yet is refused with a warning and
// code 1.
void GroupManager::EnterGroup(GroupDataInfo* group, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = CurRoom();
    if (!room || !group) {
        if (done) done(1, "");
        return;
    }
    const auto team = std::find_if(room->teamList.begin(), room->teamList.end(),
                                   [group](const TeamStructInfo* t) { return t && t->teamId == group->teamId; });
    if (team == room->teamList.end()) {
        Warn(kUnknownTeam, 2000, MainHwnd());
        if (done) done(1, "");
        return;
    }
    // Must come before the entry, which reads the current team. It stays set when the entry fails;
    // ReturnToLiveRoom clears it later for a presenter or an assistant.
    room->SetCurTeam(*team);
    OpenGroupMainWnd2(std::move(done));
}

void GroupManager::OpenGroupMainWnd2(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Looked up before the entry because ReturnToLiveRoom uses `mainWnd_` directly and would
    // otherwise have no window to show again.
    MainWindow();
    EnterChatRoomMeeting([this, alive = alive_.Token(), done = std::move(done)](int ec, std::string text) {
        if (!alive.IsValid()) return;
        if (ec == 0)
            VKLOG_INFO(kTag, "enter chat room meeting  ec:%d/'%s'", ec, text.c_str());
        else
            VKLOG_ERROR(kTag, "enter chat room meeting  ec:%d/'%s'", ec, text.c_str());
        PostUi([this, ec, done] {
            if (ec == 0) {
                ShowGroupChatRoom();
                if (done) done(0, "");
                return;
            }
            Warn(kEnterFailed, 2000, MainHwnd());
            // The reply's own text goes to the log above; `done` gets the code with this fixed
            // text.
            if (done) done(ec, kEnterFailedText);
        });
    });
}

// Takes two passes while the group chat window is open: the first only closes it, and the second,
// started by its destroyed handler, does the rest. `chatWnd_` must be null by then, or the second
// pass would try to close it again.
void GroupManager::ReturnToLiveRoom() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The window's destroyed handler comes back here once it is gone.
    if (chatWnd_) return chatWnd_->Close();
    if (mainWnd_) mainWnd_->ShowWindow(win::SW_SHOW);
    if (anchorPanel_) anchorPanel_->ShowWindow(win::SW_SHOW);
    CloseWnd<GDNotePadListWnd>(registry_);
    // A question still open is answered "no" before the user's place changes under it.
    CancelMessageBox();
    // The current team may be cleared only in the completion, since leaving works on that team.
    // The result is not tested, so a failed leave clears it too.
    QuitChatRoomMeeting([this, alive = alive_.Token()](int, std::string) {
        if (!alive.IsValid()) return;
        // The presenter's side picks a group each time; a viewer keeps his own.
        ChatRoomDetail* room = CurRoom();
        if (room && (room->identity == Member_Anchor || room->identity == Member_RoomAdmin)) room->SetCurTeam(nullptr);
    });
    // Asked for without waiting for the leave above; the empty callback means that a failure is
    // not reported.
    if (live_) live_->MicLink().GetRoomPullStreams([](int, const std::string&) {});
}

// ---- The room's play state --------------------------------------------------------------------------------------

void GroupManager::OnPlayChanged() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = CurRoom();
    if (!room) return;
    const bool someoneLive = !room->liveAnchor.userId.empty();
    if (anchorPanel_) {
        // Without a discussion the panel belongs to the one on air.
        if (room->discussStatus == Discuss_None && !IsLiveUser(*room)) return ClosePanel();
        // With the live over, a question that rests on it gets its "no" before the panel is closed
        // further down.
        if (msgBox_ && room->identity == Member_Anchor && !someoneLive) msgBox_->Cancel();
        anchorPanel_->ShowCloseButtons(someoneLive || room->identity == Member_RoomAdmin);
    }
    // For an anchor the panel goes when nobody is live, even during a discussion; an assistant's
    // stays open then. The lookup goes through the registry, so it does not depend on
    // `anchorPanel_`.
    if (!someoneLive && room->identity == Member_Anchor) return CloseWnd<GDCtrlAnchorWnd>(registry_);
    // The refreshes run on a later turn, after this event has returned, and each does nothing when
    // its panel is not open.
    PostUi([this] {
        RefreshViewerPanel();
        RefreshAnchorSpeechList();
    });
}
