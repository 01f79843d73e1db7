// The room engine object: construction and destruction, the exported C functions, the settings entries,
// initialisation and uninitialisation of the vendor road, the merge type, the device-list refresh, the live message
// and the statistics entries.
#include "libVKLive/impl/CVKLive.h"

#include <cstring>
#include <utility>

#include "common/KeyValueStore.h"
#include "liveapi/LiveEnvelope.h"
#include "liveapi/LiveHeaders.h"
#include "util/OnairLog.h"

namespace VKLIVE_COMMON {
namespace {

constexpr char kVendorWaitKey[] = "vksdk.room.vendorWaitMs";
constexpr int64_t kVendorWaitDefaultMs = 15000;
constexpr char kDeviceWaitKey[] = "vksdk.room.deviceWaitMs";
constexpr int64_t kDeviceWaitDefaultMs = 10000;
constexpr char kImLogFolder[] = "./logs/";
constexpr char kAlreadyInitialised[] = "init sdk has initialized";
constexpr char kInitParamNone[] = "init param(%p) is none.";
constexpr char kInitParamInvalid[] = "init param(%p) is invalid.";
constexpr char kInitSignal[] = "init signal ec:%d";
constexpr char kInitToken[] = "init token(%s) failed.";
constexpr char kVendorInit[] = "merge.onInit ec:%d";
// The same null parameter gives different codes by door: init reports -1000, initEx reports -1001.
constexpr int kErrInitParam = -1000;  // bad init parameter, failed init token
constexpr int kErrInvalid = -1001;    // invalid parameter, failed IM init
constexpr int kErrNoDevices = -2000;
constexpr int kVendorFailure = -1;  // the vendor layer's own failure answer
constexpr int kMergeZego = 2;
// refreshDeviceLists walks the kinds in this order and stops at the first empty one, so the order
// decides which lists are still refreshed. Media files (32) have no list here.
constexpr int kDeviceKinds[] = {1, 2, 4, 8, 16};
constexpr int kGetStreamStatLogSeconds = 10;

// The time stamp (whole seconds of the clock layer) of the last getStreamStat line, for the whole process.
std::atomic<int64_t> g_lastStreamStatLog{0};

// The result is cut to 511 characters plus the terminator, so a long text is shortened and never
// overruns the buffer.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// A fixed text field as a string (at most its size, stopping at the first zero).
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    // strnlen bounds the scan, so a field filled to its last byte without a zero is still read
    // within its array.
    return std::string(field, strnlen(field, N));
}

}  // namespace

CVKLive* CVKLive::instance() {
    static CVKLive engine;
    return &engine;
}

// Zero and negative settings fall back to the default before the cast; a setting of -5 gives
// 15000, not a huge unsigned limit.
uint64_t CVKLive::vendorWaitMs() {
    const int64_t limit = Settings().GetInt(kVendorWaitKey, kVendorWaitDefaultMs);
    return static_cast<uint64_t>(limit > 0 ? limit : kVendorWaitDefaultMs);
}

int64_t CVKLive::deviceWaitMs() {
    const int64_t limit = Settings().GetInt(kDeviceWaitKey, kDeviceWaitDefaultMs);
    return limit > 0 ? limit : kDeviceWaitDefaultMs;
}

// The store, IM manager and back-end client are process-wide and only borrowed; the vendor proxy
// is the engine's own and goes with it.
CVKLive::CVKLive()
    : m_pStore(VKLIVE_INTER::CInternalStore::getInstance()),
      m_pIMManager(IMManager::getInstance()),
      m_pBusiness(VKLIVE_INTER::LiveRequest::getInstance()),
      m_pMergeApi(std::make_unique<VKLiveMergeProxy::CVKLiveAPI>()) {
    m_tRoomInfo.clear();
    m_anchorView->engine = this;
}

