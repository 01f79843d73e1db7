// The SDK adapter: forwarding, event hand-on, the stream records and the join-live CDN switch.
#include "vk_sdk/AvSdkByVK.h"

#include <cstring>

#include "base/WhenAllTask.h"
#include "vk_sdk/AdapterEnv.h"

namespace NS_VelkanliveSdk {

namespace {

// Passes the program's calls on to VelkanLiveSDK and the SDK's events back to the current
// listener, and remembers what is open so that it can be stopped and reopened. A successful open
// writes a record, startPushStream adds the stream id to it, and a close removes it. When the
// first viewer arrives, OnViewerPlay stops the pushes and closes the devices but keeps the
// records; OnCompleteJoinLive then reopens from those records and pushes the streams one after
// another. The records, the camera state and the open flags are guarded by mutex_, which is
// released before the SDK is called, since the SDK may answer inside the call.
constexpr char kTag[] = "avSdk";
constexpr char kLogPushFailed[] = "avSdk.pushStream id:'%s' ec:%d(%s)";
constexpr char kLogStopRealId[] = "AvSdkByVK::stopPushStream:realStreamId: '%s'";
constexpr char kLogStopAll[] = "stop all(%d) push stream";
constexpr char kLogCloseStopped[] = "close stream stop type:%d id:'%s'/'%s' ec:%d(%s)";
constexpr char kLogOpenAll[] = "openAllDevAndStream";
constexpr char kLogOpenAllCamera[] = "openAllDevAndStream camera ec:%d";
constexpr char kLogOpenAllOther[] = "openAllDevAndStream other";
constexpr char kLogSeqStart[] = "start stream start id:%s";
constexpr char kLogSeqStep[] = "start stream start code:%d id:%s";
constexpr char kTextSwitchFailed[] = "switch CDN open device fail";
constexpr int kPlayVideoFormat = 9;  // 32-bit frames
// The stream id buffer every caller of startPushStream hands over (the client's managers and the CDN switch).
constexpr size_t kStreamIdBuffer = 1024;

// Made during static initialisation, before main and before any module; never deleted.
AvSdkByVK* const g_adapter = new AvSdkByVK(VelkanLiveSDK::getInstance());

// Building a std::string from a null pointer is undefined, so null ids and texts become empty
// strings here.
std::string Text(const char* text) { return text ? text : ""; }

// Cuts at each semicolon and keeps empty pieces: "mic1;cam1" gives "mic1" and "cam1", "mic1;"
// gives "mic1" and an empty piece, and an empty text gives one empty piece. The result therefore
// has at least one element.
std::vector<std::string> SplitIds(const std::string& ids) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = ids.find(';', start);
        pieces.push_back(ids.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return pieces;
        start = at + 1;
    }
}

// Window records share one map with records keyed by text ids, so a handle is turned into its
// decimal text: handle 4660 becomes "4660". Opening and closing must both build the key this way,
// or the record is not found again.
std::string HandleKey(WindowHandle window) { return std::to_string(static_cast<uintptr_t>(window)); }

}  // namespace

AvSdkByVK* GetAvSdkByVK() { return g_adapter; }

// The adapter registers itself with the SDK as the receiver of room events and live messages. The
// program's listener is kept apart in listener_, so SetLiveRoomEventCallback can swap it without
// touching the SDK's registration.
AvSdkByVK::AvSdkByVK(VelkanLiveSDK* sdk) : sdk_(sdk) {
    sdk_->SetLiveRoomEventCallback(this);
    sdk_->SetLiveQuestionCallback(this, nullptr);
}

// ----- events

void AvSdkByVK::OnStreamUpdated(RoomStreamUpdateType type, const char* roomId, const RoomStreamInfo* streams,
                                int count) {
    // The listener is read once into a local, so the null check and the call use the same pointer
    // even if another thread swaps the listener in between. The other event methods follow the
    // same pattern.
    if (ILiveRoomEvent* l = Listener()) l->OnStreamUpdated(type, roomId, streams, count);
}
void AvSdkByVK::OnPushStop() {
    if (ILiveRoomEvent* l = Listener()) l->OnPushStop();
}
void AvSdkByVK::OnChangeRoleJoinLive(int result) {
    if (ILiveRoomEvent* l = Listener()) l->OnChangeRoleJoinLive(result);
}
void AvSdkByVK::OnChangeRoleRound(int result) {
    if (ILiveRoomEvent* l = Listener()) l->OnChangeRoleRound(result);
}
void AvSdkByVK::OnReserved5(int a, int b) {
    if (ILiveRoomEvent* l = Listener()) l->OnReserved5(a, b);
}
void AvSdkByVK::OnReserved6(int a, int b) {
    if (ILiveRoomEvent* l = Listener()) l->OnReserved6(a, b);
}
void AvSdkByVK::OnJoinLiveRequest(const char* fromUserId, const char* roomId) {
    if (ILiveRoomEvent* l = Listener()) l->OnJoinLiveRequest(fromUserId, roomId);
}
void AvSdkByVK::OnJoinLiveRespond(int result, const char* fromUserId) {
    if (ILiveRoomEvent* l = Listener()) l->OnJoinLiveRespond(result, fromUserId);
}
void AvSdkByVK::OnMonitor(const char* pushUrl) {
    if (ILiveRoomEvent* l = Listener()) l->OnMonitor(pushUrl);
}
void AvSdkByVK::OnRound(int value) {
    if (ILiveRoomEvent* l = Listener()) l->OnRound(value);
}
void AvSdkByVK::OnReceiveLiveMessage(const char* data, int size, void* userData) {
    // A cast across to a second interface of the same object; it gives null both when no listener
    // is set and when the listener lacks that interface, so one check covers both cases.
    auto* question = dynamic_cast<ILiveQuestionEvent*>(Listener());
    if (question == nullptr) return;  // a listener without the live-message part drops the message
    question->OnReceiveLiveMessage(data, size, userData);
}
void AvSdkByVK::OnReceiveStreamLiveMessage(const char* streamId, const char* data, int size, void* userData) {
    auto* question = dynamic_cast<ILiveQuestionEvent*>(Listener());
    if (question == nullptr) return;
    question->OnReceiveStreamLiveMessage(streamId, data, size, userData);
}

