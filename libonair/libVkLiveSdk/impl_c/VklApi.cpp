// The SDK's C functions: argument conversion into the SDK's records, adaptor objects that turn its callback
// interfaces into the stored C callbacks, frame trampolines, and the camera, microphone and media-file bookkeeping.
//
// Threads: the stored callback pairs are written by the setters and read on the SDK's threads; each pair is stored
// and read under its own lock and called outside it. The frame functions and the device-change function are atomics.
// The media-file status list has one mutex; its entries are never freed (a running share may still call through
// one). The camera and microphone bookkeeping has one mutex of its own.
#include "libVkLiveSdk/impl_c/VklApi.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/JsonUtil.h"
#include "libDeviceTest/DeviceTest.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "libVkLiveSdk/impl_c/VklState.h"
#include "util/OnairLog.h"

using NS_VelkanliveSdk::AudioFrame;
using NS_VelkanliveSdk::DeviceInfo;
using NS_VelkanliveSdk::ILiveRoomEvent;
using NS_VelkanliveSdk::RoomStreamInfo;
using NS_VelkanliveSdk::RoomStreamUpdateType;
using NS_VelkanliveSdk::TVelkanExIMCallback;
using NS_VelkanliveSdk::TVelkanIMForceOfflineCallBack;
using NS_VelkanliveSdk::VelkanLiveSDK;
using NS_VelkanliveSdk::VideoFrame;

// The C records are the SDK's records where the two meet.
static_assert(sizeof(VKL_StreamInfo) == sizeof(RoomStreamInfo));
// Equal sizes alone would not notice two fields of the same size swapped, so the position of a
// middle field and of a later one is pinned as well. A change to either record then stops the
// build here.
static_assert(offsetof(VKL_StreamInfo, hasAudio) == offsetof(RoomStreamInfo, hasAudio));
static_assert(offsetof(VKL_StreamInfo, mainSub) == offsetof(RoomStreamInfo, mainSub));
static_assert(sizeof(VKL_VideoFrame) == sizeof(VideoFrame));
static_assert(offsetof(VKL_VideoFrame, data) == offsetof(VideoFrame, data));
static_assert(sizeof(VKL_AudioFrame) == sizeof(AudioFrame));
static_assert(offsetof(VKL_AudioFrame, data) == offsetof(AudioFrame, data));
// This match carries weight at run time: IMAdaptor::onCustomMessage hands the SDK's IMCustomMsg
// pointer to the C callback without copying it.
static_assert(sizeof(VKL_IMCustomMsg) == sizeof(IMCustomMsg));
// These four records are not converted field by field; InfoPointer casts the SDK's pointer to the
// C type. Only the sizes are compared here, so the order and types of the fields have to be kept
// equal by hand.
static_assert(sizeof(VKL_LocalVideoInfo) == sizeof(NS_VelkanliveSdk::LocalVideoInfo));
static_assert(sizeof(VKL_LocalAudioInfo) == sizeof(NS_VelkanliveSdk::LocalAudioInfo));
static_assert(sizeof(VKL_RemoteVideoInfo) == sizeof(NS_VelkanliveSdk::RemoteVideoInfo));
static_assert(sizeof(VKL_RemoteAudioInfo) == sizeof(NS_VelkanliveSdk::RemoteAudioInfo));

