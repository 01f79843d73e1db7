// The breakout-group discussion of a live room for the signed-in user: the presenter's panel and the discussion's
// steps, the way from the live into a group's chat room and voice meeting and back, the group chat window with its
// members and messages, the speech stage and the groups' notes. Load caches the services it drives and subscribes to
// their events; UnLoad removes every one of those handlers (and those on the windows it keeps) and deletes the
// module's message box.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Manager/IGroupManager.h"
#include "Module/CancelToken.h"
#include "Module/ModuleSingleton.h"
#include "Service/ChatRoom/LiveRoomTypes.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"
#include "win/Window.h"

class ChatRoomDetail;
class GDChatRoomWnd;
class GDCtrlAnchorWnd;
class GroupDataInfo;
class IApp;
class IAVService;
class IChatRoom;
class IGroupDiscuss;
class ILiveRoomManager;
class IServerFile;
class ITrd;
class IUserSession;
class IWndManager;
class IYuntx;
class IRoomView;
class MyMsgBox;
class NotepadOverviewGroupInfo;
class PersonInfo;
class TeamStructInfo;
class USERMSGSTRUCT;
class ViewerSpeechInfo;
enum GroupDiscussCmd : int;
namespace Im {
class IImService;
}

class GroupManager : public ModuleSingleton<GroupManager, IGroupManager> {
public:
    // IModule
    void Load() override;
    void UnLoad() override;

    // IGroupManager
    void LeaveLiveForGroup(std::function<void(int, const std::string&)> done) override;
    void OpenViewerCtrlWnd() override;
    void OpenAnchorCtrlWnd() override;
    void StartSpeechWithLookback() override;
    void StartSpeech() override;
    void CloseSpeech() override;

    // ---- Group room, meeting and members ----
    using MembersCallback = std::function<void(int, std::string, const std::vector<PersonInfo*>&)>;
    using AvatarCallback = std::function<void(bool, std::string)>;
    void SendGroupChatMessage(Im::MsgContent* content) override;
    // The user picked another group's tab of the group chat window: leaves the current group and enters that one;
    // an unknown group puts the window back on `previousPage`.
    void SelectGroup(int teamSeq, int previousPage) override;
    // Enters (leaves) the chat room and the voice meeting of the room's current team; `done` gets the first failing
    // code, 1 without a room or current team, on a later turn of the UI thread.
    void EnterChatRoomMeeting(ResultCallback done);
    void QuitChatRoomMeeting(ResultCallback done);
    // Opens the group chat window on the current team after a successful entry, hiding the main window and panel.
    void ShowGroupChatRoom();
    // The members of the team's voice meeting, handed to `done` as soon as the meeting answers, each under what is
    // known of him then: the session's record for the user himself (listed also when the meeting's answer missed him
    // and `selfJoined` says he is in the meeting), another member's account and the default avatar. Each other
    // member's detail and avatar then fill his record in, and `filled` runs with it (UI thread, while the manager
    // lives). The list holds one reference per record for the call only.
    using MemberFilled = std::function<void(PersonInfo*)>;
    void LoadGroupMembers(TeamStructInfo* team, bool selfJoined, MembersCallback done, MemberFilled filled = nullptr);
    // The local copy of an avatar: (true, path), or (false, "").
    void DownloadAvatar(const std::string& url, AvatarCallback done);
    // Replaces the first three photo URLs of every group by local paths (the default avatar when one fails).
    void DownLoadGroupListAvatar(const std::vector<GroupDataInfo*>& groups, ResultCallback done);
    // The group chat window while it exists.
    GDChatRoomWnd* ChatWnd() const { return chatWnd_; }

    // ---- Speech stage and notes ----
    // Refreshes the viewer panel's rows (with the user's own row while he belongs to a group) when it is open.
    void RefreshViewerPanel();
    // Refreshes the speech list of the presenter's panel when it is open.
    void RefreshAnchorSpeechList();
    void ApplySpeech(ResultCallback done);
    void ApproveSpeech(std::string teamId, std::string viewerId, std::string teamSeq, ResultCallback done);
    void StopSpeaker(std::string viewerId, ResultCallback done);
    void QueryNoteOverview(std::function<void(int, std::string, const std::vector<NotepadOverviewGroupInfo*>&)> done);
    // Opens the notes of a team once their pictures are downloaded.
    void OpenNotepadListWnd(const std::string& teamId, const std::string& teamSeq, bool readOnly) override;
    void OpenNotepadEditWnd(NotepadDetailInfo* note) override;
    void SubmitNotepad(NotepadDetailInfo* note) override;

    // The confirmation box of the module's questions; null until the first question, and after UnLoad.
    MyMsgBox* MessageBox() const { return msgBox_.get(); }

    // ---- Discussion flow ----
    // The presenter's panel while it exists.
    GDCtrlAnchorWnd* AnchorPanel() const { return anchorPanel_; }
    // Applies a discussion status to the panel and to the user's place: 0 discussing, 1 the speech stage (everybody
    // back to the live room), any other value the end of the discussion.
    void EnterGroupDiscussStep(int status);
    // The presenter's or an assistant's way into a group of the panel; `done` gets (code, text).
    void EnterGroup(GroupDataInfo* group, ResultCallback done);
    // Enters the current team's chat room and meeting and shows the group chat window; `done` gets (code, text) on a
    // later turn of the UI thread.
    void OpenGroupMainWnd2(ResultCallback done);

private:
    friend class ModuleSingleton<GroupManager, IGroupManager>;
    GroupManager();
    ~GroupManager() override;

