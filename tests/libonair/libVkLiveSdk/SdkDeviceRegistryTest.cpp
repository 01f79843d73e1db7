// The SDK object's device registry and its link operations, as tables: kinds, push types, device lists, finds by
// identifier and mask, stream binding, local callbacks, the back end's stream JSON and copied links.
#include <gtest/gtest.h>
#include <jansson.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "libVkLiveSdk/sdkDeviceInfoMgr.h"
#include "libonair/LogCapture.h"

using NS_VelkanliveSdk::DeviceInfo;
using NS_VelkanliveSdk::DeviceInfoEx;
using NS_VelkanliveSdk::sdkDeviceInfoMgr;
using NS_VelkanliveSdk::StreamDeviceInfo;
using NS_VelkanliveSdk::StreamInfoEx;
using NS_VelkanliveSdk::VelkanLiveInternal;
using onair_test::LogCapture;

namespace {

// Copies at most size - 1 bytes into each array, so the last byte is left as DeviceInfo started
// it; a text long enough to fill the array needs that byte to be zero already. The handle goes
// into numId, which the window lookups search by.
DeviceInfo Info(const std::string& id, const std::string& name, int type, intptr_t handle = 0) {
    DeviceInfo info;
    std::strncpy(info.id, id.c_str(), sizeof(info.id) - 1);
    std::strncpy(info.name, name.c_str(), sizeof(info.name) - 1);
    info.type = type;
    info.numId = handle;
    return info;
}

// Sets kindBits directly instead of deriving them from a DeviceInfo type, so a test can build
// combinations such as 2 | 1 that KindBitsOf does not return for the types tried here.
std::shared_ptr<DeviceInfoEx> Device(const std::string& identifier, uint32_t kindBits) {
    auto device = std::make_shared<DeviceInfoEx>();
    VelkanLiveInternal::makeIds(device.get(), identifier);
    device->kindBits = kindBits;
    return device;
}

// Attaches the stream by plain assignment, not through use or doUsing, so the stream's deviceIds
// and flags stay as they were. Tests that need those filled must call one of the two afterwards.
VelkanLiveInternal::Link Link(const std::shared_ptr<DeviceInfoEx>& device,
                              const std::shared_ptr<StreamInfoEx>& stream = nullptr) {
    auto link = std::make_shared<StreamDeviceInfo>();
    link->device = device;
    link->stream = stream;
    return link;
}

TEST(SdkDeviceRegistryTest, KindsAndPushTypesMapBothWays) {
    struct KindCase {
        int type;
        uint32_t bits;
    };
    // A single-bit type maps to twice its value, for example 16 gives 32. A combined type (3) and
    // one past the range (64) give 0 rather than a partial match.
    for (const KindCase c : {KindCase{1, 2}, KindCase{2, 4}, KindCase{4, 8}, KindCase{8, 16}, KindCase{16, 32},
                             KindCase{32, 64}, KindCase{3, 0}, KindCase{64, 0}}) {
        EXPECT_EQ(VelkanLiveInternal::KindBitsOf(c.type), c.bits) << c.type;
    }
    struct TypeCase {
        uint32_t bits;
        int type;
    };
    // TypeOf gives one answer per mask. Bit 1 does not disturb the result (3 maps like 2), several
    // bits share a type (2 and 512 give 1, 64 and 128 give 32), and in 64 | 8 the 64 wins over the
    // 8, so the order in which the bits are tested matters.
    for (const TypeCase c : {TypeCase{2, 1}, TypeCase{3, 1}, TypeCase{512, 1}, TypeCase{4, 2}, TypeCase{8, 4},
                             TypeCase{16, 8}, TypeCase{32, 16}, TypeCase{64, 32}, TypeCase{128, 32}, TypeCase{192, 32},
                             TypeCase{64 | 8, 32}, TypeCase{0, 0}, TypeCase{1024, 0}}) {
        EXPECT_EQ(VelkanLiveInternal::TypeOf(c.bits), c.type) << c.bits;
    }
    struct PushCase {
        uint32_t bits;
        int push;
    };
    // Push types have their own numbering: kind 8 pushes as 1 and kind 2 as 2, while TypeOf gives
    // 4 and 1 for them. Here the bits add up instead of one winning, so 8 | 2 gives 1 + 2 = 3.
    for (const PushCase c : {PushCase{512, 2}, PushCase{2, 2}, PushCase{8, 1}, PushCase{16, 8}, PushCase{32, 16},
                             PushCase{64, 32}, PushCase{128, 32}, PushCase{4, 0}, PushCase{8 | 2, 3}}) {
        EXPECT_EQ(VelkanLiveInternal::PushTypeOf(c.bits), c.push) << c.bits;
    }
    EXPECT_TRUE(VelkanLiveInternal::isAudioKind(512));
    EXPECT_TRUE(VelkanLiveInternal::isAudioKind(128));
    EXPECT_FALSE(VelkanLiveInternal::isAudioKind(4)) << "the speaker is not an audio kind of a push";
    EXPECT_TRUE(VelkanLiveInternal::isVideoKind(64));
    EXPECT_FALSE(VelkanLiveInternal::isVideoKind(2));

    // A round trip through the record: type 32 is stored as kind bit 64 and must come back as 32,
    // not as the doubled value.
    DeviceInfoEx media;
    VelkanLiveInternal::fromDeviceInfo(&media, Info("/tmp/clip.mp4", "clip", 32));
    EXPECT_EQ(media.kindBits, 64u);
    DeviceInfo back;
    VelkanLiveInternal::toDeviceInfo(&media, &back);
    EXPECT_EQ(back.type, 32);
}

TEST(SdkDeviceRegistryTest, DeviceListsCountTheirEntriesWithinTheCapacity) {
    sdkDeviceInfoMgr registry;
    std::vector<DeviceInfo> cameras;
    for (int i = 0; i < 5; ++i) cameras.push_back(Info("cam-" + std::to_string(i), "Camera", 4));
    DeviceInfo out[3];
    // A kind the registry keeps no list for has its own code, distinct from the 0 that a known but
    // empty list returns.
    EXPECT_EQ(registry.getDevices(32, out, 3), sdkDeviceInfoMgr::kNoList);
    EXPECT_EQ(registry.getDevices(4, out, 3), 0) << "no camera yet";
    EXPECT_EQ(registry.updateDevices(4, cameras), 0);
    // Five cameras are listed but three fit, so the result is 3 and the entries are the first
    // three in list order. The return value is the number written, not the number known.
    EXPECT_EQ(registry.getDevices(4, out, 3), 3) << "the capacity bounds what is written";
    EXPECT_STREQ(out[2].id, "cam-2");
    EXPECT_EQ(out[2].type, 4);
    DeviceInfo all[150];
    EXPECT_EQ(registry.getDevices(4, all, 150), 5);
    // The update returns 0 here as well, so its result does not tell a caller that anything was
    // stored.
    EXPECT_EQ(registry.updateDevices(32, cameras), 0) << "a kind without a list changes nothing";
}

TEST(SdkDeviceRegistryTest, LookupsPreferTheMicrophoneAndFindWindowsByHandle) {
    sdkDeviceInfoMgr registry;
    // The speaker is registered before the microphone under the same identifier, so the microphone
    // found below cannot be explained by insertion order.
    registry.updateDevices(2, {Info("both", "Speaker", 2)});
    registry.updateDevices(1, {Info("both", "Microphone", 1)});
    registry.updateDevices(16, {Info("4242", "Editor", 16, 4242)});
    DeviceInfo info;
    ASSERT_TRUE(registry.getDeviceInfo("both", &info));
    EXPECT_EQ(info.type, 1);
    EXPECT_STREQ(info.name, "Microphone");
    EXPECT_FALSE(registry.getDeviceInfo("none", &info));
    // findInKind takes the type code (2 for the speaker, 4 for the camera), not the kind bits, and
    // so reaches the speaker that the general lookup passes over.
    EXPECT_EQ(registry.findInKind(2, "both")->name, "Speaker");
    EXPECT_EQ(registry.findInKind(4, "both"), nullptr);
    ASSERT_NE(registry.findInKindByHandle(16, 4242), nullptr);
    EXPECT_EQ(registry.findInKindByHandle(16, 4242)->identifier, "4242");
    EXPECT_EQ(registry.findInKindByHandle(16, 1), nullptr);
    // The record holds kind bits, not the type it was registered with: window type 16 appears as
    // 32.
    EXPECT_EQ(registry.findByIdentifier("4242")->kindBits, 32u);
}

TEST(SdkDeviceRegistryTest, RecordsSurviveAnUpdateWhileTheirDeviceIsListed) {
    sdkDeviceInfoMgr registry;
    registry.updateDevices(4, {Info("cam-a", "A", 4), Info("cam-b", "B", 4)});
    // Both shared pointers are held across the update below, so the test can compare record
    // identity for one device and see that the other record outlives its listing.
    std::shared_ptr<DeviceInfoEx> a = registry.findInKind(4, "cam-a");
    std::shared_ptr<DeviceInfoEx> b = registry.findInKind(4, "cam-b");
    ASSERT_NE(a, nullptr);
    const uint32_t aId = a->numId;
    // The new list puts cam-c first and moves cam-a to second place, so keeping cam-a's record
    // depends on matching identifiers, not positions.
    registry.updateDevices(4, {Info("cam-c", "C", 4), Info("cam-a", "A", 4)});
    EXPECT_EQ(registry.findInKind(4, "cam-a"), a) << "the same record, with its numeric id";
    EXPECT_EQ(registry.findInKind(4, "cam-a")->numId, aId);
    EXPECT_EQ(registry.findInKind(4, "cam-b"), nullptr);
    EXPECT_EQ(b->identifier, "cam-b") << "a link may still hold a record no longer listed";
    std::shared_ptr<DeviceInfoEx> c = registry.findInKind(4, "cam-c");
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->numId, aId);
    EXPECT_EQ(c->idText.size(), 32u);
}

