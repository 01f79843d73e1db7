// Publishing of the core-library engine: startPushStream and its twin check the devices and the user state, name the
// push with a key, apply for a stream at the back end, publish through the core library (meeting and join-live rooms)
// or the local engine, wait for the connection, report the stream and answer their caller exactly once; the stops end
// a push or cancel a start under way.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "avcore/AvCore.h"
#include "common/KeyValueStore.h"
#include "common/LibraryThreads.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "livecontrol/LiveControl.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"
#include "win/Clock.h"
#include "win/Guid.h"

namespace NS_VelkanliveSdk {

namespace {

#define TXT_START_ENTRY "sdk:%s rId:'%s'"
#define TXT_NO_DEVICE "sdk:startPushStream no device. list:'%s'"
#define TXT_FIND_INTER "start push stream find Inter ID:'%s'"
#define TXT_KEY "sdk:startPushStream k:'%s'"
#define TXT_SIZE_HEAD "sdk:startPushStream DeviceVideoOutputInfo"
// The three fps numbers are numerator, denominator and their whole quotient, as choosePushSize
// works them out: 30000 and 1001 print as fps:30000/1001/29.
#define TXT_SIZE_ENGINE " WxH:%dx%d fps:%d/%d/%d"
#define TXT_SIZE_AVCORE ". AVCoreVideoSize"
#define TXT_SIZE_WXH " WxH:%dx%d"
#define TXT_SIZE_SERVER ". NT_SVR WxH:%dx%d"
#define TXT_APPLY "####1####applyPushStream"
#define TXT_APPLY_RET "####2####sdk:applyPushStream ret get push stream. push:%d pull:%d ec:%d(%s)"
#define TXT_STOPPED_STATE "sdk:startPushStream userstate:0x%X sKey:'%s' state=%d"
#define TXT_STOPPED_REPLY "sdk:startPushStream stopped while its request was out. reply ec:%d(%s)"
#define TXT_STREAM_ADD "cb ui stream updated (add). idx:%d/%d T:%X '%s'/%d/'%s'"
// The first %s receives "Ex" or "In", which completes the word before "ternal".
#define TXT_CORE_PUBLISH "####3####sdk:startPushStream AVCore %sternal. type: 0x%X flag:%d sId:'%s'/%d"
#define TXT_INTERNAL "sdk:startPushStream no use internal device push stream"
#define TXT_CORE_CALL "*******5*******sdk:AVCORE::StartPublishExternal"
#define TXT_LOCAL_PUBLISH "sdk:startPushStream. pushType:%d psi:%d/'%s'/%d/'%s'"
#define TXT_LOCAL_STOPPED "sdk:startPushStream. m_mapStopStreamByKey['%s']=true"
#define TXT_PUBLISH_RET "####4####startPushStream avcore ret. avPush %s ec:%d."
#define TXT_CORE_RET "*******6*******sdk:AVCORE::StartPublishExternal ret"
#define TXT_ERROR_REPORT "sdk error report %s: %s (%s)"
#define TXT_CONNECTION "sdk:startPushStream local cb. ec:%d(%s)"
#define TXT_PUSH_FIGURES "startPush w:%d,h:%d,rate:%d,vfps:%d,afps:%d"
#define TXT_REPORT "####5####StartPush2"
#define TXT_REPORT_RET "####6####StartPush2 ret"
#define TXT_REPORT_REPLY "sdk:startPushStream svrApi.cb. st:%d(%s/%d) ec:%d(%s)"
#define TXT_SUCCESS "sdk:startPushStream success rId:%u sId:%d/'%s' sT:%d url:'%s'"
// The %lld needs a long long, so callers cast the int64_t limit; the fixed 0 passed when no thread
// starts is written 0LL for the same reason.
#define TXT_PUBLISH_TIMEOUT "sdk:startPushStream no publish result in %lld ms. sKey:'%s' sId:%d"
#define TXT_STOPPED_WORKER "sdk:startPushStream m_userState == NOTENTERLIVE_USERSTATE"
#define TXT_PUBLISH_CB "AVC handle Publish rId:%u sId:%u. ec:%d pushCb is %s"
#define TXT_PUBLISH_CB_TEXT "handle push updated %s. call pushCallback for [startPush]"
#define TXT_STOP_ARGS "sdk:stopPushStream userstate:0x%X sKey:'%s'"
#define TXT_STOP_NOT_STARTED "sdk:stopPushStream not start push stream. sId:'%s'"
#define TXT_STOP_OP_DOING "sdk:stopPushStream op doing stream. sId:'%s'"
#define TXT_STOP_TYPE "sdk:stopPushStream pushtype:0x%X state:0x%X"
#define TXT_STOP_LOCAL "Manager::Instance()->stopPushStream  pushtype:0x%X state:0x%X"
#define TXT_STOP_CORE "sdk:stopPushStream zg sId:'%s'"
#define TXT_STOP_REPLY "sdk:stopPushStream svrApi.cb avRet:%d ec:%d(%s)"
#define TXT_STOP_LOCK "sdk:stopPushStream lock. del+ sId:'%s' pusher size:%d"
#define TXT_STOP_DEL_BEGIN "sdk:stopPushStream. del+ sId:'%s' pusher size:%d"
#define TXT_STOP_DEL_END "sdk:stopPushStream. del- sId:'%s' pusher size:%d"
#define TXT_STOP_FAIL "sdk:stopPushStream av stop fail"
#define TXT_JOIN_LIVE "start join live. lm:%d/%d"

// A key comes to 38 characters: 32 hex digits, four dashes and two braces. With the closing zero
// it fills 39 bytes.
constexpr char kKeyFormat[] = "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}";
constexpr char kEntryStart[] = "startPushStream";
constexpr char kEntryTwin[] = "startPushStreamMergeSwiftLink";
constexpr char kTextNotInit[] = "sdk:startPushStream SDK not init.";
constexpr char kTextNotOpen[] = "not open device.";
constexpr char kTextVideoNotOpen[] = "current video device not open.";
constexpr char kTextAudioNotOpen[] = "current audio device not open.";
constexpr char kTextVideoPushing[] = "current video device pushing.";
constexpr char kTextAudioPushing[] = "current audio device pushing.";
constexpr char kTextNotAnchor[] = "current role is not anchor.";
constexpr char kTextStarting[] = "starting push now";
constexpr char kTextSameType[] = "not allow same type device";
constexpr char kTextUnknownType[] = "unknown device pushtype";
constexpr char kTextNotLogin[] = "not login IM";
constexpr char kTextNotEntered[] = "not enter live room";
constexpr char kTextPreset[] = "preset";
constexpr char kTextLocalFailed[] = "local push failed";
constexpr char kTextStoppedOutside[] = "local push failed,stopped by outside stopstream";
constexpr char kTextApiFailed[] = "push local api failed";
constexpr char kTextDisconnected[] = "stream disconnected";
constexpr char kTextInvalided[] = "stream invalided";
constexpr char kTextConnectFailed[] = "stream connect failed";
constexpr char kTextSuccess[] = " success";
constexpr char kTextSei[] = "&sei=true";
constexpr char kTextStopInvalid[] = "sdk:stopPushStream stream id invalid.";
constexpr char kTextStopNotInit[] = "sdk:stopPushStream SDK not init.";
constexpr char kTextStopOk[] = "stopPushStream ok";
constexpr char kTextStopFailed[] = "stop stream local failed";
constexpr char kEventStart[] = "startstream";
constexpr char kEventStop[] = "stopstream";
constexpr char kPublishTimeoutKey[] = "vksdk.publishResultTimeoutMs";
// Used when the setting above is absent, so a core publish gets 30 seconds to report its result
// before the start is failed.
constexpr int64_t kDefaultPublishTimeoutMs = 30000;
// Pause between a connection that came after a stop and the undoing of that push, passed by
// connectionStage to runPushWorker.
constexpr uint64_t kStoppedDelayMs = 200;

constexpr int kCodeNotInit = 8000;
constexpr int kCodeNotLogin = 8200;
constexpr int kCodeNotEntered = 8201;
constexpr int kCodeAlreadyPushing = 8202;
constexpr int kCodePushFailed = 8203;
constexpr int kCodeSameType = 8205;
constexpr int kCodeNotOpen = 8206;
constexpr int kCodeNotAnchor = 8207;
constexpr int kCodeBusy = 8208;
constexpr int kCodeDisconnected = 8209;
constexpr int kCodeConnectFailed = 8210;
constexpr int kCodeNoDevice = 8211;
constexpr int kCodeUnknownType = 8212;
constexpr int kCodeInvalided = 8213;
constexpr int kCodeNoStream = 8230;
constexpr int kCodeStopFailed = 8305;
constexpr int kCodeNotStarted = 9030;
// It has the same number as kCodeNoDevice but is not what the caller of a start sees:
// failureWorker has no case for it, so a failed core publish is answered with 8203.
constexpr int kCodePublishFailed = 8211;  // onPublish's code for a failed publish

// The three connection results that failureWorker answers with codes of their own; other non-zero
// results share 8203. The time-out of a core publish borrows kEngineConnectFailed.
constexpr int kEngineDisconnected = -5;
constexpr int kEngineInvalided = -3;
constexpr int kEngineConnectFailed = -2;

constexpr int kRoleAnchor = 1;
constexpr int kRoleNotAnchor = 2;
// The action sent with both the start and the stop report: join for an anchor while reqLM is set,
// plain push otherwise.
constexpr int kActionJoin = 4;
constexpr int kActionPush = 1;
constexpr int kAudioFps = 43;
// Values of lm: startJoinLive posts its message at 1, and a successful core push moves 1 on to 2.
constexpr int kJoinModeStarted = 1;
constexpr int kJoinModePushed = 2;
constexpr win::UINT kMsgJoinComplete = 1526;
constexpr win::UINT kMsgJoinStart = 1525;

// Back-end stream types of the user's push streams, and of the push request record.
constexpr int kPushStreamTypes[] = {2001, 3001, 4001, 6001, 9001, 9011};
constexpr int kPushRequestType = 7001;

// choosePushSize tests this mask before the screen and window bits, so one bit from it is enough
// to settle the apply type.
constexpr uint32_t kPushAV = E_PushCamera | E_PushMic | E_PushSpeaker;

// The 8202 texts of pushed kinds, in table order.
struct PushingText {
    // May hold several bits; a row matches when the new push shares at least one of them and
    // stateBit is set.
    uint32_t pushType;
    uint32_t stateBit;
    const char* text;
};
// Order matters: pushRefused answers with the first matching row, so a camera and microphone that
// are both being pushed already give the camera text.
constexpr PushingText kPushingTexts[] = {
    {E_PushCamera, STARTPUSHCAMERA_USERSTATE, "already in push camera"},
    {E_PushMic, STARTPUSHMIC_USERSTATE, "sdk:stopPushStream already in push Mic."},
    {E_PushSpeaker, STARTPUSHSPEAKER_USERSTATE, "sdk:stopPushStream already in push Speaker."},
    {E_PushScreen, STARTPUSHSCREEN_USERSTATE, "sdk:stopPushStream already in push Screen."},
    {E_PushWindow, STARTPUSHWINDOW_USERSTATE, "sdk:stopPushStream already in push Window."},
    {E_PushMediaFileStream | E_PushMediaAudio, STARTPUSHMEDIA_USERSTATE, "sdk:stopPushStream already in push Media."},
};

// Building a std::string from a null pointer is undefined, so text from callers and callbacks
// passes through here first and null becomes empty.
std::string TextOf(const char* text) { return text != nullptr ? text : ""; }

// The key of a new push: a new GUID in braces, upper case; empty when none can be made.
std::string MakeStreamKey() {
    // An empty key is not treated as an error by startPush: it is copied out and used like any
    // other, while stopPush refuses it.
    win::Guid guid;
    if (win::CoCreateGuid(&guid) != win::kGuidOk) return std::string();
    char text[64];
    std::snprintf(text, sizeof(text), kKeyFormat, guid.data1, guid.data2, guid.data3, guid.data4[0], guid.data4[1],
                  guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

// The ids of a ";"-separated list, empty ones left out.
std::vector<std::string> SplitIds(const std::string& list) {
    std::vector<std::string> ids = vklive::StringSplit(list, ";");
    // Splitting "a;;b;" leaves empty pieces; dropping them gives two ids, and a list of separators
    // alone ends up empty and is refused as having no device.
    std::erase(ids, std::string());
    return ids;
}

bool IsPushStreamType(int type) {
    return std::find(std::begin(kPushStreamTypes), std::end(kPushStreamTypes), type) != std::end(kPushStreamTypes);
}

// Gives 0 for a missing link or device, so the kinds of both sides can be combined with | when a
// push has just audio or just video.
uint32_t KindsOf(const VelkanLiveInternal::Link& link) {
    return link != nullptr && link->device != nullptr ? link->device->kindBits : 0;
}

}  // namespace

// The state of one start, shared by its stages and callbacks. Pending callbacks hold it by shared
// pointer and so keep it alive; the key map, the watch list and the local engine's callback hold
// weak ones. Request data is filled before the first asynchronous step, stream and road by
// publishStage.
struct VelkanLiveSDKImpl::PushStart {
    const char* entry = kEntryStart;
    std::vector<std::string> clientIds;
    // The same devices as clientIds after FindInterId; an id it does not know is carried over
    // unchanged.
    std::vector<std::string> engineIds;
    // First video and first audio device of the list; either may stay null, but not both once
    // pushRefused has passed the start.
    VelkanLiveInternal::Link video;
    VelkanLiveInternal::Link audio;
    // The size and bitrate stay at -1, and fps at 0, when neither the engine nor the device link
    // has figures; they then go into the report that way.
    int width = -1;
    int height = -1;
    int bitrate = -1;
    int fps = 0;
    uint32_t pushType = 0;
    uint64_t applyType = 0;
    int videoOutput = E_PushCamera;
    std::string key;
    // 0 for startPushStream, which makes its own key, and 1 for the twin, which is handed one. It
    // also travels in the start and stop reports.
    int tag = 0;
    // The back end's reply text, or "preset"; stoppedWorker uses it as the text of its answer.
    std::string applyText;
    // Null until publishStage sets it, so a start ended earlier has nothing to unlink or stop.
    std::shared_ptr<StreamInfoEx> stream;
    bool core = false;                   // the road of the publish (set by the publish stage)
    std::atomic<bool> published{false};  // a publish call was made and did not fail
    std::atomic<bool> replaced{false};   // a newer start took the key and answered this one

    // The caller's completion, called once whatever path ends the start.
    SdkCompletion done;
    // Mutable because complete is const: endPushStart works on a const start and still has to
    // answer it.
    mutable std::atomic<bool> completed{false};
    void complete(int code, const std::string& text) const {
        // The exchange lets one caller through even when two threads end the start together, such
        // as a time-out and a newer start of the same key. Later answers are dropped silently.
        if (completed.exchange(true)) return;
        if (done) done(code, text.c_str());
    }

    // The core road's wait for its publish result.
    std::mutex waitLock;
    win::TimedCondition waitSignal;
    // Written and read under waitLock; connectionStage sets it for success and failure alike,
    // since either one ends the wait.
    bool connectionSeen = false;
    bool abandoned = false;  // the SDK object goes: the wait ends without acting
};

// ---- Entry.

void VelkanLiveSDKImpl::startPushStream(const char* deviceIds, int count, char* streamKey, SdkCompletion done) {
    // Tag 0 makes startPush create the key and write it to streamKey.
    startPush(kEntryStart, deviceIds, count, streamKey, std::string(), 0, std::move(done));
}

void VelkanLiveSDKImpl::startPushStreamMergeSwiftLink(const char* deviceIds, int count, const char* streamKey,
                                                      SdkCompletion done) {
    // Tag 1 makes startPush use the given key, and with no output buffer nothing is written back.
    startPush(kEntryTwin, deviceIds, count, nullptr, TextOf(streamKey), 1, std::move(done));
}

// Runs the part before the first asynchronous step: refuse or accept, mark the start as under way,
// choose sizes, fix the key, then either publish on the preset stream or apply for one. From here
// on endPushStart, endReplacedStart or onReportReply answers the caller.
void VelkanLiveSDKImpl::startPush(const char* entryName, const char* deviceIds, int count, char* keyOut,
                                  const std::string& givenKey, int tag, SdkCompletion done) {
    const std::string room = roomTextId();
    ONAIR_LOGI(TXT_START_ENTRY, entryName, room.c_str());
    auto start = std::make_shared<PushStart>();
    start->entry = entryName;
    start->tag = tag;
    start->done = std::move(done);
    // A refused start has been answered already and leaves no trace: the starting bit is not set
    // and the caller's key buffer is not written.
    if (pushRefused(*start, deviceIds, count)) return;

    // Set before the key is claimed. From now on another start gets 8208 until the connection
    // succeeds, this start ends or a stop clears the bit.
    sdkState.set(STARTINGPUSH_USERSTATE);
    choosePushSize(*start);
    start->key = tag == 0 ? MakeStreamKey() : givenKey;
    // Copies the closing zero too, so the caller's buffer needs at least 39 bytes for a generated
    // key. It is written before the request goes out, which lets the caller stop the push by its
    // key while the start is still under way.
    if (keyOut != nullptr) std::memcpy(keyOut, start->key.c_str(), start->key.size() + 1);
    ONAIR_LOGI(TXT_KEY, start->key.c_str());
    claimPushKey(start);
    // A reused key may still carry the mark of an earlier stop, because stopPush sets it even when
    // it finds no stream. Left in place, it would end this start at its first check.
    setStopByKey(start->key, false);
    {
        std::lock_guard<std::mutex> lock(m_pushRequestLock);
        // Clears what an earlier apply left here; the preset road sends no request, so nothing
        // would overwrite the old record.
        m_pushRequest = PushRequest();
    }

    const uint32_t videoKinds = KindsOf(start->video);
    const uint32_t audioKinds = KindsOf(start->audio);
    // True when the camera bit is set and the publish bit is not; a device with both bits gives
    // camera|publish, which differs from kKindCamera, and goes on to apply.
    const bool previewCamera = (videoKinds & (kKindCamera | kKindPublish)) == kKindCamera;
    const bool plainMic =
        start->audio != nullptr && (audioKinds & (kKindMic | kKindCoreMic)) != 0 && (audioKinds & kKindPublish) == 0;
    // One such device is enough to take the preset stream and skip the request, whatever the other
    // side is.
    if (previewCamera || plainMic) {
        std::shared_ptr<StreamInfoEx> preset;
        {
            std::lock_guard<std::mutex> lock(m_presetPushLock);
            preset = m_presetPush;
        }
        // The preset is copied out under its lock and may be null; publishStage then ends the
        // start with 8230.
        publishStage(start, 0, kTextPreset, preset);
        return;
    }
    ONAIR_LOGI(TXT_APPLY);
    // The callback holds the start by shared pointer, which keeps it alive until the back end
    // answers.
    m_liveRequest->applyPushStream(room, start->applyType,
                                   [this, start](int code, const char* text, const std::vector<RequestStreamInfo>& push,
                                                 const std::vector<std::shared_ptr<PushStreamInfo>>& pull) {
                                       onApplyReply(start, code, text, push, pull);
                                   });
}

// Returns true once the start has been answered with a refusal. On false the start holds its ids,
// links and push type. The order of the checks decides which code a caller sees when several would
// apply, and no SDK state is changed here.
bool VelkanLiveSDKImpl::pushRefused(PushStart& start, const char* deviceIds, int count) {
    // Returns true so that each check can log, answer and leave in a single statement.
    const auto refuse = [&start](int code, const std::string& text) {
        ONAIR_LOGE("%s", text.c_str());
        start.complete(code, text);
        return true;
    };
    const std::string list = TextOf(deviceIds);
    start.clientIds = SplitIds(list);
    // The count is tested for being at least 1 and is not compared with the number of ids found in
    // the list.
    if (deviceIds == nullptr || count < 1 || start.clientIds.empty()) {
        char text[1200];
        // A list too long for the buffer is cut by snprintf, which still ends the text with a
        // zero.
        std::snprintf(text, sizeof(text), TXT_NO_DEVICE, list.c_str());
        return refuse(kCodeNoDevice, text);
    }
    if (!m_initSdk.load()) return refuse(kCodeNotInit, kTextNotInit);
    for (const std::string& clientId : start.clientIds) {
        std::string engineId = clientId;
        DeviceIdEntry entry;
        // When the lookup fails the client's id itself is searched in the device list, so both
        // forms of id are accepted.
        if (FindInterId(clientId, &entry)) {
            engineId = entry.strId;
            ONAIR_LOGI(TXT_FIND_INTER, engineId.c_str());
        }
        start.engineIds.push_back(engineId);
        // Taken anew for each id and after FindInterId, so the list lock is not held during that
        // lookup.
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        VelkanLiveInternal::Link link = VelkanLiveInternal::findByDevId(m_vtSDInfoList, engineId, 0);
        const uint32_t kinds = KindsOf(link);
        // The first match on each side wins. Further devices of that side are not linked here, but
        // their ids remain in engineIds for the same-type check.
        if (start.video == nullptr && VelkanLiveInternal::isVideoKind(kinds)) start.video = link;
        if (start.audio == nullptr && VelkanLiveInternal::isAudioKind(kinds)) start.audio = link;
    }
    if (start.video == nullptr && start.audio == nullptr) return refuse(kCodeNoDevice, kTextNotOpen);
    // The starting values let a missing side pass. The answers are collected under the lock and
    // acted on after it, so the caller's completion does not run with the device list locked.
    bool videoOpen = true, audioOpen = true, videoUsed = false, audioUsed = false;
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        if (start.video != nullptr) {
            videoOpen = VelkanLiveInternal::isOpened(start.video->device.get());
            videoUsed = VelkanLiveInternal::isUsed(start.video->stream.get());
        }
        if (start.audio != nullptr) {
            audioOpen = VelkanLiveInternal::isOpened(start.audio->device.get());
            audioUsed = VelkanLiveInternal::isUsed(start.audio->stream.get());
        }
    }
    if (!videoOpen) return refuse(kCodeNotOpen, kTextVideoNotOpen);
    if (!audioOpen) return refuse(kCodeNotOpen, kTextAudioNotOpen);
    if (videoUsed) return refuse(kCodeBusy, kTextVideoPushing);
    if (audioUsed) return refuse(kCodeBusy, kTextAudioPushing);
    // A viewer does not publish; a guest whose mic-link the anchor agreed to (LM set) publishes beside the anchor.
    if (m_role.load() == kRoleNotAnchor && LM.load() == 0) return refuse(kCodeNotAnchor, kTextNotAnchor);
    // The bit covers a start up to its connection. A stop clears it earlier, so a new start can
    // get past this line while a cancelled one still waits for a reply; claimPushKey deals with
    // two such starts that share a key.
    if (sdkState.has(STARTINGPUSH_USERSTATE)) return refuse(kCodeBusy, kTextStarting);
    // The local engine knows its devices by their engine ids: the client's ids would all count as one unknown type.
    if (hasSameTypeDevice(start.engineIds)) return refuse(kCodeSameType, kTextSameType);
    // A missing side adds 0, so the type holds the bits of the devices present; 0 in total means
    // that neither kind maps to a push type.
    start.pushType = static_cast<uint32_t>(VelkanLiveInternal::PushTypeOf(KindsOf(start.audio)) |
                                           VelkanLiveInternal::PushTypeOf(KindsOf(start.video)));
    if (start.pushType == 0) return refuse(kCodeUnknownType, kTextUnknownType);
    if (!sdkState.has(HADLOGIN_USERSTATE)) return refuse(kCodeNotLogin, kTextNotLogin);
    for (const PushingText& row : kPushingTexts) {
        if ((start.pushType & row.pushType) != 0 && sdkState.has(row.stateBit))
            return refuse(kCodeAlreadyPushing, row.text);
    }
    if (!sdkState.has(HADENTERLIVE_USERSTATE)) return refuse(kCodeNotEntered, kTextNotEntered);
    return false;
}

// Settles the apply type and the figures reported later. The local engine's figures come first,
// and the device link's replace them when both its width and its height differ. With the engine at
// 1280x720, a link of 1920x1080 takes over, while 1280x960 does not because the widths agree.
void VelkanLiveSDKImpl::choosePushSize(PushStart& start) {
    const uint32_t type = start.pushType;
    // Audio without video: the apply type depends on the business type, 0x80 for 0, 0x100 for 1
    // and 0 for other values.
    if ((type & kPushAV) != 0 && start.audio != nullptr && start.video == nullptr) {
        const int biz = m_bizType.load();
        start.applyType = biz == 0 ? 0x80 : (biz == 1 ? 0x100 : 0);
        start.videoOutput = E_PushCamera;
    } else if ((type & kPushAV) != 0) {
        // Reached with a video link and at least one camera, microphone or speaker bit. As this
        // comes before the screen test, a type holding both a microphone and a screen bit is
        // applied for as 2.
        start.applyType = 2;
        start.videoOutput = E_PushCamera;
    } else if ((type & E_PushScreen) != 0) {
        start.applyType = 4;
        start.videoOutput = E_PushScreen;
    } else if ((type & E_PushWindow) != 0) {
        start.applyType = 8;
        start.videoOutput = E_PushWindow;
    } else {
        // What remains once the camera, microphone, speaker, screen and window bits are ruled out.
        start.applyType = 0x10;
        start.videoOutput = E_PushMediaFileStream;
    }
    std::string line = TXT_SIZE_HEAD;
    char part[128];
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    // Without an engine the pointer is null and the size stays at -1x-1 unless the device link
    // supplies one.
    const LocalVideoInfo* info = engine ? engine->getVideoInfo(start.videoOutput) : nullptr;
    // A numerator of 0 means there is no usable rate, and the whole record is passed over, its
    // size included.
    if (info != nullptr && info->fpsNum != 0) {
        // A denominator of 0 would divide by zero, so the numerator alone is then the rate. The
        // division is whole: 30000/1001 gives 29.
        const int fps = info->fpsDen != 0 ? info->fpsNum / info->fpsDen : info->fpsNum;
        std::snprintf(part, sizeof(part), TXT_SIZE_ENGINE, info->width, info->height, info->fpsNum, info->fpsDen, fps);
        line += part;
        line += " use this";
        start.width = info->width;
        start.height = info->height;
        start.fps = fps;
        start.bitrate = info->kbps;
    } else {
        line += " is NULL and not use";
    }
    line += TXT_SIZE_AVCORE;
    int linkWidth = 0, linkHeight = 0;
    double linkFps = 0.0, linkKbps = 0.0;
    if (start.video != nullptr) {
        // The link's size is copied out under the list lock, so that width and height belong
        // together.
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        linkWidth = start.video->videoWidth;
        linkHeight = start.video->videoHeight;
        linkFps = start.video->captureFps.load();
        linkKbps = start.video->captureKbps.load();
    }
    if (linkWidth != 0 && linkHeight != 0) {
        std::snprintf(part, sizeof(part), TXT_SIZE_WXH, linkWidth, linkHeight);
        line += part;
        // After an engine without figures both sides are compared with -1, so a non-zero link size
        // always wins.
        if (linkWidth != start.width && linkHeight != start.height) {
            line += " use this";
            start.width = linkWidth;
            start.height = linkHeight;
            // The figures the core library last reported for the capture, truncated.
            start.fps = static_cast<int>(linkFps);
            start.bitrate = static_cast<int>(linkKbps);
        }
    } else {
        line += " WxH:-1x-1 and not use";
    }
    std::snprintf(part, sizeof(part), TXT_SIZE_SERVER, start.width, start.height);
    line += part;
    ONAIR_LOGI("%s", line.c_str());
}

// ---- Stop-by-key map.

bool VelkanLiveSDKImpl::pushStopped(const std::string& key) {
    // Having left the live room counts as a stop for every key, without touching the map.
    if (sdkState.has(NOTENTERLIVE_USERSTATE)) return true;
    std::lock_guard<std::mutex> lock(m_mapStopStreamByKeyLock);
    // Indexing adds a false entry for an unknown key, so this is a write and needs the lock. The
    // mark is left standing, unlike in publishLocally, which resets it.
    return m_mapStopStreamByKey[key];
}

void VelkanLiveSDKImpl::setStopByKey(const std::string& key, bool stop) {
    std::lock_guard<std::mutex> lock(m_mapStopStreamByKeyLock);
    m_mapStopStreamByKey[key] = stop;
}

void VelkanLiveSDKImpl::claimPushKey(const PushStartPtr& start) {
    PushStartPtr earlier;
    {
        std::lock_guard<std::mutex> lock(m_mapStopStreamByKeyLock);
        // Entries whose start is gone are dropped at each claim, which keeps the map from growing
        // with every generated key.
        std::erase_if(m_pushStartByKey, [](const auto& entry) { return entry.second.expired(); });
        // Swapping under the lock means that of two starts claiming one key, the second is sure to
        // see the first.
        earlier = std::exchange(m_pushStartByKey[start->key], start).lock();
    }
    // Runs after the lock is released: ending the earlier start calls its completion, and a caller
    // who stops a push in there needs the same lock in setStopByKey.
    if (earlier != nullptr && earlier != start) endReplacedStart(*earlier);
}

// Ends an unanswered start whose key has been taken. It does not go through endPushStart, because
// that would clear the starting bit, which by now belongs to the newer start.
void VelkanLiveSDKImpl::endReplacedStart(PushStart& earlier) {
    // Set before anything else, so that a reply or connection arriving meanwhile finds the flag
    // and does no further work for the old start.
    earlier.replaced.store(true);
    // A start that has been answered needs no ending; one that succeeded keeps its publish
    // running.
    if (earlier.completed.load()) return;
    // Its stored completion goes uncalled: the connection it waits for belongs to a publish stopped here.
    ClientListeners::PushCompletion dropped = m_listeners.takePushOf(earlier.key, &earlier);
    // The stream and the road are set before the publish is marked, so they are read only once it is.
    if (earlier.published.load()) {
        // Unlinking comes before the stop, so the devices are free of the old stream when the
        // newer start links them.
        unlinkStream(earlier.stream);
        stopPublishOfStart(earlier);
    }
    ONAIR_LOGE("sdk:%s ec:%d(%s) sKey:'%s'", earlier.entry, kCodePushFailed, kTextStoppedOutside, earlier.key.c_str());
    earlier.complete(kCodePushFailed, kTextStoppedOutside);
}

// ---- Apply and publish stages.

void VelkanLiveSDKImpl::onApplyReply(const PushStartPtr& start, int code, const char* text,
                                     const std::vector<RequestStreamInfo>& push,
                                     const std::vector<std::shared_ptr<PushStreamInfo>>& pull) {
    // The newer start has already answered the caller, so this late reply has nothing left to do.
    if (start->replaced.load()) return;
    const std::string replyText = TextOf(text);
    if (code == 0) {
        ONAIR_LOGI(TXT_APPLY_RET, static_cast<int>(push.size()), static_cast<int>(pull.size()), code,
                   replyText.c_str());
    } else {
        ONAIR_LOGE(TXT_APPLY_RET, static_cast<int>(push.size()), static_cast<int>(pull.size()), code,
                   replyText.c_str());
    }
    // A stop that came while the request was out found no stream to stop and left its mark, which
    // takes effect here. Nothing is published yet, hence the false for stopPublish.
    if (pushStopped(start->key)) {
        ONAIR_LOGI(TXT_STOPPED_STATE, sdkState.get(), start->key.c_str(), 1);
        ONAIR_LOGI(TXT_STOPPED_REPLY, code, replyText.c_str());
        endPushStart(*start, false, kCodePushFailed, kTextStoppedOutside);
        return;
    }
    ILiveRoomEvent* event = m_listeners.roomEvent();
    // The reply also lists streams to pull; the room listener hears of them before the own publish
    // begins, whether or not that publish succeeds later.
    if (code == 0 && event != nullptr && !pull.empty()) {
        std::vector<RoomStreamInfo> infos;
        for (const auto& stream : pull) {
            // The user's own streams are left out, so the listener is not told to pull what this
            // client pushes.
            if (stream == nullptr || stream->uid == m_userId) continue;
            infos.push_back(ToRoomStream(*stream));
            const RoomStreamInfo& info = infos.back();
            ONAIR_LOGI(TXT_STREAM_ADD, static_cast<int>(infos.size()) - 1, static_cast<int>(pull.size()),
                       static_cast<unsigned>(info.streamtype), info.streamId, info.nStreamId, info.userId);
        }
        if (!infos.empty()) {
            const std::string room = roomTextId();
            // The array belongs to this call, so its elements go out of existence when the
            // function moves on.
            event->OnStreamUpdated(ROOM_STREAM_ADDED, room.c_str(), infos.data(), static_cast<int>(infos.size()));
        }
    }
    std::shared_ptr<StreamInfoEx> stream;
    if (code == 0) {
        // Points into the reply, so its fields are copied into a stream of our own before the
        // callback returns. With several matching entries the last one counts.
        const RequestStreamInfo* candidate = nullptr;
        for (const RequestStreamInfo& item : push) {
            if (IsPushStreamType(item.streamType)) {
                candidate = &item;
            } else if (item.streamType == kPushRequestType) {
                // This type is a record and not a stream to publish on: it is stored for later and
                // does not become the candidate.
                std::lock_guard<std::mutex> lock(m_pushRequestLock);
                m_pushRequest.streamKey = item.streamName;
                m_pushRequest.deviceList = item.url;
            }
        }
        stream = std::make_shared<StreamInfoEx>();
        if (candidate != nullptr) {
            stream->url = candidate->url;
            stream->streamName = candidate->streamName;
            stream->streamId = static_cast<int>(candidate->streamId);
            stream->streamType = candidate->streamType;
            stream->di_v2 = candidate->di;
            stream->encrypt = candidate->encrypt;
        }
        stream->streamKey = start->key;
    }
    publishStage(start, code, replyText, stream);
}

// Links devices and stream, stores the completion for the connection result, and then publishes on
// one of two roads. The order matters because the result may come while the publish call is still
// running, and by then the links, the completion and the published mark must be in place.
void VelkanLiveSDKImpl::publishStage(const PushStartPtr& start, int code, const std::string& text,
                                     const std::shared_ptr<StreamInfoEx>& stream) {
    if (code != 0) {
        endPushStart(*start, false, code, text);
        return;
    }
    // Of the two callers the preset one can bring a null stream, since onApplyReply builds a
    // stream whenever the code is 0.
    if (stream == nullptr) {
        endPushStart(*start, false, kCodeNoStream, text);
        return;
    }
    // Stored before published is marked, because endReplacedStart reads the stream once it sees
    // that mark.
    start->stream = stream;
    start->applyText = text;
    // Needed for the preset stream, which does not pass through onApplyReply. onPublish finds the
    // waiting completion through this key.
    stream->streamKey = start->key;
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        // Links the devices to the stream before publishing; onPublish searches these links to get
        // from a stream number to its key.
        VelkanLiveInternal::doUsing(start->video, stream);
        VelkanLiveInternal::doUsing(start->audio, stream);
    }
    // Stored under the key with the start's address as owner, so takePushOf hands it back to this
    // start and not to another with the same key. It also keeps the start alive while the
    // connection is pending.
    m_listeners.storePush(
        start->key, [this, start](int result, std::string resultText) { connectionStage(start, result, resultText); },
        start.get());
    // Remembers that this push was made for a join; sendStopReport later drops the join request
    // because of it.
    if (reqLM.load()) m_joinActionPush.store(true);
    // Decided once and kept in both the start and the stream, so that a later stop takes the road
    // the publish took even if the room state has changed since.
    start->core = coreRoadActive();
    stream->coreRoad.store(start->core);
    // Marked before the call: the engine may report the connection before the call returns. The devices stay linked
    // from above (linking them again after the call could bind a start that has already failed).
    start->published.store(true);
    stream->pushedKinds |= KindsOf(start->video) | KindsOf(start->audio);
    int result = 0;
    if (start->core) {
        result = publishOnCore(start);
    } else {
        bool stopped = false;
        result = publishLocally(start, &stopped);
        // publishLocally has already ended the start, so neither the result nor the error path
        // below applies.
        if (stopped) return;
    }
    if (result == 0) {
        ONAIR_LOGI(TXT_PUBLISH_RET, "success", result);
    } else {
        ONAIR_LOGE(TXT_PUBLISH_RET, "failed", result);
    }
    ONAIR_LOGI(TXT_CORE_RET);
    if (result != 0) {
        // No publish is running after a failed call, so the mark is withdrawn and a newer start
        // will not try to stop one.
        start->published.store(false);
        // Taken out so that a late connection event finds nothing to call for a start that has
        // failed.
        ClientListeners::PushCompletion dropped = m_listeners.takePushOf(start->key, start.get());
        endPushStart(*start, false, kCodePushFailed, kTextLocalFailed);
        return;
    }
    // The core road alone is timed; a local push relies on the engine's own connection event.
    if (start->core) watchPublish(start);
}

// Returns 0 when the core library accepted the publish; its result then arrives through onPublish.
// Any other value makes publishStage end the start with 8203.
int VelkanLiveSDKImpl::publishOnCore(const PushStartPtr& start) {
    const StreamInfoEx& stream = *start->stream;
    const uint32_t kinds = KindsOf(start->video) | KindsOf(start->audio);
    m_micLinkNumber.store(1);
    ONAIR_LOGI(TXT_CORE_PUBLISH, (kinds & kKindPublish) != 0 ? "Ex" : "In", kinds, m_micLinkNumber.load(),
               stream.streamName.c_str(), stream.streamId);
    // The core road needs a publish kind on at least one of the two devices; without it the call
    // is not made and -1 reports the failure.
    if ((kinds & kKindPublish) == 0) {
        ONAIR_LOGE(TXT_INTERNAL);
        return -1;
    }
    speakerCheck();
    // The core library takes "audio;video"; a push without audio names its video after the separator.
    std::string ids = start->audio != nullptr && start->audio->device != nullptr ? start->audio->device->idText : "";
    // With audio "a1" and video "v1" the text is "a1;v1", with video alone ";v1" and with audio
    // alone "a1".
    if (start->video != nullptr && start->video->device != nullptr) ids += ";" + start->video->device->idText;
    ONAIR_LOGI(TXT_CORE_CALL);
    // The name stream refers to this same object, so the call below sees the longer address. The
    // order of these lines therefore matters.
    start->stream->url += kTextSei;
    start->stream->micLinkMark = m_micLinkNumber.load();
    const int result =
        VKL::AVCORE::StartPublishExternal(static_cast<uint32_t>(stream.streamId), static_cast<int>(kinds), ids.c_str(),
                                          m_micLinkNumber.load(), stream.url.c_str());
    if (result != 0)
        ONAIR_LOGE(TXT_ERROR_REPORT, "220040", "push to media server failed", "push to media server failed");
    return result;
}

// Sets *stopped when a stop was waiting for the key. The start has then been ended here, and the
// returned 0 does not mean that a publish began.
int VelkanLiveSDKImpl::publishLocally(const PushStartPtr& start, bool* stopped) {
    StreamInfoEx& stream = *start->stream;
    ONAIR_LOGI(TXT_LOCAL_PUBLISH, static_cast<int>(start->pushType), stream.streamType, stream.streamName.c_str(),
               stream.streamId, stream.url.c_str());
    bool stop = false;
    {
        std::lock_guard<std::mutex> lock(m_mapStopStreamByKeyLock);
        // The mark is read and reset under one lock, so a stop is consumed by a single start of
        // the key.
        bool& value = m_mapStopStreamByKey[start->key];
        stop = value;
        if (stop) value = false;
    }
    if (stop) {
        *stopped = true;
        // The completion stored by publishStage goes first, because no connection will follow for
        // this start.
        ClientListeners::PushCompletion dropped = m_listeners.takePushOf(start->key, start.get());
        ONAIR_LOGI(TXT_LOCAL_STOPPED, start->key.c_str());
        endPushStart(*start, false, kCodePushFailed, kTextStoppedOutside);
        return 0;
    }
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    // Publishing locally without an engine counts as a failed publish, so the caller gets 8203.
    if (!engine) return -1;
    // Set before startPush, so the engine knows the setting when it begins this push type.
    engine->setEncrypt(static_cast<int>(start->pushType), stream.encrypt != 0);
    stream.micLinkMark = m_micLinkNumber.load();
    // Each start's connection events reach its own connection stage, once; never that of a newer start of the key.
    const std::string key = start->key;
    // Weak, so a callback the engine keeps for long does not hold the start in memory; the stored
    // completion does that until it is taken.
    const std::weak_ptr<PushStart> owner = start;
    const int result = engine->startPush(
        static_cast<int>(start->pushType), stream.url.c_str(), [this, key, owner](int code, const char* text) {
            const PushStartPtr self = owner.lock();
            if (self == nullptr) return;
            // The first event takes the completion and runs connectionStage. Later events find it
            // empty and do nothing.
            ClientListeners::PushCompletion fn = m_listeners.takePushOf(key, self.get());
            if (fn) fn(code, TextOf(text));
        });
    if (result != 0) ONAIR_LOGE(TXT_ERROR_REPORT, "210050", "push to cdn server failed", "push to cdn server failed");
    return result;
}

// Waits on a library thread for the publish result and fails the start when none comes in time. A
// result and a time-out may meet; taking the stored completion decides between them. If no thread
// can be started the event is logged and the publish goes on without a time limit.
void VelkanLiveSDKImpl::watchPublish(const PushStartPtr& start) {
    const int64_t limit = VKLIVE_COMMON::Settings().GetInt(kPublishTimeoutKey, kDefaultPublishTimeoutMs);
    // Registered before the thread starts, so abandonPublishWatches can reach the wait from its
    // first moment.
    keepAbandonable(start);
    const auto watch = [this, start, limit] {
        // The lock is held through the time-out's handling, so the object's destructor waits for it.
        std::unique_lock<std::mutex> lock(start->waitLock);
        // A negative setting is raised to 0, since as an unsigned number it would become an
        // enormous wait. True means the result came or the SDK object is going away; false means
        // the time ran out.
        if (start->waitSignal.WaitFor(lock, static_cast<uint64_t>(std::max<int64_t>(limit, 0)),
                                      [&] { return start->connectionSeen || start->abandoned; }))
            return;
        // Whoever takes the stored completion first (the publish result or this wait) ends the start.
        ClientListeners::PushCompletion fn = m_listeners.takePushOf(start->key, start.get());
        // An empty function means the publish result got there first and handles the start itself.
        if (!fn) return;
        ONAIR_LOGE(TXT_PUBLISH_TIMEOUT, static_cast<long long>(limit), start->key.c_str(), start->stream->streamId);
        // Called directly and not through the completion: that would enter connectionStage, which
        // locks waitLock, already held here. The code -2 reaches the caller as 8210.
        failureWorker(start, kEngineConnectFailed);
    };
    if (!VKLIVE_COMMON::LibraryThreads().Start(watch)) ONAIR_LOGE(TXT_PUBLISH_TIMEOUT, 0LL, start->key.c_str(), -1);
}

// Lists a start for abandonPublishWatches. A start may be listed twice, by its watch and by a
// worker, which does no harm as the flag is merely set again.
void VelkanLiveSDKImpl::keepAbandonable(const PushStartPtr& start) {
    std::lock_guard<std::mutex> lock(m_publishWatchLock);
    std::erase_if(m_publishWatches, [](const std::weak_ptr<PushStart>& watch) { return watch.expired(); });
    m_publishWatches.push_back(start);
}

// Runs work on a library thread with waitLock held, after an optional delay, and skips it once the
// SDK object is going away. The work must not lock waitLock itself, because std::mutex cannot be
// locked twice by one thread.
void VelkanLiveSDKImpl::runPushWorker(const PushStartPtr& start, uint64_t delayMs, std::function<void()> work) {
    keepAbandonable(start);
    auto task = [start, delayMs, work = std::move(work)] {
        std::unique_lock<std::mutex> lock(start->waitLock);
        // The delay ends early for abandonment alone; a connection that has been seen does not
        // shorten it.
        if (delayMs > 0) start->waitSignal.WaitFor(lock, delayMs, [&] { return start->abandoned; });
        if (start->abandoned) return;
        work();
    };
    // Without a thread the task, delay included, runs on the calling thread. For that reason
    // connectionStage releases waitLock before it comes here.
    if (!VKLIVE_COMMON::LibraryThreads().Start(task)) task();
}

void VelkanLiveSDKImpl::abandonPublishWatches() {
    std::vector<std::weak_ptr<PushStart>> watches;
    {
        std::lock_guard<std::mutex> lock(m_publishWatchLock);
        // The list is emptied into a local one so that its lock is free during the waits below: a
        // worker may be answering a caller who starts a new push, and that push registers itself
        // under this lock.
        watches.swap(m_publishWatches);
    }
    for (const auto& weak : watches) {
        PushStartPtr start = weak.lock();
        if (!start) continue;
        {
            // Waits until a worker that is already running has finished. One that gets the lock
            // afterwards sees the flag and leaves without using the SDK object.
            std::lock_guard<std::mutex> lock(start->waitLock);
            start->abandoned = true;
        }
        start->waitSignal.NotifyAll();
    }
}

// ---- Connection and report stages.

void VelkanLiveSDKImpl::connectionStage(const PushStartPtr& start, int code, const std::string& text) {
    // Both roads arrive here through the stored completion, which can be taken once, so this stage
    // runs at most once for a start.
    if (start->replaced.load()) return;
    {
        std::lock_guard<std::mutex> lock(start->waitLock);
        // Set under the lock the wait uses, so the signal cannot slip between the wait's test and
        // its sleep.
        start->connectionSeen = true;
    }
    start->waitSignal.NotifyAll();
    if (code != 0) {
        ONAIR_LOGE(TXT_CONNECTION, code, text.c_str());
        // Stopping the publish and answering the caller move to a worker, off the thread that
        // delivered the event, provided a thread can be started.
        runPushWorker(start, 0, [this, start, code] { failureWorker(start, code); });
        return;
    }
    ONAIR_LOGI(TXT_CONNECTION, code, text.c_str());
    // The connection stands, so another device may begin its own start while this one is still
    // being reported.
    sdkState.clear(STARTINGPUSH_USERSTATE);
    PushStreamItem element;
    element.streamName = start->stream->streamName;
    element.streamType = start->stream->streamType;
    element.videoWidth = start->width;
    element.videoHeight = start->height;
    // Set for a microphone; a push with speaker sound alone reports 0 here and for afps.
    element.audio = (start->pushType & E_PushMic) != 0 ? 1 : 0;
    element.mp = start->core ? 1 : 0;
    element.tag = start->tag;
    element.rate = start->bitrate;
    element.vfps = start->fps;
    element.afps = (start->pushType & E_PushMic) != 0 ? kAudioFps : 0;
    m_pushWidth.store(element.videoWidth);
    m_pushHeight.store(element.videoHeight);
    ONAIR_LOGI(TXT_PUSH_FIGURES, element.videoWidth, element.videoHeight, element.rate, element.vfps, element.afps);
    // A stop during the connecting phase found no push in use. The publish now runs, so it is
    // undone after 200 ms by stoppedWorker instead of being reported.
    if (pushStopped(start->key)) {
        runPushWorker(start, kStoppedDelayMs, [this, start] { stoppedWorker(start); });
        return;
    }
    ONAIR_LOGW(TXT_REPORT);
    const int action = m_role.load() == kRoleAnchor && reqLM.load() ? kActionJoin : kActionPush;
    // Success is not answered yet: the caller hears of it once the back end has accepted this
    // report.
    m_liveRequest->StartPush2(roomTextId(), {element}, action, [this, start](int result, const char* resultText) {
        onReportReply(start, result, resultText);
    });
}

// Last stage of a start. Code 0 turns it into a running push: name listed, state bits set, devices
// in use, caller answered. A stop, a newer start or a refusal by the back end undoes what was
// built up before.
void VelkanLiveSDKImpl::onReportReply(const PushStartPtr& start, int code, const char* text) {
    const std::string replyText = TextOf(text);
    const StreamInfoEx& stream = *start->stream;
    ONAIR_LOGW(TXT_REPORT_RET);
    if (start->replaced.load()) {
        // Ended when a newer start took the key: a report the back end took is withdrawn as a stop would.
        if (code == 0) sendStopReport(stream.streamName, start->tag, 0);
        return;
    }
    if (code == 0) {
        ONAIR_LOGI(TXT_REPORT_REPLY, stream.streamType, stream.streamName.c_str(), stream.streamId, code,
                   replyText.c_str());
    } else {
        ONAIR_LOGE(TXT_REPORT_REPLY, stream.streamType, stream.streamName.c_str(), stream.streamId, code,
                   replyText.c_str());
    }
    if (pushStopped(start->key)) {
        ONAIR_LOGI(TXT_STOPPED_STATE, sdkState.get(), start->key.c_str(), 1);
        ONAIR_LOGI(TXT_STOPPED_REPLY, code, replyText.c_str());
        // The back end took the report: it is withdrawn as a stop would.
        if (code == 0) sendStopReport(stream.streamName, start->tag, 0);
        // Here the publish is running, so unlike in onApplyReply it has to be stopped as well,
        // hence the true.
        endPushStart(*start, true, kCodePushFailed, kTextStoppedOutside);
        return;
    }
    if (code != 0) {
        // The back end's own code and text go to the caller unchanged, and the publish is stopped
        // because the back end does not count it.
        endPushStart(*start, true, code, replyText);
        return;
    }
    sdkState.clear(STARTINGPUSH_USERSTATE);
    {
        std::lock_guard<std::mutex> lock(m_pusherListLock);
        // Added after acceptance and removed by stopPush, so starts that failed do not show up in
        // the list.
        m_pusherList.push_back(stream.streamName);
    }
    start->stream->streamNameDigest = vklive::md5Hex(stream.streamName);
    // The bits first: once the links are in use a stop may find the push, and its clearing must come after them.
    sdkState.applyPushTypes(start->pushType, true);
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        // Marks the links as in use; from here stopPush can find the push by its key and needs no
        // stop mark to end it.
        VelkanLiveInternal::use(start->video, start->stream);
        VelkanLiveInternal::use(start->audio, start->stream);
    }
    const uint32_t roomId = m_roomId.load();
    std::string done = kTextSuccess;
    if (m_env.load() != 0) {
        // Cuts the address at its query: "base?x=1" with stream 7 in room 9 gives "base  sId:7
        // rId:9". Without a question mark the whole address is kept, as find then returns npos.
        done = stream.url.substr(0, stream.url.find('?')) + "  sId:" + std::to_string(stream.streamId) +
               "  rId:" + std::to_string(roomId);
    }
    start->complete(0, done);
    if (start->core) {
        int expected = kJoinModeStarted;
        // Moves lm from 1 to 2 in one step and leaves other values alone, so a change made
        // meanwhile by another thread is not overwritten.
        lm.compare_exchange_strong(expected, kJoinModePushed);
    }
    postThreadMessage(this, kMsgJoinComplete, 0, 0);
    if (m_downFlag.load() == 0) reportNetworkEvent(kEventStart, stream.streamName);
    ONAIR_LOGI(TXT_SUCCESS, roomId, stream.streamId, stream.streamName.c_str(), stream.streamType, stream.url.c_str());
}