// ----- plain forwarders

int AvSdkByVK::SetSdkSetting(const char* key, const char* value) { return NS_VelkanliveSdk::SetSdkSetting(key, value); }

void AvSdkByVK::SetEnvMode(int env) { sdk_->SetEnvMode(env); }
int AvSdkByVK::getSdkState() { return sdk_->getSdkState(); }
void AvSdkByVK::SetLogPath(const char* path) { sdk_->SetLogPath(path); }
const char* AvSdkByVK::GetLogPath() { return sdk_->GetLogPath(); }
int AvSdkByVK::SetLogLevel(int level) { return sdk_->SetLogLevel(level); }
int AvSdkByVK::GetLogLevel() { return sdk_->GetLogLevel(); }
void AvSdkByVK::SetIMCallback(TVelkanExIMCallback* callback) { sdk_->SetIMCallback(callback); }
void AvSdkByVK::SetDisConnectCallBack(SdkCompletion callback) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A copy is kept because failSwitch reports a failed reopening through this same callback.
        // It has to be taken before the original is moved into the SDK call below.
        disconnect_ = callback;
    }
    sdk_->SetDisConnectCallBack(std::move(callback));
}
void AvSdkByVK::SetForceOfflineCallback(TVelkanIMForceOfflineCallBack* callback) {
    sdk_->SetForceOfflineCallback(callback);
}
int AvSdkByVK::initSdk(const char* appId, const char* userId, const char* token, const char* account,
                       SdkCompletion done) {
    return sdk_->initSdk(appId, userId, token, account, std::move(done));
}
int AvSdkByVK::unInitSdk(SdkCompletion done) {
    // Device changes are cut off before the SDK shuts down. initSdk does not set the callback
    // again, so the program has to do that itself after a new start.
    sdk_->SetDeviceChangeCallback(nullptr, nullptr);
    return sdk_->unInitSdk(std::move(done));
}
const char* AvSdkByVK::getVersion() { return sdk_->getVersion(); }
int AvSdkByVK::getDeviceList(int type, DeviceInfo* list, int* count) { return sdk_->getDeviceList(type, list, count); }
int AvSdkByVK::getDeviceInfo(const char* deviceId, DeviceInfo* info) { return sdk_->getDeviceInfo(deviceId, info); }
int AvSdkByVK::getDeviceState(const char* deviceId) { return sdk_->getDeviceState(deviceId); }
int AvSdkByVK::openSpeaker(const char* id) { return sdk_->openSpeaker(id); }
int AvSdkByVK::closeSpeaker(const char* id) { return sdk_->closeSpeaker(id); }
bool AvSdkByVK::LoopbackMic(const char* micId, bool loop) { return sdk_->LoopbackMic(micId, loop); }
int AvSdkByVK::GetMicVolume(const char* micId) { return sdk_->GetMicVolume(micId); }
void AvSdkByVK::setMicVolume(const char* micId, int value) { sdk_->setMicVolume(micId, value); }
void AvSdkByVK::SetMicMute(const char* micId, bool mute) { sdk_->SetMicMute(micId, mute); }
void AvSdkByVK::SetSpeakerVolume(const char* playerId, int value) { sdk_->SetSpeakerVolume(playerId, value); }
int AvSdkByVK::GetSpeakerVolume(const char* playerId) { return sdk_->GetSpeakerVolume(playerId); }
int AvSdkByVK::Reserved41(int a, int b, int c, int d) { return sdk_->Reserved41(a, b, c, d); }
int AvSdkByVK::Reserved42() { return sdk_->Reserved42(); }
void AvSdkByVK::Reserved43(int a, int b) { sdk_->Reserved43(a, b); }
void AvSdkByVK::SetDeviceChangeCallback(DeviceChangeFn fn, void* userData) {
    sdk_->SetDeviceChangeCallback(fn, userData);
}
int AvSdkByVK::StartPullStream(const char* streamId, ELiveStreamTC level) {
    return sdk_->StartPullStream(streamId, level);
}
int AvSdkByVK::StopPullStream(const char* streamId) { return sdk_->StopPullStream(streamId); }
void AvSdkByVK::SetLiveRoomEventCallback(ILiveRoomEvent* listener) { listener_.store(listener); }
void AvSdkByVK::RespondJoinLiveRequest(const char* userId, int result) { sdk_->RespondJoinLiveRequest(userId, result); }
void AvSdkByVK::startJoinLive() { sdk_->startJoinLive(); }
int AvSdkByVK::RequestJoinLive() { return sdk_->RequestJoinLive(); }
int AvSdkByVK::RequestUnJoinLive() {
    // With the flag down, the next OnViewerPlay starts a full switch again instead of only saving
    // the viewer. It also makes a join-live completion that comes in afterwards return without
    // reopening anything.
    joinLive_.store(false);
    return sdk_->RequestUnJoinLive();
}
int AvSdkByVK::SendCustomMessage(const IMCustomMsg* msg, int sendValue) {
    return sdk_->SendCustomMessage(msg, sendValue);
}
int AvSdkByVK::SendC2CCustomMessage(const char* userId, const IMCustomMsg* msg, int sendValue) {
    return sdk_->SendC2CCustomMessage(userId, msg, sendValue);
}
int AvSdkByVK::SendC2CMessage(const char* userId, const char* text, int sendValue) {
    return sdk_->SendC2CMessage(userId, text, sendValue);
}
int AvSdkByVK::SendGroupMessage(const char* text, int sendValue) { return sdk_->SendGroupMessage(text, sendValue); }
int AvSdkByVK::EnterLiveRoom(const char* roomId, int type, int flag, int needRecord, const char* userId,
                             const char* phone, const char* companyId, const char* companyName, const char* liveSubject,
                             SdkCompletion done) {
    return sdk_->entryRoom(roomId, type, flag, needRecord, userId, phone, companyId, companyName, liveSubject,
                           std::move(done));
}
int AvSdkByVK::LeaveLiveRoom(const char* roomId, SdkCompletion done) {
    return sdk_->leaveRoom(roomId, std::move(done));
}
bool AvSdkByVK::OpenVideoDeviceTest(const char* deviceName, WindowHandle window) {
    return sdk_->OpenVideoDeviceTest(deviceName, window);
}
bool AvSdkByVK::CloseVideoDeviceTest() { return sdk_->CloseVideoDeviceTest(); }
bool AvSdkByVK::OpenAudioDeviceTest(const char* deviceName) { return sdk_->OpenAudioDeviceTest(deviceName); }
bool AvSdkByVK::CloseAudioDeviceTest() { return sdk_->CloseAudioDeviceTest(); }
bool AvSdkByVK::Reserved62(int a) { return sdk_->Reserved62(a); }
bool AvSdkByVK::Reserved63() { return sdk_->Reserved63(); }
int AvSdkByVK::startDeviceTest(void* callback, void* userData) { return sdk_->startDeviceTest(callback, userData); }
int AvSdkByVK::stopDeviceTest(void* callback, void* userData) { return sdk_->stopDeviceTest(callback, userData); }
const LocalVideoInfo* AvSdkByVK::GetLocalVideoInfo(const char* deviceId) { return sdk_->GetLocalVideoInfo(deviceId); }
const LocalAudioInfo* AvSdkByVK::GetLocalAudioInfo(const char* deviceId) { return sdk_->GetLocalAudioInfo(deviceId); }
const LocalVideoInfo* AvSdkByVK::GetVideoOutPutInfo(const char* deviceId) { return sdk_->GetVideoOutPutInfo(deviceId); }
const LocalAudioInfo* AvSdkByVK::GetAudioOutPutInfo(const char* deviceId) { return sdk_->GetAudioOutPutInfo(deviceId); }
int AvSdkByVK::GetVideoEncodeMS(const char* streamId) { return sdk_->GetVideoEncodeMS(streamId); }
int AvSdkByVK::GetAudioEncodeMS(const char* streamId) { return sdk_->GetAudioEncodeMS(streamId); }
double AvSdkByVK::GetPushBandwidth(const char* streamId) {
    return static_cast<double>(sdk_->GetPushBandwidth(streamId));
}
double AvSdkByVK::GetPushStreamStat(const char* streamId) {
    return static_cast<double>(sdk_->GetPushStreamStat(streamId));
}
double AvSdkByVK::GetSysStatusInfo() {
    int first = 0;
    // Just the first of the four figures is wanted, so null is passed for the others. The local
    // starts at 0, which is what the caller gets if the SDK leaves it unwritten.
    sdk_->GetSysStatusInfo(&first, nullptr, nullptr, nullptr);
    return static_cast<double>(first);
}
int AvSdkByVK::GetPingLatency() {
    int ignored = 0;
    return static_cast<int>(sdk_->GetPingLatency(&ignored));
}
double AvSdkByVK::GetDroppedFramesPercent(const char* streamId) { return sdk_->GetDroppedFramesPercent(streamId); }
int AvSdkByVK::setRcInfo(int value) { return sdk_->setRcInfo(value); }
void AvSdkByVK::EnableStreamRecord(const char* streamId, bool enable) { sdk_->EnableStreamRecord(streamId, enable); }
int AvSdkByVK::SetMediaFilePosition(const char* fileName, int position) {
    return sdk_->SetMediaFilePosition(fileName, position);
}
bool AvSdkByVK::PauseShareMediaFile() { return sdk_->PauseShareMediaFile(); }
bool AvSdkByVK::ResumeShareMediaFile() { return sdk_->ResumeShareMediaFile(); }
bool AvSdkByVK::SeekSharedMediaFile(int seconds) { return sdk_->SeekSharedMediaFile(seconds); }
int AvSdkByVK::GetMediaFileDuration() { return sdk_->GetMediaFileDuration(); }
int AvSdkByVK::GetMediaFilePosition() { return sdk_->GetMediaFilePosition(); }
int AvSdkByVK::SetMediaFileAudioFrameCallback(const char* fileName, AudioFrameCallback cb, void* userData) {
    return sdk_->SetMediaFileAudioFrameCallback(fileName, cb, userData);
}
int AvSdkByVK::SetMediaFilePlayStatusCallback(const char* fileName, MediaFilePlayStatusCallback cb, void* userData) {
    return sdk_->SetMediaFilePlayStatusCallback(fileName, cb, userData);
}
int AvSdkByVK::StartRecord(const char* roomId, const char* streamIds, SdkCompletion done) {
    return sdk_->StartRecord(roomId, streamIds, std::move(done));
}
int AvSdkByVK::endRecord(const char* roomId, const char* streamIds, SdkCompletion done) {
    return sdk_->endRecord(roomId, streamIds, std::move(done));
}
bool AvSdkByVK::MonitorAudience(const char* appId, const char* userId, const char* roomId, SdkCompletion done) {
    return sdk_->MonitorAudience(appId, userId, roomId, std::move(done));
}
bool AvSdkByVK::StopMonitorAudience(const char* userId, const char* roomId, const char* audienceId,
                                    SdkCompletion done) {
    return sdk_->StopMonitorAudience(userId, roomId, audienceId, std::move(done));
}
void AvSdkByVK::SetJoinLiveInfo(const char* server) { sdk_->SetJoinLiveInfo(server); }
void AvSdkByVK::changeRole(int role) { sdk_->changeRole(role); }
void AvSdkByVK::saveSlave(const char* slaveUserId, bool flag) { sdk_->saveSlave(slaveUserId, flag); }
bool AvSdkByVK::SetPlayVideoCallback(const char* streamId, PlayVideoCallback cb, void* userData) {
    return sdk_->SetPlayVideoCallback(streamId, kPlayVideoFormat, cb, userData);
}
bool AvSdkByVK::SetPullStreamRender(const char* streamId, WindowHandle window) {
    return sdk_->SetPullStreamRender(streamId, window);
}
void AvSdkByVK::Reserved107(int a) { sdk_->Reserved107(a); }
bool AvSdkByVK::SetPullStreamVolume(float volume) { return sdk_->SetPullStreamVolume(volume); }
float AvSdkByVK::GetPullStreamVolume() { return sdk_->GetPullStreamVolume(); }
void AvSdkByVK::SetConnCallback(TIMConnCallBack* callback) { sdk_->SetConnCallback(callback); }
void AvSdkByVK::Reserved109(int a) { sdk_->Reserved109(a); }
int AvSdkByVK::ChangeRoleWhenRound(bool anchor, SdkCompletion done) {
    return sdk_->ChangeRoleWhenRound(anchor, std::move(done));
}
bool AvSdkByVK::OpenAccompany() {
    const bool ok = sdk_->OpenAccompany();
    // The flag is raised only on success. It records what the program wants open, so
    // openAllDevAndStream can open the accompaniment again after a switch.
    if (ok) {
        std::lock_guard<std::mutex> lock(mutex_);
        accompanyOpen_ = true;
    }
    return ok;
}
// Lowers the flag before the SDK call and whatever that call returns. The stop-all path must not
// come through here: it calls the SDK directly so that the flag survives until everything is
// reopened.
bool AvSdkByVK::CloseAccompany() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        accompanyOpen_ = false;
    }
    return sdk_->CloseAccompany();
}
int AvSdkByVK::SetJoinActionFlag() { return sdk_->SetJoinActionFlag(); }
void AvSdkByVK::StartSlaveJoinLive() { sdk_->StartSlaveJoinLive(); }
int AvSdkByVK::Release() { return sdk_->Release(); }
void AvSdkByVK::SetIMSDK(const char* imToken, const char* bizNo, const char* accountType, const char* imAppId) {
    sdk_->SetIMSDK(imToken, bizNo, accountType, imAppId);
}
int AvSdkByVK::pausePushStream(const char* streamId, int flag) { return sdk_->pausePushStream(streamId, flag); }
int AvSdkByVK::resumePushStream(const char* streamId, int flag) {
    // A resume first sets the business type to 0, and no earlier value is put back afterwards.
    SetBizType(false);
    return sdk_->resumePushStream(streamId, flag);
}
void AvSdkByVK::SetBizType(bool business) { sdk_->SetBizType(business ? 1 : 0); }
bool AvSdkByVK::GetRoomPullStreams() { return sdk_->GetRoomPullStreams(); }
IVKLivePlayer* AvSdkByVK::CreateMediaPlayer() { return sdk_->CreateMediaPlayer(); }
void AvSdkByVK::DestroyMediaPlayer(IVKLivePlayer* player) { sdk_->DestroyMediaPlayer(player); }

