// How the group discussion reads its JSON (IM commands and platform replies): a text field as text, a number field
// as a JSON number or as text holding a decimal number; anything else reads as missing ("" or 0). Nothing throws.
//
// Threads: any thread; no state.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "Service/UserSession/ReplyRead.h"

namespace GroupJson {

// Members and texts read as every platform reply does.
using ReplyRead::Member;
using ReplyRead::Text;
// A number (a JSON number, or text that is a whole decimal number); 0 otherwise or when out of range.
int64_t Number64(const Json::Value& object, const char* key);
int Number(const Json::Value& object, const char* key);

}  // namespace GroupJson
