// The live-room controller: the client's one object for everything around a live room. It owns no network or media
// code: it drives the chat-room, audio/video, session, whiteboard and window modules, answers the access rules of
// every window (IAclToken) and reacts to the events of those modules, bound in Load in a fixed order and dropped
// again in UnLoad.
//
// The controller keeps no room record: a room is open when IChatRoom::GetCurRoom answers one, and roles, presenter
// and modes are read from it each time.
//
// Threads: UI thread only (checked in debug builds); every event it binds fires there.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <source_location>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Manager/ILiveRoomManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomCommerce.h"
#include "Manager/Room/RoomCourseware.h"
#include "Manager/Room/RoomDevices.h"
#include "Manager/Room/RoomEntry.h"
#include "Manager/Room/RoomExams.h"
#include "Manager/Room/RoomLeave.h"
#include "Manager/Room/RoomMembers.h"
#include "Manager/Room/RoomMicLink.h"
#include "Manager/Room/RoomOnAir.h"
#include "Manager/Room/RoomPicture.h"
#include "Manager/Room/RoomServices.h"
#include "Manager/Room/RoomShares.h"
#include "Module/ModuleSingleton.h"
#include "Service/AV/AVTypes.h"
#include "Service/ChatRoom/MemAskData.h"
#include "Service/ChatRoom/PreparePlayUser.h"
#include "Service/ChatRoom/VideoShowSeq.h"
#include "UI/IAclToken.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"
#include "whiteboard/WbssCallbacks.h"

class AssistantWnd;
class ChatRoomDetail;
class IAclObject;
class IWnd;
class MainSettingWnd;
class MyMsgBox;
class PreviewDialog;
class RoomOnAir;

class LiveRoomManager : public ModuleSingleton<LiveRoomManager, ILiveRoomManager>, public IAclToken, private IRoomHost {
public:
    // The setting naming the partner app whose users IsCorvel answers for (empty: nobody).
    static constexpr const char* kCorvelAppIdKey = "acl.corvelAppId";
    // How many events Load binds.
    static constexpr int kSubscriptionCount = 61;

    LiveRoomManager();
    ~LiveRoomManager() override;

    // IModule.
    void Load() override;
    void UnLoad() override;

    // ILiveRoomManager.
    bool IsEntering() override;
    void ShowMainWnd() override;
    void UpdateUserInfo() override;
    bool CheckGroupDiscussBlocking() override;
    ChatLineKind ChatLineKindFor(const ChatLineOptions& options) override;
    void RefreshAcl() override;

    // Features (ILiveRoomManager and IRoomHost).
    IRoomEntry& Entry() override { return *entry_; }
    IRoomOnAir& OnAir() override { return *onAir_; }
    IRoomPicture& Picture() override { return *picture_; }
    IRoomMicLink& MicLink() override { return *micLink_; }
    IRoomDevices& Devices() override { return *devices_; }
    IRoomLeave& Leave() override { return *leave_; }
    IRoomShares& Shares() override { return *shares_; }
    IRoomCourseware& Courseware() override { return *courseware_; }
    IRoomCommerce& Commerce() override { return *commerce_; }
    IRoomExams& Exams() override { return *exams_; }
    IRoomMembers& Members() override { return *members_; }

    // IAclToken: each answers 0 or 1 from the current room and the signed-in user, asked afresh every time.
    int IsLow() override;
    int IsAnchor() override;
    int IsGuest() override;
    int IsAdmin() override;
    int IsMultiAnchor() override;
    int IsNoLive() override;
    int IsSelfLive() override;
    int IsOtherLive() override;
    int IsHalden() override;
    int IsSchoolLive() override;
    int IsAllowCharged() override;
    int IsAllowYuntx() override;
    int IsAudioMode() override;
    int IsRoomMute() override;
    int IsCompanyLimit() override;
    int IsLiveAnswerPass() override;
    int IsLiveAnswerBattle() override;
    int IsFerrand() override;
    int IsCorvel() override;
    int IsPasswordRoom() override;
    int IsAuthRole() override;

    // What the room windows read.
    IRoomView* GetMainWnd() const { return m_pMainWnd; }

    // The handler names of the bindings, by subscription number (1-based).
    static const char* SubscriptionName(int n);

private:
    friend class LiveRoomManagerTestPeer;

