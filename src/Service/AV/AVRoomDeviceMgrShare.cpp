// The room device manager's shares: the whole screen or a region of it, one window, a courseware or whiteboard
// document window (pushed as a window stream) and a media file, with the media file's playback controls. Opening a
// screen, window or document puts the room role in force, opens the source on the AV thread and starts its push
// through the service; the closes stop the push through the service and close the source on the AV thread.
#include <cinttypes>
#include <optional>
#include <string>
#include <utility>

#include "Service/AV/AVRoomDeviceMgr.h"
#include "Service/AV/AVService.h"
#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVRoomDeviceMgr";
constexpr char kLogScreenListEmpty[] = "share screen list empty!";
constexpr char kLogOpenScreen[] = "AVRoomDeviceMgr Open Screen share screen code:(%d)!";
constexpr char kLogWindowListEmpty[] = "open window error, windowInfoList is empty!";
// PRIXPTR matches a pointer-sized integer in both 32-bit and 64-bit builds, so a handle is not cut
// short in the log.
constexpr char kLogOpenWindow[] = "open window. hwnd:0x%" PRIXPTR;
constexpr char kLogOpenWindowMissing[] = "open window fail. hwnd:0x%" PRIXPTR;
constexpr char kLogOpenWindowFailed[] = "AVRoomDeviceMgr open window code (%d)";
constexpr char kLogOpenDoc[] = "open doc window. hwnd:0x%" PRIXPTR;
constexpr char kLogOpenDocFailed[] = "AVRoomDeviceMgr open doc window code (%d)";
constexpr char kLogDocPushed[] = "AVRoomDeviceMgr Start push doc windows code:%d!";
constexpr char kLogCloseScreen[] = "AVRoomDeviceMgr Close Screen share screen!";
constexpr char kLogCloseScreenStep[] = "AVRoomDeviceMgr Close Screen share stop push screen '%s',code=%d,(%s) ,flag=%d";
constexpr char kLogCloseWindowStep[] = "close WINDOW stream 0x%" PRIXPTR "(%s) DocBoard:%d ec=%d(%s)";
constexpr char kLogCloseWindow[] = "close WINDOW 0x%" PRIXPTR "(%s) flag:%d";
constexpr char kLogNothingOpen[] = "NOT select device!";
constexpr char kLogShareMedia[] = "Share Media File ret:%d, file_path:%s!";
constexpr char kLogMediaProgress[] = "open media share current_seconds:%d,total_seconds:%d!";
constexpr char kLogCloseMedia[] = "Close Media Share!";
constexpr char kLogMediaPushStopped[] = "Stop Push Media Stream code (%d)!";
constexpr char kLogUnshareMedia[] = "Un Share Media File code (%d)!";

constexpr char kTextScreenListEmpty[] = "screen list empty";
constexpr char kTextOpenScreenFailed[] = "open screen faild";
constexpr char kTextNoWindow[] = "open window error, NOT select window!";
constexpr char kTextWindowMissing[] = "window hwnd error, NOT the hwnd window!";
constexpr char kTextOpenWindowFailed[] = "open window !";
constexpr char kTextOpenDocFailed[] = "open doc window !";
constexpr char kTextCloseScreen[] = "close screen stream";
constexpr char kTextCloseWindow[] = "close window stream.";
constexpr char kTextNothingOpen[] = "not open device";
constexpr char kTextMediaOpened[] = "open media file success";
constexpr char kTextMediaFailed[] = "open media share failed";
constexpr char kTextPaused[] = "Pause media file";
constexpr char kTextMediaNotOpen[] = "meida file not open";
constexpr char kTextMediaInUse[] = "close media file error ,media file is using...";
constexpr char kTextMediaClosed[] = "close media file info";
constexpr char kTextNoSdk[] = "sdk context not created";

constexpr int kKindScreen = NS_VelkanliveSdk::AV_DEVICE_SCREEN;
constexpr int kKindWindow = NS_VelkanliveSdk::AV_DEVICE_WINDOW;
// Handed to the SDK for screens and for document windows; openWindowShare takes no such value
// here.
constexpr int kShareFps = 10;
constexpr int kDocWindowFlag = 1;
constexpr int kNotOpen = 9101;
// Compared with the SDK's close result and also handed to the caller unchanged.
constexpr int kMediaInUse = 9151;
constexpr int kStreamDisconnected = NS_VelkanliveSdk::SdkCode::kStreamDisconnected;

