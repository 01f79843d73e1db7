// The audio/video service's media-file share: opening and closing the file (the share state's media value), pausing,
// resuming, seeking and reading its progress. Opening does not push the file; the caller starts the media push.
// A close the SDK answers 9151 (file still in use) keeps the file open, so that a second close can try again.
#include <memory>
#include <mutex>

#include "Module/InvokeResult.h"
#include "Service/AV/AVFirstAnswer.h"
#include "Service/AV/AVService.h"
#include "Service/Thread/ITrd.h"
#include "Util/Log.h"
#include "win/PathFileExists.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogOpenEnter[] = "m_rmState = %s m_shareState = %s";
constexpr char kLogOpenPath[] = "file_path = %s";
constexpr char kLogOpenDispatch[] = "OpenMediaShare|Dispatch m_pCurDeviceMgr = %s, m_rmState = %s";
constexpr char kLogOpenAnswer[] = "OpenMediaShare|cbProxy|Dispatch csLastState = %s, code = %d, msg = %s";
constexpr char kLogCloseEnter[] = "m_rmState = %s m_csState = %s";
constexpr char kLogCloseDispatch[] = "CloseMediaShare|Dispatch. m_pCurDeviceMgr = %s, m_rmState = %s";
constexpr char kLogCloseAnswer[] = "CloseMediaShare|cbProxy|Dispatch. csLastState = %s, code = %d, msg = %s";
constexpr char kLogPauseAnswer[] = "PauseMediaShare|Dispatch|callback. m_pCurDeviceMgr = %s, m_rmState = %s,code = %d";
constexpr char kLogResume[] = "ResumeMediaShare|Dispatch. m_pCurDeviceMgr = %s, m_rmState = %s";
constexpr char kLogResult[] = "result = %d";

constexpr char kTextRoomBlocking[] = "room operator is blocking";
constexpr char kTextOpenBlocking[] = "shareMedia is blocking";
constexpr char kTextShareOpened[] = "share has opened";
constexpr char kTextFileMissing[] = "media file not existed";
constexpr char kTextCloseBlocking[] = "media share is blocking";
constexpr char kTextNotOpened[] = "media share not opened";
constexpr char kTextNotImpl[] = "not impl";

constexpr int kBlocking = -9999;
constexpr int kNotImpl = 9102;

// The manager's pause answer: kept while the caller waits in Send, then handed to the caller's completion on the
// caller's thread; an answer that comes after Send has returned goes to the UI thread.
struct PauseAnswer {
    std::mutex mutex;
    bool returned = false;  // Send has returned
    bool answered = false;
    int code = 0;
    std::string text;
};

}  // namespace

void AVService::OpenMediaShare(std::string path, bool skipFileCheck, MediaCallback done) {
    VKLOG_INFO(kTag, kLogOpenEnter, RoomStateName(rmState_.load()), ShareStateName(shareState_));
    auto refuse = [&done](int code, const char* text) {
        if (done) done(code, text, 0);
    };
    if (rmState_.load() != AV_ROOM_ENTER_OK) return refuse(-1, kTextRoomBlocking);
    if (shareState_ == AV_SHARE_BLOCKING) return refuse(kBlocking, kTextOpenBlocking);
    if (shareState_ != AV_SHARE_EXIT_OK) return refuse(-1, kTextShareOpened);
    VKLOG_INFO(kTag, kLogOpenPath, path.c_str());
    if (!skipFileCheck && !win::PathFileExistsW(path)) return refuse(-1, kTextFileMissing);
    const int last = shareState_;
    shareState_ = AV_SHARE_BLOCKING;
    MediaCallback proxy =
        FirstAnswerOnly("OpenMediaShare", MediaCallback([this, last, done](int code, std::string text, int64_t value) {
                            PostUi([this, last, done, code, text = std::move(text), value] {
                                VKLOG_INFO(kTag, kLogOpenAnswer, ShareStateName(last), code, text.c_str());
                                shareState_ = code == 0 ? AV_SHARE_MEDIA_FILE_OK : last;
                                if (done) done(code, text, value);
                            });
                        }));
    PostAv([this, path = std::move(path), proxy] {
        AVDeviceMgrBase* manager = curDeviceMgr_.load();
        VKLOG_INFO(kTag, kLogOpenDispatch, DeviceMgrName(manager), RoomStateName(rmState_.load()));
        if (manager == nullptr) {
            proxy(kNotImpl, kTextNotImpl, 0);
            return;
        }
        // The file was tested here (or the caller chose not to): the manager does not test it again.
        mediaReadEnded_.store(false);
        manager->OpenMediaShare(path, true, proxy);
    });
}

void AVService::CloseMediaShare(ResultCallback done) {
    // Waits, in 50 ms steps, while an open or close of the media share is in flight.
    RetryWhileBlocking([this](ResultCallback once) { CloseMediaShareOnce(std::move(once)); }, std::move(done));
}

