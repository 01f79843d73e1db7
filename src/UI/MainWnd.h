// The main window: the live list (the home page after login) and the live room as the two pages of one window. The
// live-room controller, the group-discussion and quiz managers and the application service know it only as its view
// interfaces (UI/View: the frame IRoomView and its parts, the list page, the room header, the seats, the big view's
// effects, the chat panel and the toolbar), found through the window registry by the entry layer's factory
// (UI/View/RoomViewFactory.h); they call those operations to show the user, the list and everything that happens in
// a room. It decides nothing: clicks go to the controller's operations, access rules come from the layouts' "acl"
// attributes.
//
// Threads: UI thread only: window messages, control events, module events, timers and completions all run there.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Service/ChatRoom/LiveRoomTypes.h"
#include "Service/ChatRoom/SPswLiveUserInfo.h"
#include "Service/ChatRoom/VideoShowSeq.h"
#include "UI/ItemDataProvider.h"
#include "UI/MainWndEffects.h"
#include "UI/MemberViewData2.h"
#include "UI/UIAccessHostWndImpl.h"
#include "UI/View/BroadcastData.h"
#include "UI/View/EnterRoomParam.h"
#include "UI/View/ILeaveView.h"
#include "UI/View/IMicLinkView.h"
#include "UI/View/IRoomView.h"
#include "UI/View/LiveRoomViewData2.h"
#include "UI/WndBase.h"
#include "base/ThreadChecker.h"

class BitmapWnd;
class ChatRoomDetail;
class EmployeeViewData;
class MediaMgrWnd;
class MemberInfo;
class SLecturer;
class IChatRoom;
class IConfig;
class IFileCache;
class IGroupDiscuss;
class IGroupManager;
class IImQueManager;
class ILiveAnswer;
class ILiveAnswerManager;
class ILiveRoomManager;
class IOrg;
class IProcDetect;
class IServerFile;
class ITimer;
class IUserSession;
class IWndManager;
class TimeCountBubbleTip;
namespace Im {
class ImMsg;
}
namespace VKLiveWbss {
class IDoc;
}

