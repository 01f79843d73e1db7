// Scripts a PlatformServer from a JSON route file: the development platform's default replies.
//
// File format:
//   { "routes": [
//       { "method": "GET", "path": "/learn/app/getGlobalTimestamp.do",
//         "status": 200, "json": { "code": 0, "data": 1700000000000 } },
//       { "method": "POST", "path": "/x.do", "body": "plain text", "contentType": "text/plain",
//         "headers": { "X-A": "1" }, "delayMs": 0 },
//       { "method": "*", "path": "/y.do", "sequence": [ { "json": {...} }, { "status": 500 } ] } ] }
//       { "method": "POST", "path": "/z.do", "json": {...},
//         "cases": [ { "when": { "userName": "demo-viewer" }, "json": {...} } ] } ] }
// A reply gives "json" (a value written compactly) or "body" (text); "status" defaults to 200. The text "${nowMs}"
// anywhere in a single reply is replaced by the wall clock in milliseconds when it is answered; "${name}" of a value
// the loader was given (RouteValues, e.g. "rtmpPort", or a road's values) is replaced by that value when the file is
// read; "\"${name}\"" of a whole number by the number. A route with
// "cases" answers with the first case whose every "when" value equals the request's query parameter, form field or
// top-level JSON body member of that name ("header:NAME": the request header NAME), and with its own reply when
// none matches (the per-account replies of one platform). A reply (not one of a sequence) may carry "notices": IM
// messages the platform sends once the reply is written (support/RouteNotice.h); a malformed or unknown declaration
// fails the load. A reply may also carry "sets", {"NAME": "text"}: when it is chosen, the file's state NAME takes the
// text ("${req.FIELD}" standing for the request's field), and a case's "when" may name "state.NAME" (unset reads
// ""): so the platform remembers, for example, who is on air. Two placeholders are the platform's credentials, made
// when the file is read: "${imSig:ID}" the IM signature of the identifier ID under the platform's key (the value
// kRoutePlatformKey; without one a text no hub server takes), and "${initToken:TEXT}" the live token that carries TEXT
// as the client unscrambles it (the development platform's token key, 0x5A). Any thread.
#pragma once

#include <json/value.h>

#include <map>
#include <string>

#include "support/PlatformServer.h"

namespace vktest {

class ImNoticeSink;

// The fixed values of one run, by name: "${name}" in a reply stands for the value.
using RouteValues = std::map<std::string, std::string>;
// The value that holds the platform's key: it signs "${imSig:ID}" and never stands in a reply itself.
inline constexpr char kRoutePlatformKey[] = "platformKey";

// Adds the routes of `routes` (the parsed file) to `server`. Answers false with `error` set on a malformed entry;
// entries before it stay added. The replies' notices go to `notices` (which outlives the server's routes); without
// one they are checked and never sent.
bool AddRoutes(PlatformServer& server, const Json::Value& routes, std::string* error, const RouteValues& values = {},
               ImNoticeSink* notices = nullptr);
// Reads and applies a route file.
bool LoadRouteFile(PlatformServer& server, const std::string& path, std::string* error, const RouteValues& values = {},
                   ImNoticeSink* notices = nullptr);
// Replaces every "${name}" of `values` in `text`, then the credential placeholders; other "${...}" stay as they are. A
// JSON text that is only the placeholder ("\"${name}\"", quotes included) of a whole number becomes the bare number.
std::string SubstituteRouteValues(std::string text, const RouteValues& values);
// The values of a media road of the development platform's room replies: "core" (the library's own RTMP push) or
// "vendor" (the media vendor's cloud): "${road}" its name, "${roadVendor}" the vendor's number in the room records
// (0 or 2). Answers false, adding nothing, for any other name.
bool AddRoadValues(const std::string& road, RouteValues* values);
// The route file of the development platform, kept beside the server's sources.
std::string DefaultRouteFile();

}  // namespace vktest