void AvSdkByVK::GetFileUploadToken(UploadTokenFn callback) {
    // The request's own callback travels as the SDK's user data and is taken back exactly once.
    auto request = std::make_unique<UploadTokenFn>(std::move(callback));
    UploadTokenFn* raw = request.get();
    // While the call runs, the SDK holds the raw pointer and `request` still owns the object. If
    // the answer arrives inside the call, OnUploadToken has already freed it; release() then only
    // gives up the pointer and does not touch the object.
    if (sdk_->GetFileUploadToken(&AvSdkByVK::OnUploadToken, raw)) {
        request.release();  // owned by the pending request until OnUploadToken
        return;
    }
    // When the SDK refuses the request, OnUploadToken is not relied on: the caller is answered
    // here with three empty strings, the same answer a null token gives, and `request` frees the
    // callback on return.
    if (*request) (*request)(std::string(), std::string(), std::string());
}

void AvSdkByVK::OnUploadToken(const UploadTokenInfo* token, void* userData) {
    // Ownership comes back from the user data first, so each return below frees the callback.
    std::unique_ptr<UploadTokenFn> request(static_cast<UploadTokenFn*>(userData));
    if (!request || !*request) return;
    if (token == nullptr) {
        (*request)(std::string(), std::string(), std::string());
        return;
    }
    // The token's fields are fixed arrays of 1024 characters. The length is bounded by the array,
    // so a field filled to the last character without a NUL is still read correctly.
    auto field = [](const char(&text)[1024]) { return std::string(text, strnlen(text, sizeof text)); };
    (*request)(field(token->fileName), field(token->uploadToken), field(token->requestId));
}

