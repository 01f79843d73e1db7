// The figures of the client's status bar and network indicator: latency with a quality grade, CPU use, the local
// engine's device and output information, push and pull bit rates, the dropped-frame share and the speed test's upload
// token; and the device-test operations, which forward to the device self-test.
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "avcore/AvCore.h"
#include "common/KeyValueStore.h"
#include "common/SystemStatus.h"
#include "libDeviceTest/DeviceTest.h"
#include "libVkLiveSdk/Analytics.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "livecontrol/LiveControl.h"
#include "util/CUtils.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

namespace {

// The host measured when neither a push nor a pull host is known; empty: nothing is measured.
constexpr char kLatencyHostKey[] = "vksdk.latencyHost";
// What a figure that is not measured (yet) answers: it is never made up.
constexpr int kNotAvailable = -1;
constexpr int kNoLatency = 500;  // the longest round trip shown; also how the grade counts a missing one
constexpr int kBadLatency = 220;
constexpr int kFairLatency = 60;
constexpr int kMaxBitrate = 9990;
constexpr int kMicOnlyRate = 160;
constexpr int kLowExpectedRate = 400;
constexpr int kDefaultExpectedRate = 1000;
constexpr int kMicPushType = 2;
constexpr int kPlayerRoad = 1;
constexpr int kCoreRoad = 2;

// The probe's requester id of an SDK object: its address.
VKLIVE_COMMON::CPing::RequesterId RequesterOf(const void* object) {
    VKLIVE_COMMON::CPing::RequesterId id{};
    const auto address = reinterpret_cast<uintptr_t>(object);
    std::memcpy(id.data(), &address, sizeof(address));
    return id;
}

// The host of a "host[:port]" authority, as a push or play address names it: the probe measures the host, and a
// name with its port would resolve to nothing. A bracketed literal keeps what is inside the brackets.
std::string HostOf(const std::string& authority) {
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        return close == std::string::npos ? authority : authority.substr(1, close - 1);
    }
    const size_t colon = authority.find(':');
    if (colon == std::string::npos || authority.find(':', colon + 1) != std::string::npos) return authority;
    return authority.substr(0, colon);
}

}  // namespace

// ---- Device tests: the device self-test's exports.

bool VelkanLiveSDKImpl::OpenVideoDeviceTest(const char* deviceName, WindowHandle window) {
    return ::OpenVideoDeviceTest(deviceName, window) != 0;
}

bool VelkanLiveSDKImpl::CloseVideoDeviceTest() { return ::CloseVideoDeviceTest() != 0; }

bool VelkanLiveSDKImpl::OpenAudioDeviceTest(const char* deviceName) { return ::OpenAudioDeviceTest(deviceName) != 0; }

bool VelkanLiveSDKImpl::CloseAudioDeviceTest() { return ::CloseAudioDeviceTest() != 0; }

bool VelkanLiveSDKImpl::Reserved62(int) { return false; }

bool VelkanLiveSDKImpl::Reserved63() { return false; }

int VelkanLiveSDKImpl::startDeviceTest(void* /*callback*/, void* /*userData*/) { return ::startDeviceTest(); }

int VelkanLiveSDKImpl::stopDeviceTest(void* /*callback*/, void* /*userData*/) { return ::stopDeviceTest(); }

// ---- The local engine's information records.

bool VelkanLiveSDKImpl::devicePushTypeOf(const char* deviceId, int* pushType) {
    if (deviceId == nullptr || *deviceId == '\0') return false;
    const std::string id = deviceId;
    DeviceIdEntry entry;
    const bool listed = FindInterId(id, &entry);
    std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
    VelkanLiveInternal::Link link = VelkanLiveInternal::findByDevId(m_vtSDInfoList, id, 0);
    if (link == nullptr && listed) link = VelkanLiveInternal::findByDevId(m_vtSDInfoList, entry.strId, 0);
    // Closing the device resets the link's device under this lock: its kind is read before the lock goes.
    if (link == nullptr || link->device == nullptr) return false;
    *pushType = VelkanLiveInternal::PushTypeOf(link->device->kindBits);
    return true;
}