namespace {

// Returned by most int functions when there is no instance, and passed as the code of the room and
// push events raised for the same reason. Some getters fall back to another value instead, such as
// 0, 4 or 300.
constexpr int kNoInstance = 8000;
constexpr char kNoInstanceText[] = "api.c sdk not create.";
constexpr int kInvalid = -1;
// The answer of VKL_OpenCamera both to a null id and to a camera that is already open; the SDK is
// not called in either case.
constexpr int kCameraRefused = 9150;
constexpr int kCameraNotOpen = 9101;
// Upper bound for one VKL_GetDeviceList call. A caller cannot announce a smaller array, because
// the incoming count is overwritten, so its list needs room for 150 records.
constexpr int kDeviceListRoom = 150;
constexpr size_t kCustomDescField = sizeof(IMCustomMsg::desc);
// Serves as the read limit in MediaFileNameValid: no more than four bytes of a name are looked at
// to decide that it is long enough.
constexpr size_t kMinMediaFileName = 4;

// ---------------------------------------------------------------------------------------------------------------
// Texts

// The text of a field of `size` bytes, read no further than the field.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Takes the size from the array type, so a caller cannot pass a wrong one. A plain pointer does
// not match this overload and has to come with its size.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}

// Copies `text` into a field of `size` bytes, cut to size - 1 and zero-terminated.
void CopyField(char* field, size_t size, const char* text) {
    // The size must be at least 1, or size - 1 would wrap around. With a field of 8 bytes and a
    // text of 10, len becomes 7 and the terminator lands in the last byte, index 7. A null text
    // counts as an empty one.
    const size_t len = text != nullptr ? strnlen(text, size - 1) : 0;
    // Bytes behind the terminator are left as they were, which is why the functions that build
    // records clear them first.
    if (len > 0) std::memcpy(field, text, len);
    field[len] = '\0';
}

template <size_t N>
void CopyField(char (&field)[N], const char* text) {
    CopyField(field, N, text);
}

// Keeps null out of "%s" log arguments, std::string constructors and the C callbacks. The result
// is the argument itself or a literal, so it lives only as long as what the caller passed.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

// ---------------------------------------------------------------------------------------------------------------
// The SDK objects

NS_VelkanliveSdk::VelkanLiveSDK* ProcessObject() { return VelkanLiveSDK::getInstance(); }

// Called by VKL_CreateInstance to obtain the SDK object. It starts with the process-wide one, and
// vkl_c::SetInstanceSource can put another function in its place.
std::atomic<vkl_c::InstanceSource> g_source{&ProcessObject};
std::atomic<VelkanLiveSDK*> g_instance{nullptr};
// The device and media-file functions go through this pointer, the others through g_instance.
// VKL_CreateInstance fills both; VKL_Distroy empties this one, after which the device functions
// answer as if nothing had been created.
std::atomic<VelkanLiveSDK*> g_deviceInstance{nullptr};

// The instance, or null after the "not created" log.
VelkanLiveSDK* Instance() {
    VelkanLiveSDK* sdk = g_instance.load();
    if (sdk == nullptr) ONAIR_LOGE("api.c sdk not create.");
    return sdk;
}

VelkanLiveSDK* DeviceInstance() {
    VelkanLiveSDK* sdk = g_deviceInstance.load();
    if (sdk == nullptr) ONAIR_LOGE("api.c sdk not create.");
    return sdk;
}

// ---------------------------------------------------------------------------------------------------------------
// Stored callback pairs

template <class Fn>
class CallbackPair {
public:
    // Function and user data change together under the lock, so a reader cannot pick up the new
    // function with the old user data. A null function switches the callback off.
    void Set(Fn fn, void* userData) {
        std::lock_guard<std::mutex> lock(mutex_);
        fn_ = fn;
        userData_ = userData;
    }
    // The pair as it stands; the caller calls it outside the lock.
    std::pair<Fn, void*> Get() const {
        // Returning a copy lets a callback call Set on its own pair; with the lock still held that
        // would deadlock, since std::mutex is not recursive. The price is that a pair fetched just
        // before a Set can still be called after it, so the old user data has to outlive such a
        // call.
        std::lock_guard<std::mutex> lock(mutex_);
        return {fn_, userData_};
    }

private:
    // Mutable so that the const Get can lock it.
    mutable std::mutex mutex_;
    Fn fn_ = nullptr;
    void* userData_ = nullptr;
};

// Carries the results of init and uninit as well as disconnect and forced offline; the event
// number tells them apart.
CallbackPair<VKL_SdkEventCallback> g_sdkEvent;
CallbackPair<VKL_IMCallback> g_im;
CallbackPair<VKL_RoomEventCallback> g_roomEvent;
CallbackPair<VKL_StreamUpdatedCallback> g_streamUpdated;
CallbackPair<VKL_PushStatusCallback> g_pushStatus;

// Copies the pair first and then calls it with no lock held. Without a registered function the
// event is dropped, not kept for later.
void RaiseSdkEvent(int event, int code, const char* text) {
    const auto [fn, userData] = g_sdkEvent.Get();
    if (fn != nullptr) fn(event, code, Text(text), userData);
}

void RaiseRoomEvent(const char* roomId, int event, int value, const char* text) {
    const auto [fn, userData] = g_roomEvent.Get();
    if (fn != nullptr) fn(Text(roomId), event, value, Text(text), userData);
}

// Action 0 reports a start and action 1 a stop, as VKL_StartPushStream and VKL_StopPushStream pass
// them.
void RaisePushStatus(const char* stream, int action, int code, const char* text) {
    const auto [fn, userData] = g_pushStatus.Get();
    if (fn != nullptr) fn(Text(stream), action, code, Text(text), userData);
}

// The room entered last.
std::mutex g_roomIdLock;
// Written by the completion of VKL_EnterLiveRoom when entering succeeded, and left in place by
// VKL_LeaveLiveRoom. RoomEventAdaptor uses it for SDK events that come without a room id.
std::string g_roomId;

// Returns a copy, so the text stays valid while a callback runs even if another room is entered
// meanwhile.
std::string StoredRoomId() {
    std::lock_guard<std::mutex> lock(g_roomIdLock);
    return g_roomId;
}

// ---------------------------------------------------------------------------------------------------------------
// Adaptor objects

class ForceOfflineAdaptor final : public TVelkanIMForceOfflineCallBack {
public:
    // No error code comes with this notice, so the event is raised with 0.
    void OnForceOffline() override { RaiseSdkEvent(VKL_SDK_EVENT_FORCE_OFFLINE, 0, "forece offline"); }
};

// A null sender gives an all-zero record rather than a null pointer, so the C callback can read
// the record of a text or custom message without a check.
void SenderRecord(const IMSender* sender, VKL_IMSender* out) {
    std::memset(out, 0, sizeof(*out));
    if (sender == nullptr) return;
    out->serverTime = static_cast<int32_t>(sender->serverTime);
    // FieldText stops at the end of the source field even when it has no terminator, and CopyField
    // then cuts to the target field. The temporary string lives until the end of the statement,
    // long enough for its c_str().
    CopyField(out->userId, FieldText(sender->userId).c_str());
    CopyField(out->userName, FieldText(sender->userName).c_str());
    CopyField(out->userExtra, FieldText(sender->userExtra).c_str());
}

// A group id of a whole field or more stays empty.
void GroupIdField(char (&field)[VKL_TEXT_FIELD], const char* groupId) {
    field[0] = '\0';
    // An id is taken over whole or not at all: when no terminator is found within the first
    // VKL_TEXT_FIELD bytes the field stays empty, so a shortened id cannot be mistaken for that of
    // another group.
    if (groupId != nullptr && strnlen(groupId, VKL_TEXT_FIELD) < VKL_TEXT_FIELD) CopyField(field, groupId);
}

// Folds four SDK callbacks into one C callback, whose first argument tells what the data pointer
// is: 1 a text, 2 a custom message, 3 a VKL_GroupReport, 4 a VKL_GroupTips. Kinds 3 and 4 have no
// sender and pass null for it. The records are locals of the handler, so a receiver must copy what
// it wants to keep.
class IMAdaptor final : public TVelkanExIMCallback {
public:
    void onTextMessage(const IMSender* sender, const char* text) override {
        const auto [fn, userData] = g_im.Get();
        // Checked before any record is built, so messages cost little while nobody listens.
        if (fn == nullptr) return;
        VKL_IMSender record;
        SenderRecord(sender, &record);
        fn(1, &record, Text(text), userData);
    }
    void onCustomMessage(const IMSender* sender, const IMCustomMsg* msg) override {
        const auto [fn, userData] = g_im.Get();
        if (fn == nullptr) return;
        VKL_IMSender record;
        SenderRecord(sender, &record);
        // The SDK's own message is passed on, not a copy, and a null one arrives as null. Its
        // lifetime is whatever the SDK grants for this call.
        fn(2, &record, msg, userData);
    }
    void onGroupReportMessage(int reportType, const char* groupId, int /*value*/) override {
        const auto [fn, userData] = g_im.Get();
        if (fn == nullptr) return;
        VKL_GroupReport report{};
        report.reportType = reportType;
        GroupIdField(report.groupId, groupId);
        fn(3, nullptr, &report, userData);
    }
    void onGroupTipsMessage(const char* groupId, int tipType, int memberCount) override {
        const auto [fn, userData] = g_im.Get();
        if (fn == nullptr) return;
        VKL_GroupTips tips{};
        tips.tipType = tipType;
        tips.memberCount = memberCount;
        GroupIdField(tips.groupId, groupId);
        fn(4, nullptr, &tips, userData);
    }
};

// Turns the SDK's room notices into two C callbacks: stream lists go to g_streamUpdated, single
// results to g_roomEvent. It holds no state of its own, and notices with an empty body are
// dropped.
class RoomEventAdaptor final : public ILiveRoomEvent {
public:
    void OnStreamUpdated(RoomStreamUpdateType type, const char* roomId, const RoomStreamInfo* streams,
                         int count) override {
        const auto [fn, userData] = g_streamUpdated.Get();
        if (fn == nullptr) return;
        // Full copies, valid during the call and freed after it.
        std::vector<VKL_StreamInfo> array;
        // A null list or a count of zero or less leaves the vector empty, so the loop cannot read
        // from a null pointer and the size cast cannot turn a negative count into a huge one.
        if (count > 0 && streams != nullptr) {
            array.resize(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                const RoomStreamInfo& from = streams[i];
                VKL_StreamInfo& to = array[static_cast<size_t>(i)];
                std::memset(&to, 0, sizeof(to));
                // The two ids are cut to the C record's fields and terminated; the remaining
                // members are plain values and are assigned one by one.
                CopyField(to.userId, FieldText(from.userId).c_str());
                CopyField(to.streamId, FieldText(from.streamId).c_str());
                to.state = from.state;
                to.nStreamId = from.nStreamId;
                to.streamtype = from.streamtype;
                to.width = from.width;
                to.height = from.height;
                to.levels = from.levels;
                to.hasAudio = from.hasAudio;
                to.di = from.di;
                to.switchLM = from.switchLM;
                to.mainSub = from.mainSub;
            }
        }
        // The callback runs for an empty update too, and then gets a null pointer with count 0. A
        // count of -1 from the SDK, for example, is reported as 0.
        fn(Text(roomId), static_cast<int>(type), array.empty() ? nullptr : array.data(), array.empty() ? 0 : count,
           userData);
    }
    void OnPushStop() override {}
    void OnCompleteJoinLive(int result) override { StoredRoomEvent(VKL_ROOM_EVENT_JOIN_LIVE, result); }
    void OnChangeRoleJoinLive(int result) override { StoredRoomEvent(VKL_ROOM_EVENT_JOIN_LIVE_ROLE, result); }
    // Arrives under the same event number as OnCompleteJoinLive, so a listener tells the two apart
    // neither by event nor by value.
    void OnChangeRoleRound(int result) override { StoredRoomEvent(VKL_ROOM_EVENT_JOIN_LIVE, result); }
    void OnReserved5(int, int) override {}
    void OnReserved6(int, int) override {}
    void OnJoinLiveRequest(const char*, const char*) override {}
    // Only the result is passed on; the C event has no place for the id of the user who answered.
    void OnJoinLiveRespond(int result, const char* /*fromUserId*/) override {
        StoredRoomEvent(VKL_ROOM_EVENT_JOIN_LIVE_RESPOND, result);
    }
    void OnMonitor(const char*) override {}
    void OnRound(int) override {}

private:
    // These SDK notices name no room, so the last one entered is filled in, or "" before the first
    // successful entry. The temporary copy of the id lasts until RaiseRoomEvent has returned.
    static void StoredRoomEvent(int event, int value) { RaiseRoomEvent(StoredRoomId().c_str(), event, value, ""); }
};

// VKL_Init gives the SDK the addresses of these three objects. They are globals so that the
// addresses stay valid between calls; what changes is kept in the callback pairs, not in the
// objects.
ForceOfflineAdaptor g_forceOffline;
IMAdaptor g_imAdaptor;
RoomEventAdaptor g_roomAdaptor;

// ---------------------------------------------------------------------------------------------------------------
// Frame trampolines

std::atomic<VKL_VideoFrameCallback> g_cameraFn{nullptr};
// There is one slot for each kind of frame, not one for each device, so setting a function for a
// second device replaces the one used for the first. The user data is not kept here: it travels
// through the SDK's registration and comes back as the trampoline's last argument.
std::atomic<VKL_VideoFrameCallback> g_pretreatmentFn{nullptr};
std::atomic<VKL_VideoFrameCallback> g_screenFn{nullptr};
std::atomic<VKL_VideoFrameCallback> g_windowFn{nullptr};
std::atomic<VKL_VideoFrameCallback> g_mediaVideoFn{nullptr};
std::atomic<VKL_AudioFrameCallback> g_mediaAudioFn{nullptr};
std::atomic<VKL_PullVideoCallback> g_pullVideoFn{nullptr};
std::atomic<VKL_PullStatusCallback> g_pullStatusFn{nullptr};
std::atomic<VKL_DeviceChangeCallback> g_deviceChangeFn{nullptr};

VKL_VideoFrame CopyFrame(const VideoFrame& frame) {
    // The values are matched by position, so their order has to follow the members of
    // VKL_VideoFrame. Only the description is copied; data still points at the SDK's buffer and is
    // no longer valid than that buffer.
    return VKL_VideoFrame{frame.format, frame.width, frame.height, frame.sourceKind, frame.size, frame.data};
}

// The slot is a template argument because the SDK wants a plain function pointer and the only free
// argument, userData, belongs to the C caller. Each slot thereby gets a function of its own with
// the same signature.
template <std::atomic<VKL_VideoFrameCallback>* Slot>
void VideoTrampoline(VideoFrame* frame, void* /*extra*/, void* userData) {
    // Loaded once into a local, so the null check and the call see the same function even if a
    // setter stores null in between.
    const VKL_VideoFrameCallback fn = Slot->load();
    if (fn == nullptr || frame == nullptr) return;
    // The callback works on a copy of the description: a width or size changed there does not get
    // back to the SDK, while the pixels behind data are the SDK's own.
    VKL_VideoFrame copy = CopyFrame(*frame);
    fn(&copy, userData);
}

void MediaAudioTrampoline(AudioFrame* frame, void* /*extra*/, void* userData) {
    const VKL_AudioFrameCallback fn = g_mediaAudioFn.load();
    if (fn == nullptr || frame == nullptr) return;
    // Positional as in CopyFrame: a member inserted into VKL_AudioFrame has to be inserted at the
    // same place here. The samples are shared, not copied.
    VKL_AudioFrame copy{frame->sampleRate, frame->channels, frame->frames, frame->format,
                        frame->sourceKind, frame->size,     frame->data};
    fn(&copy, userData);
}

void PullVideoTrampoline(const char* userId, const char* streamId, VideoFrame* frame, void* userData) {
    const VKL_PullVideoCallback fn = g_pullVideoFn.load();
    if (fn == nullptr || frame == nullptr) return;
    VKL_VideoFrame copy = CopyFrame(*frame);
    fn(Text(userId), Text(streamId), &copy, userData);
}

void PullStatusTrampoline(int status, const char* userId, const char* streamId, void* userData) {
    const VKL_PullStatusCallback fn = g_pullStatusFn.load();
    // The SDK gives the user id before the stream id, the C callback takes them the other way
    // round. Both are strings, so the compiler would not notice a mix-up. There is no text for a
    // status, hence the "".
    if (fn != nullptr) fn(Text(streamId), Text(userId), status, "", userData);
}

void DeviceChangeTrampoline(const char* deviceId, NS_VelkanliveSdk::AVDeviceType type, bool isNew, void* userData) {
    const VKL_DeviceChangeCallback fn = g_deviceChangeFn.load();
    if (fn != nullptr) fn(Text(deviceId), static_cast<int>(type), isNew ? 1 : 0, userData);
}

// ---------------------------------------------------------------------------------------------------------------
// Media-file status list

struct MediaStatusEntry {
    uint64_t id = 0;  // what a share carries as its user data: a removed entry's id finds nothing
    std::string file;
    VKL_MediaFileStatusCallback fn = nullptr;
    void* userData = nullptr;
};

// Guards both the list and the id counter below. It is released before any SDK call or callback.
std::mutex g_mediaLock;
std::list<MediaStatusEntry> g_mediaEntries;
// Raised before use, so the first entry gets 1, and an id is not given out again after its entry
// is removed. If a file had entry 1, was removed and is listed again as entry 2, a share started
// under 1 finds nothing and cannot reach the new function.
uint64_t g_lastMediaId = 0;

// Stops reading after four bytes: "a.b" gives 3 and is refused, while "a.ts" gives 4 and passes,
// as does anything longer. Nothing else about the name or the file is checked.
bool MediaFileNameValid(const char* file) { return file != nullptr && strnlen(file, kMinMediaFileName) >= 4; }

// The caller must hold g_mediaLock, and keep it for as long as it uses the iterator. Names are
// compared byte by byte, so two spellings of one path are two entries.
std::list<MediaStatusEntry>::iterator FindMediaEntry(const std::string& file) {
    return std::find_if(g_mediaEntries.begin(), g_mediaEntries.end(),
                        [&](const MediaStatusEntry& entry) { return entry.file == file; });
}

// A share's status reaches its entry's function while the entry is listed; once removed, it is dropped.
void MediaStatusTrampoline(int state, const char* text, void* userData) {
    // Logged before the lookup, so a status that is dropped afterwards still shows up in the log.
    ONAIR_LOGI("api.c media file status:%d '%s'", state, Text(text));
    // The user data is a number stored in a pointer by VKL_OpenMediaFile, not an address, and must
    // not be dereferenced. Looking it up instead of holding an entry's address is what makes
    // removing an entry during a share possible.
    const auto id = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(userData));
    VKL_MediaFileStatusCallback fn = nullptr;
    void* entryUserData = nullptr;
    {
        // The function and its user data are copied inside this block and called after it, so the
        // callback may itself change or remove entries without blocking on the lock.
        std::lock_guard<std::mutex> lock(g_mediaLock);
        const auto it = std::find_if(g_mediaEntries.begin(), g_mediaEntries.end(),
                                     [&](const MediaStatusEntry& entry) { return entry.id == id; });
        if (it == g_mediaEntries.end()) return;
        fn = it->fn;
        entryUserData = it->userData;
    }
    // The state is passed on with a fixed 0 as the second argument; the SDK's text goes to the log
    // only.
    if (fn != nullptr) fn(state, 0, entryUserData);
}

