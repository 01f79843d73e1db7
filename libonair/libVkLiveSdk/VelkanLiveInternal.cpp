// The SDK object's record operations: kinds, links, streams, local deliveries and copies.
#include "libVkLiveSdk/VelkanLiveInternal.h"

#include <algorithm>
#include <cstring>

#include "common/ObsExt.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"
#include "win/Clock.h"

// Maintains the links that join a device record to a stream record. A stream stores the number ids
// of its devices, and binding, unbinding and the push type go from those ids back to the links.
// Device kinds are bits that get translated to the client's type numbers and to push bits. Local
// deliveries check that the device is open, copy its callback out of a locked slot and call it
// after unlocking. The link list itself is not locked by any function here, so a caller must keep
// it from changing during a call.
#define LOG_DO_USING "doUsing devId:%d"
#define LOG_USE "use devId:%d"
#define LOG_REMOVE_LINK "delFromDevId T:%X dId:'%s'"
#define LOG_RESET "deviceInfo reset"
#define LOG_VIDEO_PARAM_FAIL "SetVideoParam failed. WxH:%dx%d"
#define LOG_SET_AUDIO_CB "setAudioLocalCb cb argsCb:%p/%p vCB:%p/%p id:'%s'"
#define LOG_SET_VIDEO_CB "setVideoLocalCb cb argsCb:%p/%p vCB:%p/%p id:'%s'"
#define LOG_SET_PRE_CB "setVideoPreLocalCb cb argsCb:%p/%p vCB:%p/%p id:'%s'"
#define LOG_AUDIO_CB "audioLocalCb cb tmpCb:%p aCB:%p ch:%u fmt:%u frames:%u rate:%u st:%u id:%u"
#define LOG_VIDEO_CB "videoLocalCb cb tmpCb:%p vCB:%p WxH:%ux%u fmt:%u st:%u id:%u"
#define LOG_PRE_CB "videoPreLocalCb cb tmpCb:%p vpCB:%p WxH:%ux%u fmt:%u st:%u id:%u"
#define LOG_SIZE_CHANGED "videoLocalCb size changed WxH(%ux%u -> %ux%u fmt:%u st:%u)"