// Translates a connection result into the caller's code: -5 gives 8209, -3 gives 8213, -2 gives
// 8210 and the rest 8203. The 8211 that onPublish passes on is among the rest.
void VelkanLiveSDKImpl::failureWorker(const PushStartPtr& start, int code) {
    if (start->replaced.load()) return;
    switch (code) {
        case kEngineDisconnected: {
            // The disconnect listener is told for pushes with a camera or microphone bit, before
            // the start's own completion; other pushes answer through the completion alone.
            if ((start->pushType & (E_PushCamera | E_PushMic)) != 0) {
                SdkCompletion listener = m_listeners.disconnect();
                if (listener) listener(kCodeDisconnected, kTextDisconnected);
            }
            endPushStart(*start, true, kCodeDisconnected, kTextDisconnected);
            return;
        }
        case kEngineInvalided:
            endPushStart(*start, true, kCodeInvalided, kTextInvalided);
            return;
        case kEngineConnectFailed:
            endPushStart(*start, true, kCodeConnectFailed, kTextConnectFailed);
            return;
        default:
            endPushStart(*start, true, kCodePushFailed, kTextApiFailed);
            return;
    }
}

void VelkanLiveSDKImpl::stoppedWorker(const PushStartPtr& start) {
    if (start->replaced.load()) return;
    ONAIR_LOGW(TXT_STOPPED_WORKER);
    // The text is that of the apply reply, or "preset", while the code says that the push failed.
    endPushStart(*start, true, kCodePushFailed, start->applyText);
}

