// The controller's device windows before a live: the settings window outside a room, and the camera preview with
// the user's decision to go live directly or to apply for the microphone.
#include <memory>
#include <string>

#include "Manager/IWndManager.h"
#include "Manager/Room/RoomEntry.h"
#include "Manager/Room/RoomServices.h"
#include "Service/AV/IAVService.h"
#include "Service/AV/ICameraSettings.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/MainSettingWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/IRoomView.h"
#include "UI/previewdialog/PreviewDialog.h"
#include "Util/LaunchFlags.h"
#include "Util/Log.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr const char* kKeyCamera = "av.device.curCamera";

constexpr int kCompareOff = 0;
// Of the four codes here, 0, 10 and 1 travel through the completions: the user's start, a preview
// already open, and a camera or preview that failed. The last, 2, is the message box's answer that
// means waiting on.
constexpr int kResultStart = 0;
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

// Runs before a device window is set up and again when that window is destroyed, so the comparison
// does not stay on past either of them. Without the media service or its camera settings it does
// nothing.
void RoomEntry::CompareOff() {
    ICameraSettings* camera = host_.Services().av ? host_.Services().av->GetCameraSettings() : nullptr;
    if (camera) camera->SetMirrorDiff(kCompareOff);
}

void RoomEntry::OpenSettingWnd() {
    thread_.Check();
    IRoomView* view = host_.View();
    const win::HWND dialogOwner = view ? view->GetDialogOwner() : nullptr;
    // The gates run from the most general to the most specific: a live or busy room, a window
    // already open, a camera still being released, a media room not yet left. Each one that stops
    // the call ends it before any window is made.
    if (host_.IsBusy() || host_.CurRoom()) {
        MyMsgBox::Show(dialogOwner, kTextInLive, L"", 0);
        return;
    }
    // The kept pointer is what makes a second click bring back the same window. It is cleared by
    // the destroy handler below, so it must not be kept anywhere that handler does not reach.
    if (MainSettingWnd* open = host_.SettingWnd()) {
        open->ShowWindow(win::SW_SHOW);
        return;
    }
    // A closing window still holds the camera.
    if (!MainSettingWnd::IsCameraReleased()) {
        MyMsgBox::Show(view ? view->GetHwnd() : nullptr, kTextReleasing, L"", 0);
        return;
    }
    if (host_.Services().av && host_.Services().av->GetRoomState() != AV_ROOM_EXIT_OK) {
        MyMsgBox::Show(dialogOwner, kTextAvBusy, L"", 0);
        return;
    }
    CompareOff();
    if (!host_.Services().wndManager) return;
    MainSettingWnd* wnd = IWndManager::GetOrCreate<MainSettingWnd>(host_.Services().wndManager, dialogOwner);
    // Stored before the null test, so a failed creation leaves the host with null and the next
    // call tries again.
    host_.SetSettingWnd(wnd);
    if (!wnd) return;
    if (host_.Services().userSession) host_.Services().userSession->QueryGreenScreenList();
    wnd->destroyHandlers += [this, alive = alive_.Token()] {
        // The token is tested first because the handler reaches the host through this object,
        // which may be gone by the time the window is destroyed.
        if (!alive.IsValid()) return;
        host_.SetSettingWnd(nullptr);
        CompareOff();
    };
}

// Opens the camera first and the preview only from the camera's reply, so `done` waits for the
// user's decision in the dialog. The early exits answer at once: 10 when a preview is open, 1 when
// there is no media service.
void RoomEntry::PrepareOnLive(int applyMode, ResultCallback done) {
    thread_.Check();
    // A preview already shows: the user decides there; the caller stops without a message.
    if (host_.PreviewDlg()) return Complete(done, kPreviewOpen, "");
    if (!host_.Services().av) return Complete(done, kCameraFailed, kTextCameraFailed);
    ConfigStore* global = host_.Services().config ? host_.Services().config->GlobalStore() : nullptr;
    // A missing store and a missing key both give an empty id. The flag passed next to it in the
    // call below is then true; with a stored id it is false.
    const std::string cameraId = global ? global->Find(kKeyCamera, "") : "";
    host_.Services().av->OpenCamera2(
        cameraId, cameraId.empty(),
        [this, applyMode, done, alive = alive_.Token()](int code, std::string, std::string) {
            if (!alive.IsValid()) return;
            // The service's own code and texts are dropped here, so the caller sees the same code
            // 1 and the same message for each way the camera can fail.
            if (code != 0) return Complete(done, kCameraFailed, kTextCameraFailed);
            ShowPreview(applyMode, done);
        });
}

