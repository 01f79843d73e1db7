// The room engine's merge change (live commands 300 and 301): the change without pushes, and the switch of the
// anchor's pushes from one road to the other. The IM thread only hands a change to the merge-switch worker; the
// worker stops the pushes one after another, closes their devices, selects the new road, reopens the devices and has
// the room handler publish each stream again, waiting at most vksdk.room.mergeSwitchWaitMs for each answer.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/KeyValueStore.h"
#include "libVKLive/impl/CVKLive.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "libim/IMLiveSysMsg.h"
#include "util/OnairLog.h"
#include "win/Message.h"

namespace VKLIVE_COMMON {
namespace {

constexpr char kMergeSwitchWaitKey[] = "vksdk.room.mergeSwitchWaitMs";
constexpr int64_t kMergeSwitchWaitDefaultMs = 30000;
// Stage values tell the room handler how far a change has come. A change without pushes sends only
// this one; a full switch sends 2 for each stopped stream, then 1 once, then 3 for each stream to
// publish again.
constexpr int kStageNoPushes = 0;
constexpr int kStageAllStopped = 1;
constexpr int kStageStreamStopped = 2;
// The one stage that expects an answer: its callback must be given the publish result, or the
// worker waits out its limit.
constexpr int kStageReopened = 3;

// Device kinds.
constexpr int kMic = 1;
constexpr int kCamera = 4;
constexpr int kScreen = 8;
constexpr int kWindow = 16;
constexpr int kMediaFile = 32;
constexpr int kWindowShareFps = 10;

}  // namespace

// Read afresh on each call, so a changed setting applies to the next switch; zero or a negative
// value falls back to 30000. The limit holds for one answer, not the whole switch: with three
// streams, three stops and three republishes could take up to 180 seconds.
uint64_t CVKLive::mergeSwitchWaitMs() {
    const int64_t limit = Settings().GetInt(kMergeSwitchWaitKey, kMergeSwitchWaitDefaultMs);
    return static_cast<uint64_t>(limit > 0 ? limit : kMergeSwitchWaitDefaultMs);
}

NS_VelkanliveSdk::VelkanLiveSDK* CVKLive::switchSdk() const {
    // An SDK object set on the engine takes precedence over the global instance.
    NS_VelkanliveSdk::VelkanLiveSDK* sdk = m_pSwitchSdk.load();
    return sdk != nullptr ? sdk : NS_VelkanliveSdk::VelkanLiveSDK::getInstance();
}

// ---------------------------------------------------------------------------------------------------------------
// The worker

void CVKLive::startMergeWorker() {
    // Must run before the lock below, since it takes the same mutex itself.
    joinRetiredMergeWorker();
    std::lock_guard<std::mutex> lock(m_mergeWorkerMutex);
    // A second start keeps the worker that is already running.
    if (m_pMergeWorker) return;
    auto worker = std::make_shared<MergeSwitchWorker>();
    if (!worker->start()) {
        ONAIR_LOGE("merge switch worker did not start");
        return;
    }
    // Stored only once its thread has started, so a change can never be posted to a worker that
    // failed to start.
    m_pMergeWorker = std::move(worker);
}

void CVKLive::stopMergeWorker() {
    std::shared_ptr<MergeSwitchWorker> worker;
    {
        std::lock_guard<std::mutex> lock(m_mergeWorkerMutex);
        // Taking the pointer out under the lock makes later posts find no worker and report the
        // change as dropped.
        worker = std::move(m_pMergeWorker);
        if (worker && worker->GetThreadId() == win::GetCurrentThreadId()) {
            // An uninit from a handler the switch called: the worker cannot join itself. It stops taking changes and
            // is joined by the next start or the engine's end.
            worker->Stop();
            // The object is parked, not released, because its own thread is still running the code
            // that led here.
            m_pRetiredMergeWorker = std::move(worker);
            return;
        }
    }
    // Joined without the mutex held. A task still running may need that mutex, for example to post
    // another change, and would then never finish.
    if (worker) worker->Stop();
    joinRetiredMergeWorker();
}

void CVKLive::joinRetiredMergeWorker() {
    std::shared_ptr<MergeSwitchWorker> retired;
    {
        std::lock_guard<std::mutex> lock(m_mergeWorkerMutex);
        // On the worker's own thread this returns without doing anything, and the retired worker
        // stays parked for a later call from another thread.
        if (!m_pRetiredMergeWorker || m_pRetiredMergeWorker->GetThreadId() == win::GetCurrentThreadId()) return;
        retired = std::move(m_pRetiredMergeWorker);
    }
    retired->Stop();
}

// Returns as soon as the change is queued. All four values are copied into the task, but the
// engine is captured by pointer and has to outlive it.
void CVKLive::handMergeChange(int cmd, int sourceType, int targetType, uint64_t timeStamp) {
    const bool posted =
        postMergeSwitch([this, cmd, sourceType, targetType, timeStamp](MergeSwitchWorker& worker, uint64_t) {
            runMergeChange(worker, cmd, sourceType, targetType, timeStamp);
        });
    if (!posted) {
        ONAIR_LOGE("sdk::signal merge type:(%d -> %d) cmd:%d dropped: the engine is not initialised", sourceType,
                   targetType, cmd);
    }
}

bool CVKLive::postMergeSwitch(std::function<void(MergeSwitchWorker& worker, uint64_t limitMs)> change) {
    std::shared_ptr<MergeSwitchWorker> worker;
    {
        std::lock_guard<std::mutex> lock(m_mergeWorkerMutex);
        worker = m_pMergeWorker;
    }
    // The worker outlives its tasks: a stop joins it before the last reference can go.
    MergeSwitchWorker* running = worker.get();
    // False means there was no worker or it refused the task. The wait limit is read when the task
    // runs, not when it is posted.
    return running != nullptr &&
           running->post([running, change = std::move(change)] { change(*running, mergeSwitchWaitMs()); });
}

void CVKLive::runMergeChange(MergeSwitchWorker& worker, int cmd, int sourceType, int targetType, uint64_t timeStamp) {
    ONAIR_LOGI("sdk::signal merge type:(%d -> %d) time:%lu", sourceType, targetType,
               static_cast<unsigned long>(timeStamp));
    // Only this command with at least one pushed stream needs the full switch; the same command
    // without pushes, and any other command, take the short way below.
    if (cmd == static_cast<int>(IMRoomCommand::kMergeToAnchor)) {
        VKLIVE_INTER::Streams pushed;
        if (m_pStore->getPushedStreams(pushed) > 0) {
            switchAnchorPushes(worker, targetType);
            return;
        }
    }
    changeMergeWithoutPushes(targetType);
}

// ---------------------------------------------------------------------------------------------------------------
// The change without pushes

void CVKLive::storeMergeType(int type) {
    // The type is held in two places, the business object and the room info, and both are set here
    // so they stay equal. The engine's lock covers the second.
    m_pBusiness->setRoomMergeType(type);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tRoomInfo.pf = type;
}

void CVKLive::changeMergeWithoutPushes(int targetType) {
    // Pulled streams are removed while the old road is still selected.
    removePulledStreams();
    m_pMergeApi->selectMerge(targetType);
    if (VKLIVE::RoomEventHandler* room = m_pRoomHandler.load()) {
        // Sent after the new road is selected but before the type is stored, so a handler that
        // reads the stored type here still finds the previous one.
        room->onMergeTypeChanged(kStageNoPushes, nullptr, 0, nullptr, {});
    }
    storeMergeType(targetType);
    ONAIR_LOGI("m_tRoomInfo.mergeType:%d", targetType);
}

// ---------------------------------------------------------------------------------------------------------------
// The switch of the anchor's pushes

void CVKLive::switchAnchorPushes(MergeSwitchWorker& worker, int targetType) {
    const uint64_t limit = mergeSwitchWaitMs();
    NS_VelkanliveSdk::VelkanLiveSDK* sdk = switchSdk();
    if (VKLIVE::RoomEventHandler* room = m_pRoomHandler.load()) room->onMergeSwitchStart();
    // Each way out of the switch calls this once, so every start reported to a handler is followed
    // by one result. It loads the handler again because it may have been replaced during the
    // waits.
    auto finish = [this](int result) {
        if (VKLIVE::RoomEventHandler* room = m_pRoomHandler.load()) room->onMergeSwitchResult(result);
    };

    // Copied before the first stop. All three passes walk this copy, so streams that leave the
    // store when they stop are still reopened and republished.
    std::vector<VKLIVE_INTER::CInternalStore::LinkPtr> links;
    m_pStore->copyStreamDevices(links);

    // Stop every stream in list order; the devices of each stream that stopped are closed on the old road.
    int firstFailure = 0;
    for (const VKLIVE_INTER::CInternalStore::LinkPtr& link : links) {
        const std::string name = link->getStream()->getPublishName();
        // Shared with the callback, so an answer arriving after the wait has timed out still
        // writes to a live object and not to a stack frame that is gone.
        auto slot = std::make_shared<SwitchCodeSlot>();
        stopPublish(name.c_str(), [slot](int code, const char* text) { slot->settle(code, text); });
        std::string text;
        const int code = worker.waitCode(slot, limit, &text);
        // Checked before the code is used: once an uninit has begun, no further stream or device
        // is touched.
        if (worker.stopping()) {
            ONAIR_LOGW("swift stopped by uninit while stopping %s", name.c_str());
            finish(0);
            return;
        }
        if (code == MergeSwitchWorker::kTimedOut && text.empty()) text = "no answer in time";
        ONAIR_LOGI("code:%d,message:'%s'", code, text.c_str());
        if (code != 0) {
            // One failure does not end the pass; the remaining streams are still stopped. With
            // codes 0, 7 and 9 only the first stream's devices are closed, 7 is kept, and the
            // switch ends with result 0 below.
            if (firstFailure == 0) firstFailure = code;
            continue;
        }
        if (VKLIVE::RoomEventHandler* room = m_pRoomHandler.load()) {
            room->onMergeTypeChanged(kStageStreamStopped, nullptr, 1, name.c_str(), {});
        }
        for (const std::shared_ptr<VKLIVE_INTER::CDevice>& device : link->devices()) {
            const char* id = device->id().c_str();
            if (device->isKind(kCamera)) {
                ONAIR_LOGI("swift closeCamera ret =%d", sdk->closeCamera(id));
            } else if (device->isKind(kMic)) {
                ONAIR_LOGI("swift closeMic ret =%d", sdk->closeMic(id));
            } else if (device->isKind(kMediaFile)) {
                // Set before the close is requested, because onCloseMediaFile takes the flag and
                // may run before the call returns.
                m_bMediaSwitchClosed = 1;
                // Read while the file is still open, so that reopening can continue from the same
                // place.
                m_nMediaSwitchPos = sdk->GetMediaFilePosition();
                ONAIR_LOGI("swift UnShareMediaFile ret =%d", sdk->CloseMediaFile(id));
            } else if (device->isKind(kWindow)) {
                ONAIR_LOGI("swift closeWindowShare ret =%d",
                           sdk->closeWindowShare(static_cast<NS_VelkanliveSdk::WindowHandle>(device->handle())));
            } else if (device->isKind(kScreen)) {
                ONAIR_LOGI("swift closeScreenShare ret =%d", sdk->closeScreenShare(id));
            }
        }
    }
    // If any stream failed to stop, the old road stays selected and the stored merge type is
    // unchanged.
    if (firstFailure != 0) {
        finish(0);
        ONAIR_LOGI("swift 2 old stoppushstream failed");
        return;
    }

    // From here on the new road is in use, so every close above had to come first.
    m_pMergeApi->selectMerge(targetType);
    if (VKLIVE::RoomEventHandler* room = m_pRoomHandler.load()) {
        room->onMergeTypeChanged(kStageAllStopped, nullptr, 0, nullptr, {});
    }
    storeMergeType(targetType);

    // Reopen every device on the new road; a device that fails to open does not stop the switch.
    bool allDone = true;
    // Collects microphone and camera ids over all streams, joined by semicolons: microphone a and
    // camera b give "a;b" and a count of 2. The list must be complete before the first republish,
    // which is why reopening is a pass of its own.
    std::string captureIds;
    int captureCount = 0;
    MediaFrameTarget frames;
    {
        // Copied under the lock so that callback and user pointer belong together; the lock is not
        // held during the SDK calls.
        std::lock_guard<std::mutex> lock(m_mutex);
        frames = m_fnMediaFrame;
    }
    for (const VKLIVE_INTER::CInternalStore::LinkPtr& link : links) {
        for (const std::shared_ptr<VKLIVE_INTER::CDevice>& device : link->devices()) {
            const char* id = device->id().c_str();
            const VKLIVE_INTER::CDevice::OpenParams params = device->openParams();
            int code = 0;
            if (device->isKind(kMic)) {
                ++captureCount;
                captureIds += (captureIds.empty() ? "" : ";") + device->id();
                code = sdk->openMic(id);
                ONAIR_LOGI("swift openMic ret =%d", code);
            } else if (device->isKind(kCamera)) {
                ++captureCount;
                captureIds += (captureIds.empty() ? "" : ";") + device->id();
                code = sdk->openCamera(id, 0);
                ONAIR_LOGI("swift openCamera devId=%s;ret =%d", id, code);
            } else if (device->isKind(kMediaFile)) {
                // Registered ahead of the sharing call, so the target is in place before the file
                // can deliver frames.
                sdk->setMediaFileVideoFrameCallBack(id, frames.callback, frames.user);
                code = sdk->ShareMediaFile(
                    id, false, reinterpret_cast<NS_VelkanliveSdk::MediaFileStatusCallback>(params.mediaStatusCallback),
                    reinterpret_cast<void*>(params.mediaUser));
                sdk->SetMediaFilePosition(id, m_nMediaSwitchPos);  // written and read on the worker only
                ONAIR_LOGI("swift ShareMediaFile ret =%d", code);
            } else if (device->isKind(kWindow)) {
                code = sdk->openWindowShare(static_cast<NS_VelkanliveSdk::WindowHandle>(device->handle()),
                                            kWindowShareFps);
                ONAIR_LOGI("swift openWindowShare ret =%d", code);
            } else if (device->isKind(kScreen)) {
                code = sdk->openScreenShare(id, params.left, params.top, params.right, params.bottom, params.fps);
                ONAIR_LOGI("swift openScreenShare ret =%d", code);
            }
            if (code != 0) allDone = false;
        }
    }

    // Republish each stream through the room handler, one after another; without a handler nothing is republished.
    for (const VKLIVE_INTER::CInternalStore::LinkPtr& link : links) {
        VKLIVE::RoomEventHandler* room = m_pRoomHandler.load();
        if (room == nullptr) break;
        const std::string name = link->getStream()->getPublishName();
        const VKLIVE_INTER::StreamDevice::Devices devices = link->devices();
        std::string ids = captureIds;
        // A stream with a microphone or camera gets the full capture list. One without, such as a
        // shared screen, gets only its first device's id, or empty text if it has no device.
        if (!link->hasCaptureDevice()) ids = devices.empty() ? std::string() : devices.front()->id();
        auto slot = std::make_shared<SwitchCodeSlot>();
        // The id and name pointers are valid only during this call, so a handler that publishes
        // later must copy them. The result callback may be kept, since it owns a share of the
        // slot.
        room->onMergeTypeChanged(kStageReopened, ids.c_str(), captureCount, name.c_str(),
                                 [slot](int code) { slot->settle(code); });
        const int code = worker.waitCode(slot, limit);
        if (worker.stopping()) {
            ONAIR_LOGW("swift stopped by uninit while republishing %s", name.c_str());
            finish(0);
            return;
        }
        // A stream that fails or times out does not keep the following ones from being published.
        if (code != 0) {
            ONAIR_LOGE("swift republish %s ec:%d", name.c_str(), code);
            allDone = false;
        }
    }
    // The result is 1 only if every device reopened with code 0 and every republish that was asked
    // for answered 0.
    finish(allDone ? 1 : 0);
}

}  // namespace VKLIVE_COMMON
