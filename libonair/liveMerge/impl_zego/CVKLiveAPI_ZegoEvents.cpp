// The Zego adapter's vendor callbacks: start and room results, the reconnect wait, announced streams, publish and
// play results, statistics, relay states, device changes, rendered and captured frames, side information and the
// media player's events, each turned into IMergeCallback events.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "common/JsonUtil.h"
#include "liveMerge/impl_zego/CVKLiveAPI_Zego.h"
#include "util/CUtils.h"
#include "util/OnairLog.h"
#include "zego/LiveRoom.h"

#define TXT_INIT_SDK "zego sdk OnInitSDK code:%d"
#define TXT_LOGIN_ROOM "zego sdk OnLoginRoom code:%d,roomId:%s,count:%u"
#define TXT_LOGIN_STREAM "zego sdk OnLoginRoom stream streamId:%s,userId:%s"
#define TXT_LOGOUT_ROOM "zego sdk OnLogoutRoom code:%d,roomId:%s"
#define TXT_KICK_OUT "zego sdk OnKickOut callback reason:'%d',roomId:'%s'"
#define TXT_DISCONNECT "zego sdk OnDisconnect code:%d,roomId:%s"
#define TXT_RECONNECT "zego sdk OnReconnect code:%d,roomId:%s"
#define TXT_TEMP_BROKEN "zego sdk OnTempBroken code:%d,roomId:%s,retry:%d"
#define TXT_NETWORK_DISCONNECT "zego sdk network disconnect callback"
#define TXT_STREAM_UPDATED "zego sdk OnStreamUpdated type:%d,count:%u,roomId:%s"
#define TXT_PLAY_IS_PLAYING "zego sdk play is playing err"
#define TXT_PLAY_ERR "zego sdk play err"
#define TXT_NO_WORKER "zego sdk event worker not started"
#define TXT_PUBLISH_STATE "zego sdk OnPublishStateUpdate code:%d,streamId:%s"
#define TXT_PUBLISH_ERR "zego OnPublishStateUpdate ERR"
#define TXT_STAT_WARN "zego push stream static SysCpu:%u, AppCpu:%u, upLoss:%u, rtt:%u"
#define TXT_RELAY_MEDIA_STARTED "zego OnRelayCDNStateUpdate bStart media is true"
#define TXT_RELAY_START_MEDIA "zego OnRelayCDNStateUpdate start media"
#define TXT_PLAY_STATE "zego sdk OnPlayStateUpdate code:%d,streamId:%s"
#define TXT_AV_EVENT "zego sdk OnAVKitEvent event:%d"
#define TXT_NO_DEVICE_INFO "zego sdk device state change without device info"
#define TXT_SPEAKER_CHANGE "zego sdk speaker device change id:%s,state:%d"
#define TXT_MIC_REMOVE_NOT_FOUND "mic device remove not find device err"
#define TXT_CAMERA_REMOVE_NOT_FOUND "camera device remove not find device err"
#define TXT_DEVICE_CHANGE "zego sdk device change kind:%d,id:%s,name:%s,state:%d"
#define TXT_DEVICE_ERROR "zego sdk OnDeviceError device:%s,code:%d"
#define TXT_SIDE_INFO "zego sdk OnRecvMediaSideInfo streamId:%s,type:%u,length:%d"
#define TXT_UUID_EQUALS "zego uuid is equals.uuid='%s'"
#define TXT_PLAYER_START "zego sdk media player start"
#define TXT_PLAYER_ERROR "zego sdk media player error code:%d"
#define TXT_PLAYER_NO_PLAYER "zego sdk pause Media File err"
#define TXT_PLAYER_SEEK "zego sdk media player seek code:%d,ms:%ld"
#define TXT_CAPTURE_ERROR "zego screen capture error:%d"