    // An event handler bound to one member function: its type names the function, so UnLoad removes exactly it.
    template <auto Method>
    struct Bound {
        GroupManager* self;
        template <class... Args>
        void operator()(Args... args) const {
            (self->*Method)(args...);
        }
    };
    // Adds (subscribe true) or removes every handler of Load.
    void Subscribe(bool subscribe);

    // Event handlers.
    void OnChatRoomMessage(USERMSGSTRUCT* msg);
    void OnUpdateMemberList(bool joined, std::string memberId, std::string meetingId);
    void OnOwnTeam(int teamSeq);
    void OnAssignedToGroup(int teamSeq, int memberCount);
    void OnDiscussStatus(DiscussStatus status);
    void OnPlayChanged();
    void OnRoomDetailRefreshed();
    void OnSpeechRequest(ViewerSpeechInfo* info);
    void OnSpeechAllowed(ViewerSpeechInfo* info);
    void OnSpeechFinished(std::string viewerId);
    void OnDiscussEnded();
    void OnSpeechListChanged();
    void OnCountdown(int secondsLeft);
    void OnSpeechStage();
    void OnAvDisconnected(int code, std::string text);
    // A lost connection answers the module's shown question with "no".
    void CancelMessageBox();

    // ---- Discussion flow ----
    ChatRoomDetail* CurRoom() const;
    // Whether the user is the one the room shows live.
    bool IsLiveUser(const ChatRoomDetail& room) const;
    // The panel of the registry (made owned by the main window when missing), kept until it is destroyed.
    GDCtrlAnchorWnd* GetOrCreateAnchorPanel();
    void OnAnchorPanelDestroyed();
    void OnMainWndDestroyed();
    // The group chat window closed: back to the live room.
    void OnChatWndDestroyed();
    void EndPanelBusy();
    void ClosePanel();
    // Asks the module's box on `owner`; only OK is yes, and without a box the answer is no.
    bool Confirm(win::HWND owner, const std::string& text, const std::string& caption);
    // A warning toast on `owner`.
    static void Warn(const std::string& text, int durationMs, win::HWND owner);
    void RefreshAnchorPanel();
    void OnGroupDiscussCmd(GroupDiscussCmd cmd, void* data);
    void EnterGroupFromPanel(GroupDataInfo* group);
    void CreateGroups(int membersPerTeam, int teamCount, int limitMinutes);
    // A create refused because mic links, raised hands or viewers on the microphone are under way: asks to end them.
    void ResolveCreateConflict(int code, ChatRoomDetail& room);
    // Ends raise-hand and takes the viewers on the microphone down, in the order asked, as one request.
    void ClearStageJointly(ChatRoomDetail& room, bool closeRaiseHand, bool takeViewersDown, bool raiseHandFirst);
    ResultCallback ConflictEndStep();
    void FinishDiscussion();
    void FinishSpeechStage();
    void OnOwnGroups(int code, const std::vector<GroupDataInfo*>& list);

    // ---- Group room, meeting and members ----
    // The main window, looked up on first need and kept; its native handle owns toasts and boxes.
    IRoomView* MainWindow();
    win::HWND MainHwnd();
    // The picture shown for a member without a downloaded avatar.
    std::string DefaultAvatar() const;
    // The team of the current room whose chat room (voice meeting) is `id`, or null.
    TeamStructInfo* TeamByDiscussId(const std::string& id) const;
    TeamStructInfo* TeamByVoipId(const std::string& id) const;
    // The page of the group chat window that shows `team`: 1 for a viewer, else the team's number.
    int PageOf(const TeamStructInfo& team) const;
    // Speaking of a viewer: loopback, and whether the audio of the published camera stream is paused.
    void SwitchSpeech(bool loopback, bool pause);
    // Copies the session's own record over a member (keeping its picture while the session has none).
    void CopyOwnRecord(PersonInfo& member) const;
    // The local copy of an avatar through the user file cache: (code, path or "").
    void FetchAvatar(const std::string& url, std::function<void(int, const std::string&)> done);
    // Back from a group to the live room: closes the group chat window first when it is open.
    void ReturnToLiveRoom();
    // A submission that saved nothing: the editor takes input again and the box says why.
    void NoteNotSaved(const char* text);
    // Runs `task` on a later turn of the UI thread unless the module is gone by then.
    void PostUi(std::function<void()> task);
    // A completion that hands (code, "") on to `done` on a later turn of the UI thread.
    ResultCallback PostedResult(ResultCallback done);

    IChatRoom* chat_ = nullptr;
    Im::IImService* im_ = nullptr;
    IGroupDiscuss* discuss_ = nullptr;
    IWndManager* registry_ = nullptr;
    IYuntx* yuntx_ = nullptr;
    IAVService* av_ = nullptr;
    IUserSession* session_ = nullptr;
    IServerFile* userFiles_ = nullptr;
    ILiveRoomManager* live_ = nullptr;
    IApp* app_ = nullptr;
    ITrd* trd_ = nullptr;
    bool subscribed_ = false;
    std::unique_ptr<MyMsgBox> msgBox_;
    IRoomView* mainWnd_ = nullptr;
    GDChatRoomWnd* chatWnd_ = nullptr;
    // Completions and posted tasks check it: they may arrive after the module is gone.
    base::WeakToken alive_;

    GDCtrlAnchorWnd* anchorPanel_ = nullptr;
    // A box UnLoad took away while its question was still open: deleted once the question returns.
    std::unique_ptr<MyMsgBox> retiredBox_;
    VK_THREAD_CHECKER(ownerThread_);
};
