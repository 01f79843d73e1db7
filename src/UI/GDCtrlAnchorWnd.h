// The presenter's (and an assistant's) control panel of the breakout-group discussion ("layout:group_discuss"):
// creating the groups, watching them discuss, and the speech stage. One at most, kept in the window registry under
// its class: the room's windows close it by class, and going on air closes it. The panel keeps what the group
// manager gives it (step, limits, groups, note previews, busy state) and sends the user's commands to it.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Module/CancelToken.h"
#include "Service/GroupDiscuss/GroupDataInfo.h"
#include "Service/GroupDiscuss/NotepadOverviewGroupInfo.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "UI/RoomWnd.h"
#include "base/RefHeld.h"
#include "win/Window.h"

// The panel's commands to the group manager, with the data each carries.
enum GroupDiscussCmd : int {
    CmdCreateGroups = 0,   // CreateGroupParam*, valid during the call
    CmdEndDiscussion = 1,  // none
    CmdEndSpeech = 2,      // none
    CmdEnterGroup = 3,     // GroupDataInfo* of the row, held by the panel
};

struct CreateGroupParam {
    int32_t membersPerTeam = 0;
    int32_t teamCount = 0;
    int32_t limitMinutes = 0;
};

class GDCtrlAnchorWnd : public RoomWnd {
public:
    using CommandFunc = std::function<void(GroupDiscussCmd, void*)>;

    GDCtrlAnchorWnd() : RoomWnd("layout:group_discuss") {}

    // Owned by `owner` and centred; hidden.
    static GDCtrlAnchorWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<GDCtrlAnchorWnd>(owner); }

    // ---- Discussion flow ----
    // Keeps the command receiver and shows the panel.
    void Show(CommandFunc onCommand);
    // A command as the panel's buttons send it: the panel turns busy, then the receiver runs.
    void SendCommand(GroupDiscussCmd cmd, void* data);
    // The page: -1 creating the groups, 0 discussing, 1 the speech stage.
    void SetStep(int step) { step_ = step; }
    // The largest group count and group size the creation page offers.
    void SetLimits(int maxTeamCount, int maxMembersCount);
    // The buttons that end the discussion and the speech stage.
    void ShowCloseButtons(bool show) { closeButtonsShown_ = show; }
    // While busy, the panel takes no command.
    void SetBusy() { busy_ = true; }
    void EndBusy() { busy_ = false; }
    // Replaces the groups shown (sorted by number); each row holds a reference of its own.
    void SetGroupList(const std::vector<GroupDataInfo*>& list);
    // Replaces the note previews of the groups; each holds a reference of its own.
    void SetNotepadPreviews(const std::vector<NotepadOverviewGroupInfo*>& list);

    int Step() const { return step_; }
    int MaxTeamCount() const { return maxTeamCount_; }
    int MaxMembersCount() const { return maxMembersCount_; }
    bool CloseButtonsShown() const { return closeButtonsShown_; }
    bool Busy() const { return busy_; }
    std::vector<const GroupDataInfo*> GroupList() const;
    std::vector<const NotepadOverviewGroupInfo*> NotepadPreviews() const;
    bool HasCommandReceiver() const { return static_cast<bool>(onCommand_); }

    // ---- Speech stage ----
    // (team id, viewer id, team number, done)
    using ApproveSpeechFunc = std::function<void(std::string, std::string, std::string, ResultCallback)>;
    // (viewer id, done)
    using StopSpeechFunc = std::function<void(std::string, ResultCallback)>;
    // (URL, done(ok, local path))
    using DownloadAvatarFunc = std::function<void(const std::string&, std::function<void(bool, std::string)>)>;

    // Replaces the speakers and requests shown; each row holds a reference of its own.
    void SetSpeechList(const std::vector<ViewerSpeechInfo*>& list);
    void SetOnApproveSpeech(ApproveSpeechFunc f) { onApproveSpeech_ = std::move(f); }
    void SetOnStopSpeech(StopSpeechFunc f) { onStopSpeech_ = std::move(f); }
    void SetOnDownloadAvatar(DownloadAvatarFunc f) { onDownloadAvatar_ = std::move(f); }

    std::vector<const ViewerSpeechInfo*> SpeechList() const;
    const ApproveSpeechFunc& OnApproveSpeech() const { return onApproveSpeech_; }
    const StopSpeechFunc& OnStopSpeech() const { return onStopSpeech_; }
    const DownloadAvatarFunc& OnDownloadAvatar() const { return onDownloadAvatar_; }

private:
    CommandFunc onCommand_;
    int step_ = -1;
    int maxTeamCount_ = 0;
    int maxMembersCount_ = 0;
    bool closeButtonsShown_ = false;
    bool busy_ = false;
    std::vector<base::RefHeld<GroupDataInfo>> groups_;
    std::vector<base::RefHeld<NotepadOverviewGroupInfo>> previews_;
    std::vector<base::RefHeld<ViewerSpeechInfo>> speechList_;
    ApproveSpeechFunc onApproveSpeech_;
    StopSpeechFunc onStopSpeech_;
    DownloadAvatarFunc onDownloadAvatar_;
};
