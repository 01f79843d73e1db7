// The group room of the discussion: entering and leaving a group's chat room and voice meeting, switching groups,
// the group chat window, chat messages with the sender's role and name, and the members with names and avatars.
#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "Manager/GroupManager.h"
#include "Manager/IWndManager.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/PersonDetail.h"
#include "Service/GroupDiscuss/GroupDataInfo.h"
#include "Service/GroupDiscuss/TeamStructInfo.h"
#include "Service/Im/IImService.h"
#include "Service/Im/MsgContent.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/Thread/ITrd.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/Ytx/IYuntx.h"
#include "Service/Ytx/USERMSGSTRUCT.h"
#include "UI/GDChatRoomWnd.h"
#include "UI/GDCtrlAnchorWnd.h"
#include "UI/PopupTip.h"
#include "UI/View/IRoomView.h"
#include "UI/View/RoomViewFactory.h"
#include "Util/Log.h"
#include "base/RefHeld.h"
#include "base/StrUtil.h"
#include "base/Url.h"
#include "base/WhenAllTask.h"
#include "win/WindowState.h"

namespace {

constexpr const char* kTag = "GroupManager";
// DefaultAvatar() appends this directly to the resource directory.
constexpr const char* kDefaultAvatar = "soui/image/discuss_def_avatar.png";
constexpr const char* kEnterFailed = "进入直播讨论组失败";
constexpr const char* kMembersFailed = "获取人员列表失败";
// The avatar size the group panels and the chat window show.
constexpr int kAvatarSize = 2;
// The avatars fetched per group of a group list.
constexpr size_t kGroupPhotos = 3;
// A placeholder name is the first bytes of the member's id until the detail is known.
constexpr size_t kPlaceholderBytes = 6;
// Passed to MsgContent::SetFilterMode before the text is filtered; SendGroupChatMessage picks the
// mode by the room's isSchoolLive.
constexpr int kFilterGeneral = 1;
constexpr int kFilterSchool = 2;

// The sender's role and name that the chat window reads back from every message: the prefix by identity, the
// percent-encoded name, then a quote and a closing brace.
std::string UserDataOf(int identity, const std::string& userName) {
    // An identity other than anchor or room admin falls through to the member prefix, viewers
    // included.
    const char* prefix = identity == Member_Anchor      ? "UserData={ROLE=\"anchor\"\";NAME=\""
                         : identity == Member_RoomAdmin ? "UserData={ROLE=\"Assistant\";NAME=\""
                                                        : "UserData={ROLE=\"member\"\";NAME=\"";
    std::string name;
    // curl_easy_escape takes the length as an int, hence the range test. A name that is too long,
    // or that curl cannot escape, is sent as an empty NAME and the message still goes out.
    // Escaping also keeps a quote in the name from ending the field early: for a room admin called
    // A "B" the result is UserData={ROLE="Assistant";NAME="A%20%22B%22"}.
    if (userName.size() <= static_cast<size_t>(INT_MAX)) {
        if (char* escaped = curl_easy_escape(nullptr, userName.data(), static_cast<int>(userName.size()))) {
            name = escaped;
            // The buffer belongs to curl's allocator, so it is copied first and then released with
            // curl_free, not with free or delete.
            curl_free(escaped);
        }
    }
    return prefix + name + "\"}";
}

// A member record holding a reference of its own for a completion that outlives the call.
using SharedPerson = std::shared_ptr<PersonInfo>;

}  // namespace

// ---- Helpers ----------------------------------------------------------------------------------------------------

IRoomView* GroupManager::MainWindow() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Once a window is kept, this early return also prevents a second destroy handler from being
    // attached to it. Without a registry the result is null, so callers have to test it.
    if (mainWnd_ || !registry_) return mainWnd_;
    mainWnd_ = roomview::GetOrCreate(registry_);
    // The kept pointer goes with the window.
    if (mainWnd_) mainWnd_->DestroyHandlers() += Bound<&GroupManager::OnMainWndDestroyed>{this};
    return mainWnd_;
}

// With the pointer cleared, the next MainWindow() call asks the registry again and attaches a
// handler to the window it gets.
void GroupManager::OnMainWndDestroyed() { mainWnd_ = nullptr; }