namespace NS_VelkanliveSdk {

namespace {

constexpr char kUrl[] = "url";
constexpr char kStreamType[] = "streamType";
constexpr char kStreamName[] = "streamName";
constexpr char kStreamId[] = "streamId";
constexpr char kDiV2[] = "di_v2";
// CopyText writes up to 1023 bytes and a terminating zero, so every destination must hold at least
// 1024 bytes.
constexpr size_t kTextLimit = 1023;

// A mask of 0 means no restriction and matches even a device without kind bits. Otherwise one
// shared bit is enough: bits 10 match mask 8.
bool MaskMatches(uint32_t kindBits, uint32_t mask) { return mask == 0 || (kindBits & mask) != 0; }

// Answers the first match in list order, or null. Empty entries are skipped, so the predicates may
// rely on a link being there. The result shares ownership, so it stays valid after the link leaves
// the list.
template <class Pred>
VelkanLiveInternal::Link FindLink(const VelkanLiveInternal::LinkList& list, Pred pred) {
    for (const auto& link : list) {
        if (link != nullptr && pred(*link)) return link;
    }
    return nullptr;
}

// Adds the id unless present; true when added.
bool AddDeviceId(StreamInfoEx* stream, uint32_t numId) {
    // Search and insertion happen under one lock; otherwise two callers could both miss the id and
    // store it twice.
    std::lock_guard<std::mutex> lock(stream->devicesLock);
    if (std::find(stream->deviceIds.begin(), stream->deviceIds.end(), numId) != stream->deviceIds.end()) return false;
    stream->deviceIds.push_back(numId);
    return true;
}

// Selects the log text in SetSlot and nothing else.
enum class Slot { Audio, Video, Pretreatment };

// Copies the ids under the lock so that callers can walk them without holding it. unbindStream
// takes the same non-recursive lock again afterwards.
std::vector<uint32_t> DeviceIds(StreamInfoEx* stream) {
    std::lock_guard<std::mutex> lock(stream->devicesLock);
    return stream->deviceIds;
}

void SetSlot(DeviceInfoEx::CallbackSlot* slot, DeviceInfoEx::LocalCallback fn, void* userData, Slot which,
             const std::string& identifier) {
    // takeSlot locks the same mutex, so a delivery sees either the old function with its data or
    // the new pair, never a mixture. The log comes before the assignment because it shows both. A
    // null `fn` empties the slot.
    std::lock_guard<std::mutex> lock(slot->lock);
    void* newFn = reinterpret_cast<void*>(fn);
    void* oldFn = reinterpret_cast<void*>(slot->fn);
    if (which == Slot::Audio) {
        ONAIR_LOGI(LOG_SET_AUDIO_CB, newFn, userData, oldFn, slot->userData, identifier.c_str());
    } else if (which == Slot::Video) {
        ONAIR_LOGI(LOG_SET_VIDEO_CB, newFn, userData, oldFn, slot->userData, identifier.c_str());
    } else {
        ONAIR_LOGI(LOG_SET_PRE_CB, newFn, userData, oldFn, slot->userData, identifier.c_str());
    }
    slot->fn = fn;
    slot->userData = userData;
}

// Longer text is cut: 2000 bytes become the first 1023 and a zero.
void CopyText(char* to, const std::string& from) {
    const size_t n = std::min(from.size(), kTextLimit);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// The search resumes behind the inserted text, so a replacement is not itself replaced. `from`
// must not be empty: an empty text is found at every position and the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A missing key or a value of another type gives an empty text. The value is borrowed from the
// JSON object, so there is nothing to release, and the returned copy outlives it.
std::string JsonText(const json_t* object, const char* key) {
    const json_t* value = json_object_get(object, key);
    return json_is_string(value) ? json_string_value(value) : "";
}

// Numbers only: a missing key, or a number written as text such as "12", gives 0.
int JsonInt(const json_t* object, const char* key) {
    const json_t* value = json_object_get(object, key);
    return json_is_integer(value) ? static_cast<int>(json_integer_value(value)) : 0;
}

}  // namespace

// Turns one client type into its kind bit, which is twice the type: 4 gives 8. Types are not
// combined here, so 3 gives 0, as does any other value not listed.
uint32_t VelkanLiveInternal::KindBitsOf(int type) {
    switch (type) {
        case 1:
            return 2;
        case 2:
            return 4;
        case 4:
            return 8;
        case 8:
            return 16;
        case 16:
            return 32;
        case 32:
            return 64;
        default:
            return 0;
    }
}

// The way back from KindBitsOf, so type 4 becomes bits 8 and then 4 again. Bit 1 is masked off
// first, and 512 counts as type 1 just like 2. The result is one type, not a set: bits 6 match no
// case and give 0.
int VelkanLiveInternal::TypeOf(uint32_t kindBits) {
    int type = 0;
    switch (kindBits & ~1u) {
        case 2:
        case 512:
            type = 1;
            break;
        case 4:
            type = 2;
            break;
        case 8:
            type = 4;
            break;
        case 16:
            type = 8;
            break;
        case 32:
            type = 16;
            break;
        case 64:
        case 128:
        case 192:
            type = 32;
            break;
        default:
            break;
    }
    // 64 and 128 win over whatever else is set: bits 66 match no case above, yet give 32.
    if ((kindBits & (64 | 128)) != 0) type = 32;
    return type;
}

// Unlike TypeOf this collects one push bit for each group of kinds present: bits 10 (2 and 8) give
// 2 | 1 = 3. Bit 4 contributes nothing.
int VelkanLiveInternal::PushTypeOf(uint32_t kindBits) {
    int push = 0;
    if ((kindBits & (2 | 512)) != 0) push |= 2;
    if ((kindBits & 8) != 0) push |= 1;
    if ((kindBits & 16) != 0) push |= 8;
    if ((kindBits & 32) != 0) push |= 16;
    if ((kindBits & (64 | 128)) != 0) push |= 32;
    return push;
}

// The mask separates devices that share an identifier but differ in kind. Bit 1 is removed from
// the device's bits before the comparison, so a mask of 1 finds nothing here, unlike in the stream
// lookups below.
VelkanLiveInternal::Link VelkanLiveInternal::findByDevId(const LinkList& list, const std::string& identifier,
                                                         uint32_t mask) {
    return FindLink(list, [&](const StreamDeviceInfo& link) {
        return link.device != nullptr && link.device->identifier == identifier &&
               MaskMatches(link.device->kindBits & ~1u, mask);
    });
}

// Looks for the number that makeIds assigns, the same one streams keep in `deviceIds`. Passing 0
// would match a device that has no number yet.
VelkanLiveInternal::Link VelkanLiveInternal::findByUseId(const LinkList& list, uint32_t numId) {
    return FindLink(
        list, [&](const StreamDeviceInfo& link) { return link.device != nullptr && link.device->numId == numId; });
}

// With mask 0 a link counts even when it has no device. Any other mask needs a device whose kind
// bits overlap it.
VelkanLiveInternal::Link VelkanLiveInternal::findByStreamNumber(const LinkList& list, int streamId, uint32_t mask) {
    return FindLink(list, [&](const StreamDeviceInfo& link) {
        return link.stream != nullptr && link.stream->streamId == streamId &&
               (mask == 0 || (link.device != nullptr && MaskMatches(link.device->kindBits, mask)));
    });
}

// Compares the text `streamKey`, not the numeric `streamId` that findByStreamNumber uses. The mask
// works as it does there.
VelkanLiveInternal::Link VelkanLiveInternal::findByStreamId(const LinkList& list, const std::string& streamKey,
                                                            uint32_t mask) {
    return FindLink(list, [&](const StreamDeviceInfo& link) {
        return link.stream != nullptr && link.stream->streamKey == streamKey &&
               (mask == 0 || (link.device != nullptr && MaskMatches(link.device->kindBits, mask)));
    });
}

// Nothing here makes names unique; when several links carry the same one, list order decides.
VelkanLiveInternal::Link VelkanLiveInternal::findByStreamName(const LinkList& list, const std::string& streamName,
                                                              uint32_t mask) {
    return FindLink(list, [&](const StreamDeviceInfo& link) {
        return link.stream != nullptr && link.stream->streamName == streamName &&
               (mask == 0 || (link.device != nullptr && MaskMatches(link.device->kindBits, mask)));
    });
}

// Puts the link on `stream` even if it had another one, whereas use fills in a missing stream
// only. Repeating the call is harmless, since the device id is not stored twice.
void VelkanLiveInternal::doUsing(const Link& link, const std::shared_ptr<StreamInfoEx>& stream) {
    if (link == nullptr || stream == nullptr) return;
    link->stream = stream;
    if (link->device != nullptr && AddDeviceId(stream.get(), link->device->numId))
        ONAIR_LOGI(LOG_DO_USING, static_cast<int>(link->device->numId));
    // Set even if the id was already known or the link has no device.
    stream->flags.fetch_or(StreamInfoEx::kDoUsing);
}

void VelkanLiveInternal::use(const Link& link, const std::shared_ptr<StreamInfoEx>& stream) {
    if (link == nullptr || stream == nullptr) return;
    // A stream set earlier, by doUsing for instance, stays in place. The id and the flag below
    // still go to the stream passed in.
    if (link->stream == nullptr) link->stream = stream;
    if (link->device != nullptr && AddDeviceId(stream.get(), link->device->numId))
        ONAIR_LOGI(LOG_USE, static_cast<int>(link->device->numId));
    stream->flags.fetch_or(StreamInfoEx::kUsed);
}

// Detaches the links whose devices the stream lists, then forgets the ids and drops both use
// flags. The links stay in the list and keep their devices. An id without a link is passed over.
void VelkanLiveInternal::unbindStream(const LinkList& list, const std::shared_ptr<StreamInfoEx>& stream) {
    if (stream == nullptr) return;
    for (uint32_t numId : DeviceIds(stream.get())) {
        // 0 stands for a number not yet assigned; looking it up could detach the link of an
        // unrelated device.
        if (numId == 0) continue;
        Link link = findByUseId(list, numId);
        if (link != nullptr) link->stream.reset();
    }
    {
        std::lock_guard<std::mutex> lock(stream->devicesLock);
        stream->deviceIds.clear();
    }
    // Both flags fall in one atomic step and the other bits survive. The complement is taken on a
    // uint32_t so that it covers the full width of the flag word.
    stream->flags.fetch_and(~uint32_t{StreamInfoEx::kDoUsing | StreamInfoEx::kUsed});
}

// Joins the push bits of all the stream's devices still found in the list: one device of kind 2
// and one of kind 8 give 3. Without a stream or a linked device the answer is 0.
int VelkanLiveInternal::getStreamPushType(const LinkList& list, const std::shared_ptr<StreamInfoEx>& stream) {
    if (stream == nullptr) return 0;
    int push = 0;
    for (uint32_t numId : DeviceIds(stream.get())) {
        Link link = findByUseId(list, numId);
        if (link != nullptr && link->device != nullptr) push |= PushTypeOf(link->device->kindBits);
    }
    return push;
}

// Removes the first link whose device has this number and hands it to the caller, who can still
// work with its device and stream. An id of 0 is refused because it marks a device without a
// number.
VelkanLiveInternal::Link VelkanLiveInternal::removeLinkByUseId(LinkList* list, uint32_t numId) {
    if (list == nullptr || numId == 0) return nullptr;
    for (auto it = list->begin(); it != list->end(); ++it) {
        const Link& link = *it;
        if (link == nullptr || link->device == nullptr || link->device->numId != numId) continue;
        // `link` refers to the list's own element, which erase destroys. The copy keeps the record
        // alive for the log and the return.
        Link removed = link;
        ONAIR_LOGI(LOG_REMOVE_LINK, removed->device->kindBits, removed->device->identifier.c_str());
        list->erase(it);
        return removed;
    }
    return nullptr;
}

// Attaching a device also opens it, and the deliverLocal functions drop everything for a device
// that is not open. A null device merely empties the link and closes nothing; closing is the job
// of resetLinkDevice.
void VelkanLiveInternal::setLinkDevice(const Link& link, const std::shared_ptr<DeviceInfoEx>& device) {
    if (link == nullptr) return;
    link->device = device;
    if (device != nullptr) device->openState.exchange(DeviceInfoEx::kOpen);
}

void VelkanLiveInternal::resetLinkDevice(const Link& link) {
    if (link == nullptr) return;
    // The device may have other owners and live on after the link lets go. Marking it closed first
    // stops local deliveries to it.
    if (link->device != nullptr) link->device->openState.exchange(DeviceInfoEx::kClosed);
    link->device.reset();
    ONAIR_LOGI(LOG_RESET);
}

// An atomic change of one bit, so flags set by others at the same time, such as kAudioParam, are
// kept.
void VelkanLiveInternal::setOpDoing(const Link& link) {
    if (link != nullptr) link->flags.fetch_or(StreamDeviceInfo::kOpDoing);
}

void VelkanLiveInternal::clearOpDoing(const Link& link) {
    if (link != nullptr) link->flags.fetch_and(~uint32_t{StreamDeviceInfo::kOpDoing});
}

void VelkanLiveInternal::setAudioParam(const Link& link, const avmanager::RawAudioBlock* first) {
    if (link == nullptr || link->device == nullptr) return;
    // The device's number goes into the setup, so makeIds has to have run before. The flag is
    // raised last: whoever sees it finds the audio part already set up.
    link->device->audio.init(link->device->numId, first);
    link->flags.fetch_or(StreamDeviceInfo::kAudioParam);
}

void VelkanLiveInternal::setVideoParam(const Link& link, const avmanager::RawVideoFrame* frame, int width, int height) {
    (void)frame;
    if (link == nullptr) return;
    link->videoWidth = width;
    link->videoHeight = height;
    // A size of 0 on either side is stored and logged, but does not raise the flag.
    if (width == 0 || height == 0) {
        ONAIR_LOGE(LOG_VIDEO_PARAM_FAIL, width, height);
        return;
    }
    link->flags.fetch_or(StreamDeviceInfo::kVideoParam);
}

// The three setters differ in the slot they fill and in the log text. The slots are independent,
// so replacing one callback leaves the other two as they are.
void VelkanLiveInternal::setLocalAudioCallback(DeviceInfoEx* device, DeviceInfoEx::LocalCallback fn, void* userData) {
    if (device != nullptr) SetSlot(&device->audioCallback, fn, userData, Slot::Audio, device->identifier);
}

void VelkanLiveInternal::setLocalVideoCallback(DeviceInfoEx* device, DeviceInfoEx::LocalCallback fn, void* userData) {
    if (device != nullptr) SetSlot(&device->videoCallback, fn, userData, Slot::Video, device->identifier);
}

void VelkanLiveInternal::setLocalPretreatmentCallback(DeviceInfoEx* device, DeviceInfoEx::LocalCallback fn,
                                                      void* userData) {
    if (device != nullptr) SetSlot(&device->pretreatmentCallback, fn, userData, Slot::Pretreatment, device->identifier);
}

// Runs the device's audio callback on the calling thread. Blocks for a device that is closed or
// was never opened are dropped without a log.
void VelkanLiveInternal::deliverLocalAudio(DeviceInfoEx* device, avmanager::RawAudioBlock* block, void* extra) {
    if (device == nullptr || block == nullptr || !isOpened(device)) return;
    DeviceInfoEx::LocalCallback fn = nullptr;
    void* userData = nullptr;
    // The result only says whether a log line is due; `fn` and `userData` are filled either way.
    if (takeSlot(&device->audioCallback, &fn, &userData)) {
        ONAIR_LOGD(LOG_AUDIO_CB, reinterpret_cast<void*>(fn), reinterpret_cast<void*>(fn),
                   static_cast<unsigned>(block->channels), static_cast<unsigned>(block->format),
                   static_cast<unsigned>(block->frames), static_cast<unsigned>(block->sampleRate),
                   static_cast<unsigned>(block->sourceKinds), device->numId);
    }
    // The slot's lock is already released, so the callback may replace itself through the setter
    // without blocking on it.
    if (fn != nullptr) fn(block, extra, userData);
}

void VelkanLiveInternal::deliverLocalVideo(DeviceInfoEx* device, avmanager::RawVideoFrame* frame, void* extra) {
    if (device == nullptr || frame == nullptr || !isOpened(device)) return;
    DeviceInfoEx::LocalCallback fn = nullptr;
    void* userData = nullptr;
    if (takeSlot(&device->videoCallback, &fn, &userData)) {
        ONAIR_LOGD(LOG_VIDEO_CB, reinterpret_cast<void*>(fn), reinterpret_cast<void*>(fn),
                   static_cast<unsigned>(frame->width), static_cast<unsigned>(frame->height),
                   static_cast<unsigned>(frame->format), static_cast<unsigned>(frame->kind), device->numId);
    }
    const auto width = static_cast<uint32_t>(frame->width);
    const auto height = static_cast<uint32_t>(frame->height);
    // The last size is kept on the device and updated even when no callback is set. No lock covers
    // it here, so the video of one device has to be delivered by one thread at a time.
    if (width != device->video.lastWidth || height != device->video.lastHeight) {
        ONAIR_LOGD(LOG_SIZE_CHANGED, device->video.lastWidth, device->video.lastHeight, width, height,
                   static_cast<unsigned>(frame->format), static_cast<unsigned>(frame->kind));
        device->video.lastWidth = width;
        device->video.lastHeight = height;
    }
    if (fn != nullptr) fn(frame, extra, userData);
}

// Works like deliverLocalVideo with a slot of its own, but leaves the remembered size alone, so
// frames seen here do not trigger the size log.
void VelkanLiveInternal::deliverLocalPretreatment(DeviceInfoEx* device, avmanager::RawVideoFrame* frame, void* extra) {
    if (device == nullptr || frame == nullptr || !isOpened(device)) return;
    DeviceInfoEx::LocalCallback fn = nullptr;
    void* userData = nullptr;
    if (takeSlot(&device->pretreatmentCallback, &fn, &userData)) {
        ONAIR_LOGD(LOG_PRE_CB, reinterpret_cast<void*>(fn), reinterpret_cast<void*>(fn),
                   static_cast<unsigned>(frame->width), static_cast<unsigned>(frame->height),
                   static_cast<unsigned>(frame->format), static_cast<unsigned>(frame->kind), device->numId);
    }
    if (fn != nullptr) fn(frame, extra, userData);
}

// Copies function and user data together under the slot's lock and decides whether this delivery
// is logged. Each slot keeps its own log time, so a busy video callback does not silence the audio
// one.
bool VelkanLiveInternal::takeSlot(DeviceInfoEx::CallbackSlot* slot, DeviceInfoEx::LocalCallback* fn, void** userData) {
    std::lock_guard<std::mutex> lock(slot->lock);
    *fn = slot->fn;
    *userData = slot->userData;
    const uint64_t now = win::NowMs();
    // `logged` lets the first delivery through whatever the clock says. After that a line is due
    // once kCallbackLogEveryMs has passed since the last one, not since the last delivery.
    if (slot->logged && now - slot->lastLogMs < kCallbackLogEveryMs) return false;
    slot->logged = true;
    slot->lastLogMs = now;
    return true;
}

bool VelkanLiveInternal::isOpened(const DeviceInfoEx* device) {
    return device != nullptr && device->openState.load() == DeviceInfoEx::kOpen;
}

// A null stream counts as not used. The flag comes from use, while isDoUsing asks for the one set
// by doUsing; a stream can carry both until unbindStream drops them.
bool VelkanLiveInternal::isUsed(const StreamInfoEx* stream) {
    return stream != nullptr && (stream->flags.load() & StreamInfoEx::kUsed) != 0;
}

bool VelkanLiveInternal::isDoUsing(const StreamInfoEx* stream) {
    return stream != nullptr && (stream->flags.load() & StreamInfoEx::kDoUsing) != 0;
}

// Overwrites all five fields: a key missing from the object leaves an empty text or 0, not the
// earlier value. `streamKey`, the device ids and the flags are not touched.
void VelkanLiveInternal::parse(StreamInfoEx* stream, const json_t* object) {
    if (stream == nullptr) return;
    stream->url = JsonText(object, kUrl);
    stream->streamType = JsonInt(object, kStreamType);
    stream->streamName = JsonText(object, kStreamName);
    stream->streamId = JsonInt(object, kStreamId);
    stream->di_v2 = JsonInt(object, kDiV2);
}

void VelkanLiveInternal::makeIds(DeviceInfoEx* device, const std::string& identifier) {
    if (device == nullptr) return;
    // A number already given is kept, because streams store it in `deviceIds` and would lose the
    // device if it changed. The text id below is new on every call and comes from a second unique
    // number, so it cannot be derived from `numId`.
    if (device->numId == 0) device->numId = obs_get_unique();
    device->idText = vklive::md5Hex(std::to_string(obs_get_unique()));
    device->identifier = identifier;
}

void VelkanLiveInternal::fromDeviceInfo(DeviceInfoEx* device, const DeviceInfo& info) {
    if (device == nullptr) return;
    makeIds(device, info.id);
    device->name = info.name;
    device->description = info.desc;
    // The client's `numId` is kept as `handle`. The record's own `numId` is the one makeIds has
    // just assigned, and the two must not be mixed up. toDeviceInfo hands `handle` back.
    device->handle = info.numId;
    device->kindBits = KindBitsOf(info.type);
}

// Reverses fromDeviceInfo, with texts cut to 1023 bytes. Kind bits that TypeOf cannot name arrive
// as type 0.
void VelkanLiveInternal::toDeviceInfo(const DeviceInfoEx* device, DeviceInfo* info) {
    if (device == nullptr || info == nullptr) return;
    CopyText(info->id, device->identifier);
    CopyText(info->name, device->name);
    CopyText(info->desc, device->description);
    info->numId = device->handle;
    info->type = TypeOf(device->kindBits);
}

// Drops everything up to the first colon and decodes the rest: "x:a#3Ab" becomes "a:b". An
// identifier without a colon is returned as it is, escapes included.
std::string VelkanLiveInternal::CopiedIdentifier(const std::string& identifier) {
    const size_t colon = identifier.find(':');
    if (colon == std::string::npos) return identifier;
    // "#3A" has to be decoded before "#22". From "a#223A" this order gives "a#3A"; the reverse
    // would produce "a#3A" halfway and then wrongly turn it into "a:".
    return ReplaceAll(ReplaceAll(identifier.substr(colon + 1), "#3A", ":"), "#22", "#");
}

// Appends new records to `to` without clearing it, so changes to a copy do not reach the source.
// `to` must not be the list being read, since adding to it would disturb the loop. Of the stream
// only the key and the device ids are taken over.
void VelkanLiveInternal::copyLinks(const LinkList& from, LinkList* to) {
    if (to == nullptr) return;
    for (const Link& source : from) {
        auto link = std::make_shared<StreamDeviceInfo>();
        auto stream = std::make_shared<StreamInfoEx>();
        auto device = std::make_shared<DeviceInfoEx>();
        // A source that is empty or lacks its stream or device still yields an empty link, so the
        // copies keep the order and number of the sources.
        if (source != nullptr && source->stream != nullptr && source->device != nullptr) {
            stream->streamKey = source->stream->streamKey;
            {
                // The lock guards the source's ids against a concurrent AddDeviceId. The new
                // stream is not shared yet and needs none.
                std::lock_guard<std::mutex> lock(source->stream->devicesLock);
                stream->deviceIds = source->stream->deviceIds;
            }
            link->stream = stream;
            link->device = device;
            // The copy gets a number and a text id of its own, with the identifier in decoded
            // form.
            makeIds(device.get(), CopiedIdentifier(source->device->identifier));
            device->kindBits |= source->device->kindBits;
        }
        to->push_back(std::move(link));
    }
}

}  // namespace NS_VelkanliveSdk
