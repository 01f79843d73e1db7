// The SDK object's merge change while the core road holds the IM receiver: live commands 300 and 301 move the room
// from the core engine to the media vendor of the room engine. The IM thread only hands the change to the room
// engine's merge-switch worker; there the core push is stopped, its devices closed, the vendor selected, the devices
// reopened through the door and the stream published again under its old key, each wait bounded by
// vksdk.room.mergeSwitchWaitMs.
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "libVKLive/impl/CVKLive.h"
#include "libVKLive_qb/impl/CVKLiveQb.h"
#include "libim/IMLiveSysMsg.h"
#include "libim/IMRoomCommand.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

#define TXT_SYS_MSG "sdk:ImSysMsg u:'%s'(%s) cmd=%d ver:%d"
#define TXT_MERGE_TYPE "sdk::signal merge type:(%d -> %d) time:%lu"
#define TXT_MORE_STREAMS "more than 1 stream"
#define TXT_NONE_RUNNING "no running pushing stream: nothing switched"
#define TXT_LISTS "PushingStreams.size():%d, m_oldStreamDeviceInfoList.size():%d"
#define TXT_HAS_STOPPED "PushingStreams has stopped"
#define TXT_STOP_RESULT "code:%d,message:'%s'"
#define TXT_STOP_FAILED "swift merge stoppushstream failed"
#define TXT_STOP_UNINIT "swift merge stopped by uninit while stopping %s"
#define TXT_CLOSE "swift merge closeDevice kind:0x%X id:'%s' ret=%d"
#define TXT_REOPEN_CAMERA "swift merge openCamera devId=%s;ret =%d"
#define TXT_REOPEN_MIC "swift merge openMic devId=%s;ret =%d"
#define TXT_NOT_REOPENED "swift merge device '%s' kind:0x%X is not reopened on the vendor road"
#define TXT_REPUBLISH "swift merge startPublish key:%s dev:%d ec:%d"
#define TXT_REPUBLISH_UNINIT "swift merge stopped by uninit while republishing %s"
#define TXT_NO_ANSWER "no answer in time"

// The core class handles each message first, null included. Only the two merge commands go
// further, and they leave here as a task, so the IM thread does not wait for the stop or the
// republish.
void CVKLiveQb::onSysMsg(const IMSender& sender, const IMLiveSysMsg* msg) {
    VelkanLiveSDKImpl::onSysMsg(sender, msg);
    if (msg == nullptr) return;
    ONAIR_LOGD(TXT_SYS_MSG, sender.userId, sender.userName, msg->cmd, msg->version);
    const int cmd = msg->cmd;
    if (cmd != static_cast<int>(IMRoomCommand::kMergeToAnchor) &&
        cmd != static_cast<int>(IMRoomCommand::kMergeToPlayer)) {
        return;
    }
    // The command number does not prove the record's class: a merge command that arrives in
    // another message class is dropped here.
    const auto* record = dynamic_cast<const LiveSysMsgMergeCMD*>(msg);
    if (record == nullptr) return;
    // The values are copied out because the task runs later, when the message may be gone.
    const int source = record->spf;
    const int target = record->tpf;
    const auto timeStamp = static_cast<unsigned long>(record->ts);
    // The task shares the guard rather than the object, so the guard still exists if the object
    // has gone by the time the task runs.
    std::shared_ptr<SwitchGuard> guard = m_switchGuard;
    const bool posted = m_pLive->postMergeSwitch(
        [guard, cmd, source, target, timeStamp](VKLIVE_COMMON::MergeSwitchWorker& worker, uint64_t limitMs) {
            CVKLiveQb* self = guard->Enter();
            // A closed guard has counted no holder for this task, so it ends without calling
            // Leave.
            if (self == nullptr) return;
            ONAIR_LOGI(TXT_MERGE_TYPE, source, target, timeStamp);
            // Stays empty when the client is owed no end report: for kMergeToPlayer, and when
            // switchCorePushes returns before it announces a start.
            std::optional<int> ended;
            ILiveRoomEvent* sink = nullptr;
            if (cmd == static_cast<int>(IMRoomCommand::kMergeToPlayer)) {
                self->changeMergeOnCore(target);
            } else {
                ended = self->switchCorePushes(worker, limitMs, target);
                // Fetched before Leave, because self may be destroyed as soon as the guard is
                // released.
                sink = self->roomEventSink();
            }
            guard->Leave();
            // The switch's end reaches the client when the object is no longer used: it may go from this event.
            if (ended && sink != nullptr) sink->OnMergeSwitch(*ended);
        });
    if (!posted) ONAIR_LOGE("core road merge change dropped: the engine is not initialised");
}