void AvSdkByVK::SendLiveMessage(const std::string& data) {
    // The size includes the terminating NUL: the text "hi" is sent as 3 bytes.
    sdk_->sendLiveMessage(data.c_str(), static_cast<int>(data.size() + 1));
}

int AvSdkByVK::ChangePullStreamQuality(const std::string& streamId, int quality) {
    return sdk_->ChangePullStreamQuality(streamId.c_str(), static_cast<ELiveStreamTC>(quality));
}

// ----- records

std::map<std::string, StreamDevInfo> AvSdkByVK::StreamRecords() const {
    // Hands out a copy, so the switch can walk the records and call the SDK without holding the
    // mutex. Changes made after the copy are not seen in it; code that needs the newest value has
    // to look in streamInfo_ again.
    std::lock_guard<std::mutex> lock(mutex_);
    return streamInfo_;
}

StreamDevInfo AvSdkByVK::CameraRecord() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cameraInfo_;
}

SdkCompletion AvSdkByVK::DisconnectCallback() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return disconnect_;
}

void AvSdkByVK::RecordOpen(const std::string& key, StreamDevInfo record) {
    // The id is forced to equal the key, which lets closeStopped find the live record again from a
    // copy. For window records the id is therefore the decimal handle. Opening the same key again
    // replaces the whole record, including its stream ids and callbacks.
    record.id = key;
    std::lock_guard<std::mutex> lock(mutex_);
    streamInfo_[key] = std::move(record);
}