namespace VKLiveMergeInter {
namespace {

constexpr char kEnterRoomText[] = "enter room";
// Ten steps of 2000 ms let a broken connection recover for about 20 seconds before it is reported
// as lost.
constexpr int kReconnectSteps = 10;
constexpr uint64_t kReconnectStepMs = 2000;
constexpr uint64_t kStatWarnIntervalMs = 15000;
constexpr int kPlayCodeOffset = 35;
constexpr int kIgnoredPlayerError = -6;
constexpr uint64_t kSideIdKeepMs = 60000;
// The message starts with a 4-byte type, followed by a 16-byte id at offset 4. Together they make
// the 20 bytes after which the payload begins.
constexpr int kSideInfoHeader = 20;
constexpr int kSideIdOffset = 4;
constexpr int kSideIdBytes = 16;

std::string Text(const char* text) { return text != nullptr ? text : ""; }

// A figure as an unsigned count: negative or unreadable figures give 0, larger ones stop at the top.
int32_t ToUnsigned(double value) {
    // Written as a negated comparison because every comparison with NaN is false, so NaN lands
    // here together with the negative values.
    if (!(value >= 0.0)) {
        return 0;
    }
    // Converting a double that does not fit the integer type is undefined, so large values are
    // caught before the cast. 24.9 gives 24, and 3000000000 gives 2147483647.
    if (value >= static_cast<double>(INT32_MAX)) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(static_cast<unsigned>(value));
}

// Writes two lowercase digits per byte, the high half first, so byte 0x0A becomes "0a".
std::string Hex(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

// Packs three planes with strides into one tight I420 buffer.
std::vector<uint8_t> PackI420(const uint8_t* const planes[3], const int strides[3], int width, int height) {
    // Chroma sizes are rounded up so that odd frames keep their last column and row. A 5 by 3
    // picture has 3 by 2 chroma planes and needs 15 + 2 * 6 = 27 bytes.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    std::vector<uint8_t> out(static_cast<size_t>(width) * height + 2 * static_cast<size_t>(chromaWidth) * chromaHeight);
    uint8_t* to = out.data();
    // The write position is captured by reference and moves on with each row, so the order of the
    // three calls below fixes the order of the planes in the buffer.
    auto copy = [&to](const uint8_t* from, int stride, int rowBytes, int rows) {
        for (int row = 0; row < rows; ++row) {
            // Copying row by row leaves out the padding between the end of a row and the next
            // stride.
            std::memcpy(to, from + static_cast<size_t>(row) * stride, static_cast<size_t>(rowBytes));
            to += rowBytes;
        }
    };
    // A stride of 0 or less is taken to mean rows without padding. OnVideoRenderCallback relies on
    // this when it has no strides to pass.
    copy(planes[0], strides[0] > 0 ? strides[0] : width, width, height);
    copy(planes[1], strides[1] > 0 ? strides[1] : chromaWidth, chromaWidth, chromaHeight);
    copy(planes[2], strides[2] > 0 ? strides[2] : chromaWidth, chromaWidth, chromaHeight);
    return out;
}

}  // namespace

// ---- rooms ----

void CVKLiveAPI_Zego::OnInitSDK(int errorCode) {
    ONAIR_LOGI(TXT_INIT_SDK, errorCode);
    // Set before the completion runs, so a completion that opens a device at once is not refused.
    // A failed initialisation leaves the flag as it was.
    if (errorCode == 0) {
        bInit.store(true);
    }
    MergeCompletion taken;
    {
        std::lock_guard<std::mutex> lock(setupMutex_);
        // The completion is taken out under the lock and called after it is released. It therefore
        // runs at most once and may itself use code that needs setupMutex_.
        taken = std::exchange(initCompletion_, nullptr);
    }
    if (taken) {
        taken(errorCode, "");
    }
}

// Ends a pending room entry. The sink hears of it first, then the room state is set, then the
// waiting completions run, and last the streams already in the room are announced.
void CVKLiveAPI_Zego::OnLoginRoom(int errorCode, const char* roomId, const ZEGO::AV::ZegoStreamInfo* streams,
                                  unsigned int count) {
    ONAIR_LOGI(TXT_LOGIN_ROOM, errorCode, Text(roomId).c_str(), count);
    if (auto* sink = Sink()) {
        sink->onEnterRoom(errorCode);
    }
    std::vector<MergeCompletion> pending;
    {
        std::lock_guard<std::mutex> lock(enterMutex_);
        if (errorCode != 0) {
            roomState_.store(0);
        } else {
            roomState_.store(2);
            bEnterRoom.store(true);
            // setupMutex_ is taken while enterMutex_ is held. Code that needs both has to keep
            // this order, or two threads could block each other.
            std::lock_guard<std::mutex> setup(setupMutex_);
            roomId_ = Text(roomId);
        }
        // Emptied under the lock and called outside it, so a completion may start another room
        // entry without blocking on enterMutex_.
        pending = std::exchange(enterCompletions_, {});
    }
    for (const MergeCompletion& each : pending) {
        if (each) {
            each(errorCode, kEnterRoomText);
        }
    }
    std::vector<std::pair<std::string, std::string>> listed;
    for (unsigned int i = 0; streams != nullptr && i < count; ++i) {
        // The ids are copied because the worker may run after this callback has returned, when the
        // SDK's array can no longer be relied on.
        listed.emplace_back(streams[i].streamId, streams[i].userId);
    }
    if (listed.empty()) {
        return;
    }
    // Announcing a stream can start playback and takes playMutex_, so it is moved off the
    // callback's thread. One task handles the whole list in order.
    if (!workers_.Start([this, listed] {
            for (const auto& [streamId, userId] : listed) {
                ONAIR_LOGI(TXT_LOGIN_STREAM, streamId.c_str(), userId.c_str());
                AnnounceStream(streamId);
            }
        })) {
        ONAIR_LOGE(TXT_NO_WORKER);
    }
}

// The room state returns to 0 whatever the error code says.
void CVKLiveAPI_Zego::OnLogoutRoom(int errorCode, const char* roomId) {
    ONAIR_LOGI(TXT_LOGOUT_ROOM, errorCode, Text(roomId).c_str());
    roomState_.store(0);
}

void CVKLiveAPI_Zego::OnKickOut(int reason, const char* roomId) {
    ONAIR_LOGE(TXT_KICK_OUT, reason, Text(roomId).c_str());
}

// Reported to the sink at once, unlike OnTempBroken, which gives the connection time to come back.
void CVKLiveAPI_Zego::OnDisconnect(int errorCode, const char* roomId) {
    ONAIR_LOGE(TXT_DISCONNECT, errorCode, Text(roomId).c_str());
    if (auto* sink = Sink()) {
        sink->onDisconnect();
    }
}

void CVKLiveAPI_Zego::OnReconnect(int errorCode, const char* roomId) {
    ONAIR_LOGI(TXT_RECONNECT, errorCode, Text(roomId).c_str());
    {
        std::lock_guard<std::mutex> lock(waitMutex_);
        // The flag is set under waitMutex_ before the notification, so ReconnectWait cannot miss
        // it between testing its condition and going to sleep.
        reconnected_ = true;
        retryCount_ = 0;
    }
    waitChanged_.NotifyAll();
}

// Starts a background wait for the connection, in place of an immediate report. OnReconnect ends
// the wait quietly; otherwise ReconnectWait reports the disconnect when the time has run out.
void CVKLiveAPI_Zego::OnTempBroken(int errorCode, const char* roomId) {
    std::lock_guard<std::mutex> lock(waitMutex_);
    ONAIR_LOGW(TXT_TEMP_BROKEN, errorCode, Text(roomId).c_str(), retryCount_);
    // A count of 1 or more means that a wait is under way, so a repeated break neither starts
    // another worker nor extends the time.
    if (retryCount_ >= 1) {
        return;
    }
    reconnected_ = false;
    // Set before the worker starts. The worker first needs waitMutex_, which is held here, so it
    // always finds the full count.
    retryCount_ = kReconnectSteps;
    if (!workers_.Start([this] { ReconnectWait(); })) {
        ONAIR_LOGE(TXT_NO_WORKER);
        // Without this reset, the leftover count would look like a running wait and later breaks
        // would be ignored.
        retryCount_ = 0;
    }
}

void CVKLiveAPI_Zego::ReconnectWait() {
    std::unique_lock<std::mutex> lock(waitMutex_);
    while (!reconnected_ && retryCount_ > 0 && !stopWait_) {
        --retryCount_;
        // The lock is released while waiting, so OnReconnect can get in. The predicate filters out
        // wakeups without cause. With no reconnect, the count falls from 10 to 0 over ten such
        // waits.
        waitChanged_.WaitFor(lock, kReconnectStepMs, [this] { return reconnected_ || stopWait_; });
    }
    // Decided while the lock is still held and before the fields are reset for the next break. A
    // wait ended by stopWait_ reports nothing.
    const bool report = !reconnected_ && !stopWait_;
    reconnected_ = false;
    retryCount_ = 0;
    // Released before the sink is called, so that a slow sink does not hold up OnReconnect and
    // OnTempBroken.
    lock.unlock();
    if (!report) {
        return;
    }
    ONAIR_LOGE(TXT_NETWORK_DISCONNECT);
    if (auto* sink = Sink()) {
        sink->onDisconnect();
    }
}

void CVKLiveAPI_Zego::OnStreamUpdated(ZEGO::AV::StreamUpdateType type, const ZEGO::AV::ZegoStreamInfo* streams,
                                      unsigned int count, const char* roomId) {
    ONAIR_LOGI(TXT_STREAM_UPDATED, static_cast<int>(type), count, Text(roomId).c_str());
    // Only added streams lead to any action; other updates are just logged.
    if (type != ZEGO::AV::kStreamAdded) {
        return;
    }
    for (unsigned int i = 0; streams != nullptr && i < count; ++i) {
        // Copied into the task for the same reason as in OnLoginRoom. Here each stream gets a task
        // of its own, so a failed start costs only that stream.
        std::string streamId = streams[i].streamId;
        if (!workers_.Start([this, streamId] { AnnounceStream(streamId); })) {
            ONAIR_LOGE(TXT_NO_WORKER);
        }
    }
}

// Brings together two events that can come in either order: the stream appearing in the room and a
// request to play it. The lock is held throughout, so the record cannot change between the search
// and the update.
void CVKLiveAPI_Zego::AnnounceStream(const std::string& streamId) {
    std::lock_guard<std::mutex> lock(playMutex_);
    auto it = std::find_if(plays_.begin(), plays_.end(),
                           [&](const PlayRecord& record) { return record.streamId == streamId; });
    if (it == plays_.end()) {
        // No record exists yet, so the stream is noted as announced but not playing, and nothing
        // is pulled.
        PlayRecord record;
        record.announced = true;
        record.streamId = streamId;
        plays_.push_back(std::move(record));
        return;
    }
    if (it->announced) {
        ONAIR_LOGE(TXT_PLAY_IS_PLAYING);
        return;
    }
    // On failure the record stays unannounced, so a later announcement of the same stream tries
    // again.
    if (!startPullRemoteStream(streamId)) {
        ONAIR_LOGE(TXT_PLAY_ERR);
        return;
    }
    // A fresh record replaces the old one and only the requested kind is carried over.
    // OnVideoRenderCallback needs that kind to label the stream's frames.
    PlayRecord playing;
    playing.announced = true;
    playing.playing = true;
    playing.streamId = streamId;
    playing.requestedKind = it->requestedKind;
    *it = std::move(playing);
}

// Passes no view to the SDK. The pictures arrive through OnVideoRenderCallback instead, which is
// switched on for this stream only once playing has started.
bool CVKLiveAPI_Zego::startPullRemoteStream(const std::string& streamId) {
    if (!ZEGO::LIVEROOM::StartPlayingStream(streamId.c_str(), nullptr, nullptr)) {
        return false;
    }
    ZEGO::EXTERNAL_RENDER::EnableVideoRender(true, streamId.c_str());
    return true;
}

// ---- publishing and playing ----

void CVKLiveAPI_Zego::OnPublishStateUpdate(int stateCode, const char* streamId,
                                           const ZEGO::AV::ZegoPublishingStreamInfo& /*info*/) {
    const std::string id = Text(streamId);
    ONAIR_LOGI(TXT_PUBLISH_STATE, stateCode, id.c_str());
    // Which publish record the stream is, and whether this is its first state.
    enum class Side { kNone, kMain, kAux } side = Side::kNone;
    STREAM_INFO record;
    bool firstState = false;
    {
        std::lock_guard<std::mutex> lock(publishMutex_);
        // Compares the stream with the main and then the auxiliary publish record. The empty-id
        // test keeps a missing stream id from matching a record whose own id is empty.
        for (auto [publish, which] : {std::pair{&mainPublish_, Side::kMain}, std::pair{&auxPublish_, Side::kAux}}) {
            if (!id.empty() && publish->info.streamId == id) {
                side = which;
                record = publish->info;
                // Reading and clearing the flag in one step makes the first state consume it,
                // whether that state is a success or a failure.
                firstState = std::exchange(publish->awaitingFirstState, false);
                break;
            }
        }
    }
    auto* sink = Sink();
    if (stateCode != 0) {
        // Only the first state of a publish answers the publish call; later failures raise nothing.
        if (firstState && sink != nullptr) {
            sink->onStartPublish(id.c_str(), "", stateCode);
        }
        return;
    }
    // A stream already in the book has had its start reported, so a repeated success state raises
    // no second onStartPublish.
    if (book_.GetStreamInfo(id)) {
        return;
    }
    std::string userId;
    {
        std::lock_guard<std::mutex> lock(setupMutex_);
        userId = userId_;
    }
    VKLIVE_COMMON::JsonPtr info(json_object());
    VKLIVE_COMMON::JsonSetString(info.get(), "u", userId);
    int kind = 0;
    if (side == Side::kMain) {
        book_.UpdateStreamInfo(record);
        // The camera takes precedence: a publish with camera and microphone gives 1, the
        // microphone alone gives 5, and neither gives 0.
        kind = (record.type & VKLiveMerge::kMergeCamera) != 0 ? 1 : (record.type & VKLiveMerge::kMergeMic) != 0 ? 5 : 0;
    } else if (side == Side::kAux) {
        book_.UpdateStreamInfo(record);
        // Tested in this order, so a record with several of these bits set takes the first: 2 for
        // a screen, 3 for a window, 4 for a media file.
        kind = (record.type & VKLiveMerge::kMergeScreen) != 0      ? 2
               : (record.type & VKLiveMerge::kMergeWindow) != 0    ? 3
               : (record.type & VKLiveMerge::kMergeMediaFile) != 0 ? 4
                                                                   : 0;
    } else {
        // A stream that matches neither record is still reported to the sink, but it is not added
        // to the book and its text has no "t" entry.
        ONAIR_LOGE(TXT_PUBLISH_ERR);
    }
    if (kind != 0) {
        VKLIVE_COMMON::JsonSetInt(info.get(), "t", kind);
    }
    VKLIVE_COMMON::JsonSetString(info.get(), "s", id);
    // The sink receives the user id, the kind and the stream id as compact JSON in base64, passed
    // as one string.
    const std::string json = VKLIVE_COMMON::JsonDumpCompact(info.get());
    const std::string encoded = vklive::CUtils::base64_encode(reinterpret_cast<const unsigned char*>(json.data()),
                                                              static_cast<unsigned int>(json.size()));
    if (sink != nullptr) {
        sink->onStartPublish(id.c_str(), encoded.c_str(), 0);
    }
}

void CVKLiveAPI_Zego::OnPublishQualityUpdate(const char* streamId, const ZEGO::AV::ZegoPublishQuality& quality) {
    // The entry lives on the stack and the statistics only point to it, so a sink has to copy
    // whatever it wants to keep after onStreamStat returns.
    VKLiveMerge::MergeStreamStatEntry entry;
    entry.streamName = Text(streamId);
    entry.width = quality.width;
    entry.height = quality.height;
    entry.videoFps = ToUnsigned(quality.videoFps);
    entry.videoKbps = ToUnsigned(quality.videoKbps);
    entry.audioFps = ToUnsigned(quality.audioFps);
    entry.audioKbps = ToUnsigned(quality.audioKbps);
    VKLiveMerge::MergeStreamStat stat;
    stat.upLoss = quality.pktLostRate;
    stat.appCpu = ToUnsigned(vklive::CUtils::GetCPUUsage());
    stat.sysCpu = static_cast<int32_t>(SystemCpuPercent());
    stat.rtt = quality.rtt;
    stat.entries = &entry;
    stat.count = 1;
    if (auto* sink = Sink()) {
        sink->onStreamStat(&stat);
    }
    // Each limit itself still counts as good: a round trip of 200 stays quiet and 201 warns. One
    // exceeded limit is enough.
    if (stat.upLoss <= 50 && stat.sysCpu <= 90 && stat.rtt <= 200) {
        return;
    }
    const uint64_t now = win::NowMs();
    // A separate flag tells whether a warning was ever logged, so the first one is not suppressed
    // even if the clock reads less than 15000. Later ones are at least that many milliseconds
    // apart.
    const bool warned = statWarned_.load();
    if (warned && now - lastStatWarnMs_.load() < kStatWarnIntervalMs) {
        return;
    }
    statWarned_.store(true);
    lastStatWarnMs_.store(now);
    ONAIR_LOGW(TXT_STAT_WARN, static_cast<unsigned>(stat.sysCpu), static_cast<unsigned>(stat.appCpu),
               static_cast<unsigned>(stat.upLoss), static_cast<unsigned>(stat.rtt));
}

// Starts the media file only when the relay of the auxiliary stream is running and that stream was
// published with the media file bit. Other streams and other relay states are passed over.
void CVKLiveAPI_Zego::OnRelayCDNStateUpdate(const char* streamId, const ZEGO::AV::ZegoStreamRelayCDNInfo* states,
                                            unsigned int count) {
    const std::string id = Text(streamId);
    for (unsigned int i = 0; states != nullptr && i < count; ++i) {
        if (states[i].state != ZEGO::AV::kRelayRunning) {
            continue;
        }
        bool mediaStream = false;
        {
            std::lock_guard<std::mutex> lock(publishMutex_);
            mediaStream = !id.empty() && id == auxPublish_.info.streamId &&
                          (auxPublish_.info.type & VKLiveMerge::kMergeMediaFile) != 0;
        }
        if (!mediaStream) {
            continue;
        }
        // The exchange lets one caller through. If two relays report running, the first starts the
        // player and the second only logs, so playback does not begin again from the start.
        if (mediaStarted_.exchange(true)) {
            ONAIR_LOGE(TXT_RELAY_MEDIA_STARTED);
            continue;
        }
        ONAIR_LOGI(TXT_RELAY_START_MEDIA);
        const std::string file = MediaFileName();
        ZEGO::MEDIAPLAYER::Start(file.c_str(), false, 0, 0);
        ZEGO::MEDIAPLAYER::Resume(0);
    }
}

// On success, sound and picture are activated before the sink is told. On failure, the stream is
// dropped from the book and the sink gets a shifted code.
void CVKLiveAPI_Zego::OnPlayStateUpdate(int stateCode, const char* streamId) {
    const std::string id = Text(streamId);
    ONAIR_LOGI(TXT_PLAY_STATE, stateCode, id.c_str());
    auto* sink = Sink();
    if (stateCode == 0) {
        ZEGO::LIVEROOM::ActivateAudioPlayStream(id.c_str(), true);
        ZEGO::LIVEROOM::ActivateVideoPlayStream(id.c_str(), true, -1);
        if (sink != nullptr) {
            sink->onPlayState(id.c_str(), 0);
        }
        return;
    }
    book_.DelStreamInfo(id);
    if (sink != nullptr) {
        // The SDK's code is lowered by 35, so 1 reaches the sink as -34. Code 0 was handled above
        // and is passed on unshifted.
        sink->onPlayState(id.c_str(), stateCode - kPlayCodeOffset);
    }
}

void CVKLiveAPI_Zego::OnAVKitEvent(int event) { ONAIR_LOGI(TXT_AV_EVENT, event); }

// ---- devices ----

void CVKLiveAPI_Zego::OnAudioDeviceStateChanged(ZEGO::AV::AudioDeviceType type, ZEGO::AV::DeviceInfo* device,
                                                ZEGO::AV::DeviceState state) {
    if (device == nullptr) {
        ONAIR_LOGE(TXT_NO_DEVICE_INFO);
        return;
    }
    // Speaker changes are only logged. They reach neither the sink nor ForgetRemovedDevice, so a
    // removed speaker stays marked as open until closeSpeaker.
    if (type == ZEGO::AV::kAudioDeviceOutput) {
        ONAIR_LOGI(TXT_SPEAKER_CHANGE, device->deviceId, static_cast<int>(state));
        return;
    }
    OnDeviceState(VKLiveMerge::kMergeMic, device, state);
}

void CVKLiveAPI_Zego::OnVideoDeviceStateChanged(ZEGO::AV::DeviceInfo* device, ZEGO::AV::DeviceState state) {
    if (device == nullptr) {
        ONAIR_LOGE(TXT_NO_DEVICE_INFO);
        return;
    }
    OnDeviceState(VKLiveMerge::kMergeCamera, device, state);
}

void CVKLiveAPI_Zego::OnDeviceState(int kind, const ZEGO::AV::DeviceInfo* device, ZEGO::AV::DeviceState state) {
    // As in getDeviceList, the length is bounded by the array, in case the text fills it without a
    // terminator.
    const std::string id(device->deviceId, strnlen(device->deviceId, sizeof(device->deviceId)));
    const std::string name(device->deviceName, strnlen(device->deviceName, sizeof(device->deviceName)));
    ONAIR_LOGI(TXT_DEVICE_CHANGE, kind, id.c_str(), name.c_str(), static_cast<int>(state));
    if (state == ZEGO::AV::kDeviceRemoved) {
        std::vector<VKLiveMerge::MergeDeviceItem> listed;
        book_.GetDeviceList(kind, &listed);
        // An empty list is only logged. The removed device is forgotten all the same, since the
        // open flags do not depend on the book.
        if (listed.empty()) {
            if (kind == VKLiveMerge::kMergeMic) {
                ONAIR_LOGE(TXT_MIC_REMOVE_NOT_FOUND);
            } else {
                ONAIR_LOGE(TXT_CAMERA_REMOVE_NOT_FOUND);
            }
        }
        // Comes before the sink is told, so a handler that reacts to the removal by opening
        // another device is not refused because of the old one.
        ForgetRemovedDevice(kind, id);
    }
    if (state != ZEGO::AV::kDeviceAdded && state != ZEGO::AV::kDeviceRemoved) {
        return;
    }
    if (auto* sink = Sink()) {
        sink->onDeviceChange(id.c_str(), kind, static_cast<int>(state));
    }
}

void CVKLiveAPI_Zego::OnDeviceError(const char* deviceName, int errorCode) {
    ONAIR_LOGE(TXT_DEVICE_ERROR, Text(deviceName).c_str(), errorCode);
}

// ---- frames ----

void CVKLiveAPI_Zego::OnVideoRenderCallback(unsigned char** planes, int* /*lengths*/, const char* streamId, int width,
                                            int height, int* strides, ZEGO::AV::PixelFormat format) {
    // PackI420 checks nothing itself, so frames of another format, with a missing plane or without
    // a positive size are dropped here.
    if (format != ZEGO::AV::kPixelFormatI420 || planes == nullptr || planes[0] == nullptr || planes[1] == nullptr ||
        planes[2] == nullptr || streamId == nullptr || width <= 0 || height <= 0) {
        return;
    }
    std::string id;
    int kind = 0;
    FramePair pair;
    // The SDK marks the local preview with a reserved stream name. Such frames are reported under
    // the open camera's id, all others under their own stream id.
    if (std::strcmp(streamId, ZEGO::AV::kZegoVideoDataMainPublishingStream) == 0) {
        kind = VKLiveMerge::kMergeCamera;
        {
            std::lock_guard<std::mutex> lock(deviceMutex_);
            id = cameraId_;
        }
        pair = LocalPair();
    } else {
        {
            std::lock_guard<std::mutex> lock(playMutex_);
            auto it = std::find_if(plays_.begin(), plays_.end(),
                                   [&](const PlayRecord& record) { return record.streamId == streamId; });
            // Frames of a stream without a play record are dropped, as there is no requested kind
            // to label them with.
            if (it == plays_.end()) {
                return;
            }
            kind = it->requestedKind;
        }
        id = streamId;
        pair = RemotePair();
    }
    // Tested before packing, so no buffer is allocated and copied when nobody has asked for
    // frames.
    if (pair.fn == nullptr) {
        return;
    }
    const uint8_t* const from[3] = {planes[0], planes[1], planes[2]};
    const int noStrides[3] = {0, 0, 0};
    std::vector<uint8_t> packed = PackI420(from, strides != nullptr ? strides : noStrides, width, height);
    VKLiveMerge::MergeVideoFrame frame;
    frame.size = static_cast<int>(packed.size());
    frame.width = width;
    frame.height = height;
    frame.timeStamp = 0;
    // The data points into a local vector, so the receiver may use it only until the callback
    // returns.
    frame.data = packed.data();
    pair.fn(id.c_str(), kind, &frame, pair.user);
}

// Sends each picture of the media file two ways: to the local frame callback, if one is set, and
// into the capture factory as outgoing video.
void CVKLiveAPI_Zego::OnPlayVideoData(const char** planes, int* /*lengths*/,
                                      const ZEGO::MEDIAPLAYER::ZegoMediaPlayerVideoDataFormat& format, int /*index*/) {
    if (format.pixelFormat != ZEGO::AV::kPixelFormatI420 || planes == nullptr || planes[0] == nullptr ||
        planes[1] == nullptr || planes[2] == nullptr || format.width <= 0 || format.height <= 0) {
        return;
    }
    const uint8_t* const from[3] = {reinterpret_cast<const uint8_t*>(planes[0]),
                                    reinterpret_cast<const uint8_t*>(planes[1]),
                                    reinterpret_cast<const uint8_t*>(planes[2])};
    const int strides[3] = {format.strides[0], format.strides[1], format.strides[2]};
    // Packed even without a local callback, because the push below uses the same buffer.
    std::vector<uint8_t> packed = PackI420(from, strides, format.width, format.height);
    const std::string file = MediaFileName();
    const FramePair pair = LocalPair();
    if (pair.fn != nullptr) {
        VKLiveMerge::MergeVideoFrame frame;
        frame.size = static_cast<int>(packed.size());
        frame.width = format.width;
        frame.height = format.height;
        frame.data = packed.data();
        pair.fn(file.c_str(), VKLiveMerge::kMergeMediaFile, &frame, pair.user);
    }
    AVE::VideoCaptureFormat capture;
    capture.width = format.width;
    capture.height = format.height;
    // The packed buffer is tight: its strides are the plane widths.
    capture.strides[0] = format.width;
    capture.strides[1] = (format.width + 1) / 2;
    capture.strides[2] = (format.width + 1) / 2;
    capture.rotation = format.rotation;
    capture.pixelFormat = ZEGO::AV::kPixelFormatI420;
    // The time is in milliseconds, hence the scale of 1000 units per second.
    captureFactory_.Push(reinterpret_cast<const char*>(packed.data()), static_cast<int>(packed.size()), capture,
                         win::NowMs(), 1000);
}

// The entry point for the capture library, which knows no C++ objects. The adapter comes back
// through the user pointer, and incomplete or empty frames are dropped here so that CapturedFrame
// can rely on its arguments.
void CVKLiveAPI_Zego::OnCapturedFrame(const char* data, uint32_t length, const zego_screencapture_frame_format* format,
                                      uint64_t referenceTime, uint32_t referenceTimeScale, void* user) {
    if (user == nullptr || data == nullptr || format == nullptr || length == 0) {
        return;
    }
    static_cast<CVKLiveAPI_Zego*>(user)->CapturedFrame(data, length, *format, referenceTime, referenceTimeScale);
}

void CVKLiveAPI_Zego::CapturedFrame(const char* data, uint32_t length, const zego_screencapture_frame_format& format,
                                    uint64_t referenceTime, uint32_t referenceTimeScale) {
    const FramePair pair = LocalPair();
    if (pair.fn != nullptr) {
        int kind = 0;
        // The kind follows from which flag StartAuxCapture raised. With both down, the capture has
        // been closed, and a late frame must not be shown under an empty id.
        if (m_isScreenCapturing.load()) {
            kind = VKLiveMerge::kMergeScreen;
        } else if (m_isWindowCapturing.load()) {
            kind = VKLiveMerge::kMergeWindow;
        } else {
            return;
        }
        std::string id;
        {
            std::lock_guard<std::mutex> lock(deviceMutex_);
            id = subDeviceId_;
        }
        // The local callback gets a copy of its own, so nothing it does to the pixels can reach
        // the bytes pushed to the publisher below.
        std::vector<uint8_t> copy(data, data + length);
        VKLiveMerge::MergeVideoFrame frame;
        frame.size = static_cast<int>(length);
        frame.width = format.width;
        frame.height = format.height;
        frame.timeStamp = static_cast<int64_t>(referenceTime);
        frame.data = copy.data();
        pair.fn(id.c_str(), kind, &frame, pair.user);
    }
    AVE::VideoCaptureFormat capture;
    capture.width = format.width;
    capture.height = format.height;
    // The data is pushed as it came, padding included, so the library's strides must go along.
    // OnPlayVideoData sets its own because it pushes a packed buffer.
    std::copy(std::begin(format.strides), std::end(format.strides), std::begin(capture.strides));
    capture.rotation = format.rotation;
    capture.pixelFormat = ZEGO::AV::kPixelFormatI420;
    captureFactory_.Push(data, static_cast<int>(length), capture, referenceTime, referenceTimeScale);
}

void CVKLiveAPI_Zego::OnCaptureError(int error, void* /*user*/) { ONAIR_LOGE(TXT_CAPTURE_ERROR, error); }

void CVKLiveAPI_Zego::OnWindowMoved(void*, int, int, int, int, void*) {}

// ---- side information ----

void CVKLiveAPI_Zego::OnRecvMediaSideInfo(const char* streamId, const unsigned char* data, int length) {
    if (streamId == nullptr || data == nullptr || length < kSideIdBytes) {
        return;
    }
    uint32_t type = 0;
    // Copied with memcpy because the buffer need not be aligned for a 32-bit read. The value is in
    // network byte order and is converted on the next line.
    std::memcpy(&type, data, sizeof(type));
    type = ntohl(type);
    ONAIR_LOGI(TXT_SIDE_INFO, streamId, type, length);
    if (type != ZEGO::AV::kMediaSideInfoType || length < kSideInfoHeader) {
        return;
    }
    const uint8_t* id = data + kSideIdOffset;
    const uint64_t now = win::NowMs();
    {
        std::lock_guard<std::mutex> lock(sideIdsMutex_);
        // Senders repeat an id for about ten seconds; ids older than a minute cannot come again.
        while (!sideIds_.empty() && now - sideIds_.front().atMs > kSideIdKeepMs) {
            sideIds_.pop_front();
        }
        // Only the id is compared, not the stream, so the same id arriving over two streams counts
        // as one message.
        for (const SideInfoId& seen : sideIds_) {
            if (std::memcmp(seen.bytes, id, kSideIdBytes) == 0) {
                ONAIR_LOGI(TXT_UUID_EQUALS, Hex(id, kSideIdBytes).c_str());
                return;
            }
        }
        SideInfoId added;
        std::memcpy(added.bytes, id, kSideIdBytes);
        added.atMs = now;
        sideIds_.push_back(added);
    }
    // A message of exactly 20 bytes gives an empty payload, and the sink is still called with size
    // 0. The lock is already released, so the sink cannot hold up other messages.
    const std::vector<uint8_t> payload(data + kSideInfoHeader, data + length);
    if (auto* sink = Sink()) {
        sink->onRecvCustem(streamId, payload.data(), static_cast<int>(payload.size()));
    }
}

// ---- media player ----

void CVKLiveAPI_Zego::OnPlayStart(int /*index*/) { ONAIR_LOGI(TXT_PLAYER_START); }

void CVKLiveAPI_Zego::OnPlayError(int errorCode, int /*index*/) {
    ONAIR_LOGE(TXT_PLAYER_ERROR, errorCode);
    if (errorCode == kIgnoredPlayerError) {
        return;
    }
    mediaEnded_.store(true);
    if (auto* sink = Sink()) {
        sink->onPlayMediaErr(MediaFileName().c_str(), errorCode);
    }
}

// Tells a requested stop from a file that ran to its end by mediaStopping_. The first is reported
// as onCloseMediaFile, the second as onPlayMediaErr with code 0.
void CVKLiveAPI_Zego::OnPlayEnd(int /*index*/) {
    const std::string file = MediaFileName();
    auto* sink = Sink();
    if (m_pVodPlayer.load() == nullptr) {
        ONAIR_LOGE(TXT_PLAYER_NO_PLAYER);
        mediaEnded_.store(true);
        if (sink == nullptr) {
            return;
        }
        if (mediaStopping_.load()) {
            sink->onCloseMediaFile(file.c_str(), -1);
        } else {
            sink->onPlayMediaErr(file.c_str(), 0);
        }
        return;
    }
    mediaState_.store(0);
    mediaEnded_.store(true);
    // Frees the auxiliary channel, so a screen or window can be opened again once the file has
    // ended.
    subDeviceOpen_.store(false);
    // Cleared while it is read, so the end of the next file is not mistaken for a requested stop.
    const bool stopping = mediaStopping_.exchange(false);
    if (sink == nullptr) {
        return;
    }
    if (stopping) {
        sink->onCloseMediaFile(file.c_str(), 0);
    } else {
        sink->onPlayMediaErr(file.c_str(), 0);
    }
}

void CVKLiveAPI_Zego::OnSeekComplete(int errorCode, long positionMs, int /*index*/) {
    ONAIR_LOGI(TXT_PLAYER_SEEK, errorCode, positionMs);
}

void CVKLiveAPI_Zego::OnPlayPause(int /*index*/) {
    // The player callbacks keep mediaState_ in step: 3 while paused, 2 after loading or resuming,
    // 0 after the end or a stop.
    mediaState_.store(3);
    if (auto* sink = Sink()) {
        sink->onPauseMediaFile(MediaFileName().c_str(), 0);
    }
}

void CVKLiveAPI_Zego::OnPlayResume(int /*index*/) {
    mediaState_.store(2);
    if (auto* sink = Sink()) {
        sink->onResumeMediaFile(MediaFileName().c_str(), 0);
    }
}

void CVKLiveAPI_Zego::OnPlayStop(int /*index*/) {
    const std::string file = MediaFileName();
    auto* sink = Sink();
    // With no player set, the stop is answered with -1 and the state is left alone. This is also
    // what a second stop gets, since the first clears the pointer below.
    if (m_pVodPlayer.load() == nullptr) {
        ONAIR_LOGE(TXT_PLAYER_NO_PLAYER);
        if (sink != nullptr) {
            sink->onCloseMediaFile(file.c_str(), -1);
        }
        return;
    }
    mediaState_.store(0);
    subDeviceOpen_.store(false);
    // Cleared before the sink is told, so a handler that opens the next file finds no old player.
    // OnPlayEnd, in contrast, leaves the pointer in place.
    m_pVodPlayer.store(nullptr);
    if (sink != nullptr) {
        sink->onCloseMediaFile(file.c_str(), 0);
    }
}

void CVKLiveAPI_Zego::OnLoadComplete(int /*index*/) {
    // Whole thousands are kept and the rest is dropped, so 95500 gives 95. It is stored before the
    // sink is told, so a handler that asks for the length gets the new file's.
    mediaDuration_.store(static_cast<int64_t>(ZEGO::MEDIAPLAYER::GetDuration(0)) / 1000);
    mediaState_.store(2);
    if (auto* sink = Sink()) {
        sink->onOpenMediaFile(MediaFileName().c_str(), 0);
    }
}

}  // namespace VKLiveMergeInter
