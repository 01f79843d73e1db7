// The controller's device windows before a live: the settings window outside a room, and the camera preview with
// the user's decision to go live directly or to apply for the microphone.
#include <memory>
#include <string>

#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
#include "Service/AV/IAVService.h"
#include "Service/AV/ICameraSettings.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/MainSettingWnd.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/previewdialog/PreviewDialog.h"
#include "Util/LaunchFlags.h"
#include "Util/Log.h"

namespace {

// Two windows use the camera before a live, and the checks here keep them from competing for it.
// PrepareOnLive opens the camera first and ShowPreview then builds the dialog on it; the dialog's
// answers go through OnPreviewResult, which either refuses and lets the user choose again or
// closes camera and dialog and completes the caller. Pointers to both windows are cleared by their
// destroy handlers, and the tests for an open window depend on that. The shared decided mark lets
// one answer through.
constexpr const char* kTag = "LiveRoom";
constexpr const char* kKeyCamera = "av.device.curCamera";

constexpr int kCompareOff = 0;
constexpr int kResultStart = 0;
// Separate from the failure code 1, so that the caller can stop quietly when a preview is already
// up.
constexpr int kPreviewOpen = 10;
constexpr int kCameraFailed = 1;
constexpr int kWait = 2;
constexpr int kToastMs = 1500;

constexpr const char* kTextCameraFailed = "打开摄像头失败";
constexpr const wchar_t* kTextApplied = L"您已提交过申请";
constexpr const wchar_t* kTextTestRunning = L"测速还未完成，是否继续等待";
constexpr const wchar_t* kTitleHint = L"提示";
constexpr const wchar_t* kButtonWait = L"再等一会";
constexpr const wchar_t* kButtonApply = L"申请上麦";
constexpr const wchar_t* kButtonStart = L"直接开播";

constexpr const wchar_t* kTextInLive = L"不能在直播中修改设置";
constexpr const wchar_t* kTextReleasing = L"处理中，请稍后";
constexpr const wchar_t* kTextAvBusy = L"数据处理中，请稍后重试…";

constexpr const char* kLogPreviewFailed = "preview dialog could not be made";

}  // namespace

// Called before either window opens and again when it is destroyed, so that a mirror difference
// set in one window does not carry over to the next use of the camera.
void LiveRoomManager::CompareOff() {
    ICameraSettings* camera = svc_.av ? svc_.av->GetCameraSettings() : nullptr;
    if (camera) camera->SetMirrorDiff(kCompareOff);
}

// The refusals come in order: a running or starting live, a window already open (which is just
// shown again), a camera not yet released, and an audio/video room not fully left. Only after
// these is a new window made.
void LiveRoomManager::OpenSettingWnd() {
    thread_.Check();
    const win::HWND dialogOwner = m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr;
    if (m_bBusy || CurRoom()) {
        MyMsgBox::Show(dialogOwner, kTextInLive, L"", 0);
        return;
    }
    if (m_pSettingWnd) {
        m_pSettingWnd->ShowWindow(win::SW_SHOW);
        return;
    }
    // A closing window still holds the camera.
    if (!MainSettingWnd::IsCameraReleased()) {
        MyMsgBox::Show(m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr, kTextReleasing, L"", 0);
        return;
    }
    if (svc_.av && svc_.av->GetRoomState() != AV_ROOM_EXIT_OK) {
        MyMsgBox::Show(dialogOwner, kTextAvBusy, L"", 0);
        return;
    }
    CompareOff();
    if (!svc_.wndManager) return;
    m_pSettingWnd = IWndManager::GetOrCreate<MainSettingWnd>(svc_.wndManager, dialogOwner);
    if (!m_pSettingWnd) return;
    if (svc_.userSession) svc_.userSession->QueryGreenScreenList();
    // Without this the pointer would outlive the window, and the next call would show a destroyed
    // one.
    m_pSettingWnd->destroyHandlers += [this, alive = alive_.Token()] {
        if (!alive.IsValid()) return;
        m_pSettingWnd = nullptr;
        CompareOff();
    };
}

