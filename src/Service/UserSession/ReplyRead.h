// Lenient readers of platform reply members: a missing member, or one that is an object or an array, reads as an
// empty text or 0; numbers and booleans read as their text. Never throw.
//
// Threads: any thread.
#pragma once

#include <json/value.h>

#include <string>

namespace ReplyRead {

// `object`[key] as text; "" when `object` is not an object or the member is missing or not a plain value.
std::string Text(const Json::Value& object, const char* key);
// `object`[key] read as a decimal integer (text or number); 0 when it is none.
int Int(const Json::Value& object, const char* key);
// `object`[key] read as a decimal number (text or number); 0 when it is none.
double Number(const Json::Value& object, const char* key);
// `object`[key] as a flag: a JSON boolean, else a number or decimal text that is not 0.
bool Flag(const Json::Value& object, const char* key);
// `object`[key] when `object` is an object, else a null value.
const Json::Value& Member(const Json::Value& object, const char* key);

}  // namespace ReplyRead