// Tears down in dependency order: the merge worker ends while the proxy still exists, then the
// paths by which others reach the engine are cut, and only then is the vendor stopped and the
// proxy destroyed.
CVKLive::~CVKLive() {
    stopMergeWorker();
    {
        // Taking this mutex waits for an anchor check that is already running inside the engine;
        // later checks find a null engine and answer false.
        std::lock_guard<std::mutex> lock(m_anchorView->mutex);
        m_anchorView->engine = nullptr;
    }
    m_playTarget->alive = false;
    // Cleared before the vendor's uninit, so an answer arriving during destruction reaches no live
    // handler.
    m_pLiveHandler = nullptr;
    m_initWatch.settle();
    m_nState = 3;
    m_pMergeApi->uninit();
    const int exitCode = m_stat.stop();
    ONAIR_LOGI("sdk:uninitEx exit:%d", exitCode);
    m_pMergeApi.reset();
}

// ---------------------------------------------------------------------------------------------------------------
// Settings

const char* CVKLive::getVersion() { return liveapi::LiveHeaders::kVersion; }

void CVKLive::setEnvMode(int env) { m_pBusiness->setEnv(env); }

// A null path keeps the stored folder and hands it to the proxy again. The folder is copied out
// first because the engine mutex must not be held across a proxy call.
void CVKLive::setLogPath(const char* path) {
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (path != nullptr) m_sLogPath = path;
        folder = m_sLogPath;
    }
    m_pMergeApi->SetLogPath(folder.c_str());
}

const char* CVKLive::getLogPath() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sLogPath.c_str();
}

// Maps the engine's levels to the vendor's: 300 becomes 3, while a value between the steps, such
// as 250, becomes 0. getLogLevel still returns the level as it was given.
void CVKLive::setLogLevel(int level) {
    m_nLogLevel = level;
    int vendorLevel = 0;
    switch (level) {
        case 100:
            vendorLevel = 1;
            break;
        case 200:
            vendorLevel = 2;
            break;
        case 300:
            vendorLevel = 3;
            break;
        case 400:
            vendorLevel = 4;
            break;
        default:
            break;
    }
    m_pMergeApi->SetLogLevel(vendorLevel);
}

int CVKLive::getLogLevel() { return m_nLogLevel.load(); }

void CVKLive::setLiveHandler(VKLIVE::VKLiveHandler* handler) {
    VKLIVE::VKLiveHandler* old = m_pLiveHandler.exchange(handler);
    ONAIR_LOGI("live handler %p -> %p", static_cast<void*>(old), static_cast<void*>(handler));
}

void CVKLive::setRoomHandler(VKLIVE::RoomEventHandler* handler) {
    VKLIVE::RoomEventHandler* old = m_pRoomHandler.exchange(handler);
    // The CDN players read the room handler from this shared target and not from the engine, so
    // both copies have to change together.
    m_playTarget->roomHandler = handler;
    ONAIR_LOGI("room handler %p -> %p", static_cast<void*>(old), static_cast<void*>(handler));
}

int CVKLive::sendLiveMessage(const VKLIVE::LiveMessageParam* param) {
    if (param == nullptr) return -1;
    return m_pMergeApi->sendSEIMsg(param->data, param->size, param->repeat);
}

// The path is ignored: one callback is kept for all media files, and a later call replaces it.
// Nothing is passed to the vendor here.
int CVKLive::setMediaFileVideoFrameCallBack(const char* /*path*/, VideoFrameCallback callback, void* user) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fnMediaFrame = {callback, user};
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Initialisation

void CVKLive::reportInit(int code, const std::string& text) {
    // The pointer is loaded once and then both tested and used, so a setLiveHandler(nullptr) in
    // between cannot turn the call into one on null.
    if (VKLIVE::VKLiveHandler* handler = m_pLiveHandler.load()) handler->onInit(code, text.c_str());
}