// Calling an empty std::function throws, so answers with an optional callback go through this
// test.
void Answer(const ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}

// Stands in as the callback for a close whose outcome nobody waits for.
void NoAnswer(int, std::string) {}

}  // namespace

// Brings an answer that may arrive on another thread back to the AV thread, where the share
// members are read and changed. Code and text are copied into the task, since the caller's values
// end with the call.
ResultCallback AVRoomDeviceMgr::AnswerOnAv(ResultCallback done) {
    return [this, done = std::move(done)](int code, std::string text) {
        PostToAv([done, code, text] { Answer(done, code, text); });
    };
}

// ----- screen

void AVRoomDeviceMgr::OpenScreenshare(const AVRect* region, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    std::list<AVDeviceInfo> screens = FetchDevices(kKindScreen);
    // Checked before the role change, so a machine with no screen to offer leaves the role as it
    // is.
    if (screens.empty()) {
        VKLOG_ERROR(kTag, "%s", kLogScreenListEmpty);
        Answer(done, -1, kTextScreenListEmpty);
        return;
    }
    // The region is copied here: the caller's record need not outlive the call.
    std::optional<AVRect> kept;
    if (region != nullptr) kept = *region;
    // The first screen in the list is the one shared, even when there are several. Its id is
    // copied into the callback because the local list is gone by the time a queued role change
    // answers.
    ChangeRole(m_pRoomRole, [this, kept, screenId = screens.front().id, done](int code, std::string message) {
        if (code != 0) {
            Answer(done, code, message);
            return;
        }
        // The pointer leads into the callback's own copy of the region, which is enough because
        // OpenScreenStep reads it before returning and does not keep it.
        OpenScreenStep(kept ? &*kept : nullptr, screenId, done);
    });
}

void AVRoomDeviceMgr::OpenScreenStep(const AVRect* region, const std::string& screenId, const ResultCallback& done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (sdk == nullptr) {
        Answer(done, -1, kTextNoSdk);
        return;
    }
    // Without a region a value-initialised record takes its place, so a single call serves both
    // the whole screen and a part of it.
    const AVRect whole{};
    const AVRect& r = region ? *region : whole;
    const int code = sdk->openScreenShare(screenId.c_str(), r.left, r.top, r.right, r.bottom, kShareFps);
    VKLOG_INFO(kTag, kLogOpenScreen, code);
    if (code != 0) {
        Answer(done, code, kTextOpenScreenFailed);
        return;
    }
    // Set only once the SDK has opened the screen, and before the push starts: CloseScreenshare
    // recognises an open screen by this id being non-empty, and a failed start has to be able to
    // find it.
    m_screenId = screenId;
    // The frame callback gets the service as its user data, not this manager.
    sdk->setScreenCallBack(m_screenId.c_str(), &AVService::LocalScreensharePreviewCallback, m_pAVService);
    // A failed start closes the screen again (StartPushScreenStream).
    m_pAVService->StartPushScreenStream(AnswerOnAv(done));
}

// ----- window

void AVRoomDeviceMgr::OpenScreenshare(AVWindow window, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    std::list<AVDeviceInfo> windows = FetchDevices(kKindWindow);
    if (windows.empty()) {
        VKLOG_ERROR(kTag, "%s", kLogWindowListEmpty);
        Answer(done, -1, kTextNoWindow);
        return;
    }
    VKLOG_INFO(kTag, kLogOpenWindow, window);
    // Points into the local list, so it is valid only until this method returns.
    const AVDeviceInfo* found = nullptr;
    for (const auto& record : windows) {
        if (record.handle == window) {
            found = &record;
            break;
        }
    }
    // A handle that is not among the SDK's windows is refused here, before the role is changed or
    // an already shared window is closed.
    if (found == nullptr) {
        VKLOG_ERROR(kTag, kLogOpenWindowMissing, window);
        Answer(done, -1, kTextWindowMissing);
        return;
    }
    // The whole record is copied because the list it comes from does not outlive this call, while
    // the role change may be queued behind others.
    ChangeRole(m_pRoomRole, [this, record = *found, done](int code, std::string message) {
        if (code != 0) {
            Answer(done, code, message);
            return;
        }
        OpenWindowStep(record, done);
    });
}