// The pointer is cleared before ReturnToLiveRoom(), so that code run from there, and completions
// still on their way, see that there is no chat window.
void GroupManager::OnChatWndDestroyed() {
    chatWnd_ = nullptr;
    ReturnToLiveRoom();
}

// This goes through MainWindow(), so asking for the handle may create the window. Null means no
// window could be had.
win::HWND GroupManager::MainHwnd() {
    IRoomView* wnd = MainWindow();
    return wnd ? wnd->GetHwnd() : nullptr;
}

// The two parts are joined without a separator, so the resource directory has to end with one.
// Without an app service the relative path alone is returned.
std::string GroupManager::DefaultAvatar() const {
    return (app_ ? app_->GetUiResDir() : std::string()) + kDefaultAvatar;
}

// Looks only in the current room, and skips null entries of the list. The result points into that
// room's data, so look it up again in a later callback instead of keeping it.
TeamStructInfo* GroupManager::TeamByDiscussId(const std::string& id) const {
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    if (!room) return nullptr;
    for (TeamStructInfo* team : room->teamList)
        if (team && team->rlDiscussId == id) return team;
    return nullptr;
}

// Counterpart of TeamByDiscussId for meeting events, which name a team by its voice meeting and
// not by its chat room.
TeamStructInfo* GroupManager::TeamByVoipId(const std::string& id) const {
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    if (!room) return nullptr;
    for (TeamStructInfo* team : room->teamList)
        if (team && team->rlVoipId == id) return team;
    return nullptr;
}

// A viewer's window has a single page numbered 1, whatever the team; other identities have one
// page per team. For team 3 a viewer gets page 1 and an anchor gets page 3. This has to agree with
// the page numbers ShowGroupChatRoom sets up.
int GroupManager::PageOf(const TeamStructInfo& team) const {
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    return room && room->identity == Member_Viewer ? 1 : team.teamSeq;
}

void GroupManager::PostUi(std::function<void()> task) {
    // The token is tested when the task runs, not when it is posted, so a task still queued when
    // the manager goes is skipped. That is why tasks passed here can capture this without a token
    // of their own.
    auto guarded = [alive = alive_.Token(), task = std::move(task)](void*) {
        if (alive.IsValid()) task();
    };
    // A task that cannot be posted is logged and dropped, so a callback it carried is not called.
    if (!trd_ || !trd_->Post(ITrd::kUiThread, guarded, nullptr))
        VKLOG_ERROR(kTag, "GroupManager: no UI thread to post to");
}

ResultCallback GroupManager::PostedResult(ResultCallback done) {
    // Only the code is passed on; the text is replaced by an empty one, so a result of 5 with a
    // message arrives as done(5, ""). The thread the service answers on does not matter to done,
    // which runs in the posted UI task.
    return [this, done = std::move(done)](int code, std::string) {
        PostUi([done, code] {
            if (done) done(code, "");
        });
    };
}

// ---- Entering and leaving a group's chat room and meeting --------------------------------------------------------

void GroupManager::EnterChatRoomMeeting(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Wrapped before the checks, so that the early failure with code 1 reaches the caller through
    // the UI thread just like a real answer.
    ResultCallback deliver = PostedResult(std::move(done));
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    if (!room || !room->curTeamInfo || !yuntx_) return deliver(1, "");
    const TeamStructInfo& team = *room->curTeamInfo;
    // The 2 must equal the number of AddResult calls below: one for the chat room, one for the
    // voice meeting. Both completions share the task, which keeps it alive until the later one has
    // reported. Neither join waits for the other, so their answers may come in either order.
    auto joined = WhenAllTask::Create(2, deliver);
    const std::string userName = session_ ? session_->GetPersonInfo().userName : std::string();
    // The two halves of a group have separate ids: rlDiscussId names the chat room, rlVoipId the
    // voice meeting.
    yuntx_->EnterLiveChatRoom(userName, team.rlDiscussId, [joined](int code, std::string) {
        VKLOG_INFO(kTag, "-----Join ChatRoom Callback----- %d", code);
        joined->AddResult(code);
    });
    yuntx_->JoinVoiceMeeting(team.rlVoipId, [joined](int code, std::string) {
        VKLOG_INFO(kTag, "-----Join VoiceMeeting Callback-----%d", code);
        joined->AddResult(code);
    });
}

