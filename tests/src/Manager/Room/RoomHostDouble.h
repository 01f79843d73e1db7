// A controller double for a test of one feature of the room: every operation a feature may ask of its controller,
// inert (no effect, nothing answered, empty answers), and the sibling features absent (reaching one aborts). A test
// derives from it and overrides what its feature uses.
#pragma once

#include <cstdlib>
#include <functional>
#include <source_location>
#include <string>

#include "Manager/Room/IRoomHost.h"

// Supplies a default for each controller operation and keeps no state, so a derived double holds
// just the values its own test needs. Because setters drop their argument, a getter gives the same
// answer before and after its setter runs, and a test that depends on the change must override
// both. Members that return a pointer give null, while those that return a reference abort, since
// a reference has no empty value to give. Completion callbacks are discarded without being called,
// so a flow that continues in one stops there unless the test overrides that member.
class RoomHostDouble : public IRoomHost {
public:
    // Aborts like the sibling features do, so a feature that reads its services, even in its
    // constructor, needs this overridden first.
    const RoomServices& Services() const override { std::abort(); }
    IRoomView* View() const override { return nullptr; }
    // Null stands for having no current room; a test of behaviour inside a room overrides this
    // with a detail object that it owns and keeps alive.
    ChatRoomDetail* CurRoom() const override { return nullptr; }
    std::string LiveAnchorId(const ChatRoomDetail&) const override { return {}; }
    std::string SelfId() const override { return {}; }
    bool IsPlainViewer() const override { return false; }
    bool IsBusy() const override { return false; }
    // The flag is not stored: after SetBusy(true), IsBusy still returns false, so a guard against
    // re-entry built on the pair never closes here.
    void SetBusy(bool) override {}
    // The posted function is destroyed without running, neither now nor later. A test of deferred
    // work overrides this to run the function at once or to queue it.
    void PostUi(std::function<void()>, std::source_location) override {}
    IRoomEntry& Entry() override { std::abort(); }
    IRoomOnAir& OnAir() override { std::abort(); }
    IRoomPicture& Picture() override { std::abort(); }
    IRoomMicLink& MicLink() override { std::abort(); }
    IRoomDevices& Devices() override { std::abort(); }
    IRoomLeave& Leave() override { std::abort(); }
    IRoomShares& Shares() override { std::abort(); }
    IRoomCourseware& Courseware() override { std::abort(); }
    IRoomCommerce& Commerce() override { std::abort(); }
    IRoomExams& Exams() override { std::abort(); }
    IRoomMembers& Members() override { std::abort(); }
    bool IsPausing() const override { return false; }
    // Pausing completes for nobody: the callback is dropped, and IsPausing stays false throughout.
    void PauseRoom(std::function<void(int, const std::string&)>, PauseReason) override {}
    int UndoExamCount() override { return 0; }
    int UndoQueCount() override { return 0; }
    AssistantWnd* AssistantWindow() const override { return nullptr; }
    void CloseRoomWindows(bool) override {}
    void LeaveRemovedRoom(std::function<void(int, const std::string&)>) override {}
    void RefreshAcl() override {}
    void RefreshCoursewareButton() override {}
    int IsFerrand() override { return 0; }
    // Returns a null pointer and not an empty string, so building a std::string from the result is
    // undefined; override it wherever the feature puts the role into text.
    const char* RoleNameOf(int) const override { return nullptr; }
    ILeaveView* LeaveView() const override { return nullptr; }
    void SetMediaSharing(bool) override {}
    void SetPushMedia(bool) override {}
    void RestoreMicVolume() override {}
    // The user and the callback are taken by value and destroyed on return, so whatever the
    // callback captured is released straight away.
    void ViewerStopPlayLocal(const std::string&, PreparePlayUser, std::function<void(int, const std::string&)>,
                             PauseReason) override {}
    void ForgetRoomOnLeave() override {}
    void EndCallNameRun() override {}
    void CancelConfirmBox() override {}
    void CloseLuckDraw() override {}
    void ClosePreviewDlg() override {}
    void CloseCoursewareMgr() override {}
    bool IsRatingOwed(const ChatRoomDetail&) const override { return false; }
    bool IsRatingDue(const ChatRoomDetail&) const override { return false; }
    void ShowRateDialog(ChatRoomDetail*) override {}
    void ShowReusableBox(const std::wstring&) override {}
    MainSettingWnd* SettingWnd() const override { return nullptr; }
    // Stays 0 whatever SetGroupStatus or ResetGroupStatus is told, so a test that follows a status
    // change must store the value itself.
    int GroupStatus() const override { return 0; }
    bool HasCoursewareWnd() const override { return false; }
    PreviewDialog* PreviewDlg() const override { return nullptr; }
    void PrepareOnLive(int, std::function<void(int, const std::string&)>) override {}
    void CheckDevicesList(int, std::function<void(int, const std::string&)>) override {}
    // Reports neither success nor failure. To take a feature past this step, override it and
    // invoke the callback with the code under test.
    void OpenDevices(int, std::function<void(int, const std::string&)>) override {}
    void CloseDevices(int, std::function<void(int, const std::string&)>) override {}
    void ShowDeviceFailureBox(int) override {}
    void ShowFailureBox(const std::wstring&, std::function<void(int, const std::string&)>) override {}
    void PauseLiveRoomInner(std::function<void(int, const std::string&)>, PauseReason) override {}
    void StopPlaySelf(bool, std::function<void(int, const std::string&)>) override {}
    void CloseWindows(bool) override {}
    bool CheckGroupDiscussBlocking() override { return false; }
    // Overloads the version without arguments above. A derived class that overrides just one hides
    // the other for calls made through the derived type, though calls through the interface still
    // reach both.
    void RestoreMicVolume(bool) override {}
    void ResetGroupStatus() override {}
    void ClearCallNameRunning() override {}
    void ResetGoldBoxType() override {}
    void EnableCoursewareStartShow(bool) override {}
    PreviewDialog* OpenPreview() const override { return nullptr; }
    MyMsgBox* ConfirmBox() const override { return nullptr; }
    MyMsgBox* NoticeBox(bool) override { return nullptr; }
    void OnSignInSwitched(const std::string&, bool) override {}
    // The avatar callback never fires, so code waiting for a picture keeps whatever it showed
    // before.
    void DownloadAvatar(const std::string&, std::function<void(const std::string&)>) override {}
    void OpenQuestionnairePage(const std::string&, const std::string&) override {}
    void OpenExamPageNoCallback(const std::string&, const std::string&) override {}
    void ShareOff(std::function<void(int, const std::string&)>) override {}
    void ShareWhiteBoardOff(std::function<void(int, const std::string&)>) override {}
    void ShareMediaFileOff(std::function<void(int, const std::string&)>) override {}
    void ShowShareBox(const wchar_t*) override {}
    int DocShareMode() const override { return 0; }
    void StartMediaTimer() override {}
    void StopMediaTimer() override {}
    void StopPlaySelfInner(std::function<void(int, const std::string&)>, PauseReason) override {}
    void StopLinkMic(const std::string&, std::function<void(int, const std::string&)>) override {}
    void OpenLiveRoom(const std::string&, const std::string&, bool, bool,
                      std::function<void(int, const std::string&)>) override {}
    void OpenHeldRemoteStreams() override {}
    void StartCpuMonitor() override {}
    int IsCompanyLimit() override { return 0; }
    // Remains false even after SetRoomEntered(true), which keeps a feature on its path for a room
    // not yet entered.
    bool RoomEntered() const override { return false; }
    void SetRoomEntered(bool) override {}
    bool IsOpeningDevices() const override { return false; }
    bool IsApplyPending() const override { return false; }
    void ClearApplyPending() override {}
    bool IsSpeedTesting() const override { return false; }
    void ResetDocShareMode() override {}
    // The pointer is neither kept nor deleted, so ownership stays with the caller and SettingWnd
    // goes on returning null. SetPreviewDlg and PreviewDlg behave the same way.
    void SetSettingWnd(MainSettingWnd*) override {}
    void SetPreviewDlg(PreviewDialog*) override {}
    unsigned PreviewDeviceFlags() const override { return 0; }
    // The returned std::function is empty, and calling it throws std::bad_function_call, so
    // callers have to test it first.
    std::function<void(int)> PreviewNetworkAnswer() override { return {}; }
    void OfferRatingBeforeLeave(ChatRoomDetail&) override {}
    void LeaveRoom(std::function<void(int, const std::string&)>, PauseReason) override {}
    void StopOwnPlay(std::function<void(int, const std::string&)>, PauseReason) override {}
    void ShowFailureBoxThen(const std::wstring&, std::function<void(int, const std::string&)>) override {}
    void CheckRealNameVerify(std::function<void(int, const std::string&)>, bool) override {}
    void OpenHeldStreams() override {}
    void StartCpuWatch() override {}
    void PrepareHiddenMainWnd() override {}
    IMicLinkView* MicLinkView() const override { return nullptr; }
    const char* RoleName(int) const override { return nullptr; }
    void SetGroupStatus(int) override {}
};