// ---------------------------------------------------------------------------------------------------------------
// Camera and microphone bookkeeping

std::mutex g_deviceLock;
// Id of the open camera; empty means that none is open, so one camera at a time is allowed.
std::string g_camera;
// The mode the camera was opened with. VKL_CloseCamera needs it to choose the closing call that
// belongs to the opening one.
int g_cameraMode = 0;
// The same scheme for the microphone: empty means closed, and g_micMode remembers whether it runs
// in the SDK or in the device test.
std::string g_mic;
int g_micMode = 0;

// A device record from the SDK's.
void DeviceRecord(const DeviceInfo& from, VKL_DeviceInfo* to) {
    std::memset(to, 0, sizeof(*to));
    const std::string id = FieldText(from.id);
    if (id.empty()) {
        // A device without a text id is given its number in decimal, so numId 7 becomes "7". The C
        // record thus has one id field to look at whichever form the SDK used.
        std::snprintf(to->id, sizeof(to->id), "%ld", static_cast<long>(from.numId));
    } else {
        CopyField(to->id, id.c_str());
    }
    CopyField(to->name, FieldText(from.name).c_str());
    CopyField(to->desc, FieldText(from.desc).c_str());
    to->type = from.type;
}

// Casts without copying, so the result still belongs to the SDK and a null pointer stays null. It
// may be used only for the record pairs whose sizes are compared at the top.
template <class Record, class Info>
const Record* InfoPointer(const Info* info) {
    return reinterpret_cast<const Record*>(info);
}

}  // namespace

