// The viewer's control panel of the breakout-group discussion ("layout:group_ctrl_viewer"): the members speaking for
// their groups with their speech times, the user's own row from which he applies to speak for his group or ends his
// speech, and the groups' note previews. One at most, kept in the window registry under its class. The panel
// decides nothing: the group manager installs the callbacks that carry the user's actions, hands it the previews'
// loader and rebuilds its rows whenever the room's speech list changes.
//
// Threads: UI thread only (the speech timer and every completion run there).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Module/CancelToken.h"
#include "Service/GroupDiscuss/NotepadOverviewGroupInfo.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "UI/GDNotepadPreviewRows.h"
#include "UI/ItemDataProvider.h"
#include "UI/RoomWnd.h"
#include "base/RefObj.h"
#include "base/WeakToken.h"
#include "win/Window.h"

class ITimer;

class GDCtrlViewerWnd : public RoomWnd {
public:
    // (URL, done(ok, local path))
    using DownloadAvatarFunc = std::function<void(const std::string&, std::function<void(bool, std::string)>)>;
    // (done): the receiver knows the user's group.
    using ApplySpeechFunc = std::function<void(ResultCallback)>;
    // (viewer id, done)
    using StopSpeechFunc = std::function<void(std::string, ResultCallback)>;
    using NotePreviewsCallback = std::function<void(int, std::string, const std::vector<NotepadOverviewGroupInfo*>&)>;
    using NotePreviewsLoader = std::function<void(NotePreviewsCallback)>;

    // Where a member row stands.
    static constexpr int kNotApplied = -1;
    static constexpr int kSpeaking = 0;
    static constexpr int kWaiting = 1;

    // One row of the member list.
    class MemberViewData : public base::RefObj {
    public:
        std::string viewerId;
        std::string userName;
        std::string userPhoto;
        std::string localPhoto;  // the downloaded avatar, empty until then
        std::string groupText;   // "来自<n>组"
        std::string teamId;
        std::string teamSeq;
        bool isSelf = false;  // the signed-in user's own row
        int32_t state = kNotApplied;
        int64_t startTime = 0;                // seconds since 1970
        bool busy = false;                    // an application or stop is under way
        toolkit::SWindow* itemWnd = nullptr;  // the list row showing it, not owned
    };
    using NotepadOverViewViewData = gdpreview::NotepadOverViewViewData;

    GDCtrlViewerWnd();

    // The registry's factory: owned by `owner` and initialised; hidden and not centred.
    static GDCtrlViewerWnd* CreateWnd(win::HWND owner);

    // ---- What the group manager calls ----
    void SetOnDownloadAvatar(DownloadAvatarFunc f) { onDownloadAvatar_ = std::move(f); }
    void SetOnApplySpeech(ApplySpeechFunc f) { onApplySpeech_ = std::move(f); }
    void SetOnStopSpeech(StopSpeechFunc f) { onStopSpeech_ = std::move(f); }
    // Calls `loader` at once with the panel's completion, which fills the preview list (code 0 while the panel is
    // open) or changes nothing.
    void LoadNotepadPreviews(NotePreviewsLoader loader);
    // Rebuilds the rows from the room's speech list and the user's own record (none while he is in no group): the
    // speakers and the own row, the own row first, then the lower state, then the later start.
    void SetMemberList(const std::vector<ViewerSpeechInfo*>& list, ViewerSpeechInfo* own);
    // Centres the panel and shows it.
    void Show();
    // Closes the panel once; a second call does nothing.
    void Close() override;

    // ---- State for tests ----
    const std::vector<MemberViewData*>& Members() const { return memberAdapter_->Items(); }
    const std::vector<NotepadOverViewViewData*>& Previews() const { return previewAdapter_->Items(); }
    const DownloadAvatarFunc& OnDownloadAvatar() const { return onDownloadAvatar_; }
    const ApplySpeechFunc& OnApplySpeech() const { return onApplySpeech_; }
    const StopSpeechFunc& OnStopSpeech() const { return onStopSpeech_; }
    bool SpeechTimerRuns() const { return speechTimer_ != 0; }

    // Orders member rows: the own row first, then the lower state, then the later start.
    static bool CompareMemberItems(const MemberViewData* a, const MemberViewData* b);

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    ~GDCtrlViewerWnd() override;

    void FillMemberItem(MemberViewData* data, toolkit::SWindow* row);
    void UpdateMemberItem(MemberViewData* data);
    void OnSpeechTimer();
    void OnRequestSpeech(MemberViewData* data);
    void OnStopSpeech(MemberViewData* data);
    void OnNotepadDetail(NotepadOverViewViewData* data);
    void OnNotepadPreviews(int code, const std::vector<NotepadOverviewGroupInfo*>& list);

    DownloadAvatarFunc onDownloadAvatar_;
    ApplySpeechFunc onApplySpeech_;
    StopSpeechFunc onStopSpeech_;
    std::shared_ptr<ItemDataProvider<MemberViewData>> memberAdapter_;
    std::shared_ptr<ItemDataProvider<NotepadOverViewViewData>> previewAdapter_;
    ITimer* timers_ = nullptr;
    uint64_t speechTimer_ = 0;
    // Valid until the panel is closed or gone; late answers check it.
    base::WeakToken alive_;
    bool closed_ = false;
};