void AVService::CloseMediaShareOnce(ResultCallback done) {
    VKLOG_INFO(kTag, kLogCloseEnter, RoomStateName(rmState_.load()), ShareStateName(shareState_));
    if (shareState_ == AV_SHARE_BLOCKING) {
        InvokeResult(done, kBlocking, kTextCloseBlocking);
        return;
    }
    if (shareState_ != AV_SHARE_MEDIA_FILE_OK) {
        InvokeResult(done, -1, kTextNotOpened);
        return;
    }
    const int last = shareState_;
    shareState_ = AV_SHARE_BLOCKING;
    ResultCallback proxy =
        FirstAnswerOnly("CloseMediaShare", ResultCallback([this, last, done](int code, std::string text) {
                            if (code == 0) {
                                VKLOG_INFO(kTag, kLogCloseAnswer, ShareStateName(last), code, text.c_str());
                            } else {
                                VKLOG_ERROR(kTag, kLogCloseAnswer, ShareStateName(last), code, text.c_str());
                            }
                            PostUi([this, last, done, code, text = std::move(text)] {
                                if (code != 0) {
                                    shareState_ = last;
                                    InvokeResult(done, code, text);
                                    return;
                                }
                                shareState_ = AV_SHARE_EXIT_OK;
                                secondPushState_.store(AVCAMERA_PUSH_STOP);
                                OnDeviceClosed(AV_DEV_MEDIA_FILE);
                                InvokeResult(done, code, text);
                            });
                        }));
    OnCurrentManager(
        proxy, [](AVDeviceMgrBase& manager, const ResultCallback& answer) { manager.CloseMediaShare(answer); },
        kLogCloseDispatch);
}

void AVService::PauseMediaShare(ResultCallback done) {
    auto answer = std::make_shared<PauseAnswer>();
    if (trd_ != nullptr) {
        trd_->Send(
            ITrd::kAvThread,
            [this, answer, done](void*) {
                AVDeviceMgrBase* manager = curDeviceMgr_.load();
                if (manager == nullptr) {
                    // No manager yet: answered as the other operations are, so the caller is not left waiting.
                    std::lock_guard<std::mutex> lock(answer->mutex);
                    answer->answered = true;
                    answer->code = kNotImpl;
                    answer->text = kTextNotImpl;
                    return;
                }
                manager->PauseMediaShare(FirstAnswerOnly(
                    "PauseMediaShare", ResultCallback([this, manager, answer, done](int code, std::string text) {
                        if (done) {
                            VKLOG_INFO(kTag, kLogPauseAnswer, DeviceMgrName(manager), RoomStateName(rmState_.load()),
                                       code);
                        }
                        std::unique_lock<std::mutex> lock(answer->mutex);
                        if (!answer->returned) {
                            answer->answered = true;
                            answer->code = code;
                            answer->text = std::move(text);
                            return;
                        }
                        lock.unlock();
                        PostUi([done, code, text = std::move(text)] { InvokeResult(done, code, text); });
                    })));
            },
            nullptr);
    }
    std::unique_lock<std::mutex> lock(answer->mutex);
    answer->returned = true;
    if (!answer->answered) return;
    const int code = answer->code;
    const std::string text = std::move(answer->text);
    lock.unlock();
    InvokeResult(done, code, text);
}

bool AVService::PlayMediaShare() {
    return AskManager<bool>(false, [this](AVDeviceMgrBase* manager) {
        VKLOG_INFO(kTag, kLogResume, DeviceMgrName(manager), RoomStateName(rmState_.load()));
        const bool result = manager->ResumeMediaShare();
        VKLOG_INFO(kTag, kLogResult, result ? 1 : 0);
        return result;
    });
}

bool AVService::SetMediaSharePos(int position) {
    return AskManager<bool>(false, [position](AVDeviceMgrBase* manager) {
        const bool result = manager->SetMediaSharePos(position);
        VKLOG_INFO(kTag, kLogResult, result ? 1 : 0);
        return result;
    });
}

bool AVService::GetMediaShareProgress(int* position, int* duration) {
    if (trd_ == nullptr || position == nullptr) return false;
    // Send runs the task before it returns (or drops it, leaving `read` false).
    bool read = false;
    trd_->Send(
        ITrd::kAvThread,
        [this, position, duration, &read](void*) {
            NS_VelkanliveSdk::AvSdkByVK* context = SdkContext();
            if (context == nullptr) return;
            const int at = context->GetMediaFilePosition();
            if (at < 0) return;
            *position = at;
            if (duration != nullptr) *duration = context->GetMediaFileDuration();
            read = true;
        },
        nullptr);
    // A file whose player broke off or reached its end has no position to read any more, whatever the SDK keeps.
    return read && !mediaReadEnded_.load();
}
