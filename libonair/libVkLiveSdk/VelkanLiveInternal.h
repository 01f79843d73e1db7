// The SDK object's operations on its device, stream and link records: kind and push-type mapping, the link finds and
// bindings over the object's own list of links, the local frame deliveries, the back end's stream JSON and the copy of
// links for a switch between engines.
//
// Threads: the link operations are called with the SDK object's lock held (the list is the caller's); the deliveries
// run on the frame threads and take only the callback slot's lock, never during the call; the device's open state and
// the link flags change atomically.
#pragma once

#include <jansson.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avmanager/avhandle/AVHandleCallback.h"
#include "libVkLiveSdk/DeviceInfoEx.h"
#include "libVkLiveSdk/StreamDeviceInfo.h"
#include "libVkLiveSdk/StreamInfoEx.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace NS_VelkanliveSdk {

class VelkanLiveInternal {
public:
    using Link = std::shared_ptr<StreamDeviceInfo>;
    using LinkList = std::vector<Link>;

    static constexpr uint32_t kAudioKinds = 0x282;
    static constexpr uint32_t kVideoKinds = 0x78;
    // Local callback log lines come at most this often per slot.
    static constexpr uint64_t kCallbackLogEveryMs = 40'000;

    // Kind bits of a public kind (1 -> 2, 2 -> 4, 4 -> 8, 8 -> 16, 16 -> 32, 32 -> 64, other 0) and back (512 -> 1,
    // 64, 128 or 192 -> 32, other 0; a record with bit 64 or 128 is a media file).
    static uint32_t KindBitsOf(int type);
    static int TypeOf(uint32_t kindBits);
    // The local engine's push type of a record's kind bits (ORed; a speaker adds nothing).
    static int PushTypeOf(uint32_t kindBits);
    static bool isAudioKind(uint32_t kindBits) { return (kindBits & kAudioKinds) != 0; }
    static bool isVideoKind(uint32_t kindBits) { return (kindBits & kVideoKinds) != 0; }

    static Link findByDevId(const LinkList& list, const std::string& identifier, uint32_t mask);
    static Link findByUseId(const LinkList& list, uint32_t numId);
    static Link findByStreamNumber(const LinkList& list, int streamId, uint32_t mask);
    static Link findByStreamId(const LinkList& list, const std::string& streamKey, uint32_t mask);
    static Link findByStreamName(const LinkList& list, const std::string& streamName, uint32_t mask);

    static void doUsing(const Link& link, const std::shared_ptr<StreamInfoEx>& stream);
    static void use(const Link& link, const std::shared_ptr<StreamInfoEx>& stream);
    static void unbindStream(const LinkList& list, const std::shared_ptr<StreamInfoEx>& stream);
    static int getStreamPushType(const LinkList& list, const std::shared_ptr<StreamInfoEx>& stream);
    static Link removeLinkByUseId(LinkList* list, uint32_t numId);
    static void setLinkDevice(const Link& link, const std::shared_ptr<DeviceInfoEx>& device);
    static void resetLinkDevice(const Link& link);
    static void setOpDoing(const Link& link);
    static void clearOpDoing(const Link& link);
    static void setAudioParam(const Link& link, const avmanager::RawAudioBlock* first);
    static void setVideoParam(const Link& link, const avmanager::RawVideoFrame* frame, int width, int height);

    static void setLocalAudioCallback(DeviceInfoEx* device, DeviceInfoEx::LocalCallback fn, void* userData);
    static void setLocalVideoCallback(DeviceInfoEx* device, DeviceInfoEx::LocalCallback fn, void* userData);
    static void setLocalPretreatmentCallback(DeviceInfoEx* device, DeviceInfoEx::LocalCallback fn, void* userData);
    static void deliverLocalAudio(DeviceInfoEx* device, avmanager::RawAudioBlock* block, void* extra);
    static void deliverLocalVideo(DeviceInfoEx* device, avmanager::RawVideoFrame* frame, void* extra);
    static void deliverLocalPretreatment(DeviceInfoEx* device, avmanager::RawVideoFrame* frame, void* extra);
    // Copies the slot's function and user data under its lock; true when its paced log line is due now (at most one
    // per kCallbackLogEveryMs).
    static bool takeSlot(DeviceInfoEx::CallbackSlot* slot, DeviceInfoEx::LocalCallback* fn, void** userData);

    static bool isOpened(const DeviceInfoEx* device);
    static bool isUsed(const StreamInfoEx* stream);
    static bool isDoUsing(const StreamInfoEx* stream);

    // "url", "streamType", "streamName", "streamId", "di_v2"; a missing or mistyped key gives "" or 0.
    static void parse(StreamInfoEx* stream, const json_t* object);
    static void makeIds(DeviceInfoEx* device, const std::string& identifier);
    static void fromDeviceInfo(DeviceInfoEx* device, const DeviceInfo& info);
    static void toDeviceInfo(const DeviceInfoEx* device, DeviceInfo* info);
    // New links with new stream and device records for `from`'s links; see CopiedIdentifier.
    static void copyLinks(const LinkList& from, LinkList* to);
    // What follows an identifier's first ":", with "#3A" as ":" and then "#22" as "#"; unchanged without ":".
    static std::string CopiedIdentifier(const std::string& identifier);
};

}  // namespace NS_VelkanliveSdk