    // IRoomHost: what the room's features reach of the controller.
    const RoomServices& Services() const override { return svc_; }
    IRoomView* View() const override { return m_pMainWnd; }
    bool IsBusy() const override { return m_bBusy; }
    void SetBusy(bool busy) override { m_bBusy = busy; }
    // Needed by RoomCommerce.
    bool IsPausing() const override { return leave_->IsPausing(); }
    void PauseRoom(ResultCallback done, PauseReason reason) override {
        leave_->PauseLiveRoomInner(std::move(done), reason);
    }
    // Needed by RoomExams.
    int UndoExamCount() override { return onAir_->GetUndoExamCount(); }
    int UndoQueCount() override { return onAir_->GetUndoQueCount(); }
    // Needed by RoomMembers (RefreshAcl and IsFerrand are the controller's own, above).
    AssistantWnd* AssistantWindow() const override { return onAir_->OpenAssistant(); }
    void CloseRoomWindows(bool leave) override { leave_->CloseWindows(leave); }
    void LeaveRemovedRoom(ResultCallback done) override { leave_->PauseLiveRoomInner(std::move(done), Pause_Normal); }
    void RefreshCoursewareButton() override { courseware_->UpdateCoursewareButton(); }
    const char* RoleNameOf(int identity) const override { return RoleName(identity); }
    // Needed by RoomOnAir.
    void ShowDeviceFailureBox(int code) override;
    void ResetGroupStatus() override { m_groupStatus = -1; }
    void ClearCallNameRunning() override { micLink_->EndCallPick(); }
    void ResetGoldBoxType() override { commerce_->ResetGoldBoxType(); }
    void EnableCoursewareStartShow(bool enable) override;
    PreviewDialog* OpenPreview() const override { return m_pPreviewDlg; }
    MyMsgBox* ConfirmBox() const override { return m_pMsgBox2.get(); }
    MyMsgBox* NoticeBox(bool create) override;
    // Needed by RoomPicture.
    int DocShareMode() const override { return courseware_->DocShareMode(); }
    // The room entry's forwards into RoomPicture.
    void OpenHeldRemoteStreams() override;
    void StartCpuMonitor() override;

    // Needed by RoomEntry (IRoomHost).
    bool RoomEntered() const override { return m_bRoomEntered; }
    void SetRoomEntered(bool entered) override { m_bRoomEntered = entered; }
    bool IsOpeningDevices() const override { return devices_->IsOpeningDevices(); }
    bool IsApplyPending() const override { return onAir_->IsApplyPending(); }
    void ClearApplyPending() override { onAir_->ClearApplyPending(false); }
    bool IsSpeedTesting() const override { return devices_->IsSpeedTesting(); }
    void ResetDocShareMode() override { courseware_->ResetDocShareMode(); }
    void SetSettingWnd(MainSettingWnd* wnd) override { m_pSettingWnd = wnd; }
    void SetPreviewDlg(PreviewDialog* dlg) override { m_pPreviewDlg = dlg; }
    unsigned PreviewDeviceFlags() const override { return devices_->PreviewFlags(); }
    std::function<void(int)> PreviewNetworkAnswer() override { return devices_->PreviewNetworkChoice(); }
    void OfferRatingBeforeLeave(ChatRoomDetail& room) override {
        if (commerce_->IsRatingDue(room)) commerce_->ShowRateDialog(&room);
    }
    void LeaveRoom(ResultCallback done, PauseReason reason) override {
        leave_->PauseLiveRoomInner(std::move(done), reason);
    }
    void StopOwnPlay(ResultCallback done, PauseReason reason) override {
        leave_->StopPlaySelfInner(std::move(done), reason);
    }
    void ShowFailureBoxThen(const std::wstring& text, ResultCallback followUp) override {
        devices_->ShowFailureBox(text, std::move(followUp));
    }
    void PrepareOnLive(int kind, ResultCallback done) override { entry_->PrepareOnLive(kind, std::move(done)); }
    void StopPlaySelf(bool ask, ResultCallback done) override { leave_->StopPlaySelf(ask, std::move(done)); }
    void OpenLiveRoom(const std::string& roomId, const std::string& passCode, bool mainWndReady, bool quitOnFailure,
                      ResultCallback done) override {
        entry_->OpenLiveRoom(roomId, passCode, mainWndReady, quitOnFailure, std::move(done));
    }
    void CheckRealNameVerify(ResultCallback done, bool onlyWhenRequired) override {
        picture_->CheckRealNameVerify(std::move(done), onlyWhenRequired);
    }
    void OpenHeldStreams() override { picture_->OpenHeldRemoteStreams(); }
    void StartCpuWatch() override { picture_->StartCpuMonitor(); }
    // Needed by RoomMicLink.
    IMicLinkView* MicLinkView() const override;
    const char* RoleName(int identity) const override;
    // Hands `done` the local file of the avatar at `url` (the default picture when it fails), on the UI thread.
    void DownloadAvatar(const std::string& url, std::function<void(const std::string&)> done) override;
    void SetGroupStatus(int status) override { m_groupStatus = status; }