void RoomEntry::ShowPreview(int applyMode, ResultCallback done) {
    thread_.Check();
    // A second call whose camera opened while the first one's preview came up.
    if (host_.PreviewDlg()) return Complete(done, kPreviewOpen, "");
    // Comes before the dialog is made, so the preview starts with the comparison off.
    CompareOff();
    IRoomView* view = host_.View();
    PreviewDialog* dlg =
        PreviewDialog::OpenFor(host_.Services().wndManager, view ? view->GetLiveRoomMaster() : nullptr);
    host_.SetPreviewDlg(dlg);
    if (!dlg) {
        VKLOG_ERROR(kTag, "%s", kLogPreviewFailed);
        // The camera was opened for this preview by PrepareOnLive, so it has to be closed again.
        // The completion waits for that close and carries an empty text, unlike the camera failure
        // above.
        host_.Services().av->CloseCamera2([done](int, const std::string&) { Complete(done, kCameraFailed, ""); });
        return;
    }
    // Clearing the host's pointer here is what lets a later PrepareOnLive through, since it turns
    // back while a preview is registered.
    dlg->destroyHandlers += [this, alive = alive_.Token()] {
        if (!alive.IsValid()) return;
        CompareOff();
        host_.SetPreviewDlg(nullptr);
    };
    if (host_.Services().userSession) host_.Services().userSession->QueryGreenScreenList();
    unsigned flags = host_.PreviewDeviceFlags();
    // The watchdog's relaunch does not wait for the speed test.
    if (EnvLaunchOnce) flags &= ~PreviewDialog::kSpeedTestRunning;
    // The dialog answers once the user decided; answers after that (its own close) change nothing.
    auto decided = std::make_shared<bool>(false);
    dlg->Open(
        applyMode, flags,
        [this, applyMode, done, decided, alive = alive_.Token()](int code, const std::string& text) {
            // Returning true tells the dialog that the matter is settled. The flag is shared, not
            // copied, because OnPreviewResult sets it while this callback can be entered again.
            if (!alive.IsValid() || *decided) return true;
            return OnPreviewResult(applyMode, code, text, decided, done);
        },
        host_.PreviewNetworkAnswer());
}

// Two checks can hold back a start: an application already pending and a speed test still running.
// Other codes skip both and go straight to closing the camera. While false is returned the
// decision stays open, so the user can press start again.
bool RoomEntry::OnPreviewResult(int applyMode, int code, const std::string& text, const std::shared_ptr<bool>& decided,
                                const ResultCallback& done) {
    thread_.Check();
    if (code == kResultStart && host_.IsApplyPending()) {
        PopupTip::Show(std::wstring(kTextApplied), PopupTip::kNormal, kToastMs, nullptr);
        return false;
    }
    if (code == kResultStart && host_.IsSpeedTesting()) {
        MyMsgBox box(1);
        PreviewDialog* preview = host_.PreviewDlg();
        // The box runs modally, so other events are handled while it is up. The second button's
        // label follows the mode: 0 shows the direct start, any other value shows the application
        // for the microphone.
        const int answer = box.DoModalWithButtons(preview ? preview->GetHwnd() : nullptr, kTextTestRunning, kTitleHint,
                                                  kButtonWait, applyMode != 0 ? kButtonApply : kButtonStart);
        // The dialog may have been closed while the question was shown, and answered then.
        if (*decided) return true;
        // Only the answer 2 goes back to the preview; other answers count as going on without the
        // speed test.
        if (answer == kWait) return false;
    }
    *decided = true;
    // With no media service there is no camera to wait for, so the dialog is closed and the caller
    // answered directly. The decision is already marked, so an answer caused by this close is
    // ignored.
    if (!host_.Services().av) {
        if (PreviewDialog* open = host_.PreviewDlg()) open->Close();
        Complete(done, code, text);
        return true;
    }
    // The user's code and text are carried through the close and its own result is ignored. The
    // caller is answered even if this object has gone meanwhile; only the dialog, reached through
    // the host, depends on the token.
    host_.Services().av->CloseCamera2([this, code, text, done, alive = alive_.Token()](int, const std::string&) {
        if (PreviewDialog* open = alive.IsValid() ? host_.PreviewDlg() : nullptr) open->Close();
        Complete(done, code, text);
    });
    return true;
}