TEST(SdkDeviceRegistryTest, FindByDevIdMatchesByIdentifierAndMask) {
    // Bit 1 is set on purpose: the mask 1 lookup below would match this device if the search
    // tested the raw overlap of mask and kind bits.
    auto mic = Device("dev", 2 | 1);
    auto camera = Device("dev", 8);
    VelkanLiveInternal::LinkList links = {Link(mic), Link(camera)};
    // Both devices share the identifier, so without a mask the first link in list order is
    // returned. With mask 8 the microphone is passed over, since 3 & 8 is 0.
    EXPECT_EQ(VelkanLiveInternal::findByDevId(links, "dev", 0)->device, mic) << "mask 0: identifier alone";
    EXPECT_EQ(VelkanLiveInternal::findByDevId(links, "dev", 8)->device, camera);
    EXPECT_EQ(VelkanLiveInternal::findByDevId(links, "dev", 1), nullptr) << "the lowest bit is never a kind";
    EXPECT_EQ(VelkanLiveInternal::findByDevId(links, "other", 0), nullptr);
    EXPECT_EQ(VelkanLiveInternal::findByUseId(links, camera->numId)->device, camera);
}

TEST(SdkDeviceRegistryTest, UseKeepsAnExistingStreamButStillMarksTheNewOne) {
    LogCapture log;
    auto camera = Device("cam", 8);
    auto first = std::make_shared<StreamInfoEx>();
    first->streamKey = "first";
    auto second = std::make_shared<StreamInfoEx>();
    second->streamKey = "second";
    second->streamId = 77;
    second->streamName = "s2";
    VelkanLiveInternal::LinkList links = {Link(camera, first)};
    // The link already holds a stream, so use leaves the link alone. It still adds the camera's
    // numId to the second stream and marks it used, which leaves that stream naming a device whose
    // link points elsewhere.
    VelkanLiveInternal::use(links[0], second);
    EXPECT_EQ(links[0]->stream, first);
    EXPECT_EQ(second->deviceIds, std::vector<uint32_t>{camera->numId});
    EXPECT_TRUE(VelkanLiveInternal::isUsed(second.get()));
    EXPECT_FALSE(VelkanLiveInternal::isDoUsing(second.get()));
    EXPECT_TRUE(log.Contains("use devId:" + std::to_string(camera->numId)));

    // Unlike use, doUsing replaces the link's stream. The camera's id is already in the list from
    // the call above, so it must not be added again.
    VelkanLiveInternal::doUsing(links[0], second);
    EXPECT_EQ(links[0]->stream, second);
    EXPECT_EQ(second->deviceIds.size(), 1u) << "an id joins once";
    EXPECT_TRUE(VelkanLiveInternal::isDoUsing(second.get()));
    // findByStreamId compares streamKey, while findByStreamNumber compares the numeric streamId.
    // The last argument is a kind mask as in findByDevId: 8 fits the camera, 2 does not, and 0
    // leaves the kind out of the comparison.
    EXPECT_EQ(VelkanLiveInternal::findByStreamId(links, "second", 8), links[0]);
    EXPECT_EQ(VelkanLiveInternal::findByStreamId(links, "second", 2), nullptr);
    EXPECT_EQ(VelkanLiveInternal::findByStreamNumber(links, 77, 0), links[0]);
    EXPECT_EQ(VelkanLiveInternal::findByStreamName(links, "s2", 0), links[0]);
    // The push type comes from the devices linked to the stream: one camera of kind 8 gives 1. A
    // null stream gives 0, although links are present.
    EXPECT_EQ(VelkanLiveInternal::getStreamPushType(links, second), 1);
    EXPECT_EQ(VelkanLiveInternal::getStreamPushType(links, nullptr), 0);

    // Unbinding clears both sides: the link's pointer, and the stream's id list and flags. The
    // link itself stays in the list until it is removed below.
    VelkanLiveInternal::unbindStream(links, second);
    EXPECT_EQ(links[0]->stream, nullptr);
    EXPECT_TRUE(second->deviceIds.empty());
    EXPECT_EQ(second->flags.load(), 0u);

    // Use id 0 matches no link and leaves the list as it is. The camera's own id then removes its
    // link and returns it, so a caller can still work with it.
    EXPECT_EQ(VelkanLiveInternal::removeLinkByUseId(&links, 0), nullptr);
    EXPECT_NE(VelkanLiveInternal::removeLinkByUseId(&links, camera->numId), nullptr);
    EXPECT_TRUE(links.empty());
    EXPECT_TRUE(log.Contains("delFromDevId T:8 dId:'cam'"));
}