// Common end of a failed start: unlink the devices, stop a publish that was made, clear the bits,
// then answer. The answer comes last so that a caller who starts again inside the completion meets
// neither the starting bit nor the old links.
void VelkanLiveSDKImpl::endPushStart(const PushStart& start, bool stopPublish, int code, const std::string& text) {
    unlinkStream(start.stream);
    // Both conditions are needed: stages before the publish pass false, and later ones may find
    // that the publish call had failed.
    if (stopPublish && start.published.load()) stopPublishOfStart(start);
    sdkState.applyPushTypes(start.pushType, false);
    sdkState.clear(STARTINGPUSH_USERSTATE);
    if (code != 0) ONAIR_LOGE("sdk:%s ec:%d(%s) sKey:'%s'", start.entry, code, text.c_str(), start.key.c_str());
    start.complete(code, text);
}

// Uses the road recorded in the start. The core library knows a push by its stream number, the
// local engine by push type and stream name.
void VelkanLiveSDKImpl::stopPublishOfStart(const PushStart& start) {
    if (start.stream == nullptr) return;
    if (start.core) {
        ONAIR_LOGI(TXT_STOP_CORE, start.key.c_str());
        VKL::AVCORE::StopPublish(static_cast<uint32_t>(start.stream->streamId));
        return;
    }
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (engine) engine->stopPush(static_cast<int>(start.pushType), start.stream->streamName.c_str());
}

