// The SDK interface operations of the core-library engine whose work is not here yet: each logs ERROR
// "<operation> not available" and answers -1, false, null or its completion with (-1, that text).
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "util/OnairLog.h"

// The text of an operation that is not available.
#define NOT_AVAILABLE(operation) #operation " not available"

namespace NS_VelkanliveSdk {

namespace {

constexpr int kNotAvailableCode = -1;

}  // namespace

int VelkanLiveSDKImpl::getDeviceList(int /*type*/, DeviceInfo* /*list*/, int* /*count*/) {
    ONAIR_LOGE(NOT_AVAILABLE(getDeviceList));
    return -1;
}

int VelkanLiveSDKImpl::getDeviceInfo(const char* /*deviceId*/, DeviceInfo* /*info*/) {
    ONAIR_LOGE(NOT_AVAILABLE(getDeviceInfo));
    return -1;
}

int VelkanLiveSDKImpl::getDeviceState(const char* /*deviceId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(getDeviceState));
    return -1;
}

int VelkanLiveSDKImpl::openCameraPreview(const char* /*szCameraId*/, WindowHandle /*hView*/) {
    ONAIR_LOGE(NOT_AVAILABLE(openCameraPreview));
    return -1;
}

int VelkanLiveSDKImpl::closeCameraPreview(const char* /*szCameraId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(closeCameraPreview));
    return -1;
}

int VelkanLiveSDKImpl::openCamera(const char* /*szCameraId*/, WindowHandle /*hView*/) {
    ONAIR_LOGE(NOT_AVAILABLE(openCamera));
    return -1;
}

int VelkanLiveSDKImpl::closeCamera(const char* /*szCameraId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(closeCamera));
    return -1;
}

int VelkanLiveSDKImpl::openMic(const char* /*szMicId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(openMic));
    return -1;
}

int VelkanLiveSDKImpl::closeMic(const char* /*szMicId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(closeMic));
    return -1;
}

int VelkanLiveSDKImpl::openSpeaker(const char* /*szSpeakerId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(openSpeaker));
    return -1;
}

int VelkanLiveSDKImpl::closeSpeaker(const char* /*szSpeakerId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(closeSpeaker));
    return -1;
}

int VelkanLiveSDKImpl::openScreenShare(const char* /*szScreenId*/, int /*left*/, int /*top*/, int /*right*/,
                                       int /*bottom*/, int /*fps*/) {
    ONAIR_LOGE(NOT_AVAILABLE(openScreenShare));
    return -1;
}

int VelkanLiveSDKImpl::closeScreenShare(const char* /*szScreenId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(closeScreenShare));
    return -1;
}

int VelkanLiveSDKImpl::openWindowShare(WindowHandle /*window*/, int /*fps*/) {
    ONAIR_LOGE(NOT_AVAILABLE(openWindowShare));
    return -1;
}

int VelkanLiveSDKImpl::closeWindowShare(WindowHandle /*window*/) {
    ONAIR_LOGE(NOT_AVAILABLE(closeWindowShare));
    return -1;
}

int VelkanLiveSDKImpl::openWindow(WindowHandle /*window*/, int /*flag*/, int /*fps*/) {
    ONAIR_LOGE(NOT_AVAILABLE(openWindow));
    return -1;
}

int VelkanLiveSDKImpl::closeWindow(WindowHandle /*window*/) {
    ONAIR_LOGE(NOT_AVAILABLE(closeWindow));
    return -1;
}

void VelkanLiveSDKImpl::startPushStream(const char* /*deviceIds*/, int /*count*/, char* /*streamKey*/,
                                        SdkCompletion done) {
    ONAIR_LOGE(NOT_AVAILABLE(startPushStream));
    if (done) done(kNotAvailableCode, NOT_AVAILABLE(startPushStream));
}

int VelkanLiveSDKImpl::stopPushStream(const char* /*streamId*/, SdkCompletion done) {
    ONAIR_LOGE(NOT_AVAILABLE(stopPushStream));
    if (done) done(kNotAvailableCode, NOT_AVAILABLE(stopPushStream));
    return -1;
}

bool VelkanLiveSDKImpl::LoopbackMic(const char* /*micId*/, bool /*loop*/) {
    ONAIR_LOGE(NOT_AVAILABLE(LoopbackMic));
    return false;
}

int VelkanLiveSDKImpl::GetMicVolume(const char* /*szMicId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetMicVolume));
    return -1;
}

void VelkanLiveSDKImpl::setMicVolume(const char* /*szMicId*/, int /*value*/) {
    ONAIR_LOGE(NOT_AVAILABLE(setMicVolume));
}

void VelkanLiveSDKImpl::SetMicMute(const char* /*szMicId*/, bool /*mute*/) { ONAIR_LOGE(NOT_AVAILABLE(SetMicMute)); }

void VelkanLiveSDKImpl::SetSpeakerVolume(const char* /*playerId*/, int /*value*/) {
    ONAIR_LOGE(NOT_AVAILABLE(SetSpeakerVolume));
}

int VelkanLiveSDKImpl::GetSpeakerVolume(const char* /*playerId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetSpeakerVolume));
    return -1;
}

int VelkanLiveSDKImpl::setScreenCallBack(const char* /*szDeviceId*/, VideoFrameCallback /*callback*/,
                                         void* /*userData*/) {
    ONAIR_LOGE(NOT_AVAILABLE(setScreenCallBack));
    return -1;
}

int VelkanLiveSDKImpl::setCameraCallBack(const char* /*szCameraId*/, VideoFrameCallback /*callback*/,
                                         void* /*userData*/) {
    ONAIR_LOGE(NOT_AVAILABLE(setCameraCallBack));
    return -1;
}

int VelkanLiveSDKImpl::setCameraPreTreatmentCallBack(const char* /*szDeviceId*/, VideoFrameCallback /*callback*/,
                                                     void* /*userData*/) {
    ONAIR_LOGE(NOT_AVAILABLE(setCameraPreTreatmentCallBack));
    return -1;
}

int VelkanLiveSDKImpl::setWindowCallBack(const char* /*szWindowId*/, VideoFrameCallback /*callback*/,
                                         void* /*userData*/) {
    ONAIR_LOGE(NOT_AVAILABLE(setWindowCallBack));
    return -1;
}

void VelkanLiveSDKImpl::RespondJoinLiveRequest(const char* /*userId*/, int /*result*/) {
    ONAIR_LOGE(NOT_AVAILABLE(RespondJoinLiveRequest));
}

void VelkanLiveSDKImpl::startJoinLive() { ONAIR_LOGE(NOT_AVAILABLE(startJoinLive)); }

int VelkanLiveSDKImpl::RequestJoinLive() {
    ONAIR_LOGE(NOT_AVAILABLE(RequestJoinLive));
    return -1;
}

int VelkanLiveSDKImpl::RequestUnJoinLive() {
    ONAIR_LOGE(NOT_AVAILABLE(RequestUnJoinLive));
    return -1;
}

int VelkanLiveSDKImpl::entryRoom(const char* /*roomId*/, int /*type*/, int /*flag*/, int /*needRecord*/,
                                 const char* /*userId*/, const char* /*phone*/, const char* /*companyId*/,
                                 const char* /*companyName*/, const char* /*liveSubject*/, SdkCompletion done) {
    ONAIR_LOGE(NOT_AVAILABLE(entryRoom));
    if (done) done(kNotAvailableCode, NOT_AVAILABLE(entryRoom));
    return -1;
}

int VelkanLiveSDKImpl::leaveRoom(const char* /*roomId*/, SdkCompletion done) {
    ONAIR_LOGE(NOT_AVAILABLE(leaveRoom));
    if (done) done(kNotAvailableCode, NOT_AVAILABLE(leaveRoom));
    return -1;
}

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

const RemoteVideoInfo* VelkanLiveSDKImpl::GetRemoteVideoInfo(const char* /*streamId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetRemoteVideoInfo));
    return nullptr;
}

const RemoteAudioInfo* VelkanLiveSDKImpl::GetRemoteAudioInfo(const char* /*streamId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetRemoteAudioInfo));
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

void VelkanLiveSDKImpl::EnableStreamRecord(const char* /*streamId*/, bool /*enable*/) {
    ONAIR_LOGE(NOT_AVAILABLE(EnableStreamRecord));
}

int VelkanLiveSDKImpl::SetMediaFilePosition(const char* /*fileName*/, int /*position*/) {
    ONAIR_LOGE(NOT_AVAILABLE(SetMediaFilePosition));
    return -1;
}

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

float VelkanLiveSDKImpl::GetMediaFileVolume() {
    ONAIR_LOGE(NOT_AVAILABLE(GetMediaFileVolume));
    return -1.0f;
}

int VelkanLiveSDKImpl::setMediaFileVideoFrameCallBack(const char* /*szFileName*/, VideoFrameCallback /*callback*/,
                                                      void* /*userData*/) {
    ONAIR_LOGE(NOT_AVAILABLE(setMediaFileVideoFrameCallBack));
    return -1;
}

int VelkanLiveSDKImpl::SetMediaFileAudioFrameCallback(const char* /*fileName*/, AudioFrameCallback /*callback*/,
                                                      void* /*userData*/) {
    ONAIR_LOGE(NOT_AVAILABLE(SetMediaFileAudioFrameCallback));
    return -1;
}

int VelkanLiveSDKImpl::SetMediaFilePlayStatusCallback(const char* /*fileName*/,
                                                      MediaFilePlayStatusCallback /*callback*/, void* /*userData*/) {
    ONAIR_LOGE(NOT_AVAILABLE(SetMediaFilePlayStatusCallback));
    return -1;
}

int VelkanLiveSDKImpl::StartRecord(const char* /*szRoomId*/, const char* /*szStreamIds*/, SdkCompletion done) {
    ONAIR_LOGE(NOT_AVAILABLE(StartRecord));
    if (done) done(kNotAvailableCode, NOT_AVAILABLE(StartRecord));
    return -1;
}

int VelkanLiveSDKImpl::endRecord(const char* /*szRoomId*/, const char* /*szStreamIds*/, SdkCompletion done) {
    ONAIR_LOGE(NOT_AVAILABLE(endRecord));
    if (done) done(kNotAvailableCode, NOT_AVAILABLE(endRecord));
    return -1;
}

int VelkanLiveSDKImpl::GetRecordInfos(RecordInfo* /*list*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetRecordInfos));
    return -1;
}

bool VelkanLiveSDKImpl::MonitorAudience(const char* /*appId*/, const char* /*szUserId*/, const char* /*szRoomId*/,
                                        SdkCompletion done) {
    ONAIR_LOGE(NOT_AVAILABLE(MonitorAudience));
    if (done) done(kNotAvailableCode, NOT_AVAILABLE(MonitorAudience));
    return false;
}

bool VelkanLiveSDKImpl::StopMonitorAudience(const char* /*szUserId*/, const char* /*szRoomId*/,
                                            const char* /*szAudienceId*/, SdkCompletion done) {
    ONAIR_LOGE(NOT_AVAILABLE(StopMonitorAudience));
    if (done) done(kNotAvailableCode, NOT_AVAILABLE(StopMonitorAudience));
    return false;
}

void VelkanLiveSDKImpl::changeRole(int /*role*/) { ONAIR_LOGE(NOT_AVAILABLE(changeRole)); }

void VelkanLiveSDKImpl::saveSlave(const char* /*slaveUserId*/, bool /*flag*/) { ONAIR_LOGE(NOT_AVAILABLE(saveSlave)); }

int VelkanLiveSDKImpl::ChangeRoleWhenRound(bool /*anchor*/, SdkCompletion done) {
    ONAIR_LOGE(NOT_AVAILABLE(ChangeRoleWhenRound));
    if (done) done(kNotAvailableCode, NOT_AVAILABLE(ChangeRoleWhenRound));
    return -1;
}

bool VelkanLiveSDKImpl::OpenAccompany() {
    ONAIR_LOGE(NOT_AVAILABLE(OpenAccompany));
    return false;
}

bool VelkanLiveSDKImpl::CloseAccompany() {
    ONAIR_LOGE(NOT_AVAILABLE(CloseAccompany));
    return false;
}

int VelkanLiveSDKImpl::SetJoinActionFlag() {
    ONAIR_LOGE(NOT_AVAILABLE(SetJoinActionFlag));
    return -1;
}

void VelkanLiveSDKImpl::StartSlaveJoinLive() { ONAIR_LOGE(NOT_AVAILABLE(StartSlaveJoinLive)); }

int VelkanLiveSDKImpl::pausePushStream(const char* /*streamId*/, int /*flag*/) {
    ONAIR_LOGE(NOT_AVAILABLE(pausePushStream));
    return -1;
}

int VelkanLiveSDKImpl::resumePushStream(const char* /*streamId*/, int /*flag*/) {
    ONAIR_LOGE(NOT_AVAILABLE(resumePushStream));
    return -1;
}

int VelkanLiveSDKImpl::pausePullStream(const char* /*streamId*/, int /*flag*/) {
    ONAIR_LOGE(NOT_AVAILABLE(pausePullStream));
    return -1;
}

int VelkanLiveSDKImpl::resumePullStream(const char* /*streamId*/, int /*flag*/) {
    ONAIR_LOGE(NOT_AVAILABLE(resumePullStream));
    return -1;
}

void VelkanLiveSDKImpl::SetIMSDK(const char* /*szImToken*/, const char* /*szBizNo*/, const char* /*szAccountType*/,
                                 const char* /*szImAppId*/) {
    ONAIR_LOGE(NOT_AVAILABLE(SetIMSDK));
}

double VelkanLiveSDKImpl::GetPingLatency(int* /*grade*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetPingLatency));
    return -1.0;
}

bool VelkanLiveSDKImpl::GetFileUploadToken(UploadTokenCallback /*callback*/, void* /*userData*/) {
    ONAIR_LOGE(NOT_AVAILABLE(GetFileUploadToken));
    return false;
}

void VelkanLiveSDKImpl::sendLiveMessage(const char* /*userdata*/, int /*datasize*/) {
    ONAIR_LOGE(NOT_AVAILABLE(sendLiveMessage));
}

}  // namespace NS_VelkanliveSdk
