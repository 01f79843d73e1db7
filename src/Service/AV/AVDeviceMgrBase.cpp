// The device-manager interface's default answers.
#include "Service/AV/AVDeviceMgrBase.h"

#include <cstring>
#include <memory>

#include "Util/Log.h"
#include "vk_sdk/AvSdkByVK.h"

namespace {

constexpr char kName[] = "AVDeviceMgrBase";
constexpr char kNullName[] = "NullDeviceMgr";
constexpr char kNotImpl[] = "not impl";
// The three codes tell the refused operations apart: 8204 for starting a push, 8304 for stopping
// one, 9102 for the rest.
constexpr int kStartNotImpl = 8204;
constexpr int kStopNotImpl = 8304;
constexpr int kOpNotImpl = 9102;
constexpr int kMaxDevices = 150;
constexpr char kTag[] = "AVDeviceMgr";
constexpr char kLogListCut[] = "getDeviceList kind:%d answered %d devices, %d kept";

// A text field of the SDK's records, up to its first NUL and never past the field.
template <size_t N>
std::string Field(const char (&field)[N]) {
    // strnlen gives at most N, so a field filled to its last byte without a NUL is still read
    // within bounds. A 4-byte field holding 'a', 'b', NUL, 'x' gives "ab".
    return std::string(field, strnlen(field, N));
}

// Calls back on the caller's thread before the operation returns, so a caller must not hold a lock
// that its own callback takes. An empty callback is skipped.
void Answer(const ResultCallback& done, int code) {
    if (done) done(code, kNotImpl);
}

}  // namespace

// Tests for null before the virtual call, so log lines can name a manager that is not set.
const char* DeviceMgrName(AVDeviceMgrBase* manager) { return manager ? manager->GetName() : kNullName; }

std::list<AVDeviceInfo> FetchSdkDevices(NS_VelkanliveSdk::AvSdkByVK* sdk, int kind) {
    std::list<AVDeviceInfo> devices;
    if (sdk == nullptr) return devices;
    // The count goes in as the room the array has and comes back as the entries filled.
    auto records = std::make_unique<NS_VelkanliveSdk::DeviceInfo[]>(kMaxDevices);
    int count = kMaxDevices;
    sdk->getDeviceList(kind, records.get(), &count);
    // The count that comes back bounds the loop below, and the array has only 150 entries. A
    // reported 180 is logged and read as 150; a count of 0 or less skips the loop and gives an
    // empty list.
    if (count > kMaxDevices) {
        VKLOG_ERROR(kTag, kLogListCut, kind, count, kMaxDevices);
        count = kMaxDevices;
    }
    // Each text is copied into its own string, because the record array is freed when this
    // function returns.
    for (int i = 0; i < count; ++i)
        devices.push_back({Field(records[i].id), Field(records[i].name), Field(records[i].desc),
                           static_cast<uintptr_t>(records[i].numId)});
    return devices;
}