void AVRoomDeviceMgr::OpenWindowStep(const AVDeviceInfo& window, const ResultCallback& done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (sdk == nullptr) {
        Answer(done, -1, kTextNoSdk);
        return;
    }
    // A window shared before is closed first; that close's answer does not matter.
    sdk->closeWindowShare(window.handle);
    const int code = sdk->openWindowShare(window.handle, 0);
    if (code != 0) {
        VKLOG_ERROR(kTag, kLogOpenWindowFailed, code);
        Answer(done, code, kTextOpenWindowFailed);
        return;
    }
    // The SDK's callback calls use the id and its open and close calls use the handle, so both are
    // kept until the close.
    m_windowId = window.id;
    // A non-zero handle is what tells CloseScreenshare that a window or document is open.
    m_hShareWnd = window.handle;
    sdk->setWindowCallBack(m_windowId.c_str(), &AVService::LocalScreensharePreviewCallback, m_pAVService);
    // A failed start other than a broken stream closes the window again (StartPushWindowStream).
    m_pAVService->StartPushWindowStream(AnswerOnAv(done));
}

// ----- document

void AVRoomDeviceMgr::OpenShareDoc(AVWindow window, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    VKLOG_INFO(kTag, kLogOpenDoc, window);
    // The handle is not looked up in the window list, unlike in the window share; an unusable one
    // shows up as a failure of the SDK's openWindow.
    ChangeRole(m_pRoomRole, [this, window, done](int code, std::string message) {
        if (code != 0) {
            Answer(done, code, message);
            return;
        }
        OpenDocStep(window, done);
    });
}

void AVRoomDeviceMgr::OpenDocStep(AVWindow window, const ResultCallback& done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (sdk == nullptr) {
        Answer(done, -1, kTextNoSdk);
        return;
    }
    // Closes an earlier opening of the same window first; the result is ignored, as there may have
    // been none.
    sdk->closeWindow(window);
    const int code = sdk->openWindow(window, kDocWindowFlag, kShareFps);
    if (code != 0) {
        VKLOG_ERROR(kTag, kLogOpenDocFailed, code);
        Answer(done, code, kTextOpenDocFailed);
        return;
    }
    // Makes CloseWindowStep use closeWindow, the partner of the openWindow call above, in place of
    // closeWindowShare.
    m_bDocBoard = true;
    // There is no device record to take an id from, so the handle in decimal serves as one. A
    // handle logged as 0x1234 gets the id "4660".
    m_windowId = std::to_string(window);
    m_hShareWnd = window;
    // The document's pictures go to the viewers only: no local frames.
    sdk->setWindowCallBack(m_windowId.c_str(), nullptr, nullptr);
    // The callback is wrapped by AnswerOnAv, so it runs as an AV thread task and may change the
    // members directly.
    m_pAVService->StartPushWindowStream(AnswerOnAv([this, window, done](int code, std::string message) {
        VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
        VKLOG_INFO(kTag, kLogDocPushed, code);
        // Success marks the push as running until a close resets it. On failure the handle is
        // compared as well: if the window has been closed meanwhile the member is 0, and if
        // another was opened it differs, so a late answer closes neither.
        if (code == 0) {
            m_bStartSecondPush = true;
        } else if (code != kStreamDisconnected && m_hShareWnd == window) {
            // The manager's own start closes the window on such a failure; this close only runs when that one has
            // not (a refusal of the service before the push reached the manager).
            CloseScreenshare(NoAnswer);
        }
        Answer(done, code, message);
    }));
}

// ----- closing the screen, window or document

