// The core-library engine's start and stop: initSdk with its chain of back-end replies (large-live answer, server
// configuration, analytics), unInitSdk in its fixed order, and getVersion.
#include <cstdint>
#include <exception>
#include <mutex>

#include "avcore/AvCore.h"
#include "common/DispTimerTask.h"
#include "common/EngineModules.h"
#include "common/TimerClock.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "libim/IMManager.h"
#include "livecontrol/LiveControl.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

namespace {

// Brings the engine up through a chain of replies and takes it down in one call. initSdk claims
// m_initInProgress and asks for the large-live answer; initOnLargeLive prepares ping and IM, then
// a large room goes straight to initStartCore and initLoginIM, while an ordinary one first waits
// for initOnConfig and later arms the status tick in initOnAnalytics. The client's data travels by
// value in an InitChain, and the reply handlers check `stopping` before they act. From the login
// on, the client's callback waits in the Init listener slot, where completeInit takes it.
#define TXT_VERSION "2.0"

#define TXT_INIT_SDK "init sdk"
#define TXT_INIT_HANDLER "init sdk def_log_handler:0x%p,%s"
#define TXT_INIT_ARGS "sdk:init aId:'%s' uId:'%s' token:%d cb:%s, sdk %s init"
#define TXT_INIT_ENV_FAIL "sdk:init env param fail"
#define TXT_REPEAT_INIT "repeat init"
#define TXT_INIT_EXCEPTION "sdk:init ception"
#define TXT_STATE_ASSIGNED "m_userState =NOTLOGIN_USERSTATE | NOTENTERLIVE_USERSTATE sdkstate==%d"
#define TXT_PING_FAILED "Start ping manager failed. "
#define TXT_IM_INIT_FAIL "sdk init env param fail"
#define TXT_QUERY_IP_INFO "sdk:queryIpInfo:ec:%d"
#define TXT_CONFIG_ANSWER "sdk:init get config ec:%d ,use default config"
#define TXT_CORE_INIT_FAIL "sdk:init AVCore av sdk fail"
#define TXT_IM_LOGIN "sdk:init call imLogin ret=%d user(%s/%s/%s/%s)"
#define TXT_ANALYTICS_ANSWER "sdk:GetAnalyticsConfigIno:ec:%d"
#define TXT_ANALYTICS_OVER "sdk:GetAnalyticsConfigIno over"
#define TXT_UNINIT_ARGS "sdk:uninit cb:%s, sdk is %s"
#define TXT_UNINIT_CALLED "sdk:uninit m_unInitSdkCb call ."
#define TXT_PING_STOPPED "Stoped ping manager. "
#define TXT_UNINIT_FLAG "sdk:uninit set m_initSdk false."
#define TXT_UNINIT_RECEIVER "sdk:uninit setIMCallback nullptr"
#define TXT_UNINIT_EXCEPTION "sdk:uninit excep..."
#define TXT_UNINIT_SUCCESS "uninit success"

// Answers a token that does not parse as well as an initSdk call made while another init or its
// login is under way.
constexpr int kCodeEnvParamFail = 9300;
constexpr int kCodeRepeatInit = 7001;
constexpr int kCodeInitFail = 7000;
constexpr int kCodeUninitException = -1;

constexpr int kLargeLiveNone = -1;
constexpr int kOrdinaryRoom = 0;
constexpr int kLargeRoom = 1;
constexpr int kCoreVersion = 1;
constexpr int kTickMs = 1000;
constexpr int kDisarmedIntervalMs = 10000000;
constexpr int kStatusIntervalMs = 1000;
constexpr int kSecondIntervalMs = 25000;
constexpr int kThirdIntervalMs = 20000;
constexpr int kUploadFloorMs = 12000;
constexpr int kMsPerSecond = 1000;

const char* OkOrNull(bool set) { return set ? "OK" : "NULL"; }

// The engine's compiled-in modules, once per process: the local engine registers the kinds it finds in the module
// table when it starts.
void RegisterMedia() { obs_func::InstallEngineModules(); }

// `armed` is cleared last, so the schedule ends up off whatever arm() does to that flag, yet arm()
// still receives the time and interval.
void Disarm(SdkSchedule& schedule, uint32_t now, int intervalMs) {
    schedule.arm(now, intervalMs);
    schedule.armed = false;
}

}  // namespace