void AvSdkByVK::EraseRecord(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Erasing a key that is not in the map is harmless, but the check below still runs, so closing
    // something unrecorded also lowers joinLive_ when the map is empty.
    streamInfo_.erase(key);
    // The CDN state: with nothing open, the next viewer starts a new switch.
    if (streamInfo_.empty()) joinLive_.store(false);
}

void AvSdkByVK::SetOutCallback(const char* id, VideoFrameCallback cb, void* userData) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streamInfo_.find(Text(id));
    // The callback is kept so that it can be set again after a reopening. Without a record there
    // will be no reopening for this id, so there is nothing to keep.
    if (it == streamInfo_.end()) return;
    it->second.outCb = cb;
    it->second.outUserData = userData;
}

int AvSdkByVK::openCameraPreview(const char* id, WindowHandle view) {
    const int r = sdk_->openCameraPreview(id, view);
    // The SDK is asked first and a non-zero result goes straight back, so a failed open adds no
    // record that a later switch would try to reopen. The other open methods keep the same order.
    if (r != 0) return r;
    StreamDevInfo record;
    record.type = StreamType_Camera;
    record.hw = view;
    RecordOpen(Text(id), std::move(record));
    return r;
}

int AvSdkByVK::closeCameraPreview(const char* id) {
    // The record goes before the SDK call and regardless of its result, so a switch that starts
    // meanwhile no longer copies it. The other close methods do the same. Because this may lower
    // joinLive_, the switch itself closes devices through sdk_ and not through these methods.
    EraseRecord(Text(id));
    return sdk_->closeCameraPreview(id);
}

int AvSdkByVK::openCamera(const char* id, WindowHandle view) {
    const int r = sdk_->openCamera(id, view);
    if (r != 0) return r;
    // The camera gets no entry in streamInfo_; it has its own record, because it is pushed
    // together with the microphone as one stream. Only id, type and view are assigned, so
    // callbacks set before the camera was opened are kept.
    std::lock_guard<std::mutex> lock(mutex_);
    cameraOpen_ = true;
    cameraInfo_.id = Text(id);
    cameraInfo_.type = StreamType_Camera;
    cameraInfo_.hw = view;
    return r;
}

int AvSdkByVK::closeCamera(const char* id) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cameraOpen_ = false;
        // The whole record is reset, callbacks included, so they have to be set again after a new
        // openCamera. The erase below also removes a preview recorded under the same id.
        cameraInfo_ = StreamDevInfo();
    }
    EraseRecord(Text(id));
    return sdk_->closeCamera(id);
}

int AvSdkByVK::openMic(const char* id) {
    const int r = sdk_->openMic(id);
    if (r != 0) return r;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        micOpen_ = true;
        micId_ = Text(id);
    }
    StreamDevInfo record;
    // The microphone's record carries the camera type because it stands for the combined
    // microphone and camera push. openAllDevAndStream looks for this type to reopen the microphone
    // and adds the camera's id if the camera is open; closeStopped answers the same type with
    // closeMic.
    record.type = StreamType_Camera;
    RecordOpen(Text(id), std::move(record));
    return r;
}

int AvSdkByVK::closeMic(const char* id) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        micOpen_ = false;
        micId_.clear();
    }
    EraseRecord(Text(id));
    return sdk_->closeMic(id);
}

int AvSdkByVK::openScreenShare(const char* id, int left, int top, int right, int bottom, int fps) {
    const int r = sdk_->openScreenShare(id, left, top, right, bottom, fps);
    if (r != 0) return r;
    StreamDevInfo record;
    record.type = StreamType_ScreenRegion;
    // Stored in the order left, top, right, bottom, the order in which openAllDevAndStream passes
    // them back to openScreenShare.
    record.region[0] = left;
    record.region[1] = top;
    record.region[2] = right;
    record.region[3] = bottom;
    record.fps = fps;
    RecordOpen(Text(id), std::move(record));
    return r;
}

int AvSdkByVK::closeScreenShare(const char* id) {
    EraseRecord(Text(id));
    return sdk_->closeScreenShare(id);
}

int AvSdkByVK::openWindowShare(WindowHandle window, int fps) {
    const int r = sdk_->openWindowShare(window, fps);
    if (r != 0) return r;
    StreamDevInfo record;
    record.type = StreamType_ScreenWnd;
    // The handle is kept beside the text key, because reopening and closing a window need the
    // handle itself and not its text.
    record.hw = window;
    record.fps = fps;
    RecordOpen(HandleKey(window), std::move(record));
    return r;
}

int AvSdkByVK::closeWindowShare(WindowHandle window) {
    EraseRecord(HandleKey(window));
    return sdk_->closeWindowShare(window);
}

int AvSdkByVK::openWindow(WindowHandle window, int flag, int fps) {
    const int r = sdk_->openWindow(window, flag, fps);
    if (r != 0) return r;
    StreamDevInfo record;
    record.type = StreamType_WbssDoc;
    record.hw = window;
    record.flag = flag;
    record.fps = fps;
    RecordOpen(HandleKey(window), std::move(record));
    return r;
}

int AvSdkByVK::closeWindow(WindowHandle window) {
    EraseRecord(HandleKey(window));
    return sdk_->closeWindow(window);
}

int AvSdkByVK::ShareMediaFile(const char* fileName, bool loop, MediaFileStatusCallback cb, void* userData) {
    const int r = sdk_->ShareMediaFile(fileName, loop, cb, userData);
    if (r != 0) return r;
    // The playing position is not known yet. closeStopped writes it into the record when a switch
    // closes the file, and openAllDevAndStream seeks to it after sharing the file again.
    StreamDevInfo record;
    record.type = StreamType_Media;
    record.mediaFlag = loop;
    record.mediaStatusCb = cb;
    record.mediaStatusUserData = userData;
    RecordOpen(Text(fileName), std::move(record));
    return r;
}