void GroupManager::QuitChatRoomMeeting(ResultCallback done) {
    // What to leave is read from curTeamInfo, so this must be called before the current team is
    // changed. It does not clear curTeamInfo itself; SelectGroup does that once the answer is in.
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ResultCallback deliver = PostedResult(std::move(done));
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    if (!room || !room->curTeamInfo || !yuntx_) {
        VKLOG_INFO(kTag, "detail:%p pCurTeamInfo=nullptr", static_cast<void*>(room));
        return deliver(1, "");
    }
    const TeamStructInfo& team = *room->curTeamInfo;
    // As in EnterChatRoomMeeting, the count matches the two requests below, and done hears of both
    // exits at once.
    auto left = WhenAllTask::Create(2, deliver);
    yuntx_->ExitVoiceMeeting(team.rlVoipId, [left](int code, std::string) {
        VKLOG_INFO(kTag, "===ExitVoiceMeeting callback===%d", code);
        left->AddResult(code);
    });
    yuntx_->ExitLiveChatRoom(team.rlDiscussId, [left](int code, std::string) {
        VKLOG_INFO(kTag, "===ExitLiveChatRoom callback===%d", code);
        left->AddResult(code);
    });
}

// ---- The group chat window ---------------------------------------------------------------------------------------

void GroupManager::ShowGroupChatRoom() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    // The current team has to be set beforehand; this method neither chooses nor joins one.
    if (!room || !room->curTeamInfo || !registry_) return;
    TeamStructInfo* team = room->curTeamInfo;
    const int teamSeq = team->teamSeq;
    const int pageCount = static_cast<int>(room->teamList.size());
    const bool viewer = room->identity == Member_Viewer;

    // The handler is attached only when the window is first kept. Attaching it on each call would
    // run ReturnToLiveRoom() several times for one closing.
    if (!chatWnd_) {
        chatWnd_ = IWndManager::GetOrCreate<GDChatRoomWnd>(registry_);
        if (!chatWnd_) return;
        // Closing the window is the way back to the live room.
        chatWnd_->destroyHandlers += Bound<&GroupManager::OnChatWndDestroyed>{this};
    }
    // Find and not GetOrCreate: a control panel that does not exist should not be created just to
    // be hidden.
    if (auto* panel = IWndManager::Find<GDCtrlAnchorWnd>(registry_)) panel->ShowWindow(win::SW_HIDE);
    if (IRoomView* main = MainWindow()) main->ShowWindow(win::SW_HIDE);

    // Pages are set up before one is selected. With team 3 of 5, a viewer gets one page and page 1
    // is selected, others get five and page 3 is selected; the title shows group 3 in both cases.
    chatWnd_->InitGroupPages(teamSeq, viewer ? 1 : pageCount);
    chatWnd_->SetGroupTitle(teamSeq);
    chatWnd_->SelectPageAndShow(viewer ? 1 : teamSeq);

    // Captured by value below, so that a late answer still goes to the page it was asked for, even
    // if another group has been selected since.
    const int page = viewer ? 1 : teamSeq;
    LoadGroupMembers(
        team, true,
        [this, alive = alive_.Token(), page](int code, std::string, const std::vector<PersonInfo*>& list) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                PopupTip::Show(std::string(kMembersFailed), PopupTip::kWarning, 1000, MainHwnd());
                return;
            }
            // chatWnd_ is read again here because the window may have been closed while the query
            // ran.
            if (chatWnd_ && !list.empty()) chatWnd_->SetMembers(page, list);
        },
        [this, page](PersonInfo* member) {
            // No token is needed here: LoadGroupMembers tests its own before it calls this.
            if (chatWnd_) chatWnd_->UpdateMember(page, member, true);
        });
}

