// The presenter's (and an assistant's) control panel of the breakout-group discussion ("layout:group_discuss"):
// creating the groups (three checked number fields), watching them discuss (a row per group and the groups' note
// previews), and the speech stage (requests and speakers, each approved or stopped, with a running speech time).
// One at most, kept in the window registry under its class. The panel decides nothing about the discussion: it
// checks the creation form and hands every command and row action to the group manager's callbacks.
//
// Threads: UI thread only (the speech timer and every completion run there).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Module/CancelToken.h"
#include "Service/GroupDiscuss/GroupDataInfo.h"
#include "Service/GroupDiscuss/NotepadOverviewGroupInfo.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "UI/GDNotepadPreviewRows.h"
#include "UI/ItemDataProvider.h"
#include "UI/RoomWnd.h"
#include "base/RefObj.h"
#include "win/Window.h"

class ITimer;

namespace toolkit {
class SRichEdit;
class STabCtrl;
}  // namespace toolkit

// The panel's commands to the group manager, with the data each carries.
enum GroupDiscussCmd : int {
    CmdCreateGroups = 0,   // CreateGroupParam*, valid during the call
    CmdEndDiscussion = 1,  // none
    CmdEndSpeech = 2,      // none
    CmdEnterGroup = 3,     // GroupDataInfo* of the row, held by the panel's list
};

struct CreateGroupParam {
    int32_t membersPerTeam = 0;
    int32_t teamCount = 0;
    int32_t limitMinutes = 0;
};

class GDCtrlAnchorWnd : public RoomWnd {
public:
    using CommandFunc = std::function<void(GroupDiscussCmd, void*)>;
    // (team id, viewer id, team number, done)
    using ApproveSpeechFunc = std::function<void(std::string, std::string, std::string, ResultCallback)>;
    // (viewer id, done)
    using StopSpeechFunc = std::function<void(std::string, ResultCallback)>;
    // (URL, done(ok, local path))
    using DownloadAvatarFunc = std::function<void(const std::string&, std::function<void(bool, std::string)>)>;

    // One field of the creation form.
    struct NumberField {
        int32_t value = 0;
        int32_t max = 0;
        int32_t min = 0;
        std::wstring text;  // the last text taken from the edit
        toolkit::SRichEdit* edit = nullptr;
        bool dirty = false;       // typed into since the value was last read from the edit
        const char* rangeFormat;  // "...%d-%d..." with min and max
        const char* editName;
    };

    // One speech request or speaker.
    class SpeechViewerData : public base::RefObj {
    public:
        std::string viewerId;
        std::string userName;
        std::string userPhoto;
        std::string localPhoto;  // the downloaded avatar, empty until then
        std::string teamId;
        std::string teamSeq;
        std::string groupText;                // "来自<n>组"
        int64_t startTime = 0;                // seconds since 1970
        bool speaking = false;                // an approved speaker; otherwise a request
        bool busy = false;                    // an approval or stop is under way
        toolkit::SWindow* itemWnd = nullptr;  // the list row showing it, not owned
    };
    using NotepadOverViewViewData = gdpreview::NotepadOverViewViewData;

    GDCtrlAnchorWnd();

    // The registry's factory: owned by `owner`, initialised and centred; hidden.
    static GDCtrlAnchorWnd* CreateWnd(win::HWND owner);

    // ---- What the group manager calls ----
    // Keeps the command receiver and shows the panel.
    void Show(CommandFunc onCommand);
    // The largest team count and members per team; values and edits stay as they are.
    void SetLimits(int maxTeamCount, int maxMembersCount);
    // Shows or hides both end buttons.
    void ShowCloseButtons(bool show);
    // The discussion status: 0 selects the discussion page, 1 the speech page; other values change nothing.
    void SetStep(int status);
    // Replaces the group rows; the photo entries are local image paths.
    void SetGroupList(const std::vector<GroupDataInfo*>& list);
    // Rebuilds the speech rows: speakers first, the later start first.
    void SetSpeechList(const std::vector<ViewerSpeechInfo*>& list);
    // Rebuilds both note preview lists.
    void SetNotepadPreviews(const std::vector<NotepadOverviewGroupInfo*>& list);
    void SetBusy();
    void EndBusy();
    void SetOnDownloadAvatar(DownloadAvatarFunc f) { onDownloadAvatar_ = std::move(f); }
    void SetOnApproveSpeech(ApproveSpeechFunc f) { onApproveSpeech_ = std::move(f); }
    void SetOnStopSpeech(StopSpeechFunc f) { onStopSpeech_ = std::move(f); }