int AvSdkByVK::CloseMediaFile(const char* fileName) {
    EraseRecord(Text(fileName));
    return sdk_->CloseMediaFile(fileName);
}

int AvSdkByVK::setCameraCallBack(const char* id, VideoFrameCallback cb, void* userData) {
    const int r = sdk_->setCameraCallBack(id, cb, userData);
    if (r != 0) return r;
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept in the camera's own record, from where openAllDevAndStream sets both camera callbacks
    // again once the camera is reopened.
    cameraInfo_.outCb = cb;
    cameraInfo_.outUserData = userData;
    return r;
}

int AvSdkByVK::setCameraPreTreatmentCallBack(const char* id, VideoFrameCallback cb, void* userData) {
    const int r = sdk_->setCameraPreTreatmentCallBack(id, cb, userData);
    if (r != 0) return r;
    std::lock_guard<std::mutex> lock(mutex_);
    cameraInfo_.preTrtCb = cb;
    cameraInfo_.preTrtUserData = userData;
    return r;
}

int AvSdkByVK::setScreenCallBack(const char* id, VideoFrameCallback cb, void* userData) {
    const int r = sdk_->setScreenCallBack(id, cb, userData);
    if (r == 0) SetOutCallback(id, cb, userData);
    return r;
}

int AvSdkByVK::setWindowCallBack(const char* id, VideoFrameCallback cb, void* userData) {
    const int r = sdk_->setWindowCallBack(id, cb, userData);
    // Window records are keyed by the decimal handle, so the callback is remembered only if `id`
    // is that same text, for example "4660" for handle 4660.
    if (r == 0) SetOutCallback(id, cb, userData);
    return r;
}

int AvSdkByVK::setMediaFileVideoFrameCallBack(const char* fileName, VideoFrameCallback cb, void* userData) {
    const int r = sdk_->setMediaFileVideoFrameCallBack(fileName, cb, userData);
    if (r == 0) SetOutCallback(fileName, cb, userData);
    return r;
}

// ----- pushes

void AvSdkByVK::startPushStream(const char* ids, int idsLength, char* outStreamId, SdkCompletion done) {
    // Copied at once, since the answer may come after the caller's buffer is gone and the failure
    // path still needs the ids.
    const std::string idText = Text(ids);
    // The answer may come before the call returns (inside it or on another thread): a failure that came first is
    // not overwritten by the stream id the call left behind.
    struct Push {
        std::vector<std::string> pieces;
        bool failed = false;  // under mutex_
    };
    // Shared between this call and the SDK's callback, because either of them may finish last.
    auto push = std::make_shared<Push>();
    push->pieces = SplitIds(idText);
    // Wraps the caller's completion: on failure the stream id is first removed from the records,
    // then the caller is told. The lock ends with the failure block, so `done` runs without the
    // mutex and may call back into the adapter.
    auto step = [this, idText, push, done = std::move(done)](int code, const char* text) {
        if (code != 0) {
            ADAPTER_LOG_ERROR(kTag, kLogPushFailed, idText.c_str(), code, Text(text).c_str());
            std::lock_guard<std::mutex> lock(mutex_);
            push->failed = true;
            // A push that breaks after it started comes through here too. Clearing the id keeps a
            // later switch from treating the record as a running push.
            for (const auto& piece : push->pieces) {
                auto it = streamInfo_.find(piece);
                if (it != streamInfo_.end()) it->second.streamId.clear();
            }
        }
        if (done) done(code, text);
    };
    sdk_->startPushStream(ids, idsLength, outStreamId, std::move(step));
    // Up to the first NUL, never past the buffer: an id that fills it has none.
    const std::string streamId =
        outStreamId ? std::string(outStreamId, strnlen(outStreamId, kStreamIdBuffer)) : std::string();
    std::lock_guard<std::mutex> lock(mutex_);
    if (push->failed) return;
    for (const auto& piece : push->pieces) {
        // Pieces without a record are passed over. After openMic("mic1") and openCamera("cam1"),
        // pushing "mic1;cam1" puts the stream id on mic1's record alone, since the camera has no
        // entry in this map.
        auto it = streamInfo_.find(piece);
        if (it != streamInfo_.end()) it->second.streamId = streamId;
    }
}

// Translates the id the caller knows into the one now being pushed. After a switch the caller
// still holds the old id, say "s1", while the record's realStreamId is "s2"; a stop of "s1" then
// reaches the SDK as "s2". Without a switch realStreamId is empty and the id passes unchanged, as
// does an id that no record has.
void AvSdkByVK::stopPushStream(const char* streamId, SdkCompletion done) {
    std::string target = Text(streamId);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [key, record] : streamInfo_) {
            if (record.streamId != target) continue;
            if (!record.realStreamId.empty()) target = record.realStreamId;
            record.streamId.clear();
            record.realStreamId.clear();
            // The loop has to end here: `target` may just have been replaced, and comparing
            // further records with the new value would be wrong.
            break;
        }
    }
    ADAPTER_LOG_INFO(kTag, kLogStopRealId, target.c_str());
    sdk_->stopPushStream(target.c_str(), std::move(done));
}

// ----- the join-live CDN switch

void AvSdkByVK::OnViewerPlay(const char* viewerId) {
    // An owned copy, since the completion below uses the id after the pushes have stopped, when
    // the caller's pointer may no longer be valid.
    const std::string viewer = Text(viewerId);
    // The exchange lets exactly one caller through when several viewers arrive together. That one
    // runs the switch; the others, and viewers who come while the flag stays up, are only saved,
    // with false.
    if (joinLive_.exchange(true)) {
        sdk_->saveSlave(viewer.c_str(), false);
        return;
    }
    // Re-arms the reopening, so that the next successful OnCompleteJoinLive may run it once. This
    // must come before the stop, whose completion may lead to that event.
    joinLiveDevSwitch_.store(false);
    sdk_->SetJoinActionFlag();
    // The viewer is saved with true only after the stops have been answered and the devices
    // closed. The result code is ignored, so a push that failed to stop does not hold the viewer
    // back.
    stopAllDevAndStream([this, viewer](int, const char*) { sdk_->saveSlave(viewer.c_str(), true); });
}