// ---- Slot 9.

int VelkanLiveSDKImpl::initSdk(const char* appId, const char* userId, const char* token, const char* account,
                               SdkCompletion done) {
    // Every path returns 0; the client learns the outcome through `done`.
    try {
        ONAIR_LOGI(TXT_INIT_SDK);
        // Own copies of the texts, with null turned into "": the replies use them when the
        // caller's pointers may no longer be valid.
        InitChain chain{token != nullptr ? token : "", done, userId != nullptr ? userId : "",
                        account != nullptr ? account : "", appId != nullptr ? appId : ""};
        ONAIR_LOGI(TXT_INIT_HANDLER, m_logFile.installed() ? static_cast<void*>(&m_logFile) : nullptr, GetLogPath());
        if (!m_logFile.installed()) {
            installLogHandler();
            // The path is read again here because installLogHandler may have just replaced it with
            // the resolved folder.
            VKL::AVCORE::SetLogDir(GetLogPath());
        }
        m_liveRequest->setEnv(m_env.load(), LiveRequest::secureFromSettings());
        ONAIR_LOGI(TXT_INIT_ARGS, chain.appId.c_str(), chain.userId.c_str(), static_cast<int>(chain.token.size()),
                   OkOrNull(static_cast<bool>(done)), m_initSdk.load() ? "has" : "isn't");
        // Done before the checks below, so a refused init stops the sender too; the next
        // sendLiveMessage starts a new one.
        stopLiveMessageSender();
        RegisterMedia();
        // initLoginIM sets this state, so a login that has not ended yet refuses a second init.
        if (sdkState.has(LOGINIMINPROCESS_USERSTATE)) {
            ONAIR_LOGE(TXT_INIT_ENV_FAIL);
            if (done) done(kCodeEnvParamFail, TXT_INIT_ENV_FAIL);
            return 0;
        }
        if (m_initSdk.load()) {
            if (done) done(kCodeRepeatInit, TXT_REPEAT_INIT);
            return 0;
        }
        // exchange tests and claims in one step: of two threads arriving together one reads false
        // and goes on, the other reads true and gets 9300. finishInit or a `stopping` branch gives
        // the claim back.
        if (m_initInProgress.exchange(true)) {
            ONAIR_LOGE(TXT_INIT_ENV_FAIL);
            if (done) done(kCodeEnvParamFail, TXT_INIT_ENV_FAIL);
            return 0;
        }
        m_liveRequest->setAppId(chain.appId);
        m_liveRequest->getLargeLiveConfig(
            "", "", [this, chain](int largeLive, bool enableAAC) { initOnLargeLive(chain, largeLive, enableAAC); });
    } catch (...) {
        ONAIR_LOGE(TXT_INIT_EXCEPTION);
        finishInit(done, kCodeInitFail, TXT_INIT_EXCEPTION);
    }
    return 0;
}

// The claim is released before the callback runs, so a client that calls initSdk again from inside
// `done` is not refused because of this init.
void VelkanLiveSDKImpl::finishInit(const SdkCompletion& done, int code, const char* text) {
    m_initInProgress.store(false);
    if (done) done(code, text);
}

// Ends an init that reached the login: the callback is taken out of the slot where initLoginIM
// stored it, since the InitChain is not at hand here.
void VelkanLiveSDKImpl::completeInit(int code, const char* text) {
    SdkCompletion done = m_listeners.take(ClientListeners::Slot::Init);
    finishInit(done, code, text);
}