// 66 and 67 ask the local engine's second entries of the same queries, 70 and 71 the first ones.
const LocalVideoInfo* VelkanLiveSDKImpl::GetLocalVideoInfo(const char* deviceId) {
    int pushType = 0;
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (!devicePushTypeOf(deviceId, &pushType) || !engine) return nullptr;
    return engine->getLocalVideoInfo(pushType);
}

const LocalAudioInfo* VelkanLiveSDKImpl::GetLocalAudioInfo(const char* deviceId) {
    int pushType = 0;
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (!devicePushTypeOf(deviceId, &pushType) || !engine) return nullptr;
    return engine->getLocalAudioInfo(pushType);
}

const LocalVideoInfo* VelkanLiveSDKImpl::GetVideoOutPutInfo(const char* deviceId) {
    int pushType = 0;
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (!devicePushTypeOf(deviceId, &pushType) || !engine) return nullptr;
    return engine->getVideoInfo(pushType);
}

const LocalAudioInfo* VelkanLiveSDKImpl::GetAudioOutPutInfo(const char* deviceId) {
    int pushType = 0;
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (!devicePushTypeOf(deviceId, &pushType) || !engine) return nullptr;
    return engine->getAudioInfo(pushType);
}

// The encoders' last encode times, as the local engine's encoders record them.
int VelkanLiveSDKImpl::GetVideoEncodeMS(const char* streamId) { return encodeMsOf(streamId, true); }

int VelkanLiveSDKImpl::GetAudioEncodeMS(const char* streamId) { return encodeMsOf(streamId, false); }

int VelkanLiveSDKImpl::encodeMsOf(const char* streamKey, bool video) {
    if (streamKey == nullptr || *streamKey == '\0') return kNotAvailable;
    int pushType = 0;
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        VelkanLiveInternal::Link link = VelkanLiveInternal::findByStreamId(m_vtSDInfoList, streamKey, 0);
        if (link == nullptr) return kNotAvailable;
        pushType = VelkanLiveInternal::getStreamPushType(m_vtSDInfoList, link->stream);
    }
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (pushType == 0 || !engine) return kNotAvailable;
    const int ms = video ? engine->getVideoEncodeMs(pushType) : engine->getAudioEncodeMs(pushType);
    return ms >= 0 ? ms : kNotAvailable;
}

// ---- Bit rates.

std::vector<std::string> VelkanLiveSDKImpl::activePushKeys() {
    std::vector<std::string> keys;
    std::lock_guard<std::mutex> lock(m_mapStopStreamByKeyLock);
    for (const auto& [key, stopped] : m_mapStopStreamByKey) {
        if (!stopped) keys.push_back(key);
    }
    return keys;
}

int VelkanLiveSDKImpl::pushBandwidthOf(const std::string& streamKey) {
    VelkanLiveInternal::Link link;
    int pushType = 0;
    uint32_t coreStreamId = 0;
    {
        // Stopping the push resets the link's stream under this lock: what the query needs of it is read here.
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        link = VelkanLiveInternal::findByStreamId(m_vtSDInfoList, streamKey, 0);
        if (link != nullptr) {
            pushType = VelkanLiveInternal::getStreamPushType(m_vtSDInfoList, link->stream);
            coreStreamId = static_cast<uint32_t>(link->stream->streamId);
        }
    }
    if (link != nullptr && (LM.load() != 0 || lm.load() != 0)) {  // in join-live: the mic link or the room's mode
        int fps = 0;
        int kbps = 0;
        VKL::AVCORE::GetAVgetQosQuality(coreStreamId, &fps, &kbps);
        link->captureFps.store(static_cast<double>(fps));
        if (kbps < 1 || kbps > kMaxBitrate) return kNotAvailable;
        link->captureKbps.store(static_cast<double>(kbps));
        return kbps;
    }
    if (pushType == 0) return 0;
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    const double rate = engine ? engine->getPushBitrate(pushType) : -1.0;
    if (rate < 0.0 || rate > kMaxBitrate) return kNotAvailable;
    return static_cast<int>(rate);
}

