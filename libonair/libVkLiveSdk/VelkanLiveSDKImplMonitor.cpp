// The core-library engine's audience monitoring: the anchor asks the back end to watch one viewer's stream and to
// stop again; the state word records where the request stands.
#include <string>

#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "util/OnairLog.h"

// Sends the back end a request to watch one viewer's stream, or to stop, and keeps the state word
// in step with each answer. Both calls pass the same gate first, and a refusal reaches the caller
// both through the completion and as false. The flags are set before the request goes out and are
// confirmed or put back in the answer handler. Stopping is allowed only once a watch request has
// been confirmed, so the two calls have to come in that order.
#define LOG_MONITOR "szUserId:%s,szRoomId:%s"
#define LOG_MONITOR_EC "sdk:monitor audience:ec:%d"
#define LOG_MONITOR_ERR "monitor audience error,code:%d,msg:%s,data:%s"
#define LOG_MONITOR_OK "sdk:monitorAutience success:url:code:%d,msg:%s,data:%s"
#define LOG_STOP_MONITOR "szUserId:%s,szRoomId:%s,szAudienceId:%s"
#define LOG_STOP_MONITOR_EC "sdk:entryRoom:ec:%d"
#define LOG_STOP_MONITOR_ERR "=============code:%d,msg:%s"
#define LOG_STOP_MONITOR_URL "sdk:monitorAutience:url:%s"
#define TXT_NOT_INIT "SDK not init"
#define TXT_NOT_LOGIN "not login IM"
#define TXT_NOT_ENTERED "not enter live room"
#define TXT_NOT_MONITORING "not monitor audience"
#define TXT_NO_USER_OR_ROOM "monitor audience: user id or room id missing"

namespace NS_VelkanliveSdk {

namespace {

constexpr int kCodeNotInit = 8000;
constexpr int kCodeNotLogin = 8007;
constexpr int kCodeNotEntered = 8014;
constexpr int kCodeNotMonitoring = 8015;
constexpr int kCodeMissingId = -1;

const char* TextOf(const char* text) { return text != nullptr ? text : ""; }

// Runs the completion synchronously, before the refused call returns, and always answers false so
// that a check can refuse in one return statement. An empty completion is skipped.
bool Refuse(const SdkCompletion& done, int code, const char* text) {
    ONAIR_LOGE("%s", text);
    if (done) done(code, text);
    return false;
}

}  // namespace

// The first unmet condition decides the code: without initialisation the answer is 8000 even when
// login is missing too, then 8007 for no login and 8014 for no entered room.
bool VelkanLiveSDKImpl::monitorAllowed(const SdkCompletion& done) {
    if (!m_initSdk.load()) return Refuse(done, kCodeNotInit, TXT_NOT_INIT);
    if (!sdkState.has(HADLOGIN_USERSTATE)) return Refuse(done, kCodeNotLogin, TXT_NOT_LOGIN);
    if (!sdkState.has(HADENTERLIVE_USERSTATE)) return Refuse(done, kCodeNotEntered, TXT_NOT_ENTERED);
    return true;
}

bool VelkanLiveSDKImpl::MonitorAudience(const char* appId, const char* szUserId, const char* szRoomId,
                                        SdkCompletion done) {
    if (!monitorAllowed(done)) return false;
    // Both ids go to a %s log line and on to the request as they stand, so null has to be refused
    // here; a null appId merely becomes empty text.
    if (szUserId == nullptr || szRoomId == nullptr) return Refuse(done, kCodeMissingId, TXT_NO_USER_OR_ROOM);
    sdkState.clearQuiet(NOTMONITORAUDIENCE_USERSTATE);
    sdkState.setQuiet(MONITORINGAUDIENCE_USERSTATE);
    ONAIR_LOGI(LOG_MONITOR, szUserId, szRoomId);
    // The lambda holds a plain this and its own copy of the completion, so this object must
    // outlive the pending request.
    return m_liveRequest->monitorAudience(
        TextOf(appId), szUserId, szRoomId,
        [this, done](int code, const char* text, const char* data) { onMonitorAudience(done, code, text, data); });
}

void VelkanLiveSDKImpl::onMonitorAudience(const SdkCompletion& done, int code, const char* text, const char* data) {
    ONAIR_LOGI(LOG_MONITOR_EC, code);
    if (code != 0) {
        ONAIR_LOGE(LOG_MONITOR_ERR, code, TextOf(text), TextOf(data));
        // A failed request returns the flags to what they were before it, so monitoring can be
        // asked for again.
        sdkState.clearQuiet(MONITORINGAUDIENCE_USERSTATE);
        sdkState.setQuiet(NOTMONITORAUDIENCE_USERSTATE);
    } else {
        // The monitoring flag stays set beside this one; this is the flag StopMonitorAudience
        // demands.
        sdkState.setQuiet(HADMONITORAUDIENCE_USERSTATE);
        ONAIR_LOGI(LOG_MONITOR_OK, code, TextOf(text), TextOf(data));
    }
    if (done) done(code, TextOf(text));
}

bool VelkanLiveSDKImpl::StopMonitorAudience(const char* szUserId, const char* szRoomId, const char* szAudienceId,
                                            SdkCompletion done) {
    if (!monitorAllowed(done)) return false;
    if (!sdkState.has(HADMONITORAUDIENCE_USERSTATE)) return Refuse(done, kCodeNotMonitoring, TXT_NOT_MONITORING);
    sdkState.clearQuiet(MONITORINGAUDIENCE_USERSTATE);
    sdkState.setQuiet(NOTMONITORAUDIENCE_USERSTATE);
    const std::string userId = TextOf(szUserId);
    const std::string roomId = TextOf(szRoomId);
    const std::string audienceId = TextOf(szAudienceId);
    ONAIR_LOGI(LOG_STOP_MONITOR, userId.c_str(), roomId.c_str(), audienceId.c_str());
    return m_liveRequest->stopMonitorAudience(userId, roomId, audienceId, [this, done](int code, const char* text) {
        onStopMonitorAudience(done, code, text);
    });
}

void VelkanLiveSDKImpl::onStopMonitorAudience(const SdkCompletion& done, int code, const char* text) {
    ONAIR_LOGI(LOG_STOP_MONITOR_EC, code);
    if (code != 0) {
        ONAIR_LOGE(LOG_STOP_MONITOR_ERR, code, TextOf(text));
        if (done) done(code, TextOf(text));
        // The confirmed flag was not touched by the stop request, so after a failure the
        // monitoring state is whole again and stopping can be retried.
        sdkState.clearQuiet(NOTMONITORAUDIENCE_USERSTATE);
        sdkState.setQuiet(MONITORINGAUDIENCE_USERSTATE);
        return;
    }
    if (done) done(0, TextOf(text));
    sdkState.clearQuiet(HADMONITORAUDIENCE_USERSTATE);
    ONAIR_LOGI(LOG_STOP_MONITOR_URL, TextOf(text));
}

}  // namespace NS_VelkanliveSdk