void AVRoomDeviceMgr::CloseScreenshare(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    // One call closes one source, and the screen comes first. If a window were open as well, it
    // would take a second call to close it.
    if (!m_screenId.empty()) {
        VKLOG_INFO(kTag, "%s", kLogCloseScreen);
        // The SDK source is closed only after the push has answered its stop, and it is closed
        // whatever that answer was; the stop's code is carried along for the log alone.
        m_pAVService->StopPushScreenStream(
            [this, done](int code, std::string) { PostToAv([this, code, done] { CloseScreenStep(code, done); }); });
        return;
    }
    if (m_hShareWnd != 0) {
        // The member is not copied into the callback: CloseWindowStep reads the handle again when
        // it runs, so a window closed in between is noticed.
        m_pAVService->StopPushWindowStream([this, done](int code, std::string text) {
            PostToAv([this, code, text, done] { CloseWindowStep(code, text, done); });
        });
        return;
    }
    VKLOG_ERROR(kTag, "%s", kLogNothingOpen);
    Answer(done, -1, kTextNothingOpen);
}

void AVRoomDeviceMgr::CloseScreenStep(int stopCode, const ResultCallback& done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    // Stays -1 when the SDK is missing or when an earlier close has already cleared the id, so the
    // second of two overlapping closes answers -1 without calling the SDK.
    int code = -1;
    if (sdk != nullptr && !m_screenId.empty()) {
        // The frame callback is taken off before the screen is closed, while the id is still
        // known.
        sdk->setScreenCallBack(m_screenId.c_str(), nullptr, nullptr);
        code = sdk->closeScreenShare(m_screenId.c_str());
    }
    if (code != 0) {
        VKLOG_ERROR(kTag, kLogCloseScreenStep, m_screenId.c_str(), stopCode, kTextCloseScreen, code);
    } else {
        VKLOG_INFO(kTag, kLogCloseScreenStep, m_screenId.c_str(), stopCode, kTextCloseScreen, code);
    }
    // Cleared even when the SDK's close failed, so a later CloseScreenshare will not try this
    // screen again. It has to come after the SDK calls and the log, which still need the id.
    m_screenId.clear();
    m_bStartSecondPush = false;
    // The service keeps a push state of its own, which is reset together with the manager's flag.
    // The caller is answered last, so a callback that opens the next share starts from cleared
    // state.
    m_pAVService->SetSecondPushState(0);
    Answer(done, code, kTextCloseScreen);
}

// The stop's code and text are only logged. The caller gets the result of closing the window
// itself, or -1 when there was no SDK or no window left to close.
void AVRoomDeviceMgr::CloseWindowStep(int stopCode, const std::string& stopText, const ResultCallback& done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    VKLOG_INFO(kTag, kLogCloseWindowStep, m_hShareWnd, m_windowId.c_str(), m_bDocBoard ? 1 : 0, stopCode,
               stopText.c_str());
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    int code = -1;
    if (sdk != nullptr && m_hShareWnd != 0) {
        sdk->setWindowCallBack(m_windowId.c_str(), nullptr, nullptr);
        // The close call must match the call that opened the window: openWindow for documents,
        // openWindowShare for the others.
        code = m_bDocBoard ? sdk->closeWindow(m_hShareWnd) : sdk->closeWindowShare(m_hShareWnd);
    }
    VKLOG_INFO(kTag, kLogCloseWindow, m_hShareWnd, m_windowId.c_str(), code);
    // These resets follow the last use of the id, the handle and the document flag, and are made
    // even if the close failed, which leaves the manager ready for another open.
    m_bDocBoard = false;
    m_windowId.clear();
    m_hShareWnd = 0;
    m_bStartSecondPush = false;
    m_pAVService->SetSecondPushState(0);
    Answer(done, code, kTextCloseWindow);
}

// ----- media file