// Answers 10 when a preview is already open and 1 when the camera cannot be opened; otherwise done
// waits for the user's decision in the dialog. If the manager is gone when the camera answers,
// done is not called.
void LiveRoomManager::PrepareOnLive(int applyMode, ResultCallback done) {
    thread_.Check();
    // A preview already shows: the user decides there; the caller stops without a message.
    if (m_pPreviewDlg) return Complete(done, kPreviewOpen, "");
    if (!svc_.av) return Complete(done, kCameraFailed, kTextCameraFailed);
    ConfigStore* global = svc_.config ? svc_.config->GlobalStore() : nullptr;
    const std::string cameraId = global ? global->Find(kKeyCamera, "") : "";
    // With no stored camera id the second argument is true; with a stored one it is false.
    svc_.av->OpenCamera2(cameraId, cameraId.empty(),
                         [this, applyMode, done, alive = alive_.Token()](int code, std::string, std::string) {
                             if (!alive.IsValid()) return;
                             if (code != 0) return Complete(done, kCameraFailed, kTextCameraFailed);
                             ShowPreview(applyMode, done);
                         });
}

void LiveRoomManager::ShowPreview(int applyMode, ResultCallback done) {
    thread_.Check();
    // A second call whose camera opened while the first one's preview came up.
    if (m_pPreviewDlg) return Complete(done, kPreviewOpen, "");
    CompareOff();
    m_pPreviewDlg = PreviewDialog::OpenFor(svc_.wndManager, m_pMainWnd ? m_pMainWnd->GetLiveRoomMaster() : nullptr);
    if (!m_pPreviewDlg) {
        VKLOG_ERROR(kTag, "%s", kLogPreviewFailed);
        // The camera was opened for this dialog, so it is closed again before the caller hears of
        // the failure. The text is empty here, unlike after a failed opening.
        svc_.av->CloseCamera2([done](int, const std::string&) { Complete(done, kCameraFailed, ""); });
        return;
    }
    // Registered before Open, so that a dialog destroyed early still clears the pointer.
    m_pPreviewDlg->destroyHandlers += [this, alive = alive_.Token()] {
        if (!alive.IsValid()) return;
        CompareOff();
        m_pPreviewDlg = nullptr;
    };
    if (svc_.userSession) svc_.userSession->QueryGreenScreenList();
    unsigned flags = PreviewFlags();
    // The watchdog's relaunch does not wait for the speed test.
    if (EnvLaunchOnce) flags &= ~PreviewDialog::kSpeedTestRunning;
    // The dialog answers once the user decided; answers after that (its own close) change nothing.
    auto decided = std::make_shared<bool>(false);
    m_pPreviewDlg->Open(
        applyMode, flags,
        [this, applyMode, done, decided, alive = alive_.Token()](int code, const std::string& text) {
            if (!alive.IsValid() || *decided) return true;
            return OnPreviewResult(applyMode, code, text, decided, done);
        },
        PreviewNetworkChoice());
}

// False means the answer was not accepted: decided stays unset and the dialog may answer again.
// True means the answer is settled or was settled before. The two checks apply only to code 0, so
// another code, such as one for giving up, passes straight to the closing steps.
bool LiveRoomManager::OnPreviewResult(int applyMode, int code, const std::string& text,
                                      const std::shared_ptr<bool>& decided, const ResultCallback& done) {
    thread_.Check();
    if (code == kResultStart && m_bApplyPending) {
        PopupTip::Show(std::wstring(kTextApplied), PopupTip::kNormal, kToastMs, nullptr);
        return false;
    }
    if (code == kResultStart && m_bSpeedTesting) {
        MyMsgBox box(1);
        // The second button names what happens next: 申请上麦 when applyMode is not 0, 直接开播 when it
        // is. Only the answer 2 goes back to waiting; any other one continues although the speed
        // test is still running.
        const int answer =
            box.DoModalWithButtons(m_pPreviewDlg ? m_pPreviewDlg->GetHwnd() : nullptr, kTextTestRunning, kTitleHint,
                                   kButtonWait, applyMode != 0 ? kButtonApply : kButtonStart);
        // The dialog may have been closed while the question was shown, and answered then.
        if (*decided) return true;
        if (answer == kWait) return false;
    }
    *decided = true;
    if (!svc_.av) {
        if (m_pPreviewDlg) m_pPreviewDlg->Close();
        Complete(done, code, text);
        return true;
    }
    // Camera first, then dialog, then the caller, so that whatever the caller starts finds the
    // preview camera closed. done runs even if the manager has gone meanwhile.
    svc_.av->CloseCamera2([this, code, text, done, alive = alive_.Token()](int, const std::string&) {
        if (alive.IsValid() && m_pPreviewDlg) m_pPreviewDlg->Close();
        Complete(done, code, text);
    });
    return true;
}