namespace vkl_c {

// Null brings back the default, so g_source cannot hold null and VKL_CreateInstance can call it
// unchecked. An instance that already exists is not affected; the new source counts from the next
// create.
void SetInstanceSource(InstanceSource source) { g_source.store(source != nullptr ? source : &ProcessObject); }

}  // namespace vkl_c

extern "C" {

// ---------------------------------------------------------------------------------------------------------------
// Instance, init and logs

int VKL_CreateInstance(void) {
    VelkanLiveSDK* sdk = g_source.load()();
    // A failed create changes neither pointer, so an instance obtained earlier remains in use.
    if (sdk == nullptr) {
        ONAIR_LOGE("api.c create %s", "failed");
        return kInvalid;
    }
    g_instance.store(sdk);
    ONAIR_LOGI("api.c create %s", "success");
    VelkanLiveSDK* expected = nullptr;
    ONAIR_LOGD("init device+ this:%p", static_cast<void*>(sdk));
    // Stores the object only if no device instance is set. On a second create without VKL_Distroy,
    // g_instance takes the new object while the device functions keep the first; with a source
    // that returns the same object there is no difference. Losing the exchange is not an error.
    g_deviceInstance.compare_exchange_strong(expected, sdk);
    ONAIR_LOGD("init device- this:%p", static_cast<void*>(sdk));
    return 0;
}

void VKL_Distroy(void) {
    VelkanLiveSDK* sdk = g_instance.load();
    if (sdk == nullptr) {
        ONAIR_LOGI("api.c distroy %s", "failed");
        ONAIR_LOGE("api.c sdk not create.");
        return;
    }
    ONAIR_LOGI("api.c distroy %s", "success");
    ONAIR_LOGD("uninit device+ this:%p", static_cast<void*>(sdk));
    // Emptied before Release, so a device call that begins after this point gets kNoInstance
    // instead of an object being released.
    g_deviceInstance.store(nullptr);
    ONAIR_LOGD("uninit device- this:%p", static_cast<void*>(sdk));
    sdk->Release();
}

// Does not look for an instance, so it can be called before VKL_CreateInstance.
int VKL_SetSetting(const char* key, const char* value) { return NS_VelkanliveSdk::SetSdkSetting(key, value); }

void VKL_Init(const VKL_InitInfo* info) {
    // One completion for both the refused argument and the SDK's answer. It fetches the pair only
    // to log it; RaiseSdkEvent fetches it again, so the function registered when the result
    // arrives is the one that hears it. It captures nothing and may therefore run after VKL_Init
    // has returned.
    auto done = [](int code, const char* text) {
        const auto [fn, userData] = g_sdkEvent.Get();
        if (code == 0) {
            ONAIR_LOGI("api.c init ec:%d/'%s' cb %p ud:%p", code, Text(text), reinterpret_cast<void*>(fn), userData);
        } else {
            ONAIR_LOGE("api.c init ec:%d/'%s' cb %p ud:%p", code, Text(text), reinterpret_cast<void*>(fn), userData);
        }
        RaiseSdkEvent(VKL_SDK_EVENT_INIT, code, text);
    };
    VelkanLiveSDK* sdk = Instance();
    // Without an instance there is just the log line and no event, whereas a null info is answered
    // with an init event of code -1.
    if (sdk == nullptr) return;
    if (info == nullptr) {
        ONAIR_LOGE("api.c parametrization is invalid");
        done(kInvalid, "api.c parametrization is invalid");
        return;
    }
    // The fields may lack a terminator, so they become strings before their c_str() is used. These
    // strings end with this function.
    const std::string aId = FieldText(info->aId);
    const std::string uId = FieldText(info->uId);
    const std::string key = FieldText(info->key);
    const std::string acc = FieldText(info->acc);
    sdk->SetEnvMode(info->env);
    // The handlers are registered before initSdk, so that a disconnect, message or room event
    // arising during the start already finds them.
    sdk->SetDisConnectCallBack([](int code, const char* text) { RaiseSdkEvent(VKL_SDK_EVENT_DISCONNECT, code, text); });
    sdk->SetForceOfflineCallback(&g_forceOffline);
    sdk->SetIMCallback(&g_imAdaptor);
    sdk->SetLiveRoomEventCallback(&g_roomAdaptor);
    // The key goes through MaskSecret before it is logged; the other arguments are written as they
    // are.
    ONAIR_LOGI("api.c init args env:%d aId:'%s' uId:'%s' acc:'%s' key:'%s'", info->env, aId.c_str(), uId.c_str(),
               acc.c_str(), vklive::MaskSecret(key).c_str());
    sdk->initSdk(aId.c_str(), uId.c_str(), key.c_str(), acc.c_str(), done);
}

void VKL_Uninit(void) {
    ONAIR_LOGI("api.c uninit");
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return;
    // Reports like the completion in VKL_Init, under its own event number. If there is no instance
    // this is not reached and no uninit event is raised.
    sdk->unInitSdk([](int code, const char* text) {
        const auto [fn, userData] = g_sdkEvent.Get();
        if (code == 0) {
            ONAIR_LOGI("api.c uninit ec:%d/'%s' cb %p ud:%p", code, Text(text), reinterpret_cast<void*>(fn), userData);
        } else {
            ONAIR_LOGE("api.c uninit ec:%d/'%s' cb %p ud:%p", code, Text(text), reinterpret_cast<void*>(fn), userData);
        }
        RaiseSdkEvent(VKL_SDK_EVENT_UNINIT, code, text);
    });
}

void VKL_SetSdkEventCallback(VKL_SdkEventCallback fn, void* userData) {
    ONAIR_LOGI("api.c sdk event cb %p ud:%p", reinterpret_cast<void*>(fn), userData);
    // Without an instance the pair is not stored, unlike with the IM, room and push setters. To
    // hear the init result the order is VKL_CreateInstance, this function, then VKL_Init.
    if (Instance() == nullptr) return;
    g_sdkEvent.Set(fn, userData);
}

void VKL_SetLogPath(const char* path) {
    if (VelkanLiveSDK* sdk = Instance()) sdk->SetLogPath(path);
}

const char* VKL_GetLogPath(void) {
    VelkanLiveSDK* sdk = Instance();
    return sdk != nullptr ? sdk->GetLogPath() : "";
}

int VKL_SetLogLevel(int level) {
    VelkanLiveSDK* sdk = Instance();
    return sdk != nullptr ? sdk->SetLogLevel(level) : kNoInstance;
}

int VKL_GetLogLevel(void) {
    VelkanLiveSDK* sdk = Instance();
    // The fallback is 300 and not kNoInstance, because a caller reads the result as a level.
    return sdk != nullptr ? sdk->GetLogLevel() : 300;
}

const char* VKL_GetVersion(void) {
    VelkanLiveSDK* sdk = Instance();
    return sdk != nullptr ? sdk->getVersion() : "";
}

// ---------------------------------------------------------------------------------------------------------------
// Roles and join-live

void VKL_ChangeRole(int role) {
    if (VelkanLiveSDK* sdk = Instance()) sdk->changeRole(role);
}

void VKL_SaveSlave(const char* slaveUserId, int flag) {
    if (VelkanLiveSDK* sdk = Instance()) sdk->saveSlave(slaveUserId, flag != 0);
}

void VKL_SlaveJoinLive(void) {
    if (VelkanLiveSDK* sdk = Instance()) sdk->StartSlaveJoinLive();
}

void VKL_SetJoinLiveInfo(const char* json) {
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return;
    // Built and logged before the null check; Text makes a null argument appear as an empty pair
    // of quotes.
    const std::string args = "args:'" + std::string(Text(json)) + "'";
    ONAIR_LOGI("%s %s", "api.c", args.c_str());
    if (json == nullptr) {
        ONAIR_LOGE("%s args is null", "api.c");
        return;
    }
    json_error_t error{};
    // The parsed tree is owned by root and released on every return below. Text that does not
    // parse is logged with the parser's line and message, and the SDK is not called.
    const VKLIVE_COMMON::JsonPtr root = VKLIVE_COMMON::JsonLoad(json, &error);
    if (!root) {
        ONAIR_LOGE("%s args parse error: %d/'%s", "api.c", error.line, error.text);
        return;
    }
    if (!json_is_object(json_object_get(root.get(), "data"))) return;
    const std::string lmip = VKLIVE_COMMON::JsonGetString(root.get(), "lmip");
    if (!lmip.empty()) sdk->SetJoinLiveInfo(lmip.c_str());
}

// ---------------------------------------------------------------------------------------------------------------
// Status figures and information records

int VKL_GetVideoEncodeMS(const char* streamId) {
    VelkanLiveSDK* sdk = Instance();
    // The encode times, dropped frames and bandwidth fall back to zero, which a caller cannot tell
    // from a measured zero; the log line from Instance is the only sign.
    if (sdk == nullptr) return 0;
    const int ms = sdk->GetVideoEncodeMS(streamId);
    ONAIR_LOGI("api.c video enc ms(%d) sId:'%s'", ms, Text(streamId));
    return ms;
}

int VKL_GetAudioEncodeMS(const char* streamId) {
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return 0;
    const int ms = sdk->GetAudioEncodeMS(streamId);
    ONAIR_LOGI("api.c audio enc ms(%d) sId:'%s'", ms, Text(streamId));
    return ms;
}

double VKL_GetDroppedFramesPercent(const char* streamId) {
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return 0.0;
    const double percent = sdk->GetDroppedFramesPercent(streamId);
    ONAIR_LOGI("api.c drop frame:%f", percent);
    return percent;
}

double VKL_GetPushBandwidth(const char* streamId) {
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return 0.0;
    const double bandwidth = sdk->GetPushBandwidth(streamId);
    ONAIR_LOGI("api.c bandwidth(%f) sId:'%s'", bandwidth, Text(streamId));
    return bandwidth;
}

const VKL_LocalVideoInfo* VKL_GetLocalVideoInfo(const char* deviceId) {
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return nullptr;
    ONAIR_LOGI("api.c locak video info dId:'%s'", Text(deviceId));
    // Hands out the SDK's own record under the C type. The caller must not free it, and should
    // copy the values it wants to keep. The other information getters work the same way.
    return InfoPointer<VKL_LocalVideoInfo>(sdk->GetLocalVideoInfo(deviceId));
}

const VKL_LocalAudioInfo* VKL_GetLocalAudioInfo(const char* deviceId) {
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return nullptr;
    ONAIR_LOGI("api.c locak audio info dId:'%s'", Text(deviceId));
    return InfoPointer<VKL_LocalAudioInfo>(sdk->GetLocalAudioInfo(deviceId));
}

const VKL_RemoteVideoInfo* VKL_GetRemoteVideoInfo(const char* streamId) {
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return nullptr;
    ONAIR_LOGI("api.c remote video info sId:'%s'", Text(streamId));
    return InfoPointer<VKL_RemoteVideoInfo>(sdk->GetRemoteVideoInfo(streamId));
}

const VKL_RemoteAudioInfo* VKL_GetRemoteAudioInfo(const char* streamId) {
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return nullptr;
    ONAIR_LOGI("api.c remote audio info sId:'%s'", Text(streamId));
    return InfoPointer<VKL_RemoteAudioInfo>(sdk->GetRemoteAudioInfo(streamId));
}

const VKL_LocalVideoInfo* VKL_GetVideoOutPutInfo(const char* deviceId) {
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return nullptr;
    ONAIR_LOGI("api.c video out put info dId:'%s'", Text(deviceId));
    // Uses the same record type as VKL_GetLocalVideoInfo but asks a different SDK method, so the
    // two can give different figures for one device.
    return InfoPointer<VKL_LocalVideoInfo>(sdk->GetVideoOutPutInfo(deviceId));
}

const VKL_LocalAudioInfo* VKL_GetAudioOutPutInfo(const char* deviceId) {
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return nullptr;
    ONAIR_LOGI("api.c audio out put info dId:'%s'", Text(deviceId));
    return InfoPointer<VKL_LocalAudioInfo>(sdk->GetAudioOutPutInfo(deviceId));
}

// ---------------------------------------------------------------------------------------------------------------
// IM

}  // extern "C"

