// The live quiz's records read from and written to JSON, for the three places they travel: the platform's replies,
// the IM messages among the room's staff (every value a text, flags "1"/"0") and the messages inside the anchor's
// stream (numbers and flags as JSON integers, rank numbers as text).
//
// Reading never throws: a missing member or one of the wrong kind gives the field's default. A number field takes a
// JSON number or a decimal text ("12" and 12 give 12; other text gives 0). A count (questionCount, total, answerTimes,
// correctCount, answerNum, teamPersons) is 0 or more: a negative one fails the record's read, which answers null after
// a log line naming it. A flag of a message is true only for the text "1" (a JSON 1 reads as that text); a flag of a
// reply only for the JSON number 1. Every reader answers a new record (count 1) that the caller releases, or null.
//
// Threads: any thread; nothing is kept.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "Service/LiveAnswer/AnswerResult.h"
#include "Service/LiveAnswer/CompeteRankInfo.h"
#include "Service/LiveAnswer/LiveQueInfo.h"
#include "Service/LiveAnswer/QueUnit.h"
#include "Service/LiveAnswer/RankInfo.h"
#include "Service/LiveAnswer/ReGetQueInfo.h"

namespace LiveAnswerJson {

// Members.
std::string Text(const Json::Value& object, const char* key);
int Int(const Json::Value& object, const char* key);
int64_t Int64(const Json::Value& object, const char* key);
bool MessageFlag(const Json::Value& object, const char* key);
bool ReplyFlag(const Json::Value& object, const char* key);

// Replies ("body" of each request).
LiveQueInfo* ReadLiveQueInfo(const Json::Value& body);
AnswerResult* ReadAnswerResult(const Json::Value& body);
RankInfo* ReadRankInfo(const Json::Value& body);  // also the pass lists of the messages
SingleRankInfo* ReadSingleRankInfo(const Json::Value& body);
TeamRankInfo* ReadTeamRankInfo(const Json::Value& body);
ReGetQueInfo* ReadReGetQueInfo(const Json::Value& body);

// Messages (IM and stream alike).
QueUnitEx* ReadQueUnitEx(const Json::Value& payload);
AnswerResultEx* ReadAnswerResultEx(const Json::Value& payload);

// IM payloads: every value a text except "answerNum".
Json::Value WriteQuestionIm(const QueUnit& question, int total);
Json::Value WriteAnswerIm(const AnswerResultEx& result, int total);
// The pass list, IM and stream alike: numbers as decimal text.
Json::Value WriteRank(const RankInfo& rank);
// Stream payloads: numbers and flags as JSON integers.
Json::Value WriteQuestionStream(const QueUnit& question, int total);
Json::Value WriteAnswerStream(const AnswerResultEx& result);

}  // namespace LiveAnswerJson