void AvSdkByVK::OnCompleteJoinLive(int result) {
    // A failed join changes neither flag, so a later successful completion can still reopen the
    // devices.
    if (result != 0) return;
    if (!joinLive_.exchange(true)) return;
    // Lets one completion per switch reopen the devices. A second success finds the flag already
    // up and returns, until OnViewerPlay lowers it for a new switch.
    if (joinLiveDevSwitch_.exchange(true)) return;
    openAllDevAndStream(nullptr);
}

void AvSdkByVK::stopAllDevAndStream(SdkCompletion done) {
    // This completion does the closing that belongs to no single record: the accompaniment and the
    // camera. It reads their state when it runs and not when the stop began, so something the
    // program closed in the meantime is not closed twice.
    auto join = WhenAllTask::Create([this, done = std::move(done)](int code, const std::string& text) {
        bool accompany;
        bool camera;
        std::string cameraId;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            accompany = accompanyOpen_;
            camera = cameraOpen_;
            cameraId = cameraInfo_.id;
        }
        // Goes to sdk_ directly. The adapter's own CloseAccompany and closeCamera would clear the
        // flags and the camera record, and openAllDevAndStream would then have nothing to reopen.
        if (accompany) sdk_->CloseAccompany();
        if (camera) sdk_->closeCamera(cameraId.c_str());
        if (done) done(code, text.c_str());
    });
    const auto records = StreamRecords();
    ADAPTER_LOG_INFO(kTag, kLogStopAll, static_cast<int>(records.size()));
    int count = 0;
    for (const auto& [key, record] : records) {
        const bool windowKind = record.type == StreamType_ScreenWnd || record.type == StreamType_WbssDoc;
        // A record that is not being pushed is skipped, with one exception: a window with a handle
        // still goes through the stop, even with an empty stream id, because closeStopped is what
        // closes it. So a screen region without a push is passed over, while window 4660 without a
        // push is handled.
        if (record.streamId.empty() && !(windowKind && record.hw != 0)) continue;
        ++count;
        // The lambda owns copies of the record and of the join, since the answer may come long
        // after this loop and its copy of the records are gone.
        sdk_->stopPushStream(record.streamId.c_str(), [this, record, join](int code, const char* text) {
            // The answer is moved to the program's media thread, or handled at once when there is
            // none. The text is copied into a string because the SDK's pointer need not outlive
            // its callback.
            RunOnAvThread([this, record, join, code, text = Text(text)] {
                closeStopped(record, code, text.c_str());
                // Reported after the close, so a result in the join means that this device has
                // already been dealt with and not just that its push ended.
                join->AddResult(code);
            });
        });
    }
    // The number of stops is known only now. Results may already have been added, because an
    // answer can arrive while the loop is still running.
    join->SetTotal(count);
}

void AvSdkByVK::closeStopped(const StreamDevInfo& record, int code, const char* text) {
    // A failed stop changes only the log level; the device is closed all the same.
    if (code != 0) {
        ADAPTER_LOG_ERROR(kTag, kLogCloseStopped, record.type, record.id.c_str(), record.streamId.c_str(), code, text);
    } else {
        ADAPTER_LOG_INFO(kTag, kLogCloseStopped, record.type, record.id.c_str(), record.streamId.c_str(), code, text);
    }
    switch (record.type) {
        // This is the microphone's record. The camera pushed with it is closed once, in the
        // completion of stopAllDevAndStream.
        case StreamType_Camera:
            sdk_->closeMic(record.id.c_str());
            break;
        case StreamType_ScreenWnd:
            sdk_->closeWindowShare(record.hw);
            break;
        case StreamType_WbssDoc:
            sdk_->closeWindow(record.hw);
            break;
        case StreamType_ScreenDesk:
        case StreamType_ScreenRegion:
            sdk_->closeScreenShare(record.id.c_str());
            break;
        case StreamType_Media: {
            // The position goes into the live record, so open-all restores it; a record removed meanwhile is skipped.
            const int position = sdk_->GetMediaFilePosition();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = streamInfo_.find(record.id);
                if (it != streamInfo_.end()) it->second.mediaPos = position;
            }
            // The file is closed only after its position has been read and stored above.
            sdk_->CloseMediaFile(record.id.c_str());
            break;
        }
        default:
            break;
    }
}

// Tells of a failed reopening twice: the caller's completion gets code 1, and the program's
// disconnect callback gets code 0 with the failure text, so there the text carries the news. The
// callback is copied out under the mutex and called without it.
void AvSdkByVK::failSwitch(const SdkCompletion& done) {
    if (done) done(1, "");
    if (SdkCompletion disconnect = DisconnectCallback()) disconnect(0, kTextSwitchFailed);
}