namespace {

// The SDK's custom message from the caller's record; the description is cut to the field that receives it.
std::unique_ptr<IMCustomMsg> CustomMessage(const VKL_CustomMessage* msg) {
    // Owned by the returned pointer. Both senders use it as a temporary, which lives until the
    // SDK's send call has returned and is then freed.
    auto out = std::make_unique<IMCustomMsg>();
    std::memset(out.get(), 0, sizeof(*out));
    CopyField(out->data, FieldText(msg->data).c_str());
    // The length is limited by the receiving field, one byte less than its size, and not by the
    // caller's field as in FieldText, so no more is read than can be stored with a terminator.
    CopyField(out->desc, std::string(msg->desc, strnlen(msg->desc, kCustomDescField - 1)).c_str());
    return out;
}

}  // namespace

extern "C" {

int VKL_SendCustomMessage(const VKL_CustomMessage* msg, int sendValue) {
    VelkanLiveSDK* sdk = Instance();
    // The instance is checked before the arguments, so a null message without an instance gives
    // 8000 and not -1.
    if (sdk == nullptr) return kNoInstance;
    if (msg == nullptr) return kInvalid;
    return sdk->SendCustomMessage(CustomMessage(msg).get(), sendValue);
}

int VKL_SendC2CCustomMessage(const char* userId, const VKL_CustomMessage* msg, int sendValue) {
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return kNoInstance;
    if (msg == nullptr) return kInvalid;
    return sdk->SendC2CCustomMessage(userId, CustomMessage(msg).get(), sendValue);
}

int VKL_SendC2CMessage(const char* userId, const char* text, int sendValue) {
    VelkanLiveSDK* sdk = Instance();
    return sdk != nullptr ? sdk->SendC2CMessage(userId, text, sendValue) : kNoInstance;
}

int VKL_SendGroupMessage(const char* text, int sendValue) {
    VelkanLiveSDK* sdk = Instance();
    return sdk != nullptr ? sdk->SendGroupMessage(text, sendValue) : kNoInstance;
}

// Works without an instance, so it can be set before VKL_CreateInstance. A null function makes
// IMAdaptor drop incoming messages.
void VKL_SetIMCallback(VKL_IMCallback fn, void* userData) { g_im.Set(fn, userData); }

// ---------------------------------------------------------------------------------------------------------------
// Rooms

void VKL_EnterLiveRoom(const VKL_RoomInfo* info) {
    // Taken before any check because the completion below carries it in the refusals too; a null
    // info gives an empty id.
    const std::string roomId = info != nullptr ? FieldText(info->roomId) : std::string();
    // The id is captured by value, since the SDK may call the completion after this function has
    // returned.
    auto done = [roomId](int code, const char* text) {
        // Ids of one character are not remembered: after entering "7" the stored room stays what
        // it was, after "42" it becomes "42". The event is raised in both cases.
        if (code == 0 && roomId.size() > 1) {
            std::lock_guard<std::mutex> lock(g_roomIdLock);
            // Stored before the event goes out, so a join-live result raised from then on already
            // carries the new room. The lock ends with this block, before the callback is called.
            g_roomId = roomId;
        }
        RaiseRoomEvent(roomId.c_str(), VKL_ROOM_EVENT_ENTERED, code, text);
    };
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) {
        // A missing instance is reported as an entered event with code 8000, called directly on
        // the caller's thread before this function returns.
        done(kNoInstance, kNoInstanceText);
        return;
    }
    if (info == nullptr) {
        ONAIR_LOGE("api.c parameter is invalid");
        done(kInvalid, "api.c parameter is invalid");
        return;
    }
    const std::string userId = FieldText(info->userId);
    const std::string phone = FieldText(info->phone);
    const std::string companyId = FieldText(info->companyId);
    const std::string companyName = FieldText(info->companyName);
    // The subject is cut to VKL_TEXT_FIELD - 1 bytes, independent of the size of its own field.
    const std::string subject(info->liveSubject, strnlen(info->liveSubject, VKL_TEXT_FIELD - 1));
    sdk->entryRoom(roomId.c_str(), info->type, info->flag, info->needRecord, userId.c_str(), phone.c_str(),
                   companyId.c_str(), companyName.c_str(), subject.c_str(), done);
}