// Sets up the IM side and then goes on to initEx for the back end and the vendor. An engine
// already in state 2 only reports success again, and each failure before initEx returns to state 0
// with one report.
void CVKLive::init(const VKLIVE::EngineInitParam* param) {
    if (m_nState.load() == 2) {
        ONAIR_LOGI("init sdk has initialized");
        reportInit(0, kAlreadyInitialised);
        return;
    }
    m_bInitShortOfVendor = true;  // until this init asks the vendor
    if (param == nullptr || !m_pMergeApi) {
        ONAIR_LOGE("init param(%p) is none.", static_cast<const void*>(param));
        m_nState = 0;
        reportInit(kErrInitParam, Format(kInitParamNone, static_cast<const void*>(param)));
        return;
    }
    m_nState = 1;
    // A negative environment counts as not chosen and becomes 0; one set earlier through
    // setEnvMode stays.
    if (m_pBusiness->getEnv() < 0) m_pBusiness->setEnv(0);
    m_pIMManager->Uninit();
    becomeImReceiver();
    const VKLIVE_INTER::TokenInfo token = m_pBusiness->getToken();
    const int result = m_pIMManager->init(IMManager::InitParams{token.imAppId, kImLogFolder, token.bizNo});
    if (result != 0) {
        ONAIR_LOGE("init signal ec:%d", result);
        m_nState = 0;
        reportInit(kErrInvalid, Format(kInitSignal, result));
        return;
    }
    initEx(param);
}

// The door without the IM steps, also the second half of init. It has no check for state 2, so
// calling it on a running engine starts the vendor road again. The outcome comes later through
// reportInit, from the back end's completion, the vendor's answer or the time limit.
void CVKLive::initEx(const VKLIVE::EngineInitParam* param) {
    ONAIR_LOGI("initEx param:%p", static_cast<const void*>(param));
    m_bInitShortOfVendor = true;  // until this init asks the vendor
    if (param == nullptr || !m_pMergeApi) {
        ONAIR_LOGE("init param(%p) is invalid.", static_cast<const void*>(param));
        m_nState = 0;
        reportInit(kErrInvalid, Format(kInitParamInvalid, static_cast<const void*>(param)));
        return;
    }
    m_nState = 1;
    // Started before the back end is asked, so the worker runs even when the token request then
    // fails; uninitVendor stops it in either case.
    startMergeWorker();
    VKLIVE_INTER::EngineInitParam request;
    request.reserved = 0;
    request.appId = FieldText(param->aId);
    request.userId = FieldText(param->uId);
    if (param->token != nullptr && param->tokenLength > 0) {
        // The token is taken by its length, so it needs no terminator; a null pointer or a length
        // of 0 leaves it empty.
        request.token.assign(param->token, static_cast<size_t>(param->tokenLength));
    }
    const std::string userId = request.userId;
    // The completion logs and reports the token only in this masked form; the full text stays in
    // the request.
    const std::string masked = vklive::MaskSecret(request.token);
    m_pBusiness->init(request, [this, userId, masked](int code, const std::string& text) {
        // This is the one failure whose code and text are passed on unchanged; any other nonzero
        // code is reported as -1000 with the masked token.
        if (code == liveapi::LiveEnvelope::kNameLookup) {
            // The token was never asked for: the back end's host is unknown to the resolver.
            ONAIR_LOGE("init: the live back end's host name does not resolve (%s)", m_pBusiness->getBaseUrl().c_str());
            m_nState = 0;
            reportInit(code, text);
            return;
        }
        if (code != 0) {
            ONAIR_LOGE("init token(%s) failed.", masked.c_str());
            m_nState = 0;
            reportInit(kErrInitParam, Format(kInitToken, masked.c_str()));
            return;
        }
        // Set before the proxy's init below, so that the engine is already the receiver when
        // onInit comes.
        m_pMergeApi->setCallback(this);
        const VKLIVE_INTER::TokenInfo token = m_pBusiness->getToken();
        VKLiveMerge::MergeInitRecord record;
        record.mergeType = kMergeZego;
        record.env = m_pBusiness->getEnv();
        // The vendor's user id is the business number followed by the user id: "12" and "7" give
        // "127".
        record.userId = token.bizNo + userId;
        record.appId = token.zegoAppId;
        record.appKey = token.zegoKey;
        const uint64_t limit = vendorWaitMs();
        // Armed before the vendor is asked, since its answer may come before the init call
        // returns; onInit would otherwise find no wait to settle and drop it.
        m_initWatch.arm(limit, [this, limit] {
            ONAIR_LOGE("merge.onInit no answer in %lld ms", static_cast<long long>(limit));
            finishVendorInit(kVendorFailure);
        });
        // Both flags change before the vendor is called, so an uninit from here on takes the road
        // that stops the vendor.
        m_bVendorInitAsked = true;
        m_bInitShortOfVendor = false;
        m_pMergeApi->init({record});
    });
}

