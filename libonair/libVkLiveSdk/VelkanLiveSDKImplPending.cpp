// The SDK interface operations of the core-library engine whose work is not here yet: each logs ERROR
// "<operation> not available" and answers -1, false or null.
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "util/OnairLog.h"

// The text of an operation that is not available.
#define NOT_AVAILABLE(operation) #operation " not available"

namespace NS_VelkanliveSdk {

bool VelkanLiveSDKImpl::OpenVideoDeviceTest(const char* /*deviceName*/, WindowHandle /*window*/) {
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

int VelkanLiveSDKImpl::startDeviceTest(void* /*callback*/, void* /*userData*/) {
    ONAIR_LOGE(NOT_AVAILABLE(startDeviceTest));
    return -1;
}

int VelkanLiveSDKImpl::stopDeviceTest(void* /*callback*/, void* /*userData*/) {
    ONAIR_LOGE(NOT_AVAILABLE(stopDeviceTest));
    return -1;
}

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

void VelkanLiveSDKImpl::GetSysStatusInfo(int* /*systemCpu*/, int* /*reserved1*/, int* /*processCpu*/,
                                         int* /*reserved2*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetSysStatusInfo));
}

double VelkanLiveSDKImpl::GetDroppedFramesPercent(const char* /*streamId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetDroppedFramesPercent));
    return -1.0;
}

double VelkanLiveSDKImpl::GetPingLatency(int* /*grade*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetPingLatency));
    return -1.0;
}

bool VelkanLiveSDKImpl::GetFileUploadToken(UploadTokenCallback /*callback*/, void* /*userData*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetFileUploadToken));
    return false;
}

}  // namespace NS_VelkanliveSdk