    // The class a handler is a member of: the controller or one of its features.
    template <class M>
    struct MemberOwner;
    template <class R, class C, class... P>
    struct MemberOwner<R (C::*)(P...)> {
        using type = C;
    };
    template <auto Member>
    using OwnerOf = typename MemberOwner<decltype(Member)>::type;

    // One binding: a distinct type per subscription number, so UnLoad removes exactly that handler from its list.
    // The handler is the controller's or a feature's (which the controller owns, so it lives as long).
    template <int N, auto Member>
    struct Bound {
        OwnerOf<Member>* self;
        template <class... A>
        void operator()(A&&... args) const {
            if constexpr (std::is_same_v<OwnerOf<Member>, LiveRoomManager>) self->thread_.Check();
            (self->*Member)(std::forward<A>(args)...);
        }
    };
    // A binding of an event fired on an SDK thread: copies the arguments into a task posted to the UI thread, where
    // the handler runs while the controller lives (`alive`).
    template <int N, auto Member>
    struct BoundPosted {
        OwnerOf<Member>* self;
        ITrd* trd;
        base::WeakToken::Ref alive;
        template <class... A>
        void operator()(A&&... args) const {
            auto task = [self = self, alive = alive, values = std::make_tuple(std::decay_t<A>(args)...)]() mutable {
                if (!alive.IsValid()) return;
                if constexpr (std::is_same_v<OwnerOf<Member>, LiveRoomManager>) self->thread_.Check();
                std::apply([self](auto&... a) { (self->*Member)(std::move(a)...); }, values);
            };
            PostFrom(trd, std::move(task), SubscriptionName(N));
        }
    };
    // Posts `task` to the UI thread through `trd` (runs it at once without one); logs a refused post with `name`.
    static void PostFrom(ITrd* trd, std::function<void()> task, const char* name);
    // Binds (on) or drops (off) every subscription in table order.
    void Wire(bool on);
    // Calls `done` unless it is empty.
    static void Complete(const ResultCallback& done, int code, const std::string& text);

    ChatRoomDetail* CurRoom() const override;
    // The current presenter's id ("" when nobody presents or no room is open).
    std::string LiveAnchorId(const ChatRoomDetail& room) const override;
    std::string SelfId() const override;
    bool IsPlainViewer() const override;

    void RestoreMicVolume() override { shares_->RestoreMicVolume(); }
    void RestoreMicVolume(bool logged) override;
    void ShowShareBox(const wchar_t* text) override { shares_->ShowShareBox(text); }
    // Runs `task` on the UI thread in a later turn, after what is queued there already.
    void PostUi(std::function<void()> task, std::source_location from = std::source_location::current()) override;

    void CheckDevicesList(int what, ResultCallback done) override { devices_->CheckDevicesList(what, std::move(done)); }
    void OpenDevices(int flags, ResultCallback done) override { devices_->OpenDevices(flags, std::move(done)); }
    void CloseDevices(int flags, ResultCallback done) override { devices_->CloseDevices(flags, std::move(done)); }
    void ShowFailureBox(const std::wstring& text, ResultCallback followUp) override {
        devices_->ShowFailureBox(text, std::move(followUp));
    }
    // The main window made (or found) hidden and prepared as ShowMainWnd does, without the home page and the list.
    void PrepareHiddenMainWnd() override;

    void PauseLiveRoomInner(ResultCallback done, PauseReason reason) override {
        leave_->PauseLiveRoomInner(std::move(done), reason);
    }
    // Shows `text` in the controller's reusable one-button box, owned by the main window.
    bool IsRatingOwed(const ChatRoomDetail& room) const override { return commerce_->IsRatingOwed(room); }
    bool IsRatingDue(const ChatRoomDetail& room) const override { return commerce_->IsRatingDue(room); }
    void ShowRateDialog(ChatRoomDetail* room) override { commerce_->ShowRateDialog(room); }
    void CloseLuckDraw() override { commerce_->CloseLuckDraw(); }
    void ShowReusableBox(const std::wstring& text) override;
    // What the leave reaches of the rest of the room (IRoomHost).
    ILeaveView* LeaveView() const override { return m_pMainWnd ? &m_pMainWnd->LeaveView() : nullptr; }
    void ForgetRoomOnLeave() override;
    void EndCallNameRun() override { micLink_->EndCallPick(); }
    void CancelConfirmBox() override;
    void ClosePreviewDlg() override;
    void CloseCoursewareMgr() override;
    MainSettingWnd* SettingWnd() const override { return m_pSettingWnd; }
    int GroupStatus() const override { return m_groupStatus; }
    bool HasCoursewareWnd() const override { return courseware_->IsMgrWndOpen(); }
    PreviewDialog* PreviewDlg() const override { return m_pPreviewDlg; }