// Rebuilds everything from the records in a fixed order: accompaniment, camera, microphone, then
// the other sources. Each reopened source is added to a list, and pushing starts only when all of
// them are open. The records are left in place throughout, so the ids the program holds stay valid
// for stopping and closing.
void AvSdkByVK::openAllDevAndStream(SdkCompletion done) {
    bool accompany;
    bool camera;
    StreamDevInfo cam;
    std::string micId;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        accompany = accompanyOpen_;
        camera = cameraOpen_;
        cam = cameraInfo_;
        micId = micId_;
    }
    if (accompany) sdk_->OpenAccompany();
    ADAPTER_LOG_INFO(kTag, "%s", kLogOpenAll);
    if (camera) {
        // The camera's result is only logged, so the switch goes on without it; a microphone or a
        // share that cannot be opened fails the switch.
        const int r = sdk_->openCamera(cam.id.c_str(), cam.hw);
        ADAPTER_LOG_INFO(kTag, kLogOpenAllCamera, r);
        sdk_->setCameraCallBack(cam.id.c_str(), cam.outCb, cam.outUserData);
        sdk_->setCameraPreTreatmentCallBack(cam.id.c_str(), cam.preTrtCb, cam.preTrtUserData);
    }
    auto list = std::make_shared<PushList>();
    bool failed = false;
    const auto records = StreamRecords();
    for (const auto& [key, record] : records) {
        // The microphone's record is handled in a pass of its own, which puts the combined
        // microphone and camera push ahead of the others in the list.
        if (record.type != StreamType_Camera) continue;
        if (sdk_->openMic(micId.c_str()) != 0) {
            failed = true;
            break;
        }
        std::string ids = record.id;
        // Builds the same joined form that startPushStream accepts: "mic1" and "cam1" become
        // "mic1;cam1".
        if (camera) ids += ";" + cam.id;
        const int volume = GetMicVolume(micId.c_str());
        setMicVolume(micId.c_str(), volume);
        // Both parts are needed: the key finds the record again once the push has an id, and the
        // ids are what the SDK pushes. For this entry they differ when the camera is open.
        list->emplace_back(key, ids);
    }
    for (const auto& [key, record] : records) {
        int r = 0;
        switch (record.type) {
            case StreamType_ScreenDesk:
                // A whole desktop is reopened with an all-zero rectangle and a fixed 10 frames per
                // second; the record's own region and rate are not used.
                r = sdk_->openScreenShare(record.id.c_str(), 0, 0, 0, 0, 10);
                if (r == 0) sdk_->setScreenCallBack(record.id.c_str(), record.outCb, record.outUserData);
                break;
            case StreamType_ScreenWnd:
                r = sdk_->openWindowShare(record.hw, record.fps);
                // For a window record the id is the decimal handle, the same text under which
                // setWindowCallBack remembered the callback.
                if (r == 0) sdk_->setWindowCallBack(record.id.c_str(), record.outCb, record.outUserData);
                break;
            case StreamType_WbssDoc:
                r = sdk_->openWindow(record.hw, record.flag, record.fps);
                break;
            case StreamType_ScreenRegion:
                r = sdk_->openScreenShare(record.id.c_str(), record.region[0], record.region[1], record.region[2],
                                          record.region[3], record.fps);
                if (r == 0) sdk_->setScreenCallBack(record.id.c_str(), record.outCb, record.outUserData);
                break;
            case StreamType_Media: {
                r = sdk_->ShareMediaFile(record.id.c_str(), record.mediaFlag, record.mediaStatusCb,
                                         record.mediaStatusUserData);
                // Leaves only the switch; the non-zero result is then picked up by the common
                // check below.
                if (r != 0) break;
                int position;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    auto it = streamInfo_.find(key);
                    // The live record is preferred to the copy taken before the loop, because
                    // closeStopped writes the position there and may have done so later. If the
                    // program closed the file meanwhile, the copy's value is used.
                    position = it != streamInfo_.end() ? it->second.mediaPos : record.mediaPos;
                }
                sdk_->SetMediaFilePosition(record.id.c_str(), position);
                sdk_->setMediaFileVideoFrameCallBack(record.id.c_str(), record.outCb, record.outUserData);
                break;
            }
            case StreamType_Camera:
                // Inside a switch, continue moves the outer loop to the next record, so the
                // microphone is not added to the list a second time.
                continue;
            default:
                ADAPTER_LOG_INFO(kTag, "%s", kLogOpenAllOther);
                // A record of another kind is neither opened nor pushed, and it does not fail the
                // switch.
                continue;
        }
        if (r != 0) {
            failed = true;
            // This one stands outside the switch and ends the loop: the first source that cannot
            // be opened settles the result.
            break;
        }
        list->emplace_back(key, record.id);
    }
    // No push has started at this point, so a failure here leaves no stream half way through the
    // sequence.
    if (failed) {
        failSwitch(done);
        return;
    }
    asyncPushSeq(list, 0, std::move(done));
}

// Pushes one list entry and goes on to the next from inside its answer, so the pushes start
// strictly one after another. With two entries it runs for positions 0 and 1, and the call with
// position 2 equals the size and reports success. An empty list reports success at once.
void AvSdkByVK::asyncPushSeq(std::shared_ptr<PushList> list, size_t position, SdkCompletion finish) {
    if (position == list->size()) {
        if (finish) finish(0, "");
        return;
    }
    const std::string key = (*list)[position].first;
    const std::string ids = (*list)[position].second;
    // Lives on this call's stack and is read after startPushStream returns; the callback does not
    // capture it, since it may run when this frame is gone.
    char buffer[kStreamIdBuffer] = {};
    ADAPTER_LOG_INFO(kTag, kLogSeqStart, key.c_str());
    // The first answer moves the sequence on or ends it; later answers (8209 on a push that broke after it started)
    // change nothing.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    sdk_->startPushStream(ids.c_str(), static_cast<int>(ids.size()), buffer,
                          [this, list, position, finish, key, answered](int code, const char*) {
                              ADAPTER_LOG_INFO(kTag, kLogSeqStep, code, key.c_str());
                              if (answered->exchange(true)) return;
                              if (code != 0) {
                                  failSwitch(finish);
                                  return;
                              }
                              // The next call shares the same list, which the captured pointer
                              // keeps alive until the last answer. If the SDK answers inside
                              // startPushStream, this nests before the code below has run.
                              asyncPushSeq(list, position + 1, finish);
                          });
    // Taken only after the SDK call. An answer given inside that call may already have started the
    // next push, which locks the same mutex, and holding it across the call would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streamInfo_.find(key);
    // The new id goes into realStreamId and streamId stays as it was, because the program still
    // knows the stream by the old one and stopPushStream needs both to translate. The length is
    // bounded by the buffer in case the id fills it without a NUL.
    if (it != streamInfo_.end()) it->second.realStreamId = std::string(buffer, strnlen(buffer, sizeof buffer));
}

}  // namespace NS_VelkanliveSdk
