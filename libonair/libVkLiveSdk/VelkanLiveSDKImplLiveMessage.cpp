// The core-library engine's live messages: short texts sent inside the pushed video, each repeated once a second while
// no newer one waits, by one sender thread that the SDK object owns.
#include <cstring>
#include <string>
#include <system_error>

#include "avcore/AvCore.h"
#include "base/StrUtil.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "livecontrol/LiveControl.h"
#include "util/OnairLog.h"
#include "win/Guid.h"

#define LOG_QUEUED "strUserdata: '%s' '%s' %d"
#define LOG_SENDING "udata: '%s','%s',%d"
#define LOG_SEND_LOCAL "SendUserData2 :'%s','%s',%d"
#define LOG_SENDER_EXIT "ques thread exit"
#define LOG_NO_DATA "sendLiveMessage: no data"
#define LOG_NO_ID "sendLiveMessage: no id for the message, not sent. data:'%s'"
#define LOG_SIZE_CLAMPED "sendLiveMessage: size %d beyond the text's %d bytes and its zero, %d sent"
#define LOG_NO_THREAD "sendLiveMessage: the sender thread could not start: %s"

namespace NS_VelkanliveSdk {

namespace {

std::string IdText(const std::array<unsigned char, 16>& id) { return base::HexText(id.data(), id.size()); }

}  // namespace

void VelkanLiveSDKImpl::sendLiveMessage(const char* userdata, int datasize) {
    if (userdata == nullptr) {
        ONAIR_LOGE(LOG_NO_DATA);
        return;
    }
    LiveMessage message;
    message.data = userdata;
    // The engines read `size` bytes of the kept text: no further than its terminating zero.
    const int limit = static_cast<int>(message.data.size()) + 1;
    message.size = datasize < 0 ? 0 : datasize;
    if (message.size > limit) {
        ONAIR_LOGW(LOG_SIZE_CLAMPED, datasize, limit - 1, limit);
        message.size = limit;
    }
    message.sendsLeft = kLiveMessageSends;
    win::Guid guid;
    if (win::CoCreateGuid(&guid) != win::kGuidOk) {
        ONAIR_LOGE(LOG_NO_ID, message.data.c_str());
        return;
    }
    static_assert(sizeof(guid) == std::tuple_size_v<decltype(message.id)>);
    std::memcpy(message.id.data(), &guid, message.id.size());
    const std::string idText = IdText(message.id);

    std::lock_guard<std::mutex> lock(m_liveMsgLock);
    m_liveMsgQueue.push_back(std::move(message));
    m_liveMsgSignal.NotifyAll();
    ONAIR_LOGI(LOG_QUEUED, userdata, idText.c_str(), m_liveMsgQueue.back().size);
    if (!m_liveMsgStarted) {
        startLiveMessageSender();
    } else if (m_liveMsgQuit.load()) {
        // The sender is told to leave but has not yet: it hands over to a new sender rather than strand this message.
        m_liveMsgRestart = true;
    }
}

bool VelkanLiveSDKImpl::startLiveMessageSender() {
    // A sender that cleared `started` has left the lock for good: waiting for it here cannot block on the lock.
    if (m_liveMsgThread.joinable() && m_liveMsgThread.get_id() != std::this_thread::get_id()) m_liveMsgThread.join();
    m_liveMsgQuit.store(false);
    m_liveMsgRestart = false;
    try {
        m_liveMsgThread = std::thread([this] { liveMessageSender(); });
    } catch (const std::system_error& error) {
        ONAIR_LOGE(LOG_NO_THREAD, error.what());
        m_liveMsgStarted = false;
        return false;
    }
    m_liveMsgStarted = true;
    return true;
}

void VelkanLiveSDKImpl::liveMessageSender() {
    std::unique_lock<std::mutex> lock(m_liveMsgLock);
    while (!m_liveMsgQuit.load()) {
        if (m_liveMsgQueue.empty()) {
            m_liveMsgSignal.Wait(lock, [this] { return m_liveMsgQuit.load() || !m_liveMsgQueue.empty(); });
            continue;
        }
        LiveMessage message = m_liveMsgQueue.front();
        m_liveMsgQueue.pop_front();
        // A lone message goes again a second later until its sends are used; a newer one takes its place at once.
        if (m_liveMsgQueue.empty() && message.sendsLeft != 1) {
            LiveMessage again = message;
            --again.sendsLeft;
            m_liveMsgQueue.push_back(std::move(again));
        }
        // The engines are called without the lock: a message queued meanwhile waits for nothing but the lock.
        lock.unlock();
        sendLiveMessageNow(message);
        lock.lock();
        m_liveMsgSignal.WaitFor(lock, kLiveMessagePauseMs, [this] { return m_liveMsgQuit.load(); });
    }
    // Leaving and clearing `started` happen under the lock, so a message queued from now on starts a new sender; one
    // queued while the quit flag waited for this sender is handed to a new sender here.
    if (m_liveMsgRestart) {
        // Only a stop sets the quit flag, and it took this sender's handle: the new sender's handle goes in its place.
        startLiveMessageSender();
    } else {
        m_liveMsgStarted = false;
    }
    lock.unlock();
    ONAIR_LOGI(LOG_SENDER_EXIT);
}

void VelkanLiveSDKImpl::sendLiveMessageNow(const LiveMessage& message) {
    const std::string idText = IdText(message.id);
    ONAIR_LOGI(LOG_SENDING, idText.c_str(), message.data.c_str(), message.size);
    if (coreRoadActive()) {
        VKL::AVCORE::sendLiveMessage(message.id.data(), message.data.c_str(), message.size);
        return;
    }
    ONAIR_LOGI(LOG_SEND_LOCAL, idText.c_str(), message.data.c_str(), message.size);
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (!engine) return;
    engine->sendUserData(reinterpret_cast<const char*>(message.id.data()), message.data.c_str(), message.size);
}

bool VelkanLiveSDKImpl::stopLiveMessageSender() {
    std::thread sender;
    {
        std::lock_guard<std::mutex> lock(m_liveMsgLock);
        m_liveMsgQuit.store(true);
        sender = std::move(m_liveMsgThread);
    }
    m_liveMsgSignal.NotifyAll();
    if (!sender.joinable()) return false;
    if (sender.get_id() == std::this_thread::get_id()) {
        // Asked from the sender itself: it leaves on the quit flag, and the next start or stop joins it.
        std::lock_guard<std::mutex> lock(m_liveMsgLock);
        m_liveMsgThread = std::move(sender);
        return false;
    }
    sender.join();
    return true;
}

}  // namespace NS_VelkanliveSdk
