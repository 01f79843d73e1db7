// Reward replies of exams and questionnaires.
#include "Service/Exam/RewardReply.h"

#include <cstdint>

#include "Service/UserSession/ReplyRead.h"

namespace {

constexpr const char* kTextNoMessage = "网络异常，请稍后重试";

}  // namespace

namespace RewardReply {

int Code(int result, const Json::Value& reply) {
    // jsoncpp's isMember rejects values that are neither object nor null, so the type is tested
    // first.
    const bool present = reply.isObject() && reply.isMember("code");
    return present ? ReplyRead::Int(reply, "code") : result;
}

std::string Message(const Json::Value& reply) {
    // An explicit null counts as no message.
    const bool present = reply.isObject() && reply.isMember("message") && !reply["message"].isNull();
    return present ? ReplyRead::Text(reply, "message") : kTextNoMessage;
}

int PerPacketFen(const Json::Value& reply) {
    const Json::Value& body = ReplyRead::Member(reply, "body");
    const int count = ReplyRead::Int(body, "rpCount");
    // An amount of 1000 over 3 packets gives 333. Dividing in 64 bits keeps the smallest int over
    // -1 from overflowing.
    return count == 0 ? 0 : static_cast<int>(static_cast<int64_t>(ReplyRead::Int(body, "amount")) / count);
}

}  // namespace RewardReply