// Step A: the large-live answer.
void VelkanLiveSDKImpl::initOnLargeLive(const InitChain& chain, int largeLive, bool enableAAC) {
    // An engine that is being stopped drops the chain here: the claim is released, but the
    // client's callback is not called.
    if (stopping.load()) {
        m_initInProgress.store(false);
        return;
    }
    // An answer of -1 becomes 0, an ordinary room; 0 and 1 pass unchanged. statusTick later reads
    // the stored value and does nothing when it is 1.
    const int mode = largeLive == kLargeLiveNone ? kOrdinaryRoom : largeLive;
    m_downFlag.store(mode);
    VKL::AVCORE::EnableAACCodec(enableAAC);
    {
        std::lock_guard<std::mutex> lock(m_mapStopStreamByKeyLock);
        m_mapStopStreamByKey.clear();
    }
    m_secondAnchorFrame.store(false);
    sdkState.assign(SdkUserState::kLoggedOut);
    ONAIR_LOGI(TXT_STATE_ASSIGNED, static_cast<int>(sdkState.get()));
    // Only an ordinary room ends its init on a token that does not parse; this happens before ping
    // and IM are touched, so there is nothing to take down.
    if (mode == kOrdinaryRoom && !m_liveRequest->parseToken(chain.token, false)) {
        ONAIR_LOGE(TXT_INIT_ENV_FAIL);
        finishInit(chain.done, kCodeEnvParamFail, TXT_INIT_ENV_FAIL);
        return;
    }
    if (mode == kLargeRoom) m_liveRequest->parseToken(chain.token, true);

    auto ping = std::make_shared<VKLIVE_COMMON::CPing>();
    // Here 0 means failure. It is only logged, and the init goes on without a running ping.
    if (ping->StartPing() == 0) ONAIR_LOGI(TXT_PING_FAILED);
    {
        std::lock_guard<std::mutex> lock(m_pingLock);
        m_ping = std::move(ping);
    }
    m_liveRequest->setImeiFromComputerName();
    m_userId = chain.userId;
    m_account = chain.account;

    IMManager* im = IMManager::getInstance();
    // An earlier init may have left IM set up, so it is taken down first; the callback is then in
    // place before init runs.
    im->Uninit();
    IMManager::setIMCallback(this);
    const int imResult =
        im->init(IMManager::InitParams{m_liveRequest->getIMAppId(), GetLogPath(), m_liveRequest->getBizNo()});
    if (imResult != 0) {
        ONAIR_LOGE("%s ec:%d", TXT_IM_INIT_FAIL, imResult);
        finishInit(chain.done, kCodeInitFail, TXT_IM_INIT_FAIL);
        return;
    }
    m_liveRequest->queryIpInfo([](int code, const char*) { ONAIR_LOGI(TXT_QUERY_IP_INFO, code); });
    {
        // Back to defaults before the request, so a failed configuration answer leaves these and
        // not the values of an earlier session.
        std::lock_guard<std::mutex> lock(m_avParamsLock);
        m_avParams = AV_PARMS{};
    }
    if (mode == kOrdinaryRoom) {
        m_liveRequest->GetLiveConfigInfo(
            chain.appId, [this, chain](int code, AV_PARMS& params) { initOnConfig(chain, code, params); });
        return;
    }
    // A large room: every stream is played from the CDN; no configuration, status tick or analytics.
    if (!initStartCore(chain)) return;
    if (!initLoginIM(chain)) return;
    const uint32_t now = Timer::nowMs();
    std::lock_guard<std::mutex> lock(m_scheduleLock);
    for (SdkSchedule* schedule : {&m_statusSchedule, &m_secondSchedule, &m_uploadSchedule, &m_thirdSchedule}) {
        // Switches off what an earlier ordinary-room init may have armed.
        Disarm(*schedule, now, kDisarmedIntervalMs);
    }
}