void GroupManager::SelectGroup(int teamSeq, int previousPage) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    if (!room) {
        // The page selection goes back to where it was, since no switch takes place.
        if (chatWnd_) chatWnd_->SelectPage(previousPage);
        return;
    }
    // The switch is a chain in which each step starts from the previous one's completion: leave
    // the old group, change the current team, enter the new group, load its members. The result of
    // leaving is ignored, so a failed exit does not block the switch. The nested callbacks need no
    // token, as both results come through PostUi.
    QuitChatRoomMeeting([this, teamSeq, previousPage](int, std::string) {
        // Looked up again because the current room may have changed or gone while the exit was
        // pending.
        ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
        if (!room) {
            if (chatWnd_) chatWnd_->SelectPage(previousPage);
            return;
        }
        room->SetCurTeam(nullptr);
        TeamStructInfo* found = nullptr;
        for (TeamStructInfo* team : room->teamList) {
            if (team && team->teamSeq == teamSeq) {
                found = team;
                break;
            }
        }
        if (!found) {
            if (chatWnd_) chatWnd_->SelectPage(previousPage);
            return;
        }
        // Must come before EnterChatRoomMeeting, which takes the ids to join from the current
        // team.
        room->SetCurTeam(found);
        EnterChatRoomMeeting([this, teamSeq](int code, std::string text) {
            if (code == 0)
                VKLOG_INFO(kTag, "enter chat room meeting  ec:%d/'%s'", code, text.c_str());
            else
                VKLOG_ERROR(kTag, "enter chat room meeting  ec:%d/'%s'", code, text.c_str());
            // A failed join only warns; the title, the page and the member list are still updated
            // for the new group.
            if (code != 0)
                PopupTip::Show(std::string(kEnterFailed), PopupTip::kWarning, 2000,
                               chatWnd_ ? chatWnd_->GetHwnd() : nullptr);
            if (chatWnd_) {
                chatWnd_->SetGroupTitle(teamSeq);
                chatWnd_->SelectPage(teamSeq);
            }
            ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
            if (!room || !room->curTeamInfo) return;
            const int page = room->curTeamInfo->teamSeq;
            // The second argument is true only after a successful join, so that a user who failed
            // to enter is not added to the list.
            LoadGroupMembers(
                room->curTeamInfo, code == 0,
                [this, alive = alive_.Token(), page](int code, std::string, const std::vector<PersonInfo*>& list) {
                    if (!alive.IsValid()) return;
                    if (code == 0 && chatWnd_ && !list.empty()) {
                        chatWnd_->SetMembers(page, list);
                        return;
                    }
                    // An empty meeting keeps the page as it was.
                    if (code != 0)
                        PopupTip::Show(std::string(kMembersFailed), PopupTip::kWarning, 1000,
                                       chatWnd_ ? chatWnd_->GetHwnd() : nullptr);
                },
                [this, page](PersonInfo* member) {
                    if (chatWnd_) chatWnd_->UpdateMember(page, member, true);
                });
        });
    });
}

// ---- Chat messages -----------------------------------------------------------------------------------------------

void GroupManager::SendGroupChatMessage(Im::MsgContent* content) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    // If anything needed is absent the message is dropped without notice to the caller.
    if (!content || !room || !room->curTeamInfo || !yuntx_ || !im_ || !session_) return;
    const std::string userData = UserDataOf(room->identity, session_->GetPersonInfo().userName);
    // The mode is set on the content, so it has to be in place before FilterSensitiveWords is
    // given that content. What is sent is the text the filter returns.
    content->SetFilterMode(room->isSchoolLive ? kFilterSchool : kFilterGeneral);
    const std::string text = im_->FilterSensitiveWords(content);
    yuntx_->SendChatRoomMessage(room->curTeamInfo->rlDiscussId, text, userData);
}

void GroupManager::OnChatRoomMessage(USERMSGSTRUCT* msg) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!msg || !chatWnd_) return;
    // The page is found from the message's room and not from the selected group, so a message of
    // another team lands on that team's page.
    TeamStructInfo* team = TeamByDiscussId(msg->roomId);
    if (!team) return;  // a chat room of no team of this room
    chatWnd_->ShowChatMessage(PageOf(*team), msg);
}

// ---- Members -----------------------------------------------------------------------------------------------------

