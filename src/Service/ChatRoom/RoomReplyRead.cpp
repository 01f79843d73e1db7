// Readers of the platform's room replies.
#include "Service/ChatRoom/RoomReplyRead.h"

#include "base/StrUtil.h"

namespace RoomReply {

namespace {

constexpr const char* kKeyBody = "body";
constexpr const char* kKeyMessage = "message";
constexpr const char* kTextServerError = "服务器错误";
constexpr const char* kTextNetworkError = "网络异常";
constexpr const char* kTextBadJson = "json格式错误";
constexpr const char* kTextUnzipError = "unzip错误";

}  // namespace

std::string Text(const Json::Value& object, const char* key) { return object[key].asString(); }

int TextInt(const Json::Value& object, const char* key) { return base::TextToInt(Text(object, key), 10); }

int Int(const Json::Value& object, const char* key) { return object[key].asInt(); }

int64_t Int64(const Json::Value& object, const char* key) { return object[key].asInt64(); }

bool Bool(const Json::Value& object, const char* key) { return object[key].asBool(); }

const Json::Value& Body(const Json::Value& reply) { return reply[kKeyBody]; }

const Json::Value& At(const Json::Value& list, unsigned index) { return list[index]; }

std::string ErrorText(int code, const Json::Value& reply) {
    switch (code) {
        case kServerError:
            return kTextServerError;
        case kNetworkError:
            return kTextNetworkError;
        case kBadJson:
            return kTextBadJson;
        case kUnzipError:
            return kTextUnzipError;
        default:
            break;
    }
    std::string message;
    Read([&] { message = Text(reply, kKeyMessage); });
    return message;
}

}  // namespace RoomReply