    void StopPlaySelfInner(ResultCallback done, PauseReason reason) override {
        leave_->StopPlaySelfInner(std::move(done), reason);
    }
    void CloseWindows(bool leave) override { leave_->CloseWindows(leave); }
    void ShareOff(ResultCallback done) override { shares_->ShareOff(std::move(done)); }
    void ShareMediaFileOff(ResultCallback done) override { shares_->ShareMediaFileOff(std::move(done)); }
    void ShareWhiteBoardOff(ResultCallback done) override { courseware_->ShareWhiteBoardOff(std::move(done)); }
    void SetMediaSharing(bool sharing) override { shares_->SetMediaSharing(sharing); }
    void SetPushMedia(bool push) override { shares_->SetPushMedia(push); }
    void StopLinkMic(const std::string& userId, ResultCallback done) override {
        micLink_->StopLinkMic(userId, std::move(done));
    }
    void ViewerStopPlayLocal(const std::string& roomId, PreparePlayUser seat, ResultCallback done,
                             PauseReason reason) override {
        micLink_->ViewerStopPlayLocal(roomId, std::move(seat), std::move(done), reason);
    }

    // ---- The media share's progress timer ----
    void StartMediaTimer() override;
    void StopMediaTimer() override;

    // ---- A share whose push broke, media-share status and frames (LiveRoomNotices.cpp) ----
    // Every video frame the media service hands to the UI: to the one window that shows it.
    void OnVideoDataIncoming(USR_FRAMEVIDEO* frame);

    void OpenQuestionnairePage(const std::string& queId, const std::string& title) override {
        exams_->OpenQuestionnairePage(queId, title);
    }
    void OpenExamPageNoCallback(const std::string& examId, const std::string& examName) override {
        exams_->OpenExamPageNoCallback(examId, examName);
    }

    void OnSignInSwitched(const std::string& roomId, bool open) override { exams_->OnSignInSwitched(roomId, open); }
    // Handlers written here.
    void OnAclObjectCreated(IWnd* wnd, IAclObject* object);
    void OnStreamInfo(std::string userId, int kind, int quality);
    void OnMainWndDestroyed();

    struct MainWndDestroyed {
        LiveRoomManager* self;
        void operator()() const { self->OnMainWndDestroyed(); }
    };

    base::ThreadChecker thread_;

    bool m_bBusy = false;
    bool m_bRoomEntered = false;

    RoomServices svc_;
    // The features, each made with the controller as its host and living as long.
    std::unique_ptr<RoomOnAir> onAir_;
    std::unique_ptr<RoomPicture> picture_;
    std::unique_ptr<RoomMicLink> micLink_;
    std::unique_ptr<RoomShares> shares_;          // the screen and media shares; from construction to destruction
    std::unique_ptr<RoomCourseware> courseware_;  // the courseware and whiteboard; from construction to destruction

    IRoomView* m_pMainWnd = nullptr;
    // The secondary windows the controller opened itself, each cleared when its window is destroyed.
    MainSettingWnd* m_pSettingWnd = nullptr;
    PreviewDialog* m_pPreviewDlg = nullptr;
    std::unique_ptr<MyMsgBox> m_pMsgBox2;
    std::unique_ptr<MyMsgBox> m_pMsgBox;
    int m_groupStatus = -1;
    bool m_bLoaded = false;
    // The room's features, made with the controller and living as long.
    std::unique_ptr<RoomCommerce> commerce_;
    std::unique_ptr<RoomExams> exams_;      // from construction to destruction
    std::unique_ptr<RoomMembers> members_;  // from construction to destruction
    // The features.
    std::unique_ptr<RoomLeave> leave_;
    std::unique_ptr<RoomDevices> devices_;
    std::unique_ptr<RoomEntry> entry_;  // the live list and the way into a room; from construction to destruction
    base::WeakToken alive_;             // last: completions check it before touching the controller
};