// Each non-null result must be matched by one Leave. The null check and the count share a lock
// with Close, so a task is either counted before the object closes, and waited for, or gets null.
CVKLiveQb* CVKLiveQb::SwitchGuard::Enter() {
    std::lock_guard<std::mutex> lock(mutex);
    if (self == nullptr) return nullptr;
    ++holders;
    holder = std::this_thread::get_id();
    return self;
}

void CVKLiveQb::SwitchGuard::Leave() {
    std::lock_guard<std::mutex> lock(mutex);
    --holders;
    left.notify_all();
}

// When this returns on a thread other than the task's, no task is inside the object and none can
// enter again.
void CVKLiveQb::SwitchGuard::Close() {
    std::unique_lock<std::mutex> lock(mutex);
    self = nullptr;
    // Waiting would never end here, since the Leave that lowers holders comes later on this same
    // thread.
    if (holders > 0 && holder == std::this_thread::get_id()) return;  // the task itself: it uses nothing more
    left.wait(lock, [this] { return holders == 0; });
}

// The lighter change, for kMergeToPlayer: no push is stopped or republished, and no OnMergeSwitch
// follows.
void CVKLiveQb::changeMergeOnCore(int targetType) {
    stopAllPulls();
    m_pLive->setMergeTypeWithStatus(targetType);
    VelkanLiveSDKImpl::SetDeviceChangeCallback(nullptr, nullptr);
    refreshDeviceLists();
}

// Returns nothing when no switch was announced, 0 when one ended without a complete move, and 1
// when moveToVendor did everything.
std::optional<int> CVKLiveQb::switchCorePushes(VKLIVE_COMMON::MergeSwitchWorker& worker, uint64_t limitMs,
                                               int targetType) {
    std::vector<std::string> pushing;
    {
        std::lock_guard<std::mutex> lock(m_pusherListLock);
        // Copied so that the stops and waits below run without holding the list's lock.
        pushing = m_pusherList;
    }
    if (pushing.empty()) {
        refreshDeviceLists();
        stopAllPulls();
        return std::nullopt;
    }
    // The key of each pushing stream (in list order) and whether it has stopped.
    struct Pushing {
        std::string name;
        std::string key;
        bool stopped = false;
    };
    std::vector<Pushing> streams;
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        for (const std::string& name : pushing) {
            Pushing stream{name, std::string(), false};
            for (const std::shared_ptr<StreamDeviceInfo>& link : m_vtSDInfoList) {
                // The first link with this name supplies the key; a name without a link keeps an
                // empty key.
                if (link->stream != nullptr && link->stream->streamName == name) {
                    stream.key = link->stream->streamKey;
                    break;
                }
            }
            streams.push_back(stream);
        }
    }
    int running = 0;
    {
        std::lock_guard<std::mutex> lock(m_mapStopStreamByKeyLock);
        for (Pushing& stream : streams) {
            const auto it = m_mapStopStreamByKey.find(stream.key);
            // A stream without a key counts as stopped, because there is nothing to stop it by; a
            // key missing from the map counts as running. With keys "a", "" and "b" and only "a"
            // marked true, running becomes 1.
            stream.stopped = stream.key.empty() || (it != m_mapStopStreamByKey.end() && it->second);
            if (!stream.stopped) ++running;
        }
    }
    // Two or more running pushes leave everything as it was: no event has been sent and no pull
    // stopped yet.
    if (running > 1) {
        ONAIR_LOGI(TXT_MORE_STREAMS);
        return std::nullopt;
    }

    // From here on each return carries a number, so an announced switch also gets its
    // OnMergeSwitch.
    if (ILiveRoomEvent* sink = roomEventSink()) sink->OnMergeSwitchStart();
    stopAllPulls();

    // Filled before the stop, so that moveToVendor does not depend on what m_vtSDInfoList holds
    // afterwards. It is a member and may still carry the entries of an earlier switch.
    m_oldStreamDeviceInfoList.clear();
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        for (const std::shared_ptr<StreamDeviceInfo>& link : m_vtSDInfoList) {
            if (link->stream == nullptr || link->device == nullptr) continue;
            bool used = false;
            for (const Pushing& stream : streams) used = used || link->stream->streamName == stream.name;
            if (!used) continue;
            OldStreamDevice device;
            // The decoded id is used for reopening, the engine's own identifier for closing. A
            // device whose identifier cannot be decoded is left out of both.
            if (!decodeDeviceId(&device.deviceId, link->device->identifier)) continue;
            device.engineId = link->device->identifier;
            device.kindBits = link->device->kindBits;
            device.streamKey = link->stream->streamKey;
            m_oldStreamDeviceInfoList.push_back(device);
        }
    }
    ONAIR_LOGI(TXT_LISTS, static_cast<int>(pushing.size()), static_cast<int>(m_oldStreamDeviceInfoList.size()));

    if (running == 0) {
        // Every pushing stream is stopping already: there is nothing to move, and the client hears that.
        for (size_t i = 0; i < streams.size(); ++i) ONAIR_LOGI(TXT_HAS_STOPPED);
        ONAIR_LOGW(TXT_NONE_RUNNING);
        return 0;
    }
    // Exactly one stream is running at this point, so the loop passes over the stopped ones and
    // returns from inside the running one.
    for (const Pushing& stream : streams) {
        if (stream.stopped) {
            ONAIR_LOGI(TXT_HAS_STOPPED);
            continue;
        }
        // Shared with the completion, which may still arrive after the wait has timed out and this
        // frame is gone.
        auto slot = std::make_shared<VKLIVE_COMMON::SwitchCodeSlot>();
        VelkanLiveSDKImpl::stopPushStream(stream.key.c_str(),
                                          [slot](int code, const char* text) { slot->settle(code, text); });
        std::string text;
        const int code = worker.waitCode(slot, limitMs, &text);
        if (worker.stopping()) {
            ONAIR_LOGW(TXT_STOP_UNINIT, stream.key.c_str());
            return 0;
        }
        if (code == VKLIVE_COMMON::MergeSwitchWorker::kTimedOut && text.empty()) text = TXT_NO_ANSWER;
        ONAIR_LOGI(TXT_STOP_RESULT, code, text.c_str());
        // A failed or unanswered stop ends the switch with the devices still open and the merge
        // type unchanged.
        if (code != 0) {
            ONAIR_LOGE(TXT_STOP_FAILED);
            return 0;
        }
        return moveToVendor(worker, limitMs, targetType, stream.key) ? 1 : 0;
    }
    return 0;
}

