// The Zego adapter's publishing and playing: encoder settings per stream, the main and auxiliary publish channels,
// relay targets, stopping, pausing and resuming a publication, and playing remote streams from their stream info.
#include <algorithm>
#include <optional>
#include <utility>

#include "common/JsonUtil.h"
#include "liveMerge/impl_zego/CVKLiveAPI_Zego.h"
#include "util/CUtils.h"
#include "util/OnairLog.h"
#include "zego/LiveRoom.h"

// Log texts (literals: the log macros join them with their prefix at compile time).
#define TXT_ENC_NULL "zego sdk %s without a parameter"
#define TXT_PUBLISH_ARGS "zego sdk startPublish without devices or stream id streamId:%s"
// The %s and %d fields of these texts are filled by position, so the arguments at the log calls
// must keep this order and pass C strings, not std::string objects.
#define TXT_PUBLISH_NO_DEVICE "zego sdk startPublish device not listed deviceId:%s"
#define TXT_PUBLISH_DEVICE_BUSY "zego sdk startPublish device already published deviceId:%s,streamId:%s"
#define TXT_PUBLISH_DEVICE_CLOSED "zego sdk startPublish device not open deviceId:%s"
#define TXT_PUSH "zego sdk startPush streamId:%s,type:%d"
#define TXT_PUSH_NOT_OPEN "zego sdk startPush device not open streamId:%s,type:%d"
#define TXT_PUSH_NO_AUX "zego sdk startPush auxiliary channel not owned streamId:%s,type:%d"
#define TXT_PUSH_REFUSED "zego sdk StartPublishing refused streamId:%s,type:%d"
#define TXT_PUSH_BAD_TYPE "zego sdk startPush type not published streamId:%s,type:%d"
#define TXT_RELAY "zego sdk relay url:%s,type:%d"
#define TXT_RELAY_BAD "zego sdk startPublishCDN without url or stream id"
#define TXT_RELAY_PENDING "zego sdk startPublishCDN stream not published yet streamId:%s"
#define TXT_STOP_NO_STREAM "zego sdk stopPublish no stream streamId:%s"
#define TXT_STOP_NOT_SID "zego sdk stopPublish not the auxiliary stream streamId:%s,m_sid:%s"
#define TXT_STOP_REFUSED "zego sdk StopPublishing refused streamId:%s"
#define TXT_STOP_BAD_TYPE "zego sdk stopPublish type not published streamId:%s,type:%d"
// Shared by pausePublish and resumePublish; the first %s takes the method's name.
#define TXT_PAUSE_BAD "zego sdk %s refused streamId:%s,type:%d"
#define TXT_PLAY_BAD_INFO "zego sdk %s stream info not readable"
#define TXT_PLAY_ALREADY "zego sdk startPlay already playing streamId:%s"
#define TXT_PLAY_REFUSED "zego sdk startPlay refused streamId:%s"
#define TXT_STOP_PLAY_NONE "zego sdk stopPlay no play record streamId:%s"
#define TXT_STOP_PLAY_REFUSED "zego sdk StopPlayingStream refused streamId:%s"