const char* AVDeviceMgrBase::GetName() { return kName; }
// Nothing is called back here, so a switch that waits for this completion would never go on. A
// manager that can become current has to override both this and OnDeactive.
void AVDeviceMgrBase::OnActive(AVService*, ResultCallback) {}
void AVDeviceMgrBase::OnDeactive(ResultCallback) {}
void AVDeviceMgrBase::StartPushCameraStream(ResultCallback done) { Answer(done, kStartNotImpl); }
void AVDeviceMgrBase::StopPushCameraStream(ResultCallback done) { Answer(done, kStopNotImpl); }
void AVDeviceMgrBase::StartPushScreenStream(ResultCallback done) { Answer(done, kStartNotImpl); }
void AVDeviceMgrBase::StopPushScreenStream(ResultCallback done) { Answer(done, kStopNotImpl); }
void AVDeviceMgrBase::StartPushWindowStream(ResultCallback done) { Answer(done, kStartNotImpl); }
void AVDeviceMgrBase::StopPushWindowStream(ResultCallback done) { Answer(done, kStopNotImpl); }
void AVDeviceMgrBase::StartPushMediaStream(ResultCallback done) { Answer(done, kStartNotImpl); }
// The camera callback takes a third argument, so Answer does not fit. The default passes an empty
// text there, whereas AVFakeDeviceMgr hands back the requested camera id when it refuses.
void AVDeviceMgrBase::OpenCamera(const std::string&, bool, CameraCallback done) {
    if (done) done(kOpNotImpl, kNotImpl, "");
}
void AVDeviceMgrBase::OpenCameraWithHide(const std::string&, bool, CameraCallback done) {
    if (done) done(kOpNotImpl, kNotImpl, "");
}
void AVDeviceMgrBase::OpenCamera2(const std::string&, bool, CameraCallback done) {
    if (done) done(kOpNotImpl, kNotImpl, "");
}
void AVDeviceMgrBase::CloseCamera(ResultCallback done) { Answer(done, kOpNotImpl); }
void AVDeviceMgrBase::CloseCamera2(ResultCallback done) { Answer(done, kOpNotImpl); }
// The list callback has no code to carry a refusal, and the default drops it without even an empty
// list. A caller must not wait for it unless the manager overrides this.
void AVDeviceMgrBase::GetCameraList(DeviceListCallback) {}
void AVDeviceMgrBase::OpenMic(const std::string&, bool, bool, ResultCallback done) { Answer(done, kOpNotImpl); }
void AVDeviceMgrBase::CloseMic(ResultCallback done) { Answer(done, kOpNotImpl); }
// A 0 from this default cannot be told from a real volume of 0.
unsigned int AVDeviceMgrBase::GetMicVolume() { return 0; }
void AVDeviceMgrBase::SetMicVolume(unsigned int) {}
void AVDeviceMgrBase::SetMicMute(bool) {}
void AVDeviceMgrBase::GetMicList(DeviceListCallback) {}
bool AVDeviceMgrBase::EnableLoopback(bool) { return false; }
void AVDeviceMgrBase::GetSpeakerList(DeviceListCallback) {}
// AVFakeDeviceMgr overrides none of the speaker, share and accompany operations, so while it is
// current they end in these defaults: 9102 at once, with no switch to another manager.
void AVDeviceMgrBase::OpenSpeaker(int32_t, int32_t, ResultCallback done) { Answer(done, kOpNotImpl); }
void AVDeviceMgrBase::SetSpeakerVolume(unsigned int) {}
unsigned int AVDeviceMgrBase::GetSpeakerVolume() { return 0; }
void AVDeviceMgrBase::CloseSpeaker(ResultCallback done) { Answer(done, kOpNotImpl); }
void AVDeviceMgrBase::OpenScreenshare(AVWindow, ResultCallback done) { Answer(done, kOpNotImpl); }
void AVDeviceMgrBase::OpenScreenshare(const AVRect*, ResultCallback done) { Answer(done, kOpNotImpl); }
void AVDeviceMgrBase::OpenShareDoc(AVWindow, ResultCallback done) { Answer(done, kOpNotImpl); }
void AVDeviceMgrBase::CloseScreenshare(ResultCallback done) { Answer(done, kOpNotImpl); }
// The third argument is 0 because no media was opened.
void AVDeviceMgrBase::OpenMediaShare(std::string, bool, MediaCallback done) {
    if (done) done(kOpNotImpl, kNotImpl, 0);
}
void AVDeviceMgrBase::PauseMediaShare(ResultCallback done) { Answer(done, kOpNotImpl); }
bool AVDeviceMgrBase::ResumeMediaShare() { return false; }
bool AVDeviceMgrBase::SetMediaSharePos(int) { return false; }
// Leaves both outputs unwritten, so a caller may read them only after a true answer.
bool AVDeviceMgrBase::GetMediaShareProgress(int*, int*) { return false; }
void AVDeviceMgrBase::CloseMediaShare(ResultCallback done) { Answer(done, kOpNotImpl); }
void AVDeviceMgrBase::OpenSystemAccompany(ResultCallback done) { Answer(done, kOpNotImpl); }
void AVDeviceMgrBase::CloseAccompany(ResultCallback done) { Answer(done, kOpNotImpl); }
void AVDeviceMgrBase::HandleCameraStream(int, bool, ResultCallback done) { Answer(done, kOpNotImpl); }