// The order matters: devices close under the old merge type, then the type changes, then they
// reopen and the streams are published. A failure along the way only turns the result to false;
// uninit alone ends the work early.
bool CVKLiveQb::moveToVendor(VKLIVE_COMMON::MergeSwitchWorker& worker, uint64_t limitMs, int targetType,
                             const std::string& stoppedKey) {
    for (const OldStreamDevice& device : m_oldStreamDeviceInfoList) {
        // Devices that belong to the other, already stopped streams are not closed here. The close
        // result is logged and does not affect the return value.
        if (device.streamKey != stoppedKey) continue;
        const int closed = closeDevice(device.kindBits, device.engineId, nullptr);
        ONAIR_LOGI(TXT_CLOSE, device.kindBits, device.engineId.c_str(), closed);
    }

    m_pLive->setMergeType(targetType);
    VelkanLiveSDKImpl::SetDeviceChangeCallback(nullptr, nullptr);
    refreshDeviceLists();

    // Cameras and microphones reopen through the door under the ids the client knows; other kinds are not moved.
    bool allDone = true;
    // Joined with ';', the form SplitDeviceIds takes apart: "cam1" and "mic1" become "cam1;mic1"
    // with reopened at 2.
    std::string ids;
    int reopened = 0;
    for (const OldStreamDevice& device : m_oldStreamDeviceInfoList) {
        int code = 0;
        // The camera bit is tested first, so a device with both bits is opened as a camera only.
        if ((device.kindBits & kKindCamera) != 0) {
            code = openCamera(device.deviceId.c_str(), 0);
            ONAIR_LOGI(TXT_REOPEN_CAMERA, device.deviceId.c_str(), code);
        } else if ((device.kindBits & kKindMic) != 0) {
            code = openMic(device.deviceId.c_str());
            ONAIR_LOGI(TXT_REOPEN_MIC, device.deviceId.c_str(), code);
        } else {
            ONAIR_LOGW(TXT_NOT_REOPENED, device.deviceId.c_str(), device.kindBits);
            allDone = false;
            continue;
        }
        if (code != 0) allDone = false;
        ids += (ids.empty() ? "" : ";") + device.deviceId;
        ++reopened;
    }
    // Each stream once, under its old key; the worker waits for the vendor's answer.
    std::set<std::string> handled;
    for (const OldStreamDevice& device : m_oldStreamDeviceInfoList) {
        // The list holds one entry per device, so a stream with a camera and a microphone appears
        // twice; the second insert fails and the stream is skipped.
        if (!handled.insert(device.streamKey).second) continue;
        auto slot = std::make_shared<VKLIVE_COMMON::SwitchCodeSlot>();
        // The answer may come inside this call, for example a refusal for an empty key, or after
        // the wait has expired; the shared slot covers both.
        republish(ids.c_str(), reopened, device.streamKey.c_str(), [slot](int code) { slot->settle(code); });
        const int code = worker.waitCode(slot, limitMs);
        if (worker.stopping()) {
            ONAIR_LOGW(TXT_REPUBLISH_UNINIT, device.streamKey.c_str());
            return false;
        }
        ONAIR_LOGI(TXT_REPUBLISH, device.streamKey.c_str(), reopened, code);
        if (code != 0) allDone = false;
    }
    return allDone;
}

}  // namespace NS_VelkanliveSdk
