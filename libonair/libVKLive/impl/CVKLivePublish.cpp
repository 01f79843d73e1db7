// The room engine's publishing on the vendor road: a chosen set of open devices published as one stream through the
// live back end (apply, start-push and stop-push reports) and the media vendor (room entry, publish, relay, stop),
// and pausing and resuming the sound or the picture of a pushing stream. Every start and stop answers its caller
// once: the vendor's room entry, publish and stop results are each bounded by vksdk.room.vendorWaitMs; the back-end
// steps end with the business client's request time-out.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "libVKLive/impl/CVKLive.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"

namespace VKLIVE_COMMON {
namespace {

// Runs each start and stop as a chain of asynchronous steps that hand on one shared
// PublishRequest. A start checks the devices, enters the vendor's room if needed, applies for a
// stream at the back end, publishes it at the vendor and then reports the push to the back end. A
// stop runs the other way: back-end report, vendor stop, then leaving the room when no published
// key remains. Vendor steps are paired with a wait in m_initWatch, and whichever of result and
// time-out comes first carries on. The role, the published keys and the device kinds are shared
// under m_mutex.
constexpr int kErrNotPushing = -3001;
constexpr int kErrNotMerge = -3002;
constexpr char kNotMergeText[] = "Audience not push stream";
constexpr int kErrNotOpen = -2001;
constexpr char kNotOpenText[] = "not open";
constexpr int kErrServer = -5000;
constexpr char kServerErrorText[] = "server error";
constexpr int kErrStreamInfo = -5004;
constexpr char kNoPushInfoText[] = "no push stream info";
constexpr int kVendorFailure = -1;  // the vendor layer's own failure answer
constexpr char kFailedText[] = "failed";
constexpr char kOkText[] = "ok";
constexpr int kWhatSound = 1;
constexpr int kWhatPicture = 2;
constexpr int kVendorSound = 1;
constexpr int kVendorPicture = 4;
constexpr int kDeviceSlot = 256;  // bytes of one device id slot
constexpr int kPictureKinds =
    VKLIVE::kDeviceCamera | VKLIVE::kDeviceScreen | VKLIVE::kDeviceWindow | VKLIVE::kDeviceMediaFile;
constexpr int kAudioFps = 21;
constexpr int kRoleAnchor = 1;
constexpr int kRoleViewer = 2;
constexpr int kActionPush = 1;

const char* Text(const char* text) { return text != nullptr ? text : ""; }

// The vendor's kind of what the caller pauses: 1 the sound, 4 the picture, else 0.
int VendorKind(int what) {
    // Values other than 1 and 2 fall through to 0; a combined value such as 3 is not split into
    // sound and picture.
    if (what == kWhatSound) return kVendorSound;
    if (what == kWhatPicture) return kVendorPicture;
    return 0;
}

// The back end's push type of a stream's device kinds; an audio-only stream depends on the business type.
int PushType(int kinds, bool keyed, int bizType) {
    // The order decides when several kinds are set: camera and microphone together give 2, the
    // microphone adding nothing. A microphone alone gives 128 when keyed or when the business type
    // is 0, 256 for business type 1 and 0 for other types.
    if (kinds & VKLIVE::kDeviceCamera) return 2;
    if (kinds & VKLIVE::kDeviceScreen) return 4;
    if (kinds & VKLIVE::kDeviceWindow) return 8;
    if (kinds & VKLIVE::kDeviceMediaFile) return 16;
    if (!(kinds & VKLIVE::kDeviceMic)) return 0;
    if (keyed || bizType == 0) return 128;
    return bizType == 1 ? 256 : 0;
}

// Never throws: strtol gives 0 for empty or non-numeric text and stops at the first character that
// is not a digit, so "25x" gives 25.
int ToInt(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

}  // namespace

// One start or stop request: what its chain of completions needs, and the caller's completion, called once.
struct CVKLive::PublishRequest {
    // The id the caller knows the stream by: generated in one form of startPublish, handed in by
    // the caller in the other forms. It also keys m_mapPublishKeys.
    std::string key;
    bool keyed = false;  // the merge switch's forms
    // Each start or stop entry fills one of the two completions and leaves the other empty; answer
    // calls the one that is set.
    VKLIVE::PublishCompletion completion;
    std::function<void(int, const char*)> switchCompletion;
    std::vector<std::string> deviceIds;
    // Picture and sound device picked from the list; either stays null when the list has no device
    // of that sort.
    VKLIVE_INTER::CInternalStore::DevicePtr video;
    VKLIVE_INTER::CInternalStore::DevicePtr audio;
    // Device kinds of the two picked devices, joined as bits. They choose the push type and later
    // serve as the key in m_mapPushKinds.
    int kinds = 0;
    int profile = 0;
    VKLIVE_INTER::MergeConfig config;
    // Null until the stream is known: a start sets it after the back end has granted one, a stop
    // as soon as the lookup succeeds.
    VKLIVE_INTER::CInternalStore::StreamPtr stream;
    VKLiveMerge::MergeEncParam encoder;

