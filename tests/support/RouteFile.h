// Scripts a PlatformServer from a JSON route file: the development platform's default replies.
//
// File format:
//   { "routes": [
//       { "method": "GET", "path": "/learn/app/getGlobalTimestamp.do",
//         "status": 200, "json": { "code": 0, "data": 1700000000000 } },
//       { "method": "POST", "path": "/x.do", "body": "plain text", "contentType": "text/plain",
//         "headers": { "X-A": "1" }, "delayMs": 0 },
//       { "method": "*", "path": "/y.do", "sequence": [ { "json": {...} }, { "status": 500 } ] } ] }
// A reply gives "json" (a value written compactly) or "body" (text); "status" defaults to 200. The text "${nowMs}"
// anywhere in a single reply is replaced by the wall clock in milliseconds when it is answered. Any thread.
#pragma once

#include <json/value.h>

#include <string>

#include "support/PlatformServer.h"

namespace vktest {

// Adds the routes of `routes` (the parsed file) to `server`. Answers false with `error` set on a malformed entry;
// entries before it stay added.
bool AddRoutes(PlatformServer& server, const Json::Value& routes, std::string* error);
// Reads and applies a route file.
bool LoadRouteFile(PlatformServer& server, const std::string& path, std::string* error);
// The route file of the development platform, kept beside the server's sources.
std::string DefaultRouteFile();

}  // namespace vktest
