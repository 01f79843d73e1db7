// Readers of the platform's replies to reward (red-packet) requests of exams and questionnaires, and the failure text
// of the push requests. Never throw.
//
// Threads: any thread; nothing is kept.
#pragma once

#include <json/value.h>

#include <string>

namespace RewardReply {

// The reply's "code" read as a decimal integer, or `result` (the HTTP service's code) when the reply has none.
int Code(int result, const Json::Value& reply);
// The reply's "message", or "网络异常，请稍后重试" when it has none.
std::string Message(const Json::Value& reply);
// The money of one red packet in fen: "body"."amount" (fen) divided by "body"."rpCount", cut; 0 when the count is 0.
int PerPacketFen(const Json::Value& reply);

}  // namespace RewardReply