void VelkanLiveSDKImpl::unlinkStream(const std::shared_ptr<StreamInfoEx>& stream) {
    // A start that ends before publishStage has no stream, which makes this call a plain no-op.
    if (stream == nullptr) return;
    std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
    VelkanLiveInternal::unbindStream(m_vtSDInfoList, stream);
}

// ---- The core library's publish result.

void VelkanLiveSDKImpl::onPublish(uint32_t roomId, uint32_t streamId, int errorCode) {
    // The core library names a stream by number, while completions are stored by key, so the
    // device links serve to translate. A result for a stream that is no longer linked leaves the
    // key empty and is dropped.
    std::string key;
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        VelkanLiveInternal::Link link =
            VelkanLiveInternal::findByStreamNumber(m_vtSDInfoList, static_cast<int>(streamId), 0);
        if (link != nullptr && link->stream != nullptr) key = link->stream->streamKey;
    }
    // The completion runs after the list lock is released, because a failure can lead to
    // unlinkStream on this same thread, which takes that lock.
    ClientListeners::PushCompletion fn = key.empty() ? nullptr : m_listeners.takePush(key);
    ONAIR_LOGI(TXT_PUBLISH_CB, roomId, streamId, errorCode, fn ? "ok" : "null");
    // Empty when the time-out or an earlier result has taken the completion already.
    if (!fn) return;
    char text[128];
    std::snprintf(text, sizeof(text), TXT_PUBLISH_CB_TEXT, errorCode != 0 ? "failed" : "success");
    ONAIR_LOGD("%s", text);
    fn(errorCode != 0 ? kCodePublishFailed : 0, text);
}