struct Calls {
    int count = 0;
    void* lastExtra = nullptr;
    // Static so that it can be passed as a plain function pointer; the user pointer given to the
    // setter comes back as self and must point to a live Calls object.
    static void Record(void* frame, void* extra, void* self) {
        (void)frame;
        auto* calls = static_cast<Calls*>(self);
        calls->count++;
        calls->lastExtra = extra;
    }
};

TEST(SdkDeviceRegistryTest, CallbacksSetWhileClosedAreSilentUntilTheDeviceOpens) {
    auto camera = Device("cam", 8);
    Calls video;
    Calls audio;
    VelkanLiveInternal::setLocalVideoCallback(camera.get(), &Calls::Record, &video);
    VelkanLiveInternal::setLocalAudioCallback(camera.get(), &Calls::Record, &audio);
    // The frame has no pixel data. That suffices because Record does not look at the frame and the
    // checks need just its width and the call counts.
    avmanager::RawVideoFrame frame{9, 64, 48, 1, 64 * 48 * 4, nullptr};
    avmanager::RawAudioBlock block;
    int extra = 0;
    VelkanLiveInternal::deliverLocalVideo(camera.get(), &frame, &extra);
    VelkanLiveInternal::deliverLocalAudio(camera.get(), &block, nullptr);
    EXPECT_EQ(video.count + audio.count, 0);

    auto link = Link(nullptr);
    // Attaching the device to a link is what opens it. The callbacks set earlier take effect from
    // here without being set again.
    VelkanLiveInternal::setLinkDevice(link, camera);
    EXPECT_TRUE(VelkanLiveInternal::isOpened(camera.get()));
    VelkanLiveInternal::deliverLocalVideo(camera.get(), &frame, &extra);
    VelkanLiveInternal::deliverLocalAudio(camera.get(), &block, nullptr);
    // No pretreatment callback was set, so this frame must not reach the ordinary video callback:
    // the video count stays at 1.
    VelkanLiveInternal::deliverLocalPretreatment(camera.get(), &frame, nullptr);
    EXPECT_EQ(video.count, 1);
    EXPECT_EQ(video.lastExtra, &extra);
    EXPECT_EQ(audio.count, 1);
    EXPECT_EQ(camera->video.lastWidth, 64u);

    // The state is stored directly to hold the device in the middle of closing, while it is still
    // attached to its link and its callbacks are still set.
    camera->openState.store(DeviceInfoEx::kClosing);
    VelkanLiveInternal::deliverLocalVideo(camera.get(), &frame, &extra);
    EXPECT_EQ(video.count, 1) << "a closing device delivers nothing";
    // Detaching drops the link's pointer and takes the device from closing to closed. The record
    // itself lives on through the test's own pointer.
    VelkanLiveInternal::resetLinkDevice(link);
    EXPECT_EQ(link->device, nullptr);
    EXPECT_EQ(camera->openState.load(), DeviceInfoEx::kClosed);

    // A zero width is refused and leaves the flag clear. The flags share one word, so each check
    // masks out its own bit.
    VelkanLiveInternal::setVideoParam(link, &frame, 0, 48);
    EXPECT_EQ(link->flags.load() & StreamDeviceInfo::kVideoParam, 0u);
    VelkanLiveInternal::setVideoParam(link, &frame, 64, 48);
    EXPECT_NE(link->flags.load() & StreamDeviceInfo::kVideoParam, 0u);
    VelkanLiveInternal::setOpDoing(link);
    EXPECT_NE(link->flags.load() & StreamDeviceInfo::kOpDoing, 0u);
    VelkanLiveInternal::clearOpDoing(link);
    EXPECT_EQ(link->flags.load() & StreamDeviceInfo::kOpDoing, 0u);
}

