// The audio/video service's live messages (sent inside the stream percent-encoded, received as the SDK hands them)
// and IM custom messages, sent in call order on the service's sender thread.
#include <curl/curl.h>

#include <climits>
#include <cstring>
#include <memory>

#include "Service/AV/AVService.h"
#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogLiveAnswerSend[] = "LiveAnswer send:%s";
constexpr char kLogEscapeFailed[] = "LiveAnswer send: encoding failed, %d byte(s) not sent";
constexpr char kLogCustomRefused[] = "%s: the service is unloading, message dropped";

}  // namespace

void AVService::SendLiveAnswerStream(std::string data) {
    PostAv([this, data = std::move(data)] {
        VKLOG_INFO(kTag, kLogLiveAnswerSend, data.c_str());
        // RFC 3986: every byte but letters, digits and "-._~" becomes %XX; a NUL inside the data is kept as %00.
        char* escaped = data.size() <= static_cast<size_t>(INT_MAX)
                            ? curl_easy_escape(nullptr, data.data(), static_cast<int>(data.size()))
                            : nullptr;
        if (escaped == nullptr) {
            VKLOG_ERROR(kTag, kLogEscapeFailed, static_cast<int>(data.size() > INT_MAX ? INT_MAX : data.size()));
            return;
        }
        const std::string text(escaped);
        curl_free(escaped);
        if (NS_VelkanliveSdk::AvSdkByVK* context = context_.load()) context->SendLiveMessage(text);
    });
}

void AVService::OnReceiveLiveMessage(const char* data, int size, void* userData) {
    OnReceiveStreamLiveMessage(nullptr, data, size, userData);
}

void AVService::OnReceiveStreamLiveMessage(const char* streamId, const char* data, int size, void*) {
    // The message is its first `size` bytes, up to a NUL among them; the sender's escapes stay for the reader.
    std::string text;
    if (data != nullptr && size > 0) text.assign(data, strnlen(data, static_cast<size_t>(size)));
    std::string stream = streamId != nullptr ? streamId : "";
    PostUi([this, text = std::move(text), stream = std::move(stream)] {
        // The stream's owner as the room's stream table knows it when the message is handed on.
        std::string owner;
        {
            std::lock_guard<std::mutex> lock(remoteStreamsMutex_);
            auto it = remoteStreams_.find(stream);
            if (it != remoteStreams_.end()) owner = it->second.userId;
        }
        OnLiveMessage(text, stream, owner);
    });
}

void AVService::SendCustomMessage(IMCustomMsg message, int option) {
    auto copy = std::make_shared<IMCustomMsg>(message);
    const bool taken = customMsgSender_.Post([this, copy, option] {
        if (NS_VelkanliveSdk::AvSdkByVK* context = context_.load()) context->SendCustomMessage(copy.get(), option);
    });
    if (!taken) VKLOG_WARN(kTag, kLogCustomRefused, "SendCustomMessage");
}

void AVService::SendC2CCustomMessage(std::string toUserId, IMCustomMsg message, int option) {
    auto copy = std::make_shared<IMCustomMsg>(message);
    const bool taken = customMsgSender_.Post([this, copy, toUserId = std::move(toUserId), option] {
        if (NS_VelkanliveSdk::AvSdkByVK* context = context_.load())
            context->SendC2CCustomMessage(toUserId.c_str(), copy.get(), option);
    });
    if (!taken) VKLOG_WARN(kTag, kLogCustomRefused, "SendC2CCustomMessage");
}