class MainWnd : public UIAccessHostWndImpl<MainWnd>,
                public IRoomView,
                public IListPageView,
                public IRoomHeaderView,
                public ISeatsView,
                public IChatPanelView,
                public IToolbarView,
                public ILeaveView,
                public IMicLinkView {
public:
    using ResultCallback = IRoomView::ResultCallback;

    // IMicLinkView, forwarded to the window's own operations.
    win::HWND MicLinkBoxOwner() override { return GetDialogOwner(); }
    win::HWND MicLinkTipOwner() override { return GetHwnd(); }
    void ShowHandState(bool enabled, bool raised) override { SetRaiseHandState(enabled, raised); }
    void ShowHandRedDot(bool show, bool tip) override { ShowRaiseHandRedDot(show, tip); }
    void ShowHandTip(const std::string& text, bool warning) override { ShowRaiseHandTip(text, warning); }
    void ShowHandupCount(int count) override { SetHandupCount(count); }
    bool LiveAnswerBlocks(ChatRoomDetail* room, const std::string& action, win::HWND owner) override {
        return CheckLiveAnswerBlocking(room, action, owner);
    }

    // View slots: 0 the big view, 1 to 3 the small canvases, 5 to 7 their containers, 9 to 11 the hidden-seat
    // borders (4 and 8 hold nothing).
    static constexpr int kSlotCount = 12;
    static constexpr int kPageList = 0;
    static constexpr int kPageRoom = 1;
    static constexpr const wchar_t* kCaption = L"Velkan互动直播";
    // The setting naming the partner app whose presenters get the questionnaire button from ShowQueAnchorButton.
    static constexpr const char* kPartnerAppIdKey = "mainwnd.partnerAppId";

    // The registry's creator: makes the window (no owner), initialises it, titles, centres on the primary screen
    // and shows it. Null when its window could not be made.
    static MainWnd* CreateWnd();
    // The one main window, null when none exists.
    static MainWnd* Instance();

    // Destroys the window (closing it by the system asks the controller to quit instead).
    void Close() override;

    // ---- The parts, as the room's controllers reach them ----
    IListPageView& List() override { return *this; }
    IRoomHeaderView& Header() override { return *this; }
    ISeatsView& Seats() override { return *this; }
    MainWndEffects& Effects() override { return *effects_; }
    IChatPanelView& Chat() override { return *this; }
    IToolbarView& Toolbar() override { return *this; }
    ILeaveView& LeaveView() override { return *this; }
    IMicLinkView& MicLinkView() override { return *this; }
    win::HWND GetHwnd() const override { return toolkit::SHostWnd::GetHwnd(); }
    bool ShowWindow(int cmd) override { return toolkit::SHostWnd::ShowWindow(cmd); }
    HandlerList<void()>& DestroyHandlers() override { return destroyHandlers; }
    toolkit::SHostWnd* GetHostWnd() override { return this; }

    // ---- Frame ----
    void SetUserId(const std::string& userId) override { userId_ = userId; }
    const std::string& GetUserId() const { return userId_; }
    // The big view's canvas (whiteboard mode and page frames of the controller).
    BitmapWnd* GetBigView() const override;
    // The centre of the room page, to which the room's panels and windows are anchored.
    toolkit::SWindow* GetLiveRoomMaster() const override { return Ctl(kLiveroomMaster); }
    // The controller logs every video frame while this is on (the chat commands switch it).
    bool IsVideoFrameLogOn() const override { return videoFrameLog_; }
    void SetVideoFrameLogOn(bool on) { videoFrameLog_ = on; }
    // True when a live quiz forbids the command `action` now; the warning toast was shown over `owner` then.
    bool CheckLiveAnswerBlocking(ChatRoomDetail* room, const std::string& action, win::HWND owner) override;

    // ---- Pages and the room reset ----
    void ShowHomePage() override;
    void ShowLiveRoom(const std::string& title) override;
    void SetRoomTitle(const std::string& title);
    void ResetRoomView() override;
    // Clears the entering-room flag and asks the controller for the live list.
    void ReturnToList() override;
    void Minimize() override;
    void Maximize();
    void Restore() override;

    // ---- Live-list page ----
    void SetUserName(const std::string& name) override;
    void SetCompanyName(const std::string& name) override;
    void SetUserAvatar(const std::string& path) override;
    void UpdateRealNameState() override;
    void ShowListRefreshing(bool show) override;
    void ShowListLoadFailed(bool show) override;
    void SetLiveList(const std::vector<LiveRoomViewData2*>& rooms) override;
    void SetLiveItemCover(LiveRoomViewData2* item) override;
    void SetMemberList(const std::vector<MemberViewData2*>& members);
    void SetMemberStateInList(const std::string& userId, int state) override;

    // ---- Room header, counters and badges ----
    void SetAnchorNameOnLive(const std::string& name) override;
    void SetAnchorAvatarOnLive(const std::string& path) override;
    void SetGuestAnchorName(const std::string& name) override;
    void SetGuestAnchorAvatar(const std::string& path) override;
    void SetMemberCount(const std::string& text) override;
    void SetGiftCount(const std::string& text) override;
    void SetLikeCount(const std::string& text) override;
    void SetDurationText(const std::string& text);
    void SetAppInfo(const std::string& appName, const std::string& roomId, const std::string& employee) override;
    toolkit::SWindow* SetHandupCount(int n) override;
    void SetExamCount(int n) override;
    int GetExamCount() const override;
    void SetQueCount(int n) override;
    void SetAnchorApplyCount(int n) override;

    // ---- Chat and gift messages ----
    void AppendChatMessage(Im::ImMsg* msg) override;
    void AppendGiftMessage(Im::ImMsg* msg) override;

    // ---- Video views ----
    void ClearVideoViews() override;
    // View 1 is the big view, 2 to 4 the small slots; other numbers are ignored. `pixels` holds width x height
    // 32-bit pixels, top-down.
    void DrawVideoFrame(int view, int width, int height, const uint8_t* pixels) override;
    void ShowAnchorNotIn(bool show) override;
    void UpdateVideoViews(const std::vector<VideoShowSeq>& seats) override;
    BitmapWnd* GetSlotCanvas(int slot) const;

    // ---- Presenting and media share ----
    // Kind 0 a document (docShareType 0 push-stream demonstration, else picture sharing), 1 the whiteboard.
    void SetShareWndless(bool share, int kind, int docShareType = 0) override;
    void ShowShareOffButton(bool show) override;
    void ShowMediaControls(bool on, bool audioOnly) override;
    void SetPlayState(bool playing) override;
    void SetMediaDuration(int seconds) override;
    void SetMediaPlayPos(int seconds) override;
    void SetMediaProgress(int seconds) override;
    void EnableMediaSeek(bool enable) override;
    void ResetToolScroll() override;
    bool IsMediaEnded() const { return mediaEnded_; }

    // ---- Room extras ----
    void ShowQueAnchorButton(bool show) override;
    void SetLuckDrawCountdown(bool show, int64_t seconds) override;
    void ShowLuckDrawButton(bool show) override;
    void SetQuestionCheckText(const std::string& text) override;
    void SetQuestionChecked(bool checked) override;
    void SetMicTipVisible(bool visible) override;
    void SetMuteAllState(bool muted) override;

    // ---- Count-downs and the dialog owner ----
    // The start-of-live count-down; `done` runs once: (0, "success") when it finished, (1, "") when cancelled.
    void ShowDownCount(ResultCallback done) override;
    void CancelDownCount() override;
    void ShowEndCountdown(int secondsLeft) override;
    // The minutes the end reminder names for `seconds` left: rounded up from 31 seconds on, at least 1.
    static int EndReminderMinutes(int seconds);
    void CloseCountdownBubble() override;
    TimeCountBubbleTip* GetCountdownBubble() const { return bubble_; }
    // The owner of the room's message boxes and dialogs: the room's HideMainWindow, or the main window outside rooms.
    win::HWND GetDialogOwner() override;
    void CloseRoomDialogs() override;
    // The leave's reach into the big view's effects.
    void ClearRoomExtras() override { effects_->ClearRoomExtras(); }

    // ---- Live-list page ----
    void EnterRoomById(const std::string& roomId) override;
    std::string GetCurrentRoomListText() override;
    void ShowEnterRoomLoading(bool show) override;
    void FillLiveTile(LiveRoomViewData2* record, toolkit::SWindow* tile);
    void OnLiveListItemClick(LiveRoomViewData2* record);
    // ---- Chat and member panels ----
    void OnBtnSend();
    void ResetMembers();
    void LoadMoreMembers();
    void SearchMember();
    void ResetMemberSearch();
    // ---- Room toolbar, status bar and lecturers ----
    void ResetStatusBar();
    void SetNetworkLatency(int ms) override;
    void SetUploadSpeed(int kbps) override;
    void SetCpuUsage(int percent) override;
    void ShowTrialBar(bool show) override;
    void SetTrialInfo(int freeMinutes, int points) override;
    void ShowGoldBox(bool show) override;
    void SetGoldBoxImage(int boxType) override;
    void SetGoldBoxCountdown(int seconds) override;
    void SetRaiseHandState(bool enabled, bool raised) override;
    void ShowRaiseHandRedDot(bool show, bool tip) override;
    void ShowRaiseHandTip(const std::string& text, bool warning) override;
    void ShowSignInTip(const std::string& text, bool warning) override;
    void OnRoomEntered() override;
    void EnableStreamQualityButton(bool enable) override;
    void SetStreamQualityParams(int offered, int inUse) override;
    // The stream qualities offered and in use, as last set.
    std::pair<int, int> GetStreamQualityParams() const { return {streamOffered_, streamInUse_}; }
    void SetShareScreenActive(bool active) override;
    void SetShareMediaActive(bool active) override;
    void EnableCoursewareButton(bool enable) override;
    void UpdateDocPageButtons(int page, int presentedPage, int count) override;
    void StartDurationTimer() override;
    void StopDurationTimer();
    void ResetDuration();
    void OnGroupDiscussStatus(int status) override;
    void SetDiscussTitle(int groups, int members) override;
    void SetGroupSpeakingCount(int n) override;
    void ShowSpeechButton(bool show) override;
    void SetSpeechCount(int n) override;
    void ShowGuestMiscBar(bool show) override;
    void ShowVolumeControl(bool show) override;
    void ShowAudioAnchorOnLive(bool show) override;
    void SetLecturerState(const std::string& userId, int status) override;
    void UpdateLecturerList(SPswLiveUserInfo* record, int action) override;
    // Seeds the pick of the school sign-in greeting (OnBtnSend).
    void SeedSignInPick(unsigned seed) { signInPick_.seed(seed); }
    int GetMemberPage() const { return memberPage_; }
    bool HasNoMoreMembers() const { return noMoreMembers_; }
    size_t MemberListSize() const { return memberList_.size(); }
    ItemDataProvider<SPswLiveUserInfo>* GetLecturerAdapter() const { return lecturers_.get(); }
    MediaMgrWnd* GetOpenMediaMgr() const { return mediaMgr_; }

    const EnterRoomParam& GetEnterRoomParam() const { return enterParam_; }
    ItemDataProvider<LiveRoomViewData2>* GetLiveListAdapter() const { return liveList_.get(); }
    ItemDataProvider<MemberViewData2>* GetMemberAdapter() const { return members_.get(); }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    friend class MainWndEffects;

    MainWnd();
    ~MainWnd() override;

    toolkit::SWindow* Ctl(const char* name) const;
    void Show(const char* name, bool show);
    void SetText(const char* name, const std::string& text);
    void SetPage(const char* tab, int page);
    void SetPage(const char* tab, const char* page);
    ChatRoomDetail* CurRoom() const;
    bool IsPresenter(ChatRoomDetail* room) const;
    std::string SignedInUserId() const;

    // Frame steps.
    bool HandleClick(const std::string& name, toolkit::SWindow* sender);
    void SubscribeControls();
    void SubscribeSeatButtons(toolkit::SWindow* view);
    void OnWhiteboardTool(toolkit::SWindow* tool, int number);
    void ShowVolumePopup(const char* key, toolkit::SWindow* button, int dx, int dy, int value);
    void OnWindowSized(bool maximised);
    void OnPlayClicked();
    void OnPauseClicked();
    void OnSeek(int value);
    void FinishDownCount(int code, const std::string& text);
    void ApplyNotice(Im::ImMsg* msg);
    void BindSlot(int slot, toolkit::SWindow* canvas);

    // Handlers of the module events, added in OnInitDialog and removed on WM_DESTROY.
    struct OnDiscussStatus {
        MainWnd* self;
        void operator()(DiscussStatus status) const;
    };
    struct OnDiscussCountdown {
        MainWnd* self;
        void operator()(int seconds) const;
    };
    void ClearSlot(int slot);

    // Re-entry guards, by command.
    enum Guard {
        kGuardStartLive = 0,
        kGuardEntry = 1,
        kGuardGoldBox = 2,
        kGuardCourseware = 3,
        kGuardWhiteboard = 4,
        kGuardPageTurn = 5,
        kGuardLecturerList = 6,
        kGuardMemberPage = 7,
        kGuardLecturerAuth = 8,
    };
    // Wraps a completion so that it is dropped once the window has gone.
    template <class F>
    auto WhileOpen(F f) {
        return [weak = std::weak_ptr<MainWnd>(alive_), f = std::move(f)](auto&&... args) mutable {
            if (weak.lock()) f(std::forward<decltype(args)>(args)...);
        };
    }

    // Live-list page.
    void OnEntryDone(int code);
    void ForgetTile(toolkit::SWindow* tile);
    // Window commands.
    void OnBtnStartLive();
    void OnBtnShareScreen(toolkit::SWindow* button);
    void OnBtnShareMedia(toolkit::SWindow* button);
    void OnMediaChoice(const std::string& key, const std::string& path);
    void OpenMediaFileDialog();
    void OpenMediaLibrary();
    void OnBtnCallName(toolkit::SWindow* button, bool anchorMenu);
    void OnBtnSelectCompany(toolkit::SWindow* button);
    void OnCompanyChosen(EmployeeViewData* row);
    void OnBtnRecoveryAuth();
    // Chat and member panels.
    void OnRoomInfoTab(int id);
    void OnChatSwitch(toolkit::SWindow* box);
    void OnQuestionSwitch(toolkit::SWindow* box);
    void OnBtnEmoticon();
    void OnBtnMutedList();
    void FillMemberRow(int position, MemberViewData2* record, toolkit::SWindow* row);
    void OnMemberRowDblClick(toolkit::SWindow* row);
    void ShowKeptMembers();
    void OnSearchDone(const std::string& keyword, int code, const std::string& text,
                      const std::vector<MemberInfo*>& members);
    void ReleaseMemberList();
    // Room toolbar and lecturers.
    bool HandleToolbarClick(const std::string& name, toolkit::SWindow* sender);
    void SetStatus(const char* tab, const char* text, int page, const std::string& value);
    void OnBtnStreamQuality(toolkit::SWindow* button);
    void OnBtnFeedback();
    void OnBtnNewPage();
    void OnBtnPresent(int guard, const char* action, std::function<void(ResultCallback)> start);
    void OnBtnGroupStep();
    void LoadLecturers();
    void OnLecturersLoaded(int code, const std::vector<SLecturer*>& lecturers);
    void FillLecturerRow(SPswLiveUserInfo* record, toolkit::SWindow* row);
    void OnBtnAuth(toolkit::SWindow* button, int status);
    void ShowTipAbove(const char* button, const std::string& text, bool warning);
    // Back to the empty state: status bar, duration, trial bar, treasure box, speech, group entry, stream quality.
    void ResetToolbarPanels();
    // A control's rectangle in screen coordinates.
    toolkit::CRect ScreenRect(toolkit::SWindow* control) const;

    VK_THREAD_CHECKER(thread_);
    // Modules.
    ITimer* timer_ = nullptr;
    IChatRoom* chatRoom_ = nullptr;
    IUserSession* session_ = nullptr;
    IServerFile* userFiles_ = nullptr;
    ILiveRoomManager* liveRoom_ = nullptr;
    ILiveAnswerManager* liveAnswerManager_ = nullptr;
    IWndManager* registry_ = nullptr;
    IOrg* org_ = nullptr;
    IConfig* config_ = nullptr;
    IProcDetect* procDetect_ = nullptr;
    IImQueManager* imQueManager_ = nullptr;
    IGroupManager* groupManager_ = nullptr;
    IGroupDiscuss* groupDiscuss_ = nullptr;
    VKLiveWbss::IDoc* doc_ = nullptr;

    // Adapters.
    std::shared_ptr<ItemDataProvider<LiveRoomViewData2>> liveList_;
    std::shared_ptr<ItemDataProvider<MemberViewData2>> members_;
    std::shared_ptr<ItemDataProvider<SPswLiveUserInfo>> lecturers_;

    EnterRoomParam enterParam_;
    std::string userId_;
    std::string appName_;
    std::string roomIdShown_;
    // Media share.
    int mediaDuration_ = 0;
    int lastMediaPos_ = -1;
    bool mediaEnded_ = false;
    // Timers.
    uint64_t noticeTimer_ = 0;
    // Count-downs.
    TimeCountBubbleTip* bubble_ = nullptr;
    bool bubbleAllowed_ = true;
    ResultCallback downCountDone_;
    // Guards and flags.
    bool guards_[16] = {};  // re-entry guards of the commands, by command (0 start live, 8 lecturer rights)
    bool videoFrameLog_ = false;
    // The view slots (see kSlotCount).
    toolkit::SWindow* slots_[kSlotCount] = {};
    win::HHOOK hook_ = nullptr;  // never set here; released on destruction when a later feature sets it
    // Live-list page: the tiles whose destruction is watched.
    std::set<toolkit::SWindow*> tilesWatched_;
    // Window commands: the start controls' visibility before a start, the open media library.
    bool startTextWasVisible_ = false;
    bool startButtonWasVisible_ = false;
    MediaMgrWnd* mediaMgr_ = nullptr;
    // Member list: one reference per member, in arrival order.
    std::vector<MemberInfo*> memberList_;
    std::set<toolkit::SWindow*> membersRowsWatched_;  // member rows whose double-click is subscribed
    int memberPage_ = 0;
    bool noMoreMembers_ = false;
    std::minstd_rand signInPick_;
    // The lecturer rows' buttons whose clicks are subscribed.
    std::set<toolkit::SWindow*> lecturerButtons_;
    // Stream quality: the offered set and the quality in use (flags 1, 2, 4).
    int streamOffered_ = 0;
    int streamInUse_ = 0;
    // Live duration.
    uint64_t durationTimer_ = 0;
    uint64_t durationStartMs_ = 0;
    // The window's parts.
    std::unique_ptr<MainWndEffects> effects_;
    // Completions hold a weak reference to this and are dropped once the window has gone.
    std::shared_ptr<MainWnd> alive_{this, [](MainWnd*) {}};

    static constexpr const char* kLiveroomMaster = "liveroom_master";
};