    // ---- State for its owner and tests ----
    bool Busy() const { return busy_; }
    bool HasCommandReceiver() const { return static_cast<bool>(onCommand_); }
    const NumberField& TeamCount() const { return fields_[kTeamCount]; }
    const NumberField& MembersPerTeam() const { return fields_[kMembersPerTeam]; }
    const NumberField& LimitTime() const { return fields_[kLimitTime]; }
    const std::vector<GroupDataInfo*>& Groups() const { return groupAdapter_->Items(); }
    const std::vector<SpeechViewerData*>& SpeechRows() const { return speechAdapter_->Items(); }
    const std::vector<NotepadOverViewViewData*>& Previews() const { return previewAdapter2_->Items(); }
    bool SpeechTimerRuns() const { return speechTimer_ != 0; }
    const ApproveSpeechFunc& OnApproveSpeech() const { return onApproveSpeech_; }
    const StopSpeechFunc& OnStopSpeech() const { return onStopSpeech_; }
    const DownloadAvatarFunc& OnDownloadAvatar() const { return onDownloadAvatar_; }

    // Orders speech rows: speakers before requests, then the later start first.
    static bool CompareSpeechItems(const SpeechViewerData* a, const SpeechViewerData* b);

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool OnCommand(const std::string& name, toolkit::SWindow* sender) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    enum FieldIndex { kTeamCount = 0, kMembersPerTeam = 1, kLimitTime = 2 };

    ~GDCtrlAnchorWnd() override;

    // ---- Creation form ----
    void StepField(NumberField& field, bool up);
    void OnNumberEditNotify(NumberField& field, int notify);
    void OnCreateGroup();
    void OnCloseGroup();
    void OnCloseSpeech();
    void OnGroupChat(GroupDataInfo* group);
    // Busy-checked command: toasts while busy, else turns busy and calls the receiver.
    void SendCommand(GroupDiscussCmd cmd, void* data);
    void ShowLoading(bool show);
    void ToastRange(const NumberField& field);

    // ---- Rows ----
    void FillGroupItem(GroupDataInfo* group, toolkit::SWindow* row);
    void FillSpeechItem(SpeechViewerData* data, toolkit::SWindow* row);
    void UpdateSpeechItem(SpeechViewerData* data);
    void OnSpeechTimer();
    void OnAllowSpeech(SpeechViewerData* data);
    void OnStopSpeech(SpeechViewerData* data);
    void OnNotepadDetail(NotepadOverViewViewData* data);

    ITimer* timers_ = nullptr;
    uint64_t speechTimer_ = 0;
    DownloadAvatarFunc onDownloadAvatar_;
    ApproveSpeechFunc onApproveSpeech_;
    StopSpeechFunc onStopSpeech_;
    std::shared_ptr<ItemDataProvider<SpeechViewerData>> speechAdapter_;
    CommandFunc onCommand_;
    win::HWND owner_ = nullptr;
    toolkit::STabCtrl* tabStep_ = nullptr;
    toolkit::SWindow* loading_ = nullptr;
    bool busy_ = false;
    NumberField fields_[3];
    std::shared_ptr<ItemDataProvider<GroupDataInfo>> groupAdapter_;
    std::shared_ptr<ItemDataProvider<NotepadOverViewViewData>> previewAdapter2_;
    std::shared_ptr<ItemDataProvider<NotepadOverViewViewData>> previewAdapter3_;
    // Lets late avatar answers find the panel gone.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};