// Step B: the server configuration answer.
void VelkanLiveSDKImpl::initOnConfig(const InitChain& chain, int code, const AV_PARMS& params) {
    if (stopping.load()) {
        m_initInProgress.store(false);
        return;
    }
    if (code == 0) {
        ONAIR_LOGI(TXT_CONFIG_ANSWER, code);
        std::lock_guard<std::mutex> lock(m_avParamsLock);
        m_avParams = params;
    } else {
        ONAIR_LOGE(TXT_CONFIG_ANSWER, code);
    }
    // A false result means the helper has already ended the init, so the caller just returns and
    // must not report again.
    if (!initStartCore(chain)) return;
    if (!initLoginIM(chain)) return;
    // One tick per started queue: an init that failed after this point left it running, and unInitSdk stops it.
    if (!m_timerQueue->isStarted() && m_timerQueue->start()) {
        auto tick = std::make_shared<Timer::DispTimerTask>(kTickMs);
        tick->body = [this](int) { statusTick(); };
        m_timerQueue->AsyncTask(tick);
    }
    m_liveRequest->GetAnalyticsConfigIno([this](int answer, const char*) { initOnAnalytics(answer); });
}

// The four callbacks are registered before Init, so they are in place for whatever the core
// reports while starting. On failure the client has already been given 7000.
bool VelkanLiveSDKImpl::initStartCore(const InitChain& chain) {
    VKL::AVCORE::SetRoomCallback(this);
    VKL::AVCORE::SetPlayerCallback(this);
    VKL::AVCORE::SetPublisherCallback(this);
    VKL::AVCORE::SetRenderCallback(this);
    // A local copy keeps the text behind c_str() alive during Init, without holding the server
    // lock across the call.
    const std::string server = joinLiveServer();
    if (VKL::AVCORE::Init(kCoreVersion, server.c_str(), static_cast<int>(server.size())) != 0) {
        ONAIR_LOGE(TXT_CORE_INIT_FAIL);
        finishInit(chain.done, kCodeInitFail, TXT_CORE_INIT_FAIL);
        return false;
    }
    return true;
}

// True means the login was handed to IM, not that it succeeded: `ret` is only logged.
// m_initInProgress stays claimed until completeInit runs.
bool VelkanLiveSDKImpl::initLoginIM(const InitChain& chain) {
    sdkState.clear(NOTLOGIN_USERSTATE);
    sdkState.set(LOGINIMINPROCESS_USERSTATE);
    // Stored before login is called, so an answer that arrives at once finds the callback.
    m_listeners.store(ClientListeners::Slot::Init, chain.done);
    IMLoginInfo info{};
    m_liveRequest->getIMLoginInfo(&info, chain.userId);
    // Checked again because stopping may have begun since the last reply. The stored callback is
    // taken back out and dropped uncalled.
    if (stopping.load()) {
        m_listeners.take(ClientListeners::Slot::Init);
        m_initInProgress.store(false);
        return false;
    }
    const int ret = IMManager::getInstance()->login(info);
    ONAIR_LOGI(TXT_IM_LOGIN, ret, info.appId, info.accType, info.identifier, vklive::MaskSecret(info.userSig).c_str());
    return true;
}

// Step C: the analytics answer (only after a successful request).
void VelkanLiveSDKImpl::initOnAnalytics(int code) {
    if (stopping.load()) return;
    ONAIR_LOGI(TXT_ANALYTICS_ANSWER, code);
    AnalyticsConfig analytics = m_liveRequest->getAnalyticsConfig();
    // Without this flag statusTick returns before it looks at the upload interval.
    m_exceptionLog.store(analytics.isUploadFile == 1);
    int period = analytics.uploadErrorLogTimeGap * kMsPerSecond;
    if (analytics.uploadErrorLogTimeGap > INT32_MAX / kMsPerSecond) period = INT32_MAX;
    // The server's gap is in seconds: 30 gives 30000 ms and stays, 5 gives 5000 ms and is raised
    // to 12000.
    if (period < kUploadFloorMs) period = kUploadFloorMs;
    // From here on the field holds milliseconds; refreshUploadInterval passes it on without
    // converting, so the two must stay in step.
    analytics.uploadErrorLogTimeGap = period;
    m_liveRequest->setAnalyticsConfig(analytics);
    m_logUploader.setInterval(static_cast<uint32_t>(period));
    const uint32_t now = Timer::nowMs();
    {
        // statusTick tests and fires m_statusSchedule under the same lock.
        std::lock_guard<std::mutex> lock(m_scheduleLock);
        m_statusSchedule.arm(now, kStatusIntervalMs);
        m_secondSchedule.arm(now, kSecondIntervalMs);
        Disarm(m_uploadSchedule, now, period);
        Disarm(m_thirdSchedule, now, kThirdIntervalMs);
    }
    ONAIR_LOGI(TXT_ANALYTICS_OVER);
}