void CVKLive::onInit(int code) {
    // settle succeeds only while the wait is open. If the time limit has already claimed it, the
    // handler has heard -1 and this late answer must not report a second result.
    if (!m_initWatch.settle()) {
        ONAIR_LOGW("merge.onInit ec:%d arrived with no init waiting; ignored", code);
        return;
    }
    finishVendorInit(code);
}

// Reached from the vendor's answer or from the time limit, whichever claims the wait. On failure
// the vendor still counts as asked, so a later uninit does stop it.
void CVKLive::finishVendorInit(int code) {
    if (code != 0) {
        ONAIR_LOGE("merge.onInit ec:%d", code);
        m_nState = 0;
        reportInit(code, Format(kVendorInit, code));
        return;
    }
    ONAIR_LOGI("merge.onInit ec:%d", code);
    // The frame functions and the statistics are in place before state 2 and the report, so an
    // owner that opens devices from within onInit already gets its frames.
    m_pMergeApi->SetPreVideoCallback(&CVKLive::PreVideoFrame, this);
    m_pMergeApi->SetLocalVideoCallback(&CVKLive::LocalVideoFrame, this);
    m_pMergeApi->SetLocalAudioCallback(&CVKLive::LocalAudioFrame, this);
    m_pMergeApi->SetRemoteVideoCallback(&CVKLive::RemoteVideoFrame, this);
    m_pMergeApi->SetRemoteAudioCallback(&CVKLive::RemoteAudioFrame, this);
    m_stat.start();
    m_nState = 2;
    reportInit(0, "");
}

// A wait of 0 means uninitVendor armed none, and the answer is taken as it is. Otherwise the
// answer has to claim that very wait; when the limit was faster, "failed" has been reported
// already and this one is dropped.
void CVKLive::onUnInit(int code) {
    const uint64_t wait = m_uninitWait.exchange(0);
    if (wait != 0 && !m_initWatch.settle(wait)) {
        ONAIR_LOGW("merge.onUnInit ec:%d arrived after its time limit; ignored", code);
        return;
    }
    finishVendorUninit(code);
}

void CVKLive::finishVendorUninit(int code) {
    ONAIR_LOGI("merge.onUnInit ec:%d", code);
    m_nState = 0;
    if (VKLIVE::VKLiveHandler* handler = m_pLiveHandler.load())
        handler->onUnInit(code, code == 0 ? "success" : "failed");
}

// Signs out before the IM manager goes down, because the sign-out needs it. After a kick there is
// no session left to sign out of, so that step is skipped.
void CVKLive::uninit() {
    m_nState = 3;
    if (!m_bKickedOff.load()) signOut();
    m_pIMManager->Uninit();
    uninitVendor();
}

// The counterpart of initEx: the IM manager and its sign-in are left as they are.
void CVKLive::uninitEx() { uninitVendor(); }

void CVKLive::uninitVendor() {
    stopMergeWorker();     // a switch under way ends first; the vendor stays up until it has
    m_initWatch.settle();  // an init still waiting for the vendor is abandoned
    m_nState = 3;
    // Read and cleared in one step, and kept apart from the short-of-vendor flag for one case: a
    // good init followed by one with a bad token leaves both true, and the vendor started by the
    // first must still be stopped.
    const bool vendorStarted = m_bVendorInitAsked.exchange(false);
    if (m_bInitShortOfVendor.load() && !vendorStarted) {
        // The last init failed before the vendor was asked (a token or a back end that failed), and no earlier one
        // left it started: nothing to stop.
        const int exitCode = m_stat.stop();
        ONAIR_LOGI("sdk:uninitEx exit:%d, the vendor was not started", exitCode);
        // The report comes on the caller's own thread, before uninit returns.
        finishVendorUninit(0);
        return;
    }
    const uint64_t limit = vendorWaitMs();
    // The limit and the answer claim the wait one against the other: the handler hears exactly one of them.
    m_uninitWait = m_initWatch.armWait(limit, [this, limit] {
        ONAIR_LOGE("merge.onUnInit no answer in %lld ms", static_cast<long long>(limit));
        finishVendorUninit(kVendorFailure);
    });
    m_pMergeApi->uninit();
    const int exitCode = m_stat.stop();
    ONAIR_LOGI("sdk:uninitEx exit:%d", exitCode);
}