    // Calls the caller's completion the first time only.
    void answer(int code, const std::string& text) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (answered) return;
            answered = true;
        }
        // Runs after the lock is released, because a completion that led back to answer would
        // otherwise block on the same mutex.
        if (switchCompletion) switchCompletion(code, text.c_str());
        if (completion) completion(key.c_str(), code, text.c_str());
    }

private:
    // Guards answered, since a result and a time-out may compete to give the answer.
    std::mutex mutex;
    bool answered = false;
};

void CVKLive::startPublish(char* keyOut, const char* deviceIds, int count, VKLIVE::PublishCompletion completion,
                           int* profile) {
    const std::string key = vklive::md5Hex(vklive::NewGuidText());
    // The caller's buffer must have room for the whole key and its terminating zero; the size
    // passed here is that of the key, not of the buffer. The key is written before publishing
    // begins, so it is already there if the completion runs at once.
    if (keyOut != nullptr) std::snprintf(keyOut, key.size() + 1, "%s", key.c_str());
    auto request = std::make_shared<PublishRequest>();
    request->key = key;
    request->completion = std::move(completion);
    publish(request, deviceIds, count, profile);
}

void CVKLive::startPublish(std::string streamId, const char* deviceIds, int count, VKLIVE::PublishCompletion completion,
                           int* profile) {
    auto request = std::make_shared<PublishRequest>();
    request->key = std::move(streamId);
    request->keyed = true;
    request->completion = std::move(completion);
    publish(request, deviceIds, count, profile);
}

