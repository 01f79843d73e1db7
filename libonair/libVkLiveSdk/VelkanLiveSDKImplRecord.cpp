// The core-library engine's cloud recording of its pushed streams (start, end and the record list the back end keeps)
// and the IM SDK texts the client hands to the back-end client.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"

// Both recording calls share one path: a table of texts, codes and push bits is picked, the state
// is checked in a fixed order, the client's stream keys are turned into back-end stream names, and
// the request goes to m_liveRequest. Reading the record list makes the reverse translation, from
// stream name back to key. Both translations search m_vtSDInfoList and hold m_vtSDInfoListLock
// while they use a found link. A refused recording call answers through the completion before it
// returns; an accepted one answers when the back end replies.
#define LOG_START_RECORD_EC "sdk:startRecord:ec:%d"
#define LOG_END_RECORD_EC "sdk:endRecord:ec:%d"
#define LOG_SET_IMSDK "SetIMSDK imtoke=%s,bizNo=%s,accounttype=%s,imAppid=%s"

namespace NS_VelkanliveSdk {

namespace {

constexpr int kCodeNotInit = 8000;
constexpr int kCodeNotLoginIM = 8097;
constexpr int kCodeNotInRoom = 8098;
constexpr int kCodeStartNotPushing = 8010;
constexpr int kCodeEndNotPushing = 9257;
// Returned by a refused call; the specific reason, such as 8098, reaches the client only through
// the completion.
constexpr int kRefused = -1;

// The push bits that count as pushing: a media-file push lets a recording start but not end.
constexpr uint32_t kEndPushedBits = STARTPUSHCAMERA_USERSTATE | STARTPUSHSCREEN_USERSTATE | STARTPUSHWINDOW_USERSTATE |
                                    STARTPUSHMIC_USERSTATE | STARTPUSHSPEAKER_USERSTATE;
constexpr uint32_t kStartPushedBits = kEndPushedBits | STARTPUSHMEDIA_USERSTATE;

// The words of one of the two recording operations.
struct RecordOp {
    const char* notInit;
    const char* notLogin;
    const char* notInRoom;
    const char* notPushing;
    int notPushingCode;
    uint32_t pushedBits;
};

constexpr RecordOp kStartOp = {"open record SDK not init",     "open record not login IM",
                               "open record not in live room", "open record not in pushing state in live room",
                               kCodeStartNotPushing,           kStartPushedBits};
constexpr RecordOp kEndOp = {"close record SDK not init",
                             "close record not login IM",
                             "close record not in live room",
                             "close record not in pushing state in live room",
                             kCodeEndNotPushing,
                             kEndPushedBits};

// Null C strings become empty ones here, because building a std::string from null or printing it
// with %s is undefined.
const char* TextOf(const char* text) { return text != nullptr ? text : ""; }

// Answers a refusal: logged (at INFO when a second read of the state finds the bits after all) and completed.
int Refuse(const SdkCompletion& done, int code, const char* text, bool setAfterAll) {
    if (setAfterAll) {
        ONAIR_LOGI("%s", text);
    } else {
        ONAIR_LOGE("%s", text);
    }
    // The completion runs on the caller's thread before the call returns, so a client must be
    // ready for it inside StartRecord or endRecord.
    if (done) done(code, text);
    return kRefused;
}

}  // namespace

int VelkanLiveSDKImpl::StartRecord(const char* szRoomId, const char* szStreamIds, SdkCompletion done) {
    return recordRequest(true, szRoomId, szStreamIds, std::move(done));
}

int VelkanLiveSDKImpl::endRecord(const char* szRoomId, const char* szStreamIds, SdkCompletion done) {
    return recordRequest(false, szRoomId, szStreamIds, std::move(done));
}

// Returns 0 once the request is handed over, which says nothing about its success: that code comes
// later through done.
int VelkanLiveSDKImpl::recordRequest(bool start, const char* liveId, const char* keyList, SdkCompletion done) {
    const RecordOp& op = start ? kStartOp : kEndOp;
    if (!m_initSdk.load()) return Refuse(done, kCodeNotInit, op.notInit, false);
    // The order decides which code a client sees when several conditions fail: a user who is
    // neither logged in nor in a room gets 8097, not 8098.
    const struct {
        uint32_t bits;
        int code;
        const char* text;
    } checks[] = {{HADLOGIN_USERSTATE, kCodeNotLoginIM, op.notLogin},
                  {HADENTERLIVE_USERSTATE, kCodeNotInRoom, op.notInRoom},
                  {op.pushedBits, op.notPushingCode, op.notPushing}};
    for (const auto& check : checks) {
        // The state is read again only for the log level. If another thread sets the bits between
        // the two reads, the call is still refused, but logged at INFO.
        if (!sdkState.has(check.bits)) return Refuse(done, check.code, check.text, sdkState.has(check.bits));
    }
    const std::vector<std::string> names = pushedStreamNames(TextOf(keyList));
    // The reply holds its own copy of done and no pointer to the engine, so it stays valid after
    // this call has returned.
    auto reply = [start, done](int code, const char* text) {
        if (start) {
            ONAIR_LOGI(LOG_START_RECORD_EC, code);
        } else {
            ONAIR_LOGI(LOG_END_RECORD_EC, code);
        }
        if (done) done(code, TextOf(text));
    };
    if (start) {
        m_liveRequest->StartRecord(TextOf(liveId), names, std::move(reply));
    } else {
        m_liveRequest->EndRecord(TextOf(liveId), names, std::move(reply));
    }
    return 0;
}

// Keeps only keys that name a listed stream in use, so the result can be shorter than the input:
// for "a;;b" with only b in use, the empty piece and a are dropped and one name is returned.
std::vector<std::string> VelkanLiveSDKImpl::pushedStreamNames(const std::string& keyList) {
    std::vector<std::string> names;
    for (const std::string& key : vklive::StringSplit(keyList, ";")) {
        if (key.empty()) continue;
        // Taken per key and held until the name is copied, since the link and its stream belong to
        // the shared list.
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        const VelkanLiveInternal::Link link = VelkanLiveInternal::findByStreamId(m_vtSDInfoList, key, 0);
        if (link != nullptr && VelkanLiveInternal::isDoUsing(link->stream.get()))
            names.push_back(link->stream->streamName);
    }
    return names;
}

int VelkanLiveSDKImpl::GetRecordInfos(RecordInfo* list) {
    const int listed = m_liveRequest->getRecordInfos(list);
    // A count below 1 is passed on unchanged, so a negative result reaches the caller as it is;
    // with a null list, 5 entries are reported as 0 because none could be delivered.
    if (listed < 1 || list == nullptr) return listed < 1 ? listed : 0;
    // The caller's buffer holds the back end's block of entries: no more are read than it has.
    const int count = std::min(listed, LiveRequest::kMaxRecordInfos);
    for (int i = 0; i < count; ++i) {
        RecordInfo& entry = list[i];
        // An entry without a name has nothing to look up; it stays in the list and still counts in
        // the result.
        if (entry.streamName[0] == '\0') continue;
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        // The name is overwritten in place with the client's key. An entry whose stream is not in
        // the list keeps the back end's name, so callers can meet both forms.
        const VelkanLiveInternal::Link link = VelkanLiveInternal::findByStreamName(m_vtSDInfoList, entry.streamName, 0);
        if (link != nullptr)
            std::snprintf(entry.streamName, sizeof(entry.streamName), "%s", link->stream->streamKey.c_str());
    }
    return count;
}

void VelkanLiveSDKImpl::SetIMSDK(const char* szImToken, const char* szBizNo, const char* szAccountType,
                                 const char* szImAppId) {
    // The copies are made before the lock, which keeps the locked part short and lets the calls
    // below use the same values even if another thread sets new ones.
    const std::string token = TextOf(szImToken);
    const std::string bizNo = TextOf(szBizNo);
    const std::string accountType = TextOf(szAccountType);
    const std::string imAppId = TextOf(szImAppId);
    {
        // Guards the four members as one set, so a reader under the same lock never sees a new
        // token beside an old app id. The block ends before the back-end client is called, so the
        // lock is not held there.
        std::lock_guard<std::mutex> lock(m_imTextLock);
        m_imToken = token;
        m_imBizNo = bizNo;
        m_imAccountType = accountType;
        m_imAppId = imAppId;
    }
    m_liveRequest->setIMCredentials(imAppId, token, bizNo);
    m_liveRequest->setIMAccountType(accountType);
    // The token goes through MaskSecret first; the other three texts are logged in full.
    ONAIR_LOGI(LOG_SET_IMSDK, vklive::MaskSecret(token).c_str(), bizNo.c_str(), accountType.c_str(), imAppId.c_str());
}

}  // namespace NS_VelkanliveSdk