TEST(SdkDeviceRegistryTest, CopiedLinksKeepWhatFollowsTheIdentifiersFirstColon) {
    struct Case {
        const char* identifier;
        const char* copied;
    };
    const Case cases[] = {
        {"Cam#3A1:usb#22path#3Ax", "usb#path:x"},
        {"plain-id", "plain-id"},
        {"", ""},
        {"a:b:c", "b:c"},
    };
    // The cut at the first literal colon comes before the # codes are decoded. In the first row
    // "Cam#3A1" is dropped and "usb#22path#3Ax" becomes "usb#path:x"; decoding first would turn
    // #3A into the first colon and leave "1:usb#path:x". Without a colon the whole text is kept.
    for (const Case& c : cases) EXPECT_EQ(VelkanLiveInternal::CopiedIdentifier(c.identifier), c.copied) << c.identifier;

    auto stream = std::make_shared<StreamInfoEx>();
    stream->streamKey = "key-1";
    auto camera = Device("Cam:usb#22x", 8);
    VelkanLiveInternal::LinkList from = {Link(camera, stream), Link(Device("lonely", 2))};
    // Puts the camera's numId into the stream's deviceIds, which Link did not do, so the copy has
    // an id list to carry over.
    VelkanLiveInternal::doUsing(from[0], stream);
    VelkanLiveInternal::LinkList to;
    VelkanLiveInternal::copyLinks(from, &to);
    ASSERT_EQ(to.size(), 2u);
    ASSERT_NE(to[0]->device, nullptr);
    EXPECT_EQ(to[0]->device->identifier, "usb#x");
    EXPECT_EQ(to[0]->device->kindBits, 8u);
    // The copied device gets a numId of its own, but the copied stream's id list still holds the
    // original camera's number. Code that works on copied links cannot match the two by id.
    EXPECT_NE(to[0]->device->numId, camera->numId);
    EXPECT_EQ(to[0]->stream->streamKey, "key-1");
    EXPECT_EQ(to[0]->stream->deviceIds, std::vector<uint32_t>{camera->numId});
    EXPECT_EQ(to[1]->device, nullptr) << "a link without a stream is copied empty";
}