void GroupManager::LoadGroupMembers(TeamStructInfo* team, bool selfJoined, MembersCallback done, MemberFilled filled) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Members are delivered in two stages. done gets the whole list once, with default avatars;
    // filled is then called for each other member when the name arrives and again when the picture
    // does. For the user and two others that is one done and up to four filled calls. On this
    // early failure done runs before the method returns.
    if (!team || !yuntx_) {
        if (done) done(1, "", {});
        return;
    }
    yuntx_->QueryMeetingMembers(
        team->rlVoipId, [this, alive = alive_.Token(), selfJoined, done = std::move(done), filled = std::move(filled)](
                            int code, std::string, const std::vector<PersonInfo*>& found) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                if (done) done(code, "", {});
                return;
            }
            // The adapter's records go after this call: the list keeps references of its own.
            std::vector<SharedPerson> members;
            for (PersonInfo* member : found)
                if (member) members.push_back(base::SharedRef(member));
            // Empty when there is no session. The tests for a non-empty ownId below therefore also
            // keep CopyOwnRecord, which uses session_ unchecked, from being called without one.
            const std::string ownId = session_ ? session_->GetUserInfo().userId : std::string();
            const bool selfListed = std::any_of(members.begin(), members.end(),
                                                [&](const SharedPerson& member) { return member->id == ownId; });
            // The own join may reach the meeting's list after its answer: a joined user is a member all the same.
            if (selfJoined && !ownId.empty() && !selfListed) {
                // PersonInfo is reference counted: the deleter gives up this reference instead of
                // deleting the record, which lives on if a window holds another.
                SharedPerson self(new PersonInfo, base::ReleaseRef());
                self->id = ownId;
                members.push_back(std::move(self));
            }
            for (const SharedPerson& member : members) {
                // Set before CopyOwnRecord, which falls back on this value when the session has no
                // picture.
                member->localAvatar = DefaultAvatar();
                if (!ownId.empty() && member->id == ownId) CopyOwnRecord(*member);
            }
            if (done) {
                // The raw pointers are kept alive by members during the call; a receiver that
                // stores them has to take its own references.
                std::vector<PersonInfo*> list;
                for (const SharedPerson& member : members) list.push_back(member.get());
                // Called before the detail queries start, so that the list is in place by the time
                // filled updates a record in it.
                done(0, "", list);
            }
            if (!chat_) return;
            // Then each other member's name and picture, as they come.
            for (const SharedPerson& member : members) {
                // The own record is already filled from the session.
                if (!ownId.empty() && member->id == ownId) continue;
                chat_->QueryPersonDetail(
                    member->id, [this, alive, member, filled](int code, std::string, PersonDetail* detail) {
                        // A failed query is not reported: the member stays as listed, with the
                        // default avatar. The captured member keeps the record alive until the
                        // last completion is done with it.
                        if (!alive.IsValid() || code != 0 || !detail) return;
                        member->userName = detail->userName;
                        // The name is shown at once, without waiting for the picture.
                        if (filled) filled(member.get());
                        FetchAvatar(detail->userImg, [this, alive, member, filled](int, const std::string& path) {
                            if (!alive.IsValid() || path.empty()) return;
                            member->localAvatar = path;
                            if (filled) filled(member.get());
                        });
                    });
            }
        });
}

void GroupManager::OnUpdateMemberList(bool joined, std::string memberId, std::string meetingId) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // On each path past the two early returns the window gets one UpdateMember call, made when the
    // record is as complete as it will be. The joined flag is passed through unchanged, so
    // arrivals and departures take the same route.
    if (!chatWnd_) return;
    TeamStructInfo* team = TeamByVoipId(meetingId);
    if (!team) return;
    const int page = PageOf(*team);
    // The window takes its own reference when it lists the record; this one goes with the last completion.
    SharedPerson record(new PersonInfo, base::ReleaseRef());
    record->id = memberId;
    // An id of user12345 gives user12. This name is what the window gets if the detail query fails
    // or there is no chat service.
    record->userName = base::Utf8Prefix(memberId, kPlaceholderBytes);
    record->localAvatar = DefaultAvatar();
    const std::string ownId = session_ ? session_->GetUserInfo().userId : std::string();
    if (!ownId.empty() && memberId == ownId) {
        CopyOwnRecord(*record);
        chatWnd_->UpdateMember(page, record.get(), joined);
        return;
    }
    VKLOG_INFO(kTag, "====OnUpdateMemberList=====");
    if (!chat_) return chatWnd_->UpdateMember(page, record.get(), joined);
    chat_->QueryPersonDetail(
        memberId, [this, alive = alive_.Token(), record, page, joined](int code, std::string, PersonDetail* detail) {
            if (!alive.IsValid()) return;
            if (code != 0 || !detail) {
                // The update is still passed on, or a failed query would lose the member's arrival
                // or departure.
                if (chatWnd_) chatWnd_->UpdateMember(page, record.get(), joined);
                return;
            }
            record->userImg = detail->userImg;
            record->userName = detail->userName;
            // The detail's fields are copied into the record first, so this later completion does
            // not touch detail.
            FetchAvatar(detail->userImg, [this, alive, record, page, joined](int, const std::string& path) {
                if (!alive.IsValid()) return;
                // Without a downloaded file the default avatar set above stays.
                if (!path.empty()) record->localAvatar = path;
                if (chatWnd_) chatWnd_->UpdateMember(page, record.get(), joined);
            });
        });
}