// ---- Stops.

int VelkanLiveSDKImpl::stopPushStream(const char* streamId, SdkCompletion done) {
    // Tag 0 also lets the stop send its network event, which a stop by message does not.
    return stopPush(streamId, 0, std::move(done));
}

int VelkanLiveSDKImpl::stopPushStreamByMessage(const char* streamKey, SdkCompletion done) {
    return stopPush(streamKey, 1, std::move(done));
}

// Stops a push by its key. The return value is 0 on each path; the outcome is given through done.
// A push in use is stopped here at once, while a start still under way is ended by its own next
// stage, which sees the mark set first.
int VelkanLiveSDKImpl::stopPush(const char* streamKey, int tag, SdkCompletion done) {
    const std::string key = TextOf(streamKey);
    // Done before any check, so that the mark stands even when the lines below answer 9030 for a
    // start whose stream is not in use yet.
    setStopByKey(key, true);
    const auto answer = [&done](int code, const std::string& text) {
        if (code != 0) ONAIR_LOGE("%s", text.c_str());
        if (done) done(code, text.c_str());
        return 0;
    };
    if (key.empty()) return answer(-1, kTextStopInvalid);
    ONAIR_LOGI(TXT_STOP_ARGS, sdkState.get(), key.c_str());
    if (!m_initSdk.load()) return answer(kCodeNotInit, kTextStopNotInit);
    // Frees the way for a new start without waiting for the cancelled one to notice its mark.
    sdkState.clear(STARTINGPUSH_USERSTATE);

    VelkanLiveInternal::Link link;
    std::shared_ptr<StreamInfoEx> stream;
    int pushType = 0;
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        link = VelkanLiveInternal::findByStreamId(m_vtSDInfoList, key, 0);
        if (link != nullptr && VelkanLiveInternal::isOpened(link->device.get()) &&
            VelkanLiveInternal::isUsed(link->stream.get())) {
            // An operation already under way is logged and does not hold this stop back.
            if ((link->flags.load() & StreamDeviceInfo::kOpDoing) != 0) ONAIR_LOGW(TXT_STOP_OP_DOING, key.c_str());
            VelkanLiveInternal::setOpDoing(link);
            stream = link->stream;
            // Worked out while the links still exist, since unbindStream below removes what it is
            // derived from.
            pushType = VelkanLiveInternal::getStreamPushType(m_vtSDInfoList, stream);
        }
    }
    // Answered outside the device-list lock: the caller's completion may open or close devices.
    if (stream == nullptr) {
        char text[512];
        std::snprintf(text, sizeof(text), TXT_STOP_NOT_STARTED, key.c_str());
        return answer(kCodeNotStarted, text);
    }
    ONAIR_LOGI(TXT_STOP_TYPE, static_cast<unsigned>(pushType), sdkState.get());
    int result = 0;
    // The road is read from the stream, as chosen at publish time, and not asked for again.
    if (stream->coreRoad.load()) {
        ONAIR_LOGI(TXT_STOP_CORE, key.c_str());
        result = VKL::AVCORE::StopPublish(static_cast<uint32_t>(stream->streamId));
    } else {
        std::shared_ptr<LiveControl> engine = GetLiveControl();
        // With no engine the result is -1, which ends in 8305 after the clean-up below has still
        // been done.
        result = engine ? engine->stopPush(pushType, stream->streamName.c_str()) : -1;
        ONAIR_LOGI(TXT_STOP_LOCAL, static_cast<unsigned>(pushType), sdkState.get());
    }
    // Cleared whatever the result, so a failed stop does not block the next push of the same kind
    // with 8202.
    sdkState.applyPushTypes(static_cast<uint32_t>(pushType), false);
    // The back end is told even after a failed local stop; the result goes along for the log of
    // the reply.
    sendStopReport(stream->streamName, tag, result);
    {
        int size = 0;
        {
            // In a scope of its own, because the lock is taken again a few lines down and
            // std::mutex cannot be locked twice by one thread.
            std::lock_guard<std::mutex> lock(m_pusherListLock);
            size = static_cast<int>(m_pusherList.size());
        }
        ONAIR_LOGD(TXT_STOP_LOCK, key.c_str(), size);
        std::lock_guard<std::mutex> lock(m_pusherListLock);
        ONAIR_LOGD(TXT_STOP_DEL_BEGIN, key.c_str(), static_cast<int>(m_pusherList.size()));
        auto it = std::find(m_pusherList.begin(), m_pusherList.end(), stream->streamName);
        // Removes a single entry, and none when the name is not listed.
        if (it != m_pusherList.end()) m_pusherList.erase(it);
        ONAIR_LOGD(TXT_STOP_DEL_END, key.c_str(), static_cast<int>(m_pusherList.size()));
    }
    if (tag == 0 && m_downFlag.load() == 0) reportNetworkEvent(kEventStop, stream->streamName);
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        // The links stay until the stop call and the reports are done; clearing the operation mark
        // comes last and uses the link kept from the search.
        VelkanLiveInternal::unbindStream(m_vtSDInfoList, stream);
        VelkanLiveInternal::clearOpDoing(link);
    }
    if (result == 0) return answer(0, kTextStopOk);
    ONAIR_LOGE(TXT_STOP_FAIL);
    return answer(kCodeStopFailed, kTextStopFailed);
}

