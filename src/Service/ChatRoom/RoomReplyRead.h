// Readers of the platform's room replies, as jsoncpp converts members: a text member reads numbers as their decimal
// text and a missing one as empty; a number member reads as an integer and a missing one as 0. A member of the wrong
// kind (an object or array where a value is read, a text where a number or a flag is read) makes the reader throw
// Json::Exception; every reply handler of the service reads the whole reply inside Read and takes its failure path
// with code 6 when it throws.
//
// Threads: any thread; nothing is kept.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace RoomReply {

// The result codes the HTTP service and the service's own failure paths use.
constexpr int kNetworkError = 3;
constexpr int kServerError = 4;
constexpr int kBadJson = 6;
constexpr int kUnzipError = 10;

std::string Text(const Json::Value& object, const char* key);
// The member's text through base-10 text-to-integer conversion; empty text gives 0.
int TextInt(const Json::Value& object, const char* key);
// A count or an amount (0 or more) read as TextInt; a negative one stops the read as a member of the wrong kind does,
// after a log line naming the member.
int CountText(const Json::Value& object, const char* key);
// A time in seconds or milliseconds read as Int64; a negative one stops the read, after a log line.
int64_t TimeInt64(const Json::Value& object, const char* key);
// Seconds read as TextInt where -1 means "none": a missing or empty member, and any negative value, read as -1.
int SecondsOrNone(const Json::Value& object, const char* key);
int Int(const Json::Value& object, const char* key);
int64_t Int64(const Json::Value& object, const char* key);
bool Bool(const Json::Value& object, const char* key);
// The reply's "body" (null when absent).
const Json::Value& Body(const Json::Value& reply);
// The element at `index` of an array member (throws when `list` is an object or a plain value).
const Json::Value& At(const Json::Value& list, unsigned index);

// The failure text of a result code: "服务器错误" (4), "网络异常" (3), "json格式错误" (6), "unzip错误" (10), else the
// reply's "message" (empty when it has none or it is no text). Never throws.
std::string ErrorText(int code, const Json::Value& reply);

// Runs `read`; false when a member of the wrong kind stopped it.
template <class F>
bool Read(F&& read) {
    try {
        read();
        return true;
    } catch (const Json::Exception&) {
        return false;
    }
}

// Releases each counted record once and empties the list.
template <class Record>
void ReleaseAll(std::vector<Record*>& records) {
    for (Record* record : records) record->Release();
    records.clear();
}

// One new counted record per element of the array `key` of the reply's body, in order, filled by `fill(element,
// record)`; a missing array gives none. False (and no records) when a member had the wrong kind.
template <class Record, class Fill>
bool ReadRecords(const Json::Value& reply, const char* key, std::vector<Record*>& records, Fill fill) {
    const bool read = Read([&] {
        const Json::Value& list = Body(reply)[key];
        for (unsigned i = 0; i < list.size(); ++i) {
            auto record = std::make_unique<Record>();
            fill(At(list, i), *record);
            records.push_back(record.release());
        }
    });
    if (!read) ReleaseAll(records);
    return read;
}

}  // namespace RoomReply