namespace VKLiveMergeInter {
namespace {

using namespace VKLiveMerge;
// Any one of these bits sends a stream to the main publish channel. startPush, applyRelayTarget
// and stopPublish all test this mask, and they must agree, or a stream would be started on one
// channel and stopped or relayed on the other.
constexpr int kMainKinds = kMergeCamera | kMergeMic;
// Capture kinds that go to the auxiliary channel when no camera or mic bit is set. A type of
// camera plus screen still counts as main, because the main mask is tested first.
constexpr int kAuxCaptureKinds = kMergeScreen | kMergeWindow;
// Both encoder setters multiply the caller's bitrate by this, so 800 becomes 800000.
constexpr int kBitrateFactor = 1000;

// Turns null into an empty string, since building a std::string from a null pointer is undefined
// behaviour. Callers use it to log and answer before or after their own null check.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// The stream info text's JSON object, or null when it is not Base64 of a JSON object.
VKLIVE_COMMON::JsonPtr DecodeStreamInfo(const char* streamInfo) {
    if (streamInfo == nullptr || *streamInfo == '\0') {
        return VKLIVE_COMMON::JsonPtr();
    }
    // Text that parses as JSON but is not an object, such as an array, is refused too, so callers
    // can read keys from any non-null result.
    VKLIVE_COMMON::JsonPtr json = VKLIVE_COMMON::JsonLoad(vklive::CUtils::base64_decode(streamInfo));
    if (!json || !json_is_object(json.get())) {
        return VKLIVE_COMMON::JsonPtr();
    }
    return json;
}

// The device kind of a stream info's "t".
int KindOfStreamType(int type) {
    switch (type) {
        case 2:
            return kMergeScreen;
        case 3:
            return kMergeWindow;
        case 4:
            return kMergeMediaFile;
        case 5:
            return kMergeMic;
        // Everything outside 2 to 5 counts as a camera, including the 0 that startPlay passes as
        // the fallback for "t".
        default:
            return kMergeCamera;
    }
}

}  // namespace

int CVKLiveAPI_Zego::setCameraEncParam(MergeEncParam* param) {
    if (param == nullptr) {
        ONAIR_LOGE(TXT_ENC_NULL, "setCameraEncParam");
        return -1;
    }
    // The scaling is written back into the caller's struct, so handing the same struct in a second
    // time would scale it again: 800, then 800000, then 800000000.
    param->bitrate *= kBitrateFactor;
    ZEGO::LIVEROOM::SetVideoCaptureResolution(param->width, param->height, ZEGO::AV::kPublishChannelMain);
    return 0;
}

// Keeps a copy of the settings under the stream id until startPush applies them; a later call for
// the same id replaces the earlier copy. Nothing reaches the vendor here, so call it before
// startPublish for the settings to count.
int CVKLiveAPI_Zego::setStreamEncParam(const char* streamId, MergeEncParam* param) {
    if (streamId == nullptr || param == nullptr) {
        ONAIR_LOGE(TXT_ENC_NULL, "setStreamEncParam");
        return -1;
    }
    param->bitrate *= kBitrateFactor;
    std::lock_guard<std::mutex> lock(encMutex_);
    encParams_[streamId] = *param;
    return 0;
}

// Checks every device against the book, ORs their kinds into one type and hands that to startPush.
// Failures are answered through onStartPublish with -1, since the method returns nothing; a null
// stream id is answered with an empty one.
void CVKLiveAPI_Zego::startPublish(std::vector<std::string> deviceIds, const char* streamId) {
    const std::string id = Text(streamId);
    if (deviceIds.empty() || streamId == nullptr) {
        ONAIR_LOGE(TXT_PUBLISH_ARGS, id.c_str());
        RaiseStartPublish(id, -1);
        return;
    }
    int type = 0;
    bool ok = true;
    const std::string mediaFile = MediaFileName();
    for (const std::string& deviceId : deviceIds) {
        // The playing media file is matched by name rather than looked up in the book. A match
        // ends the scan at once and pushes with the kinds gathered so far plus the media bit.
        if (mediaState_.load() == 2 && !mediaFile.empty() && deviceId == mediaFile) {
            startPush(deviceIds, id, type | kMergeMediaFile);
            return;
        }
        std::shared_ptr<DEVICE_INFO> device = book_.FindDeviceAnyKind(deviceId);
        if (!device) {
            ONAIR_LOGE(TXT_PUBLISH_NO_DEVICE, deviceId.c_str());
            ok = false;
            // The loop goes on after a bad device so that each one gets its own log line, while
            // the caller still receives a single -1 after the loop.
            continue;
        }
        // A device may belong to one filed stream at a time. The stream that holds it must be
        // stopped, which takes it out of the book, before the device can be published again.
        if (std::shared_ptr<STREAM_INFO> holder = book_.GetStreamDevInfo(deviceId)) {
            ONAIR_LOGE(TXT_PUBLISH_DEVICE_BUSY, deviceId.c_str(), holder->streamId.c_str());
            ok = false;
            continue;
        }
        if (!device->IsOpen()) {
            ONAIR_LOGE(TXT_PUBLISH_DEVICE_CLOSED, deviceId.c_str());
            ok = false;
            continue;
        }
        // A camera and a mic together give a type with both bits, which startPush treats as one
        // main-channel stream.
        type |= device->kind;
    }
    if (!ok) {
        RaiseStartPublish(id, -1);
        return;
    }
    startPush(deviceIds, id, type);
}

// The callers release their locks before coming here, so a sink that calls straight back into the
// adapter does not block on a mutex its own thread holds.
void CVKLiveAPI_Zego::RaiseStartPublish(const std::string& streamId, int code) {
    if (auto* sink = Sink()) {
        sink->onStartPublish(streamId.c_str(), "", code);
    }
}

// Picks the channel from the type, applies encoder settings and relay target, files the publish
// record and then calls the vendor. The settings come first so that they are in place when
// publishing starts. Refusals are answered here with -1; an accepted call raises nothing here and
// leaves the record waiting for its first publish state.
void CVKLiveAPI_Zego::startPush(const std::vector<std::string>& deviceIds, const std::string& streamId, int type) {
    using namespace ZEGO;
    ONAIR_LOGI(TXT_PUSH, streamId.c_str(), type);
    std::optional<MergeEncParam> enc;
    {
        std::lock_guard<std::mutex> lock(encMutex_);
        if (auto it = encParams_.find(streamId); it != encParams_.end()) {
            // Copied rather than removed, so that a refused push leaves the settings in place for
            // another try. The copy also lets the vendor calls below run without the lock.
            enc = it->second;
        }
    }
    std::optional<MergeStreamRecord> relay;
    {
        std::lock_guard<std::mutex> lock(relayMutex_);
        if (auto it = pendingRelays_.find(streamId); it != pendingRelays_.end()) {
            // The target stays in the map after use, so publishing the same id again applies it
            // again; a successful stopPublish erases it.
            relay = it->second;
        }
    }
    // The record waits for its first publish state from before the call, since the vendor may answer at once on its
    // own thread; a refused call clears the mark again.
    auto fileRecord = [&](PublishRecord& record) {
        std::lock_guard<std::mutex> lock(publishMutex_);
        // Starts from an empty record so that nothing of the channel's previous stream remains.
        record.info = STREAM_INFO{};
        record.info.type = type;
        record.info.streamId = streamId;
        record.info.deviceIds = deviceIds;
        record.awaitingFirstState = true;
    };
    auto unmark = [&](PublishRecord& record) {
        std::lock_guard<std::mutex> lock(publishMutex_);
        // The id is compared because the channel's record may by now belong to another stream,
        // whose mark must stay as it is.
        if (record.info.streamId == streamId) {
            record.awaitingFirstState = false;
        }
    };
    auto refused = [&](PublishRecord& record) {
        ONAIR_LOGE(TXT_PUSH_REFUSED, streamId.c_str(), type);
        // The mark is cleared before the sink hears of the refusal, so a sink that publishes again
        // at once does not have its new mark wiped by this call.
        unmark(record);
        RaiseStartPublish(streamId, -1);
    };
    // The accepted publish call uses up the stream's encoder parameters.
    auto accepted = [&] {
        std::lock_guard<std::mutex> lock(encMutex_);
        encParams_.erase(streamId);
    };
    if ((type & kMainKinds) != 0) {
        bool cameraOpen = false;
        bool micOpen = false;
        {
            std::lock_guard<std::mutex> lock(deviceMutex_);
            cameraOpen = cameraOpen_;
            micOpen = micOpen_;
        }
        const bool both = (type & kMainKinds) == kMainKinds;
        const bool camera = (type & kMergeCamera) != 0;
        // With both kinds asked for, one open device is enough: camera plus mic with only the mic
        // open goes ahead. A single kind needs its own device, so camera alone with only the mic
        // open is refused.
        if ((both && !cameraOpen && !micOpen) || (!both && camera && !cameraOpen) || (!camera && !micOpen)) {
            ONAIR_LOGE(TXT_PUSH_NOT_OPEN, streamId.c_str(), type);
            RaiseStartPublish(streamId, -1);
            return;
        }
        // A mic-only stream switches the main channel's camera off and skips the video settings,
        // which would have no picture to act on.
        if (!camera) {
            LIVEROOM::EnableCamera(false, AV::kPublishChannelMain);
        } else if (enc) {
            LIVEROOM::SetVideoFPS(enc->fps, AV::kPublishChannelMain);
            LIVEROOM::SetVideoBitrate(enc->bitrate, AV::kPublishChannelMain);
            LIVEROOM::SetVideoEncodeResolution(enc->width, enc->height, AV::kPublishChannelMain);
        }
        fileRecord(mainPublish_);
        if (relay) {
            applyRelayTarget(*relay, type);
        }
        if (!LIVEROOM::StartPublishing("", streamId.c_str(), 0, "")) {
            refused(mainPublish_);
            return;
        }
        accepted();
        // Main streams end here, so the code below only sees types with neither a camera nor a mic
        // bit.
        return;
    }
    const bool capture = (type & kAuxCaptureKinds) != 0;
    const bool media = (type & kMergeMediaFile) != 0;
    if (!capture && !media) {
        // Nothing publishes this type (a speaker among the devices): the caller still gets its answer.
        ONAIR_LOGE(TXT_PUSH_BAD_TYPE, streamId.c_str(), type);
        RaiseStartPublish(streamId, -1);
        return;
    }
    if (enc) {
        // Frame rate and bitrate are set for screen and window capture only; a media file gets
        // just the two resolutions.
        if (capture) {
            LIVEROOM::SetVideoFPS(enc->fps, AV::kPublishChannelAux);
            LIVEROOM::SetVideoBitrate(enc->bitrate, AV::kPublishChannelAux);
        }
        LIVEROOM::SetVideoCaptureResolution(enc->width, enc->height, AV::kPublishChannelAux);
        LIVEROOM::SetVideoEncodeResolution(enc->width, enc->height, AV::kPublishChannelAux);
    }
    if (media) {
        fileRecord(auxPublish_);
    }
    if (relay) {
        applyRelayTarget(*relay, type);
    }
    if (!subDeviceOpen_.load()) {
        ONAIR_LOGE(TXT_PUSH_NO_AUX, streamId.c_str(), type);
        // For a media file this clears the mark set just above. For a capture the record has not
        // been filed yet, so the id check in unmark leaves another stream's record alone.
        unmark(auxPublish_);
        RaiseStartPublish(streamId, -1);
        return;
    }
    // A capture is filed only once the auxiliary channel is known to be owned, so a push turned
    // away above does not overwrite the record of the stream already there.
    if (capture) {
        fileRecord(auxPublish_);
    }
    if (!LIVEROOM::StartPublishing2(streamId.c_str(), streamId.c_str(), 0, "", AV::kPublishChannelAux)) {
        refused(auxPublish_);
        return;
    }
    accepted();
    // Only an accepted media stream with a default picture needs the feeder. Stopping first ends
    // one left from an earlier publish before the new one starts.
    if (media && !DefaultPicture().empty()) {
        StopPictureFeeder();
        StartPictureFeeder();
    }
}

void CVKLiveAPI_Zego::applyRelayTarget(const MergeStreamRecord& target, int type) {
    ONAIR_LOGI(TXT_RELAY, target.url.c_str(), type);
    // Uses the same main-kind test as startPush, so the target lands on the channel the stream is
    // published on.
    const int channel = (type & kMainKinds) != 0 ? ZEGO::AV::kPublishChannelMain : ZEGO::AV::kPublishChannelAux;
    ZEGO::LIVEROOM::SetCustomPublishTarget(target.url.c_str(), channel);
}

// Applies the target at once when the stream is in the book, taking the channel from its filed
// type. Otherwise the target is parked under the stream id for startPush to pick up, and a later
// target for that id replaces it. The outcome is only logged, since there is no return value or
// callback.
void CVKLiveAPI_Zego::startPublishCDN(const MergeStreamRecord* target) {
    if (target == nullptr || target->url.empty() || target->streamId.empty()) {
        ONAIR_LOGE(TXT_RELAY_BAD);
        return;
    }
    if (std::shared_ptr<STREAM_INFO> stream = book_.GetStreamInfo(target->streamId)) {
        applyRelayTarget(*target, stream->type);
        return;
    }
    ONAIR_LOGW(TXT_RELAY_PENDING, target->streamId.c_str());
    std::lock_guard<std::mutex> lock(relayMutex_);
    pendingRelays_[target->streamId] = *target;
}

// Finds the stream in the book, stops its channel and answers through onStopPublish, with 0 on
// success and -1 on each failure. A failed stop leaves the book, the parked relay and the pause
// state untouched, so the call can be repeated.
void CVKLiveAPI_Zego::stopPublish(const char* streamId) {
    const std::string id = Text(streamId);
    auto raise = [&](int code) {
        if (auto* sink = Sink()) {
            sink->onStopPublish(id.c_str(), code);
        }
    };
    std::shared_ptr<STREAM_INFO> stream = streamId != nullptr ? book_.GetStreamInfo(id) : nullptr;
    if (!stream) {
        ONAIR_LOGE(TXT_STOP_NO_STREAM, id.c_str());
        raise(-1);
        return;
    }
    const int type = stream->type;
    int channel = ZEGO::AV::kPublishChannelMain;
    if ((type & kMainKinds) == 0) {
        if ((type & (kAuxCaptureKinds | kMergeMediaFile)) == 0) {
            ONAIR_LOGE(TXT_STOP_BAD_TYPE, id.c_str(), type);
            raise(-1);
            return;
        }
        std::string sid;
        {
            std::lock_guard<std::mutex> lock(publishMutex_);
            // Copied out so that the comparison, the log and the callback run without the lock.
            sid = auxPublish_.info.streamId;
        }
        // The vendor's stop call names a channel, not a stream. Without this check, stopping an
        // old id would end whichever stream holds the auxiliary channel now.
        if (sid != id) {
            ONAIR_LOGE(TXT_STOP_NOT_SID, id.c_str(), sid.c_str());
            raise(-1);
            return;
        }
        channel = ZEGO::AV::kPublishChannelAux;
    }
    if (!ZEGO::LIVEROOM::StopPublishing(0, nullptr, channel)) {
        ONAIR_LOGE(TXT_STOP_REFUSED, id.c_str());
        raise(-1);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(relayMutex_);
        pendingRelays_.erase(id);
    }
    // Drops a camera pause left by pausePublish, so the flag does not carry over to the next main
    // stream.
    if (channel == ZEGO::AV::kPublishChannelMain) {
        cameraBlank_.store(false);
    }
    // The sink is told while the stream is still in the book; its devices count as published until
    // the next line removes the record.
    raise(0);
    book_.DelStreamInfo(id);
    // After the type check above, this leaves streams with only the media file kind. Their feeder
    // and default picture go with them, while a screen or window stream keeps both.
    if ((type & kMainKinds) == 0 && (type & kAuxCaptureKinds) == 0) {
        StopPictureFeeder();
        std::lock_guard<std::mutex> lock(mediaMutex_);
        defaultPicture_.clear();
    }
}

int CVKLiveAPI_Zego::pausePublish(const char* streamId, int type) { return SwitchPublish(streamId, type, true); }

int CVKLiveAPI_Zego::resumePublish(const char* streamId, int type) { return SwitchPublish(streamId, type, false); }

// Needs a stream in the book, but acts on the kinds in the type argument, not on those the stream
// was filed with. The camera is paused through the cameraBlank_ flag and the mic by switching it
// off at the vendor, so the publication itself keeps running.
int CVKLiveAPI_Zego::SwitchPublish(const char* streamId, int type, bool pause) {
    const char* name = pause ? "pausePublish" : "resumePublish";
    if (streamId == nullptr || !book_.GetStreamInfo(streamId)) {
        ONAIR_LOGE(TXT_PAUSE_BAD, name, Text(streamId).c_str(), type);
        return -1;
    }
    const bool camera = (type & kMergeCamera) != 0;
    // True whenever the mic bit is set, with or without the camera bit: the first half covers both
    // together, the second the mic alone.
    const bool mic = (type & kMainKinds) == kMainKinds || (!camera && (type & kMergeMic) != 0);
    if (!camera && !mic) {
        ONAIR_LOGE(TXT_PAUSE_BAD, name, streamId, type);
        return -1;
    }
    if (camera) {
        cameraBlank_.store(pause);
    }
    if (mic) {
        ZEGO::LIVEROOM::EnableMic(!pause);
    }
    return 0;
}

// A first call only records the stream and returns 0, so 0 means the request was taken, not that
// playback runs. Playing starts from here when the record exists, is announced and is not playing
// yet.
int CVKLiveAPI_Zego::startPlay(const char* streamId, const char* streamInfo) {
    VKLIVE_COMMON::JsonPtr info = DecodeStreamInfo(streamInfo);
    if (!info || streamId == nullptr) {
        ONAIR_LOGE(TXT_PLAY_BAD_INFO, "startPlay");
        return -1;
    }
    const std::string id = streamId;
    const int kind = KindOfStreamType(VKLIVE_COMMON::JsonGetInt(info.get(), "t", 0));
    std::lock_guard<std::mutex> lock(playMutex_);
    auto it =
        std::find_if(plays_.begin(), plays_.end(), [&](const PlayRecord& record) { return record.streamId == id; });
    if (it == plays_.end()) {
        PlayRecord record;
        record.streamId = id;
        record.requestedKind = kind;
        plays_.push_back(std::move(record));
        return 0;
    }
    // Still waiting for the vendor's announcement; the record is already there, so a repeated call
    // changes nothing.
    if (!it->announced) {
        return 0;
    }
    if (it->playing) {
        ONAIR_LOGE(TXT_PLAY_ALREADY, id.c_str());
        return 0;
    }
    // The vendor answers a play on its own threads, so holding the lock here is safe.
    if (!startPullRemoteStream(id)) {
        ONAIR_LOGE(TXT_PLAY_REFUSED, id.c_str());
        return -1;
    }
    it->playing = true;
    it->requestedKind = kind;
    return 0;
}

// Takes the stream id from the info's "s" key, unlike startPlay, which receives it as an argument.
void CVKLiveAPI_Zego::stopPlay(const char* streamInfo) {
    VKLIVE_COMMON::JsonPtr info = DecodeStreamInfo(streamInfo);
    if (!info) {
        ONAIR_LOGE(TXT_PLAY_BAD_INFO, "stopPlay");
        return;
    }
    const std::string id = VKLIVE_COMMON::JsonGetString(info.get(), "s");
    bool playing = false;
    {
        std::lock_guard<std::mutex> lock(playMutex_);
        auto it =
            std::find_if(plays_.begin(), plays_.end(), [&](const PlayRecord& record) { return record.streamId == id; });
        if (it == plays_.end()) {
            ONAIR_LOGE(TXT_STOP_PLAY_NONE, id.c_str());
            return;
        }
        // The state is read before the erase, which invalidates the iterator. The vendor is then
        // called without the lock, and the record is gone even if the vendor refuses.
        playing = it->playing;
        plays_.erase(it);
    }
    if (playing && !ZEGO::LIVEROOM::StopPlayingStream(id.c_str())) {
        ONAIR_LOGE(TXT_STOP_PLAY_REFUSED, id.c_str());
    }
}

}  // namespace VKLiveMergeInter