void AVRoomDeviceMgr::OpenMediaShare(std::string path, bool, MediaCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    // A missing SDK is folded into code -1, so one branch handles both failures. The caller gets
    // -1 and a duration of 0 in either case; the SDK's own code appears only in the log.
    const int code =
        sdk ? sdk->ShareMediaFile(path.c_str(), false, &AVService::LocalMediashareStatusCallback, m_pAVService) : -1;
    if (code != 0) {
        VKLOG_ERROR(kTag, kLogShareMedia, code, path.c_str());
        if (done) done(-1, kTextMediaFailed, 0);
        return;
    }
    VKLOG_INFO(kTag, kLogShareMedia, code, path.c_str());
    // From here on the file counts as open: seeking and closing test this path for being
    // non-empty.
    m_mediaFile = path;
    // The position is read for the log only, while the duration also goes to the caller.
    const int position = sdk->GetMediaFilePosition();
    const int duration = sdk->GetMediaFileDuration();
    VKLOG_INFO(kTag, kLogMediaProgress, position, duration);
    // Registered under the path, so the close has to remove it under the same path, which
    // m_mediaFile preserves.
    sdk->setMediaFileVideoFrameCallBack(path.c_str(), &AVService::LocalMediasharePreviewCallback, m_pAVService);
    if (done) done(0, kTextMediaOpened, duration);
}

// The code here is 1 when the file was paused and 0 when it was not, which differs from the opens
// and closes, where 0 is success.
void AVRoomDeviceMgr::PauseMediaShare(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    const bool paused = sdk != nullptr && sdk->PauseShareMediaFile();
    Answer(done, paused ? 1 : 0, kTextPaused);
}

bool AVRoomDeviceMgr::ResumeMediaShare() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    return sdk != nullptr && sdk->ResumeShareMediaFile();
}

// True says that a file was open and the request was handed to the SDK; the position is passed on
// without a range check here.
bool AVRoomDeviceMgr::SetMediaSharePos(int position) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    if (m_mediaFile.empty() || sdk == nullptr) return false;
    sdk->SetMediaFilePosition(m_mediaFile.c_str(), position);
    return true;
}

// Only forwards to the service and has no AV thread check, unlike its neighbours. Without a
// service it returns false and leaves both outputs as they were.
bool AVRoomDeviceMgr::GetMediaShareProgress(int* position, int* duration) {
    return m_pAVService != nullptr && m_pAVService->GetMediaShareProgress(position, duration);
}

void AVRoomDeviceMgr::CloseMediaShare(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    VKLOG_INFO(kTag, "%s", kLogCloseMedia);
    if (m_mediaFile.empty()) {
        Answer(done, kNotOpen, kTextMediaNotOpen);
        return;
    }
    // Either mark is enough: the manager's own flag or a non-zero share push state in the service.
    // With neither, the file is closed within this call, with no stop to wait for.
    const bool pushing = m_bStartSecondPush || (m_pAVService && m_pAVService->GetSharePushState() != 0);
    if (pushing) {
        // The file is closed whatever the stop answered.
        StopPushMediaStream([this, done](int code, std::string) {
            PostToAv([this, code, done] {
                VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
                VKLOG_INFO(kTag, kLogMediaPushStopped, code);
                CloseMediaFileStep(done);
            });
        });
        return;
    }
    CloseMediaFileStep(done);
}

void AVRoomDeviceMgr::CloseMediaFileStep(const ResultCallback& done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    // Both push marks are reset before the checks below, so the early return leaves them cleared
    // too.
    m_bStartSecondPush = false;
    if (m_pAVService) m_pAVService->SetSecondPushState(0);
    NS_VelkanliveSdk::AvSdkByVK* sdk = Sdk();
    // Tested again because the stop may have taken time: if another close finished meanwhile, the
    // path is empty and this one answers kNotOpen.
    if (sdk == nullptr || m_mediaFile.empty()) {
        Answer(done, kNotOpen, kTextMediaNotOpen);
        return;
    }
    // The path is handed to two SDK calls and may be cleared only after both.
    const int code = sdk->CloseMediaFile(m_mediaFile.c_str());
    sdk->setMediaFileVideoFrameCallBack(m_mediaFile.c_str(), nullptr, nullptr);
    VKLOG_INFO(kTag, kLogUnshareMedia, code);
    // A file still in use stays open, in both branches, so that a later close can try again.
    if (code == kMediaInUse) {
        Answer(done, kMediaInUse, kTextMediaInUse);
        return;
    }
    // Apart from the in-use case, a failing close also forgets the file, and the caller learns of
    // it from the code.
    m_mediaFile.clear();
    Answer(done, code, kTextMediaClosed);
}