void GroupManager::CopyOwnRecord(PersonInfo& member) const {
    // The assignment below overwrites the whole record, so the two values that must survive are
    // saved first. Callers must make sure there is a session; they do so by matching a non-empty
    // own id.
    const std::string id = member.id;
    const std::string defaultAvatar = member.localAvatar;
    member = session_->GetPersonInfo();
    // The member stays the one the meeting named; the session's record has no picture until its avatar is downloaded.
    member.id = id;
    if (member.localAvatar.empty()) member.localAvatar = defaultAvatar;
}

// ---- Avatars -----------------------------------------------------------------------------------------------------

void GroupManager::FetchAvatar(const std::string& url, std::function<void(int, const std::string&)> done) {
    // Without a file service the answer comes at once, before this method returns. done is called
    // without a test for empty, so it must be callable. No token is checked here either: a
    // callback that uses the manager brings its own.
    if (!userFiles_) return done(1, "");
    userFiles_->GetAvatar(kAvatarSize, base::Url(url), [done = std::move(done)](int code, std::string, SvrFile* file) {
        // Callers can tell by an empty path that there is no local file, whatever the code.
        done(code, file ? file->GetLocalPath() : std::string());
    });
}

void GroupManager::DownloadAvatar(const std::string& url, AvatarCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    FetchAvatar(url, [done = std::move(done)](int code, const std::string& path) {
        // An empty callback is caught here, inside the wrapper, because FetchAvatar calls what it
        // is given unchecked.
        if (!done) return;
        if (code == 0)
            done(true, path);
        else
            done(false, "");
    });
}

void GroupManager::DownLoadGroupListAvatar(const std::vector<GroupDataInfo*>& groups, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const int n = static_cast<int>(groups.size());
    VKLOG_INFO(kTag, "vList.size=%d pvList.size=%d", n, n);
    // Suspended until every slot is counted, so that an empty list completes too.
    auto all = WhenAllTask::Create([done = std::move(done)](int code, std::string) {
        if (done) done(code, "");
    });
    // The photo addresses are replaced in place by local paths, so by the time done is called the
    // groups themselves hold the result.
    for (GroupDataInfo* group : groups) {
        for (size_t j = 0; j < kGroupPhotos; ++j) {
            if (!group || j >= group->userPhotos.size()) {
                // A missing group or photo counts as a finished slot with code 0, so each group
                // accounts for exactly three results. With one group of two photos and one null
                // group there are two fetches and four immediate zeros, matching the total of 6
                // set at the end.
                all->AddResult(0);
                continue;
            }
            // Keeps the group alive until its download has answered, even if the caller drops the
            // list meanwhile.
            std::shared_ptr<GroupDataInfo> held = base::SharedRef(group);
            FetchAvatar(group->userPhotos[j],
                        [held, j, all, fallback = DefaultAvatar()](int code, const std::string& path) {
                            // The index is tested again because the list may have shrunk during
                            // the download. A failed download puts in the default avatar but still
                            // reports its code below. The fallback path is worked out beforehand,
                            // so this callback does not need the manager.
                            if (j < held->userPhotos.size()) held->userPhotos[j] = path.empty() ? fallback : path;
                            all->AddResult(code);
                        });
        }
    }
    // Comes after the loop, since some results may already have been added by then; the total has
    // to equal the number of AddResult calls or done would not match the end of the work.
    all->SetTotal(n * static_cast<int>(kGroupPhotos));
}