void CVKLive::becomeImReceiver() {
    IMManager::setIMCallback(this);
    std::shared_ptr<AnchorView> view = m_anchorView;
    // The check holds the shared view and not the engine, since the IM manager may keep it after
    // the engine is gone. Locks are taken in the order view mutex, then engine mutex (in
    // isRoomAnchor); keep to that order.
    m_pIMManager->setAnchorCheck([view](const std::string& userId) {
        std::lock_guard<std::mutex> lock(view->mutex);
        return view->engine != nullptr && view->engine->isRoomAnchor(userId);
    });
}

bool CVKLive::isRoomAnchor(const std::string& userId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without the test for an empty id, an empty sender would match the empty masterId of a record
    // with no anchor.
    return !userId.empty() && userId == m_tRoomInfo.masterId;
}

void CVKLive::signOut() {
    ONAIR_LOGI("signal.logout");
    m_pIMManager->logoutEx(&CVKLive::SignalLogoutResult, this);
}

void CVKLive::SignalLogoutResult(int code, void* user) { ONAIR_LOGI("signal logout cb ec:%d obj:%p", code, user); }

// ---------------------------------------------------------------------------------------------------------------
// Members of the SDK object and the engine's other operations

bool CVKLive::isMergeSelected() const { return m_pMergeApi->isMergeSelected(); }

bool CVKLive::isByPass() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tRoomInfo.byPass == 1;
}

bool CVKLive::isMeeting() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tRoomInfo.meeting == 1;
}

int CVKLive::getPushedStreamCount() const {
    VKLIVE_INTER::Streams streams;
    return m_pStore->getPushedStreams(streams);
}

// Type 0 leaves the proxy's selected vendor alone but is still recorded as the room's merge type
// in the back-end client and the room record.
void CVKLive::setMergeType(int type) {
    if (type != 0) m_pMergeApi->selectMerge(type);
    becomeImReceiver();
    m_pBusiness->setRoomMergeType(type);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tRoomInfo.pf = type;
    }
    ONAIR_LOGI("m_tRoomInfo.mergeType:%d", type);
}

// As setMergeType, with the room status asked once the engine is the IM receiver and before the
// new type reaches the back-end client.
void CVKLive::setMergeTypeWithStatus(int type) {
    if (type != 0) m_pMergeApi->selectMerge(type);
    becomeImReceiver();
    roomStatus();
    m_pBusiness->setRoomMergeType(type);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tRoomInfo.pf = type;
    }
    ONAIR_LOGI("m_tRoomInfo.mergeType:%d", type);
}