// Common path of both start forms. Failures found here are answered before the method returns, so
// a caller must be ready for its completion to run inside its own call.
void CVKLive::publish(const std::shared_ptr<PublishRequest>& request, const char* deviceIds, int count,
                      const int* profile) {
    const RoomSnapshot room = roomSnapshot();
    ONAIR_LOGI("startPublish rId:%s uId:%s key:%s dev:%d cb:%p", room.roomId.c_str(), room.userId.c_str(),
               request->key.c_str(), count, static_cast<void*>(request.get()));
    if (!m_pMergeApi->isMergeSelected()) {
        ONAIR_LOGE("startPublish room(%s) not merge.", room.roomId.c_str());
        request->answer(kErrNotMerge, kNotMergeText);
        return;
    }
    for (int i = 0; deviceIds != nullptr && i < count; ++i) {
        // The ids lie in one block of fixed slots: the third one, i = 2, starts at byte 512.
        // strnlen keeps the read inside the slot even when an id fills all 256 bytes and has no
        // terminator.
        const char* slot = deviceIds + static_cast<size_t>(i) * kDeviceSlot;
        const std::string id(slot, strnlen(slot, kDeviceSlot));
        if (!id.empty()) request->deviceIds.push_back(id);
    }
    for (const std::string& id : request->deviceIds) {
        const VKLIVE_INTER::CInternalStore::DevicePtr device = m_pStore->findDeviceById(id);
        // One unknown or closed device ends the whole request; nothing has been sent to the back
        // end or the vendor at this point.
        if (!device || !device->isOpen()) {
            ONAIR_LOGE("startPublish device('%s') has used or has open", device ? id.c_str() : "null");
            request->answer(kErrNotOpen, kNotOpenText);
            return;
        }
        // The first picture device and the first microphone win. Later devices of the same sort do
        // not change the kinds, but their ids stay in the list that goes to the vendor.
        if (!request->video && device->isKind(kPictureKinds)) {
            request->video = device;
            request->kinds |= device->kind();
        } else if (!request->audio && device->isKind(VKLIVE::kDeviceMic)) {
            request->audio = device;
            request->kinds |= device->kind();
        }
    }
    int bizType = 0;
    {
        // Copied out under the lock so that the calls below run without it.
        std::lock_guard<std::mutex> lock(m_mutex);
        bizType = m_nBizType;
    }
    const int pushType = PushType(request->kinds, request->keyed, bizType);
    request->profile = profile != nullptr ? *profile : 0;
    if (!m_pBusiness->getMergeConfig(request->config)) {
        ONAIR_LOGE("startPublish room(%s) no merge config.", room.roomId.c_str());
        request->answer(kErrServer, kServerErrorText);
        return;
    }
    // Already in the vendor's room, for instance through an earlier publish, so the entry step is
    // skipped.
    if (m_bInMergeRoom.load()) {
        applyPush(request, pushType);
        return;
    }
    VKLiveMerge::MergeRoomRecord record = mergeRoomRecord(request->config, room);
    ONAIR_LOGI("startPublish merge.enterRoom mrId:%s muId:%s maId:%s", record.roomId.c_str(), record.userId.c_str(),
               record.appId.c_str());
    // The wait is armed before the call because the entry callback carries its id and has to
    // settle it. Arming it afterwards would leave a quick answer with no wait to end.
    const uint64_t wait = m_initWatch.armWait(vendorWaitMs(), [request] {
        ONAIR_LOGE("startPublish merge.enterRoom key:%s no answer in time", request->key.c_str());
        request->answer(kVendorFailure, kFailedText);
    });
    m_pMergeApi->enterRoom(std::move(record), [this, request, pushType, wait](int code, const std::string&) {
        // A wait that can no longer be settled has already been answered as timed out, so a late
        // entry must not go on to apply for a stream.
        if (!m_initWatch.settle(wait)) return;
        if (code != 0) {
            ONAIR_LOGE("startPublish merge.enterRoom key:%s ec:%d", request->key.c_str(), code);
            request->answer(code, "");
            return;
        }
        applyPush(request, pushType);
    });
}

// Asks the back end for a stream and accepts the reply only if it holds exactly one push stream
// with its push info. The pull streams that come with it are handed on to be reported and stored.
void CVKLive::applyPush(const std::shared_ptr<PublishRequest>& request, int pushType) {
    const bool sent = m_pBusiness->applyPushStream(
        static_cast<unsigned>(pushType),
        whileAlive([this, request](int code, const std::string& text, const VKLIVE_INTER::Streams& push,
                                   const VKLIVE_INTER::Streams& pull) {
            const auto pushCount = static_cast<unsigned>(push.size());
            const auto pullCount = static_cast<unsigned>(pull.size());
            ONAIR_LOGI("startPublish applyStream ec:%d(%s) push:%u pull:%u", code, text.c_str(), pushCount, pullCount);
            if (code != 0) {
                request->answer(code, text);
                return;
            }
            // A successful code is not enough: with 0 or 2 push streams there is no single stream
            // to publish, and the request ends with -5004.
            if (push.size() != 1) {
                ONAIR_LOGE("startPublish apply stream no stream info or more then one ec:%d(%s) push:%u pull:%u", code,
                           text.c_str(), pushCount, pullCount);
                request->answer(kErrStreamInfo, text);
                return;
            }
            if (!push[0] || !push[0]->pushInfo()) {
                ONAIR_LOGE("startPublish apply stream no push(%d) stream info ec:%d(%s) push:%u pull:%u",
                           push[0] ? push[0]->streamId() : 0, code, text.c_str(), pushCount, pullCount);
                request->answer(kErrStreamInfo, text);
                return;
            }
            startVendorPublish(request, push, pull);
        }));
    // An unsent request has no reply to wait for, so the answer has to be given here.
    if (!sent) request->answer(kErrServer, kServerErrorText);
}