void VelkanLiveSDKImpl::sendStopReport(const std::string& streamName, int tag, int stopResult) {
    // Done before the action is chosen, so it affects this very report: an anchor with reqLM set
    // sends 1 if the push was marked as a join push, and 4 if not.
    if (m_joinActionPush.load()) reqLM.store(false);
    PushStreamItem entry;
    entry.streamName = streamName;
    entry.action = m_role.load() == kRoleAnchor && reqLM.load() ? kActionJoin : kActionPush;
    entry.tag = tag;
    // The callback captures just the stop result and not the SDK object, so the reply needs
    // nothing from it. No caller waits for this answer; it is logged.
    m_liveRequest->StopPush2(roomTextId(), {entry}, [stopResult](int code, const char* text) {
        const std::string replyText = TextOf(text);
        if (stopResult == 0 && code == 0) {
            ONAIR_LOGI(TXT_STOP_REPLY, stopResult, code, replyText.c_str());
        } else {
            ONAIR_LOGE(TXT_STOP_REPLY, stopResult, code, replyText.c_str());
        }
        ONAIR_LOGI(TXT_STOP_REPLY, stopResult, code, replyText.c_str());
    });
}

// ---- Join-live start.

void VelkanLiveSDKImpl::startJoinLive() {
    m_hasComplete.store(false);
    // Read once, so the logged value and the tested value are the same even if a push moves lm on
    // meanwhile.
    const int mode = lm.load();
    ONAIR_LOGI(TXT_JOIN_LIVE, mode, m_joinLive.load() ? 1 : 0);
    // At 2 a core push has already succeeded, and with other values no join is waiting to start,
    // so no message is posted.
    if (mode == kJoinModeStarted) postThreadMessage(this, kMsgJoinStart, 0, 0);
}

}  // namespace NS_VelkanliveSdk