void VKL_LeaveLiveRoom(const char* roomId) {
    // The copy is for the event and turns null into "". The SDK call below still gets the caller's
    // pointer, null included.
    const std::string id = Text(roomId);
    auto done = [id](int code, const char* text) { RaiseRoomEvent(id.c_str(), VKL_ROOM_EVENT_LEFT, code, text); };
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) {
        done(kNoInstance, kNoInstanceText);
        return;
    }
    sdk->leaveRoom(roomId, done);
}

void VKL_Round(void) {
    // No room is passed in for this request, so its event carries an empty id rather than the
    // stored one.
    auto done = [](int code, const char* text) { RaiseRoomEvent("", VKL_ROOM_EVENT_ROUND, code, text); };
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) {
        done(kNoInstance, kNoInstanceText);
        return;
    }
    sdk->ChangeRoleWhenRound(true, done);
}

void VKL_EnableStreamRecord(const char* streamId, int enable) {
    if (VelkanLiveSDK* sdk = Instance()) sdk->EnableStreamRecord(streamId, enable != 0);
}

void VKL_StartRecord(void) {}

void VKL_EndRecord(void) {}

int VKL_SetRoomEventCallback(VKL_RoomEventCallback fn, void* userData) {
    // Stored whether or not an instance exists, and the result is always 0. A null function ends
    // the events.
    g_roomEvent.Set(fn, userData);
    return 0;
}

int VKL_SetRoomStreamUpdatedCallback(VKL_StreamUpdatedCallback fn, void* userData) {
    g_streamUpdated.Set(fn, userData);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Devices

int VKL_GetDeviceList(int type, VKL_DeviceInfo* list, int* count) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    if (list == nullptr || count == nullptr) return kInvalid;
    *count = 0;
    std::vector<DeviceInfo> devices(kDeviceListRoom);
    // Goes in as the room available and comes back as the number of devices found.
    int n = kDeviceListRoom;
    const int result = sdk->getDeviceList(type, devices.data(), &n);
    // On failure the caller's count is still the 0 set above and its list is untouched.
    if (result != 0) return result;
    // Keeps the loop inside both arrays whatever number comes back: 200 becomes 150, -1 becomes 0.
    n = std::clamp(n, 0, kDeviceListRoom);
    for (int i = 0; i < n; ++i) DeviceRecord(devices[static_cast<size_t>(i)], &list[i]);
    *count = n;
    return result;
}

int VKL_GetDeviceInfo(const char* deviceId, VKL_DeviceInfo* out) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    if (out == nullptr) return kInvalid;
    auto info = std::make_unique<DeviceInfo>();
    const int result = sdk->getDeviceInfo(deviceId, info.get());
    // The caller's record is written only on success; otherwise it keeps its old content.
    if (result == 0) DeviceRecord(*info, out);
    return result;
}

int VKL_GetDeviceState(const char* deviceId) {
    VelkanLiveSDK* sdk = DeviceInstance();
    // Without an instance the answer is 4, not kNoInstance, since a caller reads the result as a
    // device state.
    return sdk != nullptr ? sdk->getDeviceState(deviceId) : 4;
}

int VKL_OpenCamera(const char* cameraId, int mode, VKL_Window view) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    // Held across the SDK call, so two threads cannot both find the camera closed and open it. The
    // microphone functions use the same lock, so none of these four functions may be called from
    // something the SDK runs on this thread during the open.
    std::lock_guard<std::mutex> lock(g_deviceLock);
    if (cameraId == nullptr || !g_camera.empty()) {
        ONAIR_LOGE("");
        return kCameraRefused;
    }
    // Any mode other than 0 opens the camera itself, 0 opens its preview only. Closing has
    // separate SDK functions for the two.
    const int result = mode != 0 ? sdk->openCamera(cameraId, view) : sdk->openCameraPreview(cameraId, view);
    // Recorded only after success, so a failed open leaves the camera closed and can be tried
    // again.
    if (result == 0) {
        g_camera = cameraId;
        g_cameraMode = mode;
    }
    return result;
}

int VKL_CloseCamera(const char* /*cameraId*/) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    std::lock_guard<std::mutex> lock(g_deviceLock);
    // The caller's id is ignored: the camera that gets closed is the recorded one.
    if (g_camera.empty()) return kCameraNotOpen;
    const int result =
        g_cameraMode != 0 ? sdk->closeCamera(g_camera.c_str()) : sdk->closeCameraPreview(g_camera.c_str());
    // After a failed close the camera still counts as open, so the close can be repeated and a new
    // open is refused until it succeeds.
    if (result == 0) g_camera.clear();
    return result;
}

int VKL_OpenMic(const char* micId, int mode) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    std::lock_guard<std::mutex> lock(g_deviceLock);
    if (micId == nullptr || !g_mic.empty()) return kInvalid;
    g_mic = micId;
    g_micMode = mode;
    // Mode 0 does not use the SDK instance but the device test library, whose calls signal success
    // differently: startDeviceTest with 0, OpenAudioDeviceTest with 1. The second is not called
    // when the first fails, and the pair is reduced to 0 or -1.
    if (mode == 0) return startDeviceTest() == 0 && OpenAudioDeviceTest(micId) == 1 ? 0 : kInvalid;
    return sdk->openMic(micId);
}