// ---- Slot 10.

int VelkanLiveSDKImpl::unInitSdk(SdkCompletion done) {
    const bool initialised = m_initSdk.load();
    ONAIR_LOGI(TXT_UNINIT_ARGS, OkOrNull(static_cast<bool>(done)), initialised ? "has init" : "not init");
    stopLiveMessageSender();
    stopJoinWorker();
    // With no finished init there is nothing more to take down, and the client still gets success.
    if (!initialised) {
        if (done) done(0, TXT_UNINIT_SUCCESS);
        ONAIR_LOGI(TXT_UNINIT_CALLED);
        return 0;
    }
    m_listeners.store(ClientListeners::Slot::UnInit, done);
    try {
        // The ping is moved out under the lock and stopped outside it, so m_pingLock is not held
        // during StopPing.
        std::shared_ptr<VKLIVE_COMMON::CPing> ping;
        {
            std::lock_guard<std::mutex> lock(m_pingLock);
            ping = std::move(m_ping);
        }
        if (ping) {
            ping->StopPing();
            ping.reset();
            ONAIR_LOGI(TXT_PING_STOPPED);
        }
        // The queue runs statusTick on this object, so it is stopped before the engines are taken
        // down.
        m_timerQueue->stopAndJoin();
        if (std::shared_ptr<LiveControl> engine = GetLiveControl()) engine->UnInit();
        VKL::AVCORE::UnInit();
        if (!m_secondAnchorFrame.load()) IMManager::getInstance()->logout();
        ONAIR_LOGI(TXT_UNINIT_FLAG);
        // The receiver is removed only after logout, so this object can still get what IM reports
        // during it.
        IMManager::setIMCallback(nullptr);
        IMManager::getInstance()->setAnchorCheck(nullptr);
        ONAIR_LOGI(TXT_UNINIT_RECEIVER);
        // Cleared before the client is told, so an initSdk call from inside the callback is not
        // answered with "repeat init".
        m_initSdk.store(false);
        SdkCompletion kept = m_listeners.take(ClientListeners::Slot::UnInit);
        if (kept) kept(0, TXT_UNINIT_SUCCESS);
        ONAIR_LOGI(TXT_UNINIT_CALLED);
    } catch (...) {
        // A throw before m_initSdk is cleared leaves it true, so a later unInitSdk goes through
        // the teardown again.
        ONAIR_LOGE(TXT_UNINIT_EXCEPTION);
        SdkCompletion kept = m_listeners.take(ClientListeners::Slot::UnInit);
        if (kept) kept(kCodeUninitException, TXT_UNINIT_EXCEPTION);
    }
    return 0;
}

// ---- Slot 11.

const char* VelkanLiveSDKImpl::getVersion() { return TXT_VERSION; }

std::string VelkanLiveSDKImpl::joinLiveServer() const {
    std::lock_guard<std::mutex> lock(m_joinLiveServerLock);
    return m_joinLiveServer;
}

AV_PARMS VelkanLiveSDKImpl::avParams() const {
    std::lock_guard<std::mutex> lock(m_avParamsLock);
    return m_avParams;
}

}  // namespace NS_VelkanliveSdk