TEST(SdkDeviceRegistryTest, StreamJsonFallsBackOnMissingAndMistypedKeys) {
    struct Case {
        const char* json;
        const char* url;
        int streamType;
        const char* name;
        int streamId;
        int diV2;
    };
    const Case cases[] = {
        {R"({"url":"rtmp://h/a","streamType":2,"streamName":"n","streamId":9,"di_v2":1})", "rtmp://h/a", 2, "n", 9, 1},
        {R"({})", "", 0, "", 0, 0},
        {R"({"url":5,"streamType":"2","streamName":null,"streamId":1.5,"di_v2":true})", "", 0, "", 0, 0},
    };
    // The last row shows that no value is converted: the text "2" is not read as a number, 1.5 is
    // not cut to 1 and true does not count as 1. A mistyped key ends up like a missing one.
    for (const Case& c : cases) {
        json_error_t error;
        json_t* object = json_loads(c.json, 0, &error);
        ASSERT_NE(object, nullptr) << c.json;
        StreamInfoEx stream;
        VelkanLiveInternal::parse(&stream, object);
        // The JSON object is released before the checks, so the stream must hold its own copies of
        // the texts and not pointers into the object.
        json_decref(object);
        EXPECT_EQ(stream.url, c.url) << c.json;
        EXPECT_EQ(stream.streamType, c.streamType) << c.json;
        EXPECT_EQ(stream.streamName, c.name) << c.json;
        EXPECT_EQ(stream.streamId, c.streamId) << c.json;
        EXPECT_EQ(stream.di_v2, c.diV2) << c.json;
    }
}

}  // namespace