int VKL_CloseMic(const char* micId) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    std::lock_guard<std::mutex> lock(g_deviceLock);
    if (g_mic.empty()) return kInvalid;
    int result = kInvalid;
    // The recorded mode decides, as with the camera. The test path undoes the opening in reverse,
    // first the audio device and then the test, and skips the stop if closing the device fails.
    if (g_micMode != 0) {
        result = sdk->closeMic(micId);
    } else if (CloseAudioDeviceTest() == 1 && stopDeviceTest() == 0) {
        result = 0;
    }
    // Only a successful close frees the place for another microphone.
    if (result == 0) g_mic.clear();
    return result;
}

int VKL_OpenSpeaker(const char* id) {
    VelkanLiveSDK* sdk = DeviceInstance();
    return sdk != nullptr ? sdk->openSpeaker(id) : kNoInstance;
}

int VKL_CloseSpeaker(const char* id) {
    VelkanLiveSDK* sdk = DeviceInstance();
    return sdk != nullptr ? sdk->closeSpeaker(id) : kNoInstance;
}

int VKL_OpenScreenShare(const char* id, int left, int top, int right, int bottom, int fps) {
    VelkanLiveSDK* sdk = DeviceInstance();
    return sdk != nullptr ? sdk->openScreenShare(id, left, top, right, bottom, fps) : kNoInstance;
}

int VKL_CloseScreenShare(const char* id) {
    VelkanLiveSDK* sdk = DeviceInstance();
    return sdk != nullptr ? sdk->closeScreenShare(id) : kNoInstance;
}

int VKL_OpenWindowShare(VKL_Window window, int fps) {
    VelkanLiveSDK* sdk = DeviceInstance();
    return sdk != nullptr ? sdk->openWindowShare(window, fps) : kNoInstance;
}

int VKL_CloseWindowShare(VKL_Window window) {
    VelkanLiveSDK* sdk = DeviceInstance();
    return sdk != nullptr ? sdk->closeWindowShare(window) : kNoInstance;
}

unsigned char VKL_LoopbackMic(const char* micId, int loop) {
    VelkanLiveSDK* sdk = DeviceInstance();
    // The result is a single byte, so the code is cut to its low eight bits: 8000 is 0x1F40, which
    // leaves 0x40, or 64. That still differs from the 1 and 0 of a normal answer.
    if (sdk == nullptr) return static_cast<unsigned char>(kNoInstance & 0xff);
    return sdk->LoopbackMic(micId, loop != 0) ? 1 : 0;
}

int VKL_GetMicVolume(const char* id) {
    VelkanLiveSDK* sdk = DeviceInstance();
    return sdk != nullptr ? sdk->GetMicVolume(id) : kNoInstance;
}

void VKL_SetMicVolume(const char* id, int volume) {
    if (VelkanLiveSDK* sdk = DeviceInstance()) sdk->setMicVolume(id, volume);
}

int VKL_GetSpeakerVolume(const char* id) {
    VelkanLiveSDK* sdk = DeviceInstance();
    return sdk != nullptr ? sdk->GetSpeakerVolume(id) : kNoInstance;
}

void VKL_SetSpeakerVolume(const char* id, int volume) {
    if (VelkanLiveSDK* sdk = DeviceInstance()) sdk->SetSpeakerVolume(id, volume);
}

// ---------------------------------------------------------------------------------------------------------------
// Frame and device callbacks

int VKL_SetCameraCallback(const char* cameraId, VKL_VideoFrameCallback fn, void* userData) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    // Stored before the registration, so the first frame already finds it. With a null function
    // the trampoline is still registered, but it drops each frame. The other frame setters follow
    // the same order.
    g_cameraFn.store(fn);
    return sdk->setCameraCallBack(cameraId, &VideoTrampoline<&g_cameraFn>, userData);
}

int VKL_SetDevicePreTreatmentCallback(int type, const char* deviceId, VKL_VideoFrameCallback fn, void* userData) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    // Type 2 is the only one accepted. The check comes before the store, so a refused call does
    // not disturb the function already in use.
    if (type != 2) return kInvalid;
    g_pretreatmentFn.store(fn);
    return sdk->setCameraPreTreatmentCallBack(deviceId, &VideoTrampoline<&g_pretreatmentFn>, userData);
}

int VKL_SetScreenCallback(const char* id, VKL_VideoFrameCallback fn, void* userData) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    g_screenFn.store(fn);
    return sdk->setScreenCallBack(id, &VideoTrampoline<&g_screenFn>, userData);
}

int VKL_SetWindowCallback(const char* id, VKL_VideoFrameCallback fn, void* userData) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    g_windowFn.store(fn);
    return sdk->setWindowCallBack(id, &VideoTrampoline<&g_windowFn>, userData);
}

void VKL_SetDeviceChangeCallback(VKL_DeviceChangeCallback fn, void* userData) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return;
    // One function for all device changes; the trampoline turns the type into an int and isNew
    // into 1 or 0.
    g_deviceChangeFn.store(fn);
    sdk->SetDeviceChangeCallback(&DeviceChangeTrampoline, userData);
}

void VKL_SetDeviceOperationCallback(void) {}

int VKL_OpenAccompany(void) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    // Success is 1 here and failure 0, the reverse of the functions that return the SDK's code.
    return sdk->OpenAccompany() ? 1 : 0;
}

int VKL_CloseAccompany(void) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    return sdk->CloseAccompany() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Media files

int VKL_SetMediaFilePlayStatusCallback(const char* file, VKL_MediaFileStatusCallback fn, void* userData) {
    // The instance is not used, but it has to exist: entries cannot be listed before
    // VKL_CreateInstance.
    if (DeviceInstance() == nullptr) return kNoInstance;
    if (!MediaFileNameValid(file)) return kInvalid;
    std::lock_guard<std::mutex> lock(g_mediaLock);
    const auto it = FindMediaEntry(file);
    if (it != g_mediaEntries.end()) {
        if (fn != nullptr) {
            // A replaced function keeps the entry and its id, so a share already running reports
            // to the new function from its next status on.
            it->fn = fn;
            it->userData = userData;
        } else {
            // Statuses of a share that is still running no longer find its id and are dropped; the
            // share itself is not stopped.
            g_mediaEntries.erase(it);
        }
    } else if (fn != nullptr) {
        g_mediaEntries.push_back(MediaStatusEntry{++g_lastMediaId, file, fn, userData});
    }
    // Also the answer when a null function is given for a file that was not listed: there is
    // nothing to remove and that is no error.
    return 0;
}

int VKL_OpenMediaFile(const char* file, int loop) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    if (!MediaFileNameValid(file)) return kInvalid;
    uint64_t id = 0;
    {
        // Held for the lookup only. MediaStatusTrampoline takes the same lock, so a status raised
        // during ShareMediaFile on this thread would deadlock if it were still held.
        std::lock_guard<std::mutex> lock(g_mediaLock);
        const auto it = FindMediaEntry(file);
        // A file has to be listed through VKL_SetMediaFilePlayStatusCallback before it can be
        // opened.
        if (it == g_mediaEntries.end()) return kInvalid;
        id = it->id;
    }
    // Only the lowest bit of loop counts: 1 and 3 repeat the file, 0 and 2 do not. The entry's id
    // travels as the user data, to be turned back into a number by the trampoline.
    return sdk->ShareMediaFile(file, (loop & 1) != 0, &MediaStatusTrampoline,
                               reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
}

