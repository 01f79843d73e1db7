// Readers of the platform's room replies.
#include "Service/ChatRoom/RoomReplyRead.h"

#include "Util/Log.h"
#include "base/StrUtil.h"

namespace RoomReply {

namespace {

constexpr const char* kKeyBody = "body";
constexpr const char* kKeyMessage = "message";
constexpr const char* kTextServerError = "服务器错误";
constexpr const char* kTextNetworkError = "网络异常";
constexpr const char* kTextBadJson = "json格式错误";
constexpr const char* kTextUnzipError = "unzip错误";
constexpr const char* kTagRoom = "chatRoom";
constexpr const char* kLogOutOfRange = "room reply: \"%s\" is %lld, out of its range";
constexpr int kNone = -1;

// Stops the read (RoomReply::Read) on a value below 0.
int64_t NotNegative(const char* key, int64_t value) {
    // A thrown Json::RuntimeError is a Json::Exception, so Read catches it and a negative amount
    // takes the same failure path as a member of the wrong kind. Zero passes.
    if (value >= 0) return value;
    VKLOG_WARN(kTagRoom, kLogOutOfRange, key, static_cast<long long>(value));
    throw Json::RuntimeError(std::string(key) + " out of range");
}

}  // namespace

// The const lookup adds nothing to the object: a missing member comes back as a null value, whose
// text is empty.
std::string Text(const Json::Value& object, const char* key) { return object[key].asString(); }

int TextInt(const Json::Value& object, const char* key) { return base::TextToInt(Text(object, key), 10); }

int CountText(const Json::Value& object, const char* key) {
    return static_cast<int>(NotNegative(key, TextInt(object, key)));
}

int64_t TimeInt64(const Json::Value& object, const char* key) { return NotNegative(key, Int64(object, key)); }

int SecondsOrNone(const Json::Value& object, const char* key) {
    // Empty text has to be caught before the conversion, which would turn it into 0 and make
    // "none" look like zero seconds. So "" gives -1, "0" gives 0, "45" gives 45 and "-7" gives -1.
    if (Text(object, key).empty()) return kNone;
    const int seconds = TextInt(object, key);
    return seconds < 0 ? kNone : seconds;
}

int Int(const Json::Value& object, const char* key) { return object[key].asInt(); }

int64_t Int64(const Json::Value& object, const char* key) { return object[key].asInt64(); }

bool Bool(const Json::Value& object, const char* key) { return object[key].asBool(); }

// The reference points into `reply`, or to jsoncpp's shared null value when the member is absent,
// so it must not outlive the reply.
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
    // The result of Read is ignored on purpose: when Text throws, the assignment never happens and
    // `message` stays empty, which is the answer wanted.
    Read([&] { message = Text(reply, kKeyMessage); });
    return message;
}

}  // namespace RoomReply