// With mask 6 the speakers are refreshed first; if there is then no camera, the answer is -2000,
// the new speaker list stays and the store keeps its old camera list. A mask with none of the
// listed kinds, such as 32, returns 0 without asking the vendor.
int CVKLive::refreshDeviceLists(int mask) {
    for (const int kind : kDeviceKinds) {
        if ((mask & kind) == 0) continue;
        std::vector<VKLiveMerge::MergeDeviceItem> items;
        m_pMergeApi->getDeviceList(kind, &items);
        if (items.empty()) return kErrNoDevices;
        m_pStore->setDeviceList(kind, items);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Statistics

void CVKLive::setStreamStatCallback(VKLIVE::StreamStatCallback callback) {
    VKLIVE::StreamStatCallback old = m_fnStreamStat.exchange(callback);
    ONAIR_LOGI("set stream stat callback %p -> %p", reinterpret_cast<void*>(old), reinterpret_cast<void*>(callback));
    // Installed even for a null callback; reportStreams tests the pointer on each run, so clearing
    // the callback is enough to silence the reports.
    m_stat.installStreamReporter([this](uint64_t) { reportStreams(); });
}

void CVKLive::setLocalStatCallback(VKLIVE::LocalStatCallback callback) {
    VKLIVE::LocalStatCallback old = m_fnLocalStat.exchange(callback);
    ONAIR_LOGI("set local stat callback %p -> %p", reinterpret_cast<void*>(old), reinterpret_cast<void*>(callback));
    m_stat.installLocalReporter([this](uint64_t) { reportLocal(); });
}

// With no published streams the callback is not called at all. The array is local to this call, so
// a receiver has to copy what it wants to keep.
void CVKLive::reportStreams() {
    VKLIVE::StreamStatCallback callback = m_fnStreamStat.load();
    if (callback == nullptr) return;
    std::vector<VKLIVE::StreamStat> stats;
    if (m_pStore->getStreamStatList(stats) <= 0) return;
    callback(stats.data(), static_cast<int>(stats.size()));
}

void CVKLive::reportLocal() {
    VKLIVE::LocalStatCallback callback = m_fnLocalStat.load();
    if (callback == nullptr) return;
    callback(m_stat.sysStatus());
}

// The return value is the vendorG figure, not a status code, and is given even when the record
// pointer is null.
int CVKLive::getSysStatus(VKLIVE::SysStatus* status) {
    const VKLIVE::SysStatus figures = m_stat.sysStatus();
    if (status != nullptr) *status = figures;
    return figures.vendorG;
}

// The result is 0 in every case, so it does not tell whether the stream was found; the figures
// come through stat alone.
int CVKLive::getStreamStat(const char* streamName, VKLIVE::StreamStat* stat) {
    if (streamName == nullptr || streamName[0] == '\0' || stat == nullptr) return 0;
    m_pStore->getStreamStat(streamName, *stat);
    const std::string text = std::string("getStreamStat") + " sId:" + streamName +
                             " stat Qos:" + std::to_string(stat->qos) + " v:" + std::to_string(stat->videoKbps) +
                             "kbps/" + std::to_string(stat->videoFps) + " WxH:" + std::to_string(stat->width) + "x" +
                             std::to_string(stat->height) + " a:" + std::to_string(stat->audioKbps) + "kbps/" +
                             std::to_string(stat->audioFps);
    const int64_t now = static_cast<int64_t>(win::NowMs() / 1000);
    int64_t last = g_lastStreamStatLog.load();
    // One line for all streams together: after a line at second 100, second 110 is still silent
    // and 111 logs again. When several threads get here at once, the exchange lets one of them
    // write.
    if (now - last > kGetStreamStatLogSeconds && g_lastStreamStatLog.compare_exchange_strong(last, now)) {
        ONAIR_LOGI("%s", text.c_str());
    }
    return 0;
}

void CVKLive::onLocalStat(int /*first*/, const VKLiveMerge::MergeStreamQuality* records, int count) {
    m_pStore->setStreamQuality(records, count);
}

// Splits the vendor's report: the overall figures go to the statistics object behind getSysStatus,
// the per-stream entries to the store that getStreamStat and reportStreams read.
void CVKLive::onStreamStat(const VKLiveMerge::MergeStreamStat* stat) {
    if (stat == nullptr) return;
    m_stat.setVendorFigures(*stat);
    m_pStore->setStreamStats(stat->entries, stat->count);
}

}  // namespace VKLIVE_COMMON

// ---------------------------------------------------------------------------------------------------------------
// Exported C functions

extern "C" {

VKLIVE_COMMON::CVKLive* getInstance() { return VKLIVE_COMMON::CVKLive::instance(); }

// The engine is a function-local static that lives until the process ends, so there is no
// reference to give back; shutting down is done by uninit or uninitEx.
void Release() {}

}  // extern "C"