int VKL_CloseMediaFile(const char* file) {
    VelkanLiveSDK* sdk = DeviceInstance();
    // The status entry stays listed, so the file can be opened again without registering its
    // callback anew.
    return sdk != nullptr ? sdk->CloseMediaFile(file) : kNoInstance;
}

int VKL_PauseShareMediaFile(void) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    // Here 0 means success and -1 failure, unlike the volume and accompany functions, where 1 is
    // success.
    return sdk->PauseShareMediaFile() ? 0 : kInvalid;
}

int VKL_ResumeShareMediaFile(void) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    return sdk->ResumeShareMediaFile() ? 0 : kInvalid;
}

void VKL_SetMediaFilePosition(const char* file, int position) {
    if (VelkanLiveSDK* sdk = DeviceInstance()) sdk->SetMediaFilePosition(file, position);
}

int VKL_GetMediaFileBitrate(void) {
    VelkanLiveSDK* sdk = DeviceInstance();
    return sdk != nullptr ? sdk->GetMediaFileBitrate() : kNoInstance;
}

int VKL_GetMediaFileDuration(void) {
    VelkanLiveSDK* sdk = DeviceInstance();
    // Falls back to 0, as the position does, whereas the bitrate getter returns kNoInstance.
    return sdk != nullptr ? sdk->GetMediaFileDuration() : 0;
}

int VKL_GetMediaFilePosition(void) {
    VelkanLiveSDK* sdk = DeviceInstance();
    return sdk != nullptr ? sdk->GetMediaFilePosition() : 0;
}

int SetMediaFileVolume(float volume) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    return sdk->SetMediaFileVolume(volume) ? 1 : 0;
}

float GetMediaFileVolume(void) {
    VelkanLiveSDK* sdk = DeviceInstance();
    return sdk != nullptr ? sdk->GetMediaFileVolume() : 0.0f;
}

int VKL_SetMediaFileVideoFrameCallback(const char* file, VKL_VideoFrameCallback fn, void* userData) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    g_mediaVideoFn.store(fn);
    return sdk->setMediaFileVideoFrameCallBack(file, &VideoTrampoline<&g_mediaVideoFn>, userData);
}

int VKL_SetMediaFileAudioFrameCallback(const char* file, VKL_AudioFrameCallback fn, void* userData) {
    VelkanLiveSDK* sdk = DeviceInstance();
    if (sdk == nullptr) return kNoInstance;
    // Kept apart from the video slot because the audio callback has another signature; it
    // therefore has a trampoline of its own.
    g_mediaAudioFn.store(fn);
    return sdk->SetMediaFileAudioFrameCallback(file, &MediaAudioTrampoline, userData);
}

// ---------------------------------------------------------------------------------------------------------------
// Pushing

void VKL_StartPushStream(const char* deviceIds, int count, char* streamKey) {
    // The key buffer the start writes into, shared with the completion: it stays valid however early the start
    // completes.
    auto key = std::make_shared<std::array<char, VKL_TEXT_FIELD>>();
    key->fill('\0');
    // Holds a share of the buffer, so it survives this function's return. The key is read when the
    // completion runs and not when it is made, so the event carries what the start has written by
    // then.
    auto done = [key](int code, const char* text) {
        const std::string stream = FieldText(key->data(), key->size());
        RaisePushStatus(stream.c_str(), 0, code, text);
    };
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) {
        // The event then has an empty stream id and code 8000, and the caller's streamKey is not
        // written.
        done(kNoInstance, kNoInstanceText);
        return;
    }
    // The SDK gets no size for the key buffer, so whatever it writes has to fit in VKL_TEXT_FIELD
    // bytes.
    sdk->startPushStream(deviceIds, count, key->data(), done);
    // The caller's buffer must hold VKL_TEXT_FIELD bytes. It receives the key as it stands when
    // startPushStream returns; a key written later reaches the caller only through the push status
    // event.
    if (streamKey != nullptr) CopyField(streamKey, VKL_TEXT_FIELD, FieldText(key->data(), key->size()).c_str());
}

void VKL_StopPushStream(const char* streamId) {
    // Copied because the completion may run after the caller has released its text; a null id is
    // reported as "".
    const std::string id = Text(streamId);
    auto done = [id](int code, const char* text) { RaisePushStatus(id.c_str(), 1, code, text); };
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) {
        done(kNoInstance, kNoInstanceText);
        return;
    }
    sdk->stopPushStream(streamId, done);
}

int VKL_PausePushStream(const char* id, int flag) {
    VelkanLiveSDK* sdk = Instance();
    return sdk != nullptr ? sdk->pausePushStream(id, flag) : kNoInstance;
}

int VKL_ResumePushStream(const char* id, int flag) {
    VelkanLiveSDK* sdk = Instance();
    return sdk != nullptr ? sdk->resumePushStream(id, flag) : kNoInstance;
}

int VKL_PausePullStream(const char* id, int flag) {
    VelkanLiveSDK* sdk = Instance();
    return sdk != nullptr ? sdk->pausePullStream(id, flag) : kNoInstance;
}

int VKL_ResumePullStream(const char* id, int flag) {
    VelkanLiveSDK* sdk = Instance();
    return sdk != nullptr ? sdk->resumePullStream(id, flag) : kNoInstance;
}

// Independent of an instance, so it can be set before the first push and will also hear a start
// refused for want of one.
void VKL_SetPushStreamStatusCallback(VKL_PushStatusCallback fn, void* userData) { g_pushStatus.Set(fn, userData); }

// ---------------------------------------------------------------------------------------------------------------
// Pulling

int VKL_StartPullStream(const char* id, int level) {
    VelkanLiveSDK* sdk = Instance();
    // The level is cast to the enum as it is, so the caller has to pass one of the enum's own
    // values.
    return sdk != nullptr ? sdk->StartPullStream(id, static_cast<NS_VelkanliveSdk::ELiveStreamTC>(level)) : kNoInstance;
}

int VKL_StopPullStream(const char* id) {
    VelkanLiveSDK* sdk = Instance();
    return sdk != nullptr ? sdk->StopPullStream(id) : kNoInstance;
}

int VKL_SetPullStreamCallback(const char* id, int format, VKL_PullVideoCallback fn, void* userData) {
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return kNoInstance;
    // One function serves all pulled streams, so a later call for another id replaces it for the
    // earlier ones too. The user and stream ids passed with each frame tell them apart.
    g_pullVideoFn.store(fn);
    return sdk->SetPlayVideoCallback(id, format, &PullVideoTrampoline, userData) ? 1 : 0;
}

int VKL_SetPullStreamStatusCallback(const char* id, VKL_PullStatusCallback fn, void* userData) {
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return kNoInstance;
    g_pullStatusFn.store(fn);
    // The SDK's yes or no becomes 1 or 0; with kNoInstance there are three possible answers, so a
    // caller must compare with 1 and not just test for non-zero.
    return sdk->SetPlayVideoStatusCallback(id, &PullStatusTrampoline, userData) ? 1 : 0;
}

int VKL_SetPullStreamRender(const char* id, VKL_Window window) {
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return kNoInstance;
    return sdk->SetPullStreamRender(id, window) ? 1 : 0;
}

int VKL_SetPullStreamVolume(float volume) {
    VelkanLiveSDK* sdk = Instance();
    if (sdk == nullptr) return kNoInstance;
    return sdk->SetPullStreamVolume(volume) ? 1 : 0;
}

float VKL_GetPullStreamVolume(void) {
    VelkanLiveSDK* sdk = Instance();
    // Without an instance the volume reads as 0.0, the same as a muted stream.
    return sdk != nullptr ? sdk->GetPullStreamVolume() : 0.0f;
}

}  // extern "C"
