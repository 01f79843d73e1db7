// The breakout-group discussion of a live room for the signed-in user: leaving the live for the own group, the
// presenter's and the viewer's control windows and group voice speech. Load caches the services it drives and
// subscribes to their events; UnLoad removes every one of those handlers and deletes the module's message box. The
// operations and most handlers have their shape only so far: each writes one log line and is kept in the call record,
// and a completion is answered once with (1, "") at once on the calling thread, so no caller waits.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Manager/IGroupManager.h"
#include "Manager/LiveRoomTypes.h"
#include "Module/CancelToken.h"
#include "Module/ModuleSingleton.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"
#include "win/Window.h"

class ChatRoomDetail;
class GDCtrlAnchorWnd;
class GroupDataInfo;
class IApp;
enum GroupDiscussCmd : int;
class IAVService;
class IChatRoom;
class IGroupDiscuss;
class ILiveRoomManager;
class IServerFile;
class ITrd;
class IUserSession;
class IWndManager;
class IYuntx;
class MyMsgBox;
class USERMSGSTRUCT;
class ViewerSpeechInfo;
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

    // The names of the operations and handlers called so far, oldest first.
    const std::vector<std::string>& Calls() const { return calls_; }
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

    void NotHandled(const char* name);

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

    std::vector<std::string> calls_;
    GDCtrlAnchorWnd* anchorPanel_ = nullptr;
    // A box UnLoad took away while its question was still open: deleted once the question returns.
    std::unique_ptr<MyMsgBox> retiredBox_;
    VK_THREAD_CHECKER(ownerThread_);
};
