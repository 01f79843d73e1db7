// The SDK interface operations of the core-library engine whose work is not here yet: each logs ERROR
// "<operation> not available" and answers -1, false, null or its completion with (-1, that text).
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "util/OnairLog.h"

// The text of an operation that is not available.
#define NOT_AVAILABLE(operation) #operation " not available"

namespace NS_VelkanliveSdk {

namespace {

// Handed to completions; it equals the -1 that the int operations return, so a client sees one
// value by both ways.
constexpr int kNotAvailableCode = -1;

}  // namespace

bool VelkanLiveSDKImpl::OpenVideoDeviceTest(const char* /*deviceName*/, WindowHandle /*window*/) {
    // The macro turns its argument into text at compile time, here "OpenVideoDeviceTest not
    // available". The compiler does not tie that text to the method, so renaming a method means
    // changing the argument by hand.
    ONAIR_LOGE(NOT_AVAILABLE(OpenVideoDeviceTest));
    return false;
}

bool VelkanLiveSDKImpl::CloseVideoDeviceTest() {
    ONAIR_LOGE(NOT_AVAILABLE(CloseVideoDeviceTest));
    return false;
}

bool VelkanLiveSDKImpl::OpenAudioDeviceTest(const char* /*deviceName*/) {
    ONAIR_LOGE(NOT_AVAILABLE(OpenAudioDeviceTest));
    return false;
}

bool VelkanLiveSDKImpl::CloseAudioDeviceTest() {
    ONAIR_LOGE(NOT_AVAILABLE(CloseAudioDeviceTest));
    return false;
}

bool VelkanLiveSDKImpl::Reserved62(int) {
    ONAIR_LOGE(NOT_AVAILABLE(Reserved62));
    return false;
}

bool VelkanLiveSDKImpl::Reserved63() {
    ONAIR_LOGE(NOT_AVAILABLE(Reserved63));
    return false;
}

// Neither pointer is stored or called, so the caller may release its user data as soon as this
// returns.
int VelkanLiveSDKImpl::startDeviceTest(void* /*callback*/, void* /*userData*/) {
    ONAIR_LOGE(NOT_AVAILABLE(startDeviceTest));
    return -1;
}

int VelkanLiveSDKImpl::stopDeviceTest(void* /*callback*/, void* /*userData*/) {
    ONAIR_LOGE(NOT_AVAILABLE(stopDeviceTest));
    return -1;
}

// Null is the whole answer, so a caller has to test the pointer before reading any field.
const LocalVideoInfo* VelkanLiveSDKImpl::GetLocalVideoInfo(const char* /*deviceId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetLocalVideoInfo));
    return nullptr;
}

const LocalAudioInfo* VelkanLiveSDKImpl::GetLocalAudioInfo(const char* /*deviceId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetLocalAudioInfo));
    return nullptr;
}

const LocalVideoInfo* VelkanLiveSDKImpl::GetVideoOutPutInfo(const char* /*deviceId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetVideoOutPutInfo));
    return nullptr;
}

const LocalAudioInfo* VelkanLiveSDKImpl::GetAudioOutPutInfo(const char* /*deviceId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetAudioOutPutInfo));
    return nullptr;
}

// A duration cannot be negative, so -1 stays distinct from a measured 0.
int VelkanLiveSDKImpl::GetVideoEncodeMS(const char* /*streamId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetVideoEncodeMS));
    return -1;
}

int VelkanLiveSDKImpl::GetAudioEncodeMS(const char* /*streamId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetAudioEncodeMS));
    return -1;
}

int VelkanLiveSDKImpl::GetPushBandwidth(const char* /*streamId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetPushBandwidth));
    return -1;
}

int VelkanLiveSDKImpl::GetPushStreamStat(const char* /*streamId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetPushStreamStat));
    return -1;
}

// The four output pointers are not written, and there is no return value to tell so. A caller that
// reads its variables afterwards finds what it put there before the call, so it should initialise
// them.
void VelkanLiveSDKImpl::GetSysStatusInfo(int* /*systemCpu*/, int* /*reserved1*/, int* /*processCpu*/,
                                         int* /*reserved2*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetSysStatusInfo));
}

// Lies outside 0 to 100, so it cannot be mistaken for a stream without losses.
double VelkanLiveSDKImpl::GetDroppedFramesPercent(const char* /*streamId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetDroppedFramesPercent));
    return -1.0;
}

// With no return value, the log line is the sole sign that nothing was switched.
void VelkanLiveSDKImpl::EnableStreamRecord(const char* /*streamId*/, bool /*enable*/) {
    ONAIR_LOGE(NOT_AVAILABLE(EnableStreamRecord));
}

int VelkanLiveSDKImpl::SetMediaFilePosition(const char* /*fileName*/, int /*position*/) {
    ONAIR_LOGE(NOT_AVAILABLE(SetMediaFilePosition));
    return -1;
}

// The status callback is not invoked, not even with an error; the returned -1 is what the caller
// has to act on.
int VelkanLiveSDKImpl::ShareMediaFile(const char* /*fileName*/, bool /*loop*/, MediaFileStatusCallback /*callback*/,
                                      void* /*userData*/) {
    ONAIR_LOGE(NOT_AVAILABLE(ShareMediaFile));
    return -1;
}

int VelkanLiveSDKImpl::CloseMediaFile(const char* /*fileName*/) {
    ONAIR_LOGE(NOT_AVAILABLE(CloseMediaFile));
    return -1;
}

bool VelkanLiveSDKImpl::PauseShareMediaFile() {
    ONAIR_LOGE(NOT_AVAILABLE(PauseShareMediaFile));
    return false;
}

bool VelkanLiveSDKImpl::ResumeShareMediaFile() {
    ONAIR_LOGE(NOT_AVAILABLE(ResumeShareMediaFile));
    return false;
}

int VelkanLiveSDKImpl::GetMediaFileBitrate() {
    ONAIR_LOGE(NOT_AVAILABLE(GetMediaFileBitrate));
    return -1;
}

bool VelkanLiveSDKImpl::SeekSharedMediaFile(int /*seconds*/) {
    ONAIR_LOGE(NOT_AVAILABLE(SeekSharedMediaFile));
    return false;
}

int VelkanLiveSDKImpl::GetMediaFileDuration() {
    ONAIR_LOGE(NOT_AVAILABLE(GetMediaFileDuration));
    return -1;
}

int VelkanLiveSDKImpl::GetMediaFilePosition() {
    ONAIR_LOGE(NOT_AVAILABLE(GetMediaFilePosition));
    return -1;
}

bool VelkanLiveSDKImpl::SetMediaFileVolume(float /*volume*/) {
    ONAIR_LOGE(NOT_AVAILABLE(SetMediaFileVolume));
    return false;
}

// Negative on purpose of the range: 0 would read as a muted file.
float VelkanLiveSDKImpl::GetMediaFileVolume() {
    ONAIR_LOGE(NOT_AVAILABLE(GetMediaFileVolume));
    return -1.0f;
}

// The completion runs on the caller's thread before this returns, so a client hears of the failure
// twice: by the callback and by the -1. It must not hold a lock here that its own completion
// takes.
int VelkanLiveSDKImpl::StartRecord(const char* /*szRoomId*/, const char* /*szStreamIds*/, SdkCompletion done) {
    ONAIR_LOGE(NOT_AVAILABLE(StartRecord));
    // An empty completion is skipped. The text is a string literal, so it stays valid after the
    // call.
    if (done) done(kNotAvailableCode, NOT_AVAILABLE(StartRecord));
    return -1;
}

int VelkanLiveSDKImpl::endRecord(const char* /*szRoomId*/, const char* /*szStreamIds*/, SdkCompletion done) {
    ONAIR_LOGE(NOT_AVAILABLE(endRecord));
    if (done) done(kNotAvailableCode, NOT_AVAILABLE(endRecord));
    return -1;
}

// The list is left as it came in; -1 differs from 0, which would mean that there are no records.
int VelkanLiveSDKImpl::GetRecordInfos(RecordInfo* /*list*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetRecordInfos));
    return -1;
}

// Reports like StartRecord, completion first and then the return value, but the return value is
// false instead of -1.
bool VelkanLiveSDKImpl::MonitorAudience(const char* /*appId*/, const char* /*szUserId*/, const char* /*szRoomId*/,
                                        SdkCompletion done) {
    ONAIR_LOGE(NOT_AVAILABLE(MonitorAudience));
    if (done) done(kNotAvailableCode, NOT_AVAILABLE(MonitorAudience));
    return false;
}

void VelkanLiveSDKImpl::SetIMSDK(const char* /*szImToken*/, const char* /*szBizNo*/, const char* /*szAccountType*/,
                                 const char* /*szImAppId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(SetIMSDK));
}

// The grade is not written; the negative latency is the caller's cue to ignore it.
double VelkanLiveSDKImpl::GetPingLatency(int* /*grade*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetPingLatency));
    return -1.0;
}

// The callback is dropped, so after false no token or error will follow through it.
bool VelkanLiveSDKImpl::GetFileUploadToken(UploadTokenCallback /*callback*/, void* /*userData*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetFileUploadToken));
    return false;
}

// Nothing is queued for later: the bytes are not read, and the caller may reuse the buffer at
// once.
void VelkanLiveSDKImpl::sendLiveMessage(const char* /*userdata*/, int /*datasize*/) {
    ONAIR_LOGE(NOT_AVAILABLE(sendLiveMessage));
}

}  // namespace NS_VelkanliveSdk