// Needs the checks of applyPush: it uses push[0] and its push info without testing them again. The
// encoder settings, the store entry and the callback are in place before the vendor is told to
// publish.
void CVKLive::startVendorPublish(const std::shared_ptr<PublishRequest>& request, const VKLIVE_INTER::Streams& push,
                                 const VKLIVE_INTER::Streams& pull) {
    // The tier holds its numbers as text; a missing or unreadable value becomes 0 through ToInt.
    // The result stays in the request because the back-end report needs the frame rate and bitrate
    // later.
    const VKLIVE_INTER::EngineVideoConfig tier = push[0]->getTierConfig(request->profile);
    request->encoder.height = ToInt(tier.outputheight);
    request->encoder.width = ToInt(tier.outputwidth);
    request->encoder.fps = ToInt(tier.fps);
    request->encoder.bitrate = ToInt(tier.videorate);
    const std::string vendorId = push[0]->name();
    m_pMergeApi->setStreamEncParam(vendorId.c_str(), &request->encoder);
    reportStreamUpdate(1, pull);
    m_pStore->updateStream(&push, &pull, true);
    const std::string idText = push[0]->idText();
    // After the update the store may hold its own object for this stream, so that one is looked up
    // by its id text and used from here on. The object from the reply is the fallback.
    VKLIVE_INTER::CInternalStore::StreamPtr stream =
        m_pStore->findStream([&idText](const VKLIVE_INTER::CStream& s) { return s.isPush() && s.idText() == idText; });
    if (!stream) stream = push[0];
    request->stream = stream;
    m_pStore->startPublishing(stream, request->audio, request->video);
    // Ties the caller's key to the stream. getRecordInfos reads this name to turn a back-end
    // stream name into the caller's id.
    stream->setPublishName(request->key);
    VKLiveMerge::MergeStreamRecord relay;
    relay.relayConfig1 = request->config.third;
    relay.relayConfig2 = request->config.fourth;
    relay.url = stream->pushInfo()->url;
    relay.streamId = vendorId;
    m_pMergeApi->startPublishCDN(&relay);
    // On time-out the callback is removed first, then the vendor is told to stop and the store
    // gets 0 for a failed start, and the caller is answered last, when that state is already
    // undone.
    const uint64_t wait = m_initWatch.armWait(vendorWaitMs(), [this, request, vendorId] {
        ONAIR_LOGE("startPublish start publish key:%s sId:%s no answer in time", request->key.c_str(),
                   vendorId.c_str());
        m_pStore->setStartPublishCb(request->stream, nullptr);  // a late result finds nothing to call
        m_pMergeApi->stopPublish(vendorId.c_str());
        m_pStore->startPublish(request->stream, request->audio, request->video, 0);
        request->answer(kVendorFailure, kFailedText);
    });
    // Registered before startPublish is called, so that even an immediate result finds it.
    m_pStore->setStartPublishCb(stream, [this, request, wait](int code, const std::string& text) {
        if (!m_initWatch.settle(wait)) return;
        vendorPublished(request, code, text);
    });
    m_pMergeApi->startPublish(request->deviceIds, vendorId.c_str());
    ONAIR_LOGI("startPublish merge sId:%s/%d/%s bypass:%s/%s url:%s", vendorId.c_str(), stream->streamId(),
               request->key.c_str(), relay.relayConfig1.c_str(), relay.relayConfig2.c_str(), relay.url.c_str());
}