int VelkanLiveSDKImpl::GetPushBandwidth(const char* streamId) {
    if (streamId != nullptr && *streamId != '\0') return pushBandwidthOf(streamId);
    // The sum of the figures measured; not available when pushes run and none of them is measured.
    int sum = 0;
    bool measured = false;
    bool pushing = false;
    for (const std::string& key : activePushKeys()) {
        const int rate = pushBandwidthOf(key);
        pushing = true;
        if (rate == kNotAvailable) continue;
        measured = true;
        sum += rate;
    }
    return pushing && !measured ? kNotAvailable : sum;
}

int VelkanLiveSDKImpl::pullBandwidthOf(const PushStreamInfo& info) {
    const int road = info.getPullRoad();
    if (road == kPlayerRoad) {
        int fps = 0;
        int bitrate = 0;
        return info.playerFigures(fps, bitrate) ? bitrate : 0;
    }
    if (road == kCoreRoad) {
        Analytics::Stats stats;
        if (!Analytics::instance().getStats(static_cast<uint32_t>(info.sid), &stats)) return 0;
        return static_cast<int>(stats.kbps);
    }
    return 0;
}

int VelkanLiveSDKImpl::GetPushStreamStat(const char* streamId) {
    if (m_liveRequest == nullptr) return 0;
    if (streamId != nullptr && *streamId != '\0') {
        std::shared_ptr<PushStreamInfo> info = m_liveRequest->streamInfoGet(streamId, false);
        return info ? pullBandwidthOf(*info) : 0;
    }
    int sum = 0;
    for (const std::shared_ptr<PushStreamInfo>& info : m_liveRequest->streamInfoList()) {
        if (info && !info->isDeleted()) sum += pullBandwidthOf(*info);
    }
    return sum;
}

double VelkanLiveSDKImpl::GetDroppedFramesPercent(const char* streamId) {
    if (streamId == nullptr) return 0.0;
    int pushType = 0;
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        VelkanLiveInternal::Link link = VelkanLiveInternal::findByStreamId(m_vtSDInfoList, streamId, 0);
        if (link == nullptr || link->device == nullptr) return 0.0;
        pushType = VelkanLiveInternal::getStreamPushType(m_vtSDInfoList, link->stream);
    }
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    return engine ? engine->getDroppedFramesPercent(pushType) : 0.0;
}

// ---- System status.

void VelkanLiveSDKImpl::GetSysStatusInfo(int* systemCpu, int* reserved1, int* processCpu, int* reserved2) {
    try {
        if (processCpu != nullptr) *processCpu = static_cast<int>(vklive::CUtils::GetCPUUsage());
        if (systemCpu != nullptr) {
            VKLIVE_COMMON::SystemStatus* status = VKLIVE_COMMON::SystemStatus::instance;
            *systemCpu = status != nullptr ? static_cast<int>(status->getSystemCpuPercent()) : 0;
        }
    } catch (const std::exception&) {
        ONAIR_LOGI("GetSysStatusInfo cep");
        return;
    }
    if (reserved1 != nullptr) *reserved1 = 0;
    if (reserved2 != nullptr) *reserved2 = 0;
}

// ---- Latency.

