// The core-library engine's log operations: log folder and level, the SDK log file, the log uploads on demand and
// after errors, and the status tick that runs the automatic upload.
#include <ctime>

#include "common/ObsExt.h"
#include "common/TimerClock.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"
#include "util/TextConv.h"

namespace NS_VelkanliveSdk {

namespace {

constexpr char kFolderEnd = '/';
constexpr int kLargeLive = 1;

// The stored folder text with its final "/" ("" stays "").
std::string WithFolderEnd(const std::string& path) {
    if (path.empty() || path.back() == kFolderEnd) return path;
    return path + kFolderEnd;
}

}  // namespace

void VelkanLiveSDKImpl::SetLogPath(const char* path) {
    std::lock_guard<std::mutex> lock(m_logPathLock);
    m_logPath = WithFolderEnd(path != nullptr ? path : "");
}

const char* VelkanLiveSDKImpl::GetLogPath() {
    std::lock_guard<std::mutex> lock(m_logPathLock);
    m_logPath = WithFolderEnd(m_logPath);
    return m_logPath.c_str();
}

int VelkanLiveSDKImpl::SetLogLevel(int level) {
    m_logLevel.store(level);
    return _setLogLevel(level);
}

int VelkanLiveSDKImpl::GetLogLevel() { return m_logLevel.load(); }

void VelkanLiveSDKImpl::UpLoadSDKLogs() {
    ONAIR_LOGI("UpLoadSDKLogs");
    uploadLogFiles(true);
}

void VelkanLiveSDKImpl::installLogHandler() {
    if (m_logFile.installed()) return;
    const std::string program = vklive::WideToUtf8(vklive::GetExeDirectory());
    if (program.empty()) return;
    std::tm local{};
    const bool haveTime = SdkLogFile::localNow(&local, nullptr);
    const std::string name = SdkLogFile::fileName(haveTime ? &local : nullptr);
    // This engine's own folder (ending with "/"), whichever engine a derived object reports as its log path.
    SetLogPath(SdkLogFile::resolveFolder(VelkanLiveSDKImpl::GetLogPath(), program).c_str());
    m_logFile.install(VelkanLiveSDKImpl::GetLogPath(), name);
}

void VelkanLiveSDKImpl::uploadLogFiles(bool force) {
    // This engine's own log folder, whichever engine a derived object reports as its log path.
    const std::string folder = VelkanLiveSDKImpl::GetLogPath();
    m_logUploader.upload(folder, m_logFile.currentName(), force);
}

void VelkanLiveSDKImpl::refreshUploadInterval() {
    const int gap = m_liveRequest->getAnalyticsConfig().uploadErrorLogTimeGap;
    m_logUploader.setInterval(gap > 0 ? static_cast<uint32_t>(gap) : 0);
}

void VelkanLiveSDKImpl::statusTick() {
    if (m_downFlag.load() == kLargeLive) return;
    if (!sdkState.has(HADENTERLIVE_USERSTATE)) return;
    const uint32_t now = Timer::nowMs();
    {
        std::lock_guard<std::mutex> lock(m_scheduleLock);
        if (!m_statusSchedule.due(now)) return;
        m_statusSchedule.fire(now);
    }
    if (!m_exceptionLog.load()) return;
    refreshUploadInterval();
    if (!m_logUploader.takeDue(now)) return;
    uploadLogFiles(false);
}

}  // namespace NS_VelkanliveSdk