// Second half of a start, entered once the vendor has given its result in time. On success it
// takes the anchor role and reports the push to the back end; the caller is answered only after
// that report.
void CVKLive::vendorPublished(const std::shared_ptr<PublishRequest>& request, int code, const std::string& text) {
    if (code != 0) {
        ONAIR_LOGE("startPublish start publish callback ec:%d(%s) push:%u pull:%u", code, text.c_str(), 1u, 0u);
        m_pStore->startPublish(request->stream, request->audio, request->video, 0);
        request->answer(code, kFailedText);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With role 1, startPlay takes the vendor road for remote streams, whatever meeting and
        // byPass say.
        m_eCurrRole = kRoleAnchor;
    }
    ONAIR_LOGI("m_eCurrRole=%d", kRoleAnchor);
    const VKLIVE_INTER::CInternalStore::StreamPtr stream = m_pStore->findStream(request->key, true);
    VKLIVE_INTER::PushStreamArg item;
    const int audio = (request->kinds & VKLIVE::kDeviceMic) ? 1 : 0;
    if (!stream || !stream->fillStartPush(item, audio, kActionPush, 0)) {
        ONAIR_LOGE("startPublish apply stream no push stream info.");
        request->answer(kErrStreamInfo, kNoPushInfoText);
        return;
    }
    item.tag = request->keyed ? 1 : 0;
    // Integer division, so 1500000 becomes 1500 and anything below 1000 becomes 0.
    item.rate = request->encoder.bitrate / 1000;
    item.vfps = request->encoder.fps;
    // The audio frame rate is a fixed 21 when a microphone is among the kinds, else 0.
    item.afps = audio ? kAudioFps : 0;
    ONAIR_LOGI("startPush w:%d,h:%d,rate:%d,vfps:%d,afps:%d", item.videoWidth, item.videoHeight, item.rate, item.vfps,
               item.afps);
    const std::string vendorId = stream->name();
    const bool sent = m_pBusiness->StartPush2(
        kActionPush, {item}, whileAlive([this, request, stream, vendorId](int code, const std::string& text) {
            if (code == 0) {
                // The lock covers the two map writes only and is released before the store and the
                // caller are called.
                std::lock_guard<std::mutex> lock(m_mutex);
                // There is one entry per combination of kinds, so a later publish with the same
                // combination replaces the key stored here.
                m_mapPushKinds[request->kinds] = request->key;
                m_mapPublishKeys[request->key] = 1;
            } else {
                // The vendor is already sending at this point; if the back end turns the push
                // down, it has to be stopped again. The store then gets 0 instead of 1.
                m_pMergeApi->stopPublish(vendorId.c_str());
            }
            m_pStore->startPublish(stream, request->audio, request->video, code == 0 ? 1 : 0);
            if (code == 0) {
                ONAIR_LOGI("startPublish pushed svrApi.cb. st:%d(%d/%s) ec:%d(%s)", stream->streamId(), request->kinds,
                           request->key.c_str(), code, text.c_str());
            } else {
                ONAIR_LOGE("startPublish pushed svrApi.cb. st:%d(%d/%s) ec:%d(%s)", stream->streamId(), request->kinds,
                           request->key.c_str(), code, text.c_str());
            }
            request->answer(code, text);
        }));
    // Same undoing as for a refused report, needed here because the callback will not run for a
    // request that was not sent.
    if (!sent) {
        m_pMergeApi->stopPublish(vendorId.c_str());
        m_pStore->startPublish(stream, request->audio, request->video, 0);
        request->answer(kErrServer, kServerErrorText);
    }
}