uint32_t VelkanLiveSDKImpl::latencyAddress() {
    if (!m_latencyReresolve.load() && m_latencyAddress.load() != 0) return m_latencyAddress.load();
    std::lock_guard<std::mutex> lock(m_latencyTargetLock);
    if (!m_latencyReresolve.load() && m_latencyAddress.load() != 0) return m_latencyAddress.load();
    m_latencyReresolve.store(false);
    std::string target;
    if (m_liveRequest != nullptr) {
        target = m_liveRequest->getPushHost();
        if (target.empty()) target = m_liveRequest->getPullHost();
    }
    if (target.empty()) target = VKLIVE_COMMON::Settings().Get(kLatencyHostKey, "");
    target = HostOf(target);
    if (target.empty()) return 0;
    // One attempt per call: a target that neither resolves nor reads as an address is tried again next time.
    std::string dotted = m_liveRequest != nullptr ? m_liveRequest->getHostByName(target) : std::string();
    if (dotted.empty()) dotted = target;
    in_addr address{};
    if (inet_pton(AF_INET, dotted.c_str(), &address) != 1) {
        ONAIR_LOGW("GetPingLatency cannot resolve '%s'", target.c_str());
        return 0;
    }
    m_latencyAddress.store(address.s_addr);
    return address.s_addr;
}

int VelkanLiveSDKImpl::expectedPushRate() {
    std::vector<int> pushTypes;
    {
        const std::vector<std::string> keys = activePushKeys();
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        for (const std::string& key : keys) {
            VelkanLiveInternal::Link link = VelkanLiveInternal::findByStreamId(m_vtSDInfoList, key, 0);
            pushTypes.push_back(link != nullptr ? VelkanLiveInternal::getStreamPushType(m_vtSDInfoList, link->stream)
                                                : 0);
        }
    }
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    int expected = 0;
    for (int pushType : pushTypes) {
        if (pushType == kMicPushType) {
            expected += kMicOnlyRate;
            continue;
        }
        const LocalVideoInfo* info = engine ? engine->getVideoInfo(pushType) : nullptr;
        if (info != nullptr) expected += info->kbps;
    }
    return expected <= kLowExpectedRate ? kDefaultExpectedRate : expected;
}

std::shared_ptr<VKLIVE_COMMON::CPing> VelkanLiveSDKImpl::pingProbe() {
    std::lock_guard<std::mutex> lock(m_pingLock);
    return m_ping;
}

double VelkanLiveSDKImpl::GetPingLatency(int* grade) {
    try {
        const uint32_t address = latencyAddress();
        int latency = kNotAvailable;
        const std::shared_ptr<VKLIVE_COMMON::CPing> ping = pingProbe();
        if (ping != nullptr && address != 0) {
            const VKLIVE_COMMON::CPing::RequesterId requester = RequesterOf(this);
            const unsigned key = ping->Ping(address, requester.data());
            unsigned average = VKLIVE_COMMON::CPing::kUnanswered;
            // A target that no reply has answered yet keeps the probe's "unanswered" figure: nothing is measured.
            if (ping->GetResult(key, nullptr, nullptr, &average) == 0 && average != VKLIVE_COMMON::CPing::kUnanswered) {
                latency = static_cast<int>(std::min<unsigned>(average, kNoLatency));
            }
        }
        const int graded = latency == kNotAvailable ? kNoLatency : latency;
        const int a = GetPushBandwidth(nullptr);
        const int b = expectedPushRate();
        int quality = 0;
        if (graded > kBadLatency) {
            quality = 2;
        } else if (a > 0) {
            quality = 2 * a < b ? 2 : 1;  // below half of the expected rate
        } else {
            quality = graded > kFairLatency ? 1 : 0;
        }
        if (grade != nullptr) *grade = quality;
        return static_cast<double>(latency);
    } catch (const std::exception&) {
        ONAIR_LOGE("GetPingLatency cep");
        return static_cast<double>(kNotAvailable);
    }
}

// ---- The speed test's upload token.

bool VelkanLiveSDKImpl::GetFileUploadToken(UploadTokenCallback callback, void* userData) {
    if (callback == nullptr || m_liveRequest == nullptr) return false;
    LiveRequest* request = m_liveRequest;
    return request->GetFileUploadToken([request, callback, userData](int code, const char*) {
        // After a failed request the stored record is the previous token's: the client gets an empty one instead.
        const UploadTokenInfo token = code == 0 ? request->getUploadTokenInfo() : UploadTokenInfo();
        callback(&token, userData);
    });
}

}  // namespace NS_VelkanliveSdk