// The caller's plain stop. Unlike the keyed form it answers 0 for a stream that is not found, and
// it does not wait for the room to be left.
void CVKLive::stopPublish(const char* streamId, VKLIVE::PublishCompletion completion) {
    auto request = std::make_shared<PublishRequest>();
    request->key = Text(streamId);
    request->completion = std::move(completion);
    unpublish(request);
}

// The merge switch's stop. If this was the last published stream outside a meeting, the answer
// comes only after the vendor's room has been left.
void CVKLive::stopPublish(const char* streamId, std::function<void(int code, const char* text)> completion) {
    auto request = std::make_shared<PublishRequest>();
    request->key = Text(streamId);
    request->keyed = true;
    request->switchCompletion = std::move(completion);
    unpublish(request);
}

// Reports the stop to the back end first and stops at the vendor afterwards. The vendor callback
// is set before either step.
void CVKLive::unpublish(const std::shared_ptr<PublishRequest>& request) {
    const VKLIVE_INTER::CInternalStore::StreamPtr stream = m_pStore->findStream(request->key, true);
    if (!stream || !stream->pushInfo()) {
        ONAIR_LOGE("stopPublish apply stream(%s/%d) no push(%d) stream info:%s", request->key.c_str(),
                   stream ? stream->streamId() : 0, stream ? 1 : 0, "null");
        request->answer(request->keyed ? kErrStreamInfo : 0, "");
        return;
    }
    request->stream = stream;
    m_pStore->stopPublishing(stream);
    const std::string vendorId = stream->name();
    // Shared because the callback is registered before there is a wait: it holds 0 until
    // stopAtVendor stores the real id, and the callback reads it only when the result arrives.
    auto wait = std::make_shared<std::atomic<uint64_t>>(0);
    m_pStore->setStopPublishCb(stream, [this, request, wait](int code, const std::string& text) {
        if (!m_initWatch.settle(wait->load())) return;
        vendorStopped(request, code, text);
    });
    VKLIVE_INTER::PushStreamArg item;
    item.streamName = stream->pushInfo()->streamName;
    item.action = 1;
    item.tag = request->keyed ? 1 : 0;
    const bool sent =
        m_pBusiness->StopPush2({item}, whileAlive([this, request, vendorId, wait](int code, const std::string& text) {
                                   ONAIR_LOGI("stopPublish svrApi.cb sId:%s st:%d(%s/%s) ec:%d(%s)",
                                              request->key.c_str(), request->stream->streamId(), vendorId.c_str(),
                                              request->stream->idText().c_str(), code, text.c_str());
                                   // The back end's code is logged but does not decide anything:
                                   // the vendor has to stop sending even when the back end refused
                                   // the report.
                                   stopAtVendor(request, wait);
                               }));
    if (!sent) stopAtVendor(request, wait);
}

void CVKLive::stopAtVendor(const std::shared_ptr<PublishRequest>& request,
                           const std::shared_ptr<std::atomic<uint64_t>>& wait) {
    const std::string vendorId = request->stream->name();
    // The id must be stored before stopPublish is called, or a quick result would try to settle
    // wait 0.
    wait->store(m_initWatch.armWait(vendorWaitMs(), [this, request] {
        ONAIR_LOGE("stopPublish key:%s no answer in time", request->key.c_str());
        m_pStore->setStopPublishCb(request->stream, nullptr);  // a late result finds nothing to call
        vendorStopped(request, kVendorFailure, kFailedText);
    }));
    m_pMergeApi->stopPublish(vendorId.c_str());
}

// Reached from the vendor's result or from the time-out. It forgets the key, decides whether to
// leave the vendor's room and answers the caller.
void CVKLive::vendorStopped(const std::shared_ptr<PublishRequest>& request, int code, const std::string& text) {
    ONAIR_LOGI("stoppublish start publish callback ec:%d(%s) push:%u pull:%u", code, text.c_str(), 1u, 0u);
    // Chooses only the text: "failed" for -1 with the text "failed", as the time-out passes it,
    // and "ok" otherwise. The code itself goes to the caller unchanged.
    const std::string answerText = code == kVendorFailure && text == kFailedText ? kFailedText : kOkText;
    if (request->keyed) m_pStore->stopPublish(request->stream, code == 0 ? 1 : 0);
    bool leave = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mapPublishKeys.erase(request->key);
        // Searched by value because the map is keyed by device kinds. erase returns the following
        // iterator, which keeps the loop valid after a removal.
        for (auto it = m_mapPushKinds.begin(); it != m_mapPushKinds.end();) {
            it = it->second == request->key ? m_mapPushKinds.erase(it) : std::next(it);
        }
        // The room is kept while another key is still published and in a meeting. With keys A and
        // B, stopping A stays and stopping B leaves.
        leave = m_bInMergeRoom.load() && m_mapPublishKeys.empty() && m_tRoomInfo.meeting != 1;
        if (leave) {
            // The role, the exit callback and the decision change under one lock, and the callback
            // is in place before leaveRoom is called below.
            m_eCurrRole = kRoleViewer;
            m_fnMergeExitRoom = [this, request, code, answerText](int leaveCode, const std::string& leaveText) {
                int role = 0;
                {
                    std::lock_guard<std::mutex> roleLock(m_mutex);
                    role = m_eCurrRole;
                }
                if (leaveCode == 0) {
                    ONAIR_LOGI("stopPublish merge.leaveRoom.cb sId:%s st:%d(%s/%s) role:%d/%d", request->key.c_str(),
                               leaveCode, leaveText.c_str(), request->stream->streamName().c_str(), role, kRoleViewer);
                } else {
                    ONAIR_LOGE("stopPublish merge.leaveRoom.cb sId:%s st:%d(%s/%s) role:%d/%d", request->key.c_str(),
                               leaveCode, leaveText.c_str(), request->stream->streamName().c_str(), role, kRoleViewer);
                }
                ONAIR_LOGI("m_eCurrRole=%d", role);
                // Only the keyed form is answered from here; the plain form has its answer as soon
                // as leaving has been requested.
                if (request->keyed) request->answer(code, answerText);
            };
        }
    }
    if (leave) {
        ONAIR_LOGI("m_eCurrRole=%d", kRoleViewer);
        m_pMergeApi->leaveRoom();
        // Returning here leaves the answer to the exit callback, so a merge switch does not go on
        // while the old room is still being left.
        if (request->keyed) return;
    }
    // The keyed form has already told the store, ahead of the leaving step; the condition avoids
    // telling it twice.
    if (!request->keyed) m_pStore->stopPublish(request->stream, code == 0 ? 1 : 0);
    request->answer(code, answerText);
}

int CVKLive::pauseOrResumePublish(bool pause, const char* streamId, int what) {
    const VKLIVE_INTER::CInternalStore::StreamPtr stream = m_pStore->findStream(Text(streamId), true);
    // Requires a stream that is pushing now; a null or unknown id gives -3001 and the vendor is
    // not called. After that the answer is 0 whatever the vendor does.
    if (!isPushingStream(stream)) {
        ONAIR_LOGE("sdk:stopPushStream not start push stream. sId:'%s'", Text(streamId));
        return kErrNotPushing;
    }
    const std::string vendorId = stream->name();
    if (pause) {
        m_pMergeApi->pausePublish(vendorId.c_str(), VendorKind(what));
    } else {
        m_pMergeApi->resumePublish(vendorId.c_str(), VendorKind(what));
    }
    return 0;
}

int CVKLive::pausePublish(const char* streamId, int what) { return pauseOrResumePublish(true, streamId, what); }

int CVKLive::resumePublish(const char* streamId, int what) { return pauseOrResumePublish(false, streamId, what); }

}  // namespace VKLIVE_COMMON
