// Route files for the loopback platform server.
#include "support/RouteFile.h"

#include <json/writer.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "base/Base64.h"
#include "base/JsonRead.h"
#include "hub/Credentials.h"
#include "support/RecordedRequest.h"
#include "support/RouteNotice.h"
#include "support/SourcePaths.h"

namespace vktest {

namespace {

// Turns JSON route declarations into routes of the loopback server. LoadRouteFile() parses the
// file and AddRoutes() walks its entries, with ReplyFrom(), CasesFrom(), SetsFrom() and
// NoticesFrom() checking and building the pieces. Run values and credentials are written into the
// texts once, at load time; the clock, the state and the notices' request fields are worked out
// for each request in the handler. The routes of one AddRoutes() call share one RunState, through
// which one request can change how later ones are answered.
constexpr const char* kNowPlaceholder = "${nowMs}";
constexpr const char* kImSigPlaceholder = "${imSig:";
constexpr const char* kInitTokenPlaceholder = "${initToken:";
constexpr const char* kImLayer = "im";
constexpr const char* kUnsigned = "unsigned:";
// The development platform's live-token key: the client's default ("vksdk" token key setting).
constexpr unsigned char kInitTokenKey = 0x5A;
constexpr const char* kStatePrefix = "state.";

// The platform's state of one loaded file: named texts the replies set and the cases read ("" while unset).
class RunState {
public:
    std::string Get(const std::string& name) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = values_.find(name);
        return it == values_.end() ? std::string() : it->second;
    }
    void Set(const std::string& name, const std::string& value) {
        std::lock_guard<std::mutex> lock(mutex_);
        values_[name] = value;
    }

private:
    // Handlers may run at the same time on server threads; Get() and Set() each take the lock and
    // hand over copies.
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

// One case of a route: the request (or state) values it needs, its reply, the state it sets and the notices that
// follow it.
struct RouteCase {
    std::vector<std::pair<std::string, std::string>> when;
    ServerReply reply;
    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<RouteNotice> notices;
};

// A case matches only when all its conditions hold. A state name not set yet reads as "", so a
// case can ask for "" to match before the first set. A field that RequestField() cannot give fails
// the case, whatever text is expected.
bool Matches(const RouteCase& c, const RecordedRequest& req, const RunState& state) {
    for (const auto& [name, expected] : c.when) {
        std::string value;
        if (name.rfind(kStatePrefix, 0) == 0) {
            value = state.Get(name.substr(std::strlen(kStatePrefix)));
        } else if (!RequestField(req, name, &value)) {
            return false;
        }
        if (value != expected) return false;
    }
    return true;
}

// Writes the values a reply sets; a value naming a field the request lacks leaves its name as it was.
void ApplySets(const RouteCase& c, const RecordedRequest& req, RunState& state, ImNoticeSink* sink) {
    for (const auto& [name, text] : c.sets) {
        std::string value;
        std::string why;
        if (ExpandRequestFields(text, &req, &value, &why)) {
            state.Set(name, value);
        } else if (sink != nullptr) {
            sink->Skipped(req.path + ": state \"" + name + "\" not set: " + why);
        }
    }
}

// The state values of a reply's "sets" (an object of texts).
bool SetsFrom(const Json::Value& v, std::vector<std::pair<std::string, std::string>>* out, std::string* error) {
    if (!v.isMember("sets")) return true;
    const Json::Value& sets = v["sets"];
    if (!sets.isObject() || sets.empty()) {
        *error = "\"sets\" is not a non-empty object";
        return false;
    }
    for (const auto& name : sets.getMemberNames()) {
        std::string why;
        // Called without a request, this only checks the text. The text is stored unexpanded,
        // because ApplySets() fills it in anew from each request.
        if (!sets[name].isString() || !ExpandRequestFields(sets[name].asString(), nullptr, nullptr, &why)) {
            *error = "\"sets\" value \"" + name + "\" is not a text" + (why.empty() ? "" : ": " + why);
            return false;
        }
        out->emplace_back(name, sets[name].asString());
    }
    return true;
}

// The reply with the wall clock of the moment in place of "${nowMs}" (the platform's time queries).
ServerReply AtNow(ServerReply reply) {
    if (reply.body.find(kNowPlaceholder) == std::string::npos) return reply;
    const std::string ms = std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    // Each pass searches from the start and puts digits in place of one placeholder, so the loop
    // ends when none is left.
    for (size_t at; (at = reply.body.find(kNowPlaceholder)) != std::string::npos;) {
        reply.body.replace(at, std::strlen(kNowPlaceholder), ms);
    }
    return reply;
}

// The notices a reply declares, with the run's values written in; `out` null where a reply may not carry any.
bool NoticesFrom(const Json::Value& v, const RouteValues& values, std::vector<RouteNotice>* out, std::string* error) {
    if (!v.isMember("notices")) return true;
    // ReplyFrom() passes null here when it is called for a reply of a sequence; such an entry is
    // refused, not quietly ignored.
    if (out == nullptr) {
        *error = "a reply of a sequence carries no \"notices\"";
        return false;
    }
    const Json::Value& list = v["notices"];
    if (!list.isArray() || list.empty()) {
        *error = "\"notices\" is not a non-empty list";
        return false;
    }
    Json::StreamWriterBuilder writer;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        // The values are put into the notice's JSON text, which is then parsed again, so a whole
        // number can replace a quoted placeholder. A value with a bare quote in it makes that
        // parse fail, and the load reports it.
        const std::string text = SubstituteRouteValues(Json::writeString(writer, list[i]), values);
        Json::Value declaration;
        RouteNotice notice;
        if (!base::ReadJson(text, &declaration)) {
            *error = "notice " + std::to_string(i) + ": a run value breaks its JSON";
            return false;
        }
        if (!RouteNotice::Parse(declaration, &notice, error)) {
            *error = "notice " + std::to_string(i) + ": " + *error;
            return false;
        }
        out->push_back(std::move(notice));
    }
    return true;
}

// The reply, carrying the notices `declared` for `req`, sent to `sink` once the reply is written.
ServerReply WithNotices(ServerReply reply, const std::vector<RouteNotice>& declared, const RecordedRequest& req,
                        ImNoticeSink* sink) {
    // Without a sink the reply goes out as it is and its notices are dropped.
    if (declared.empty() || sink == nullptr) return reply;
    std::vector<ImNotice> made;
    for (const RouteNotice& d : declared) {
        ImNotice notice;
        std::string why;
        // Filled now, while the request is at hand. A missing field is reported to the sink and
        // costs only that notice; the others are still sent.
        const RouteNotice::Fill fill = d.For(req, &notice, &why);
        if (fill == RouteNotice::Fill::Made) made.push_back(std::move(notice));
        if (fill == RouteNotice::Fill::MissingField) sink->Skipped(req.path + ": " + why);
    }
    if (made.empty()) return reply;
    // The callback owns the finished notices but only borrows the sink, which must still exist
    // when the reply has been sent.
    reply.afterSent = [sink, made = std::move(made)] {
        for (const ImNotice& notice : made) sink->Send(notice);
    };
    return reply;
}

bool ReplyFrom(const Json::Value& v, const RouteValues& values, ServerReply* out, std::string* error,
               std::vector<RouteNotice>* notices = nullptr) {
    if (!v.isObject()) {
        *error = "a reply is not an object";
        return false;
    }
    if (!NoticesFrom(v, values, notices, error)) return false;
    ServerReply r;
    // "json" wins over "body" when both are given; with neither, the reply starts as a bare 200.
    // The fields read below then override what the chosen form set.
    if (v.isMember("json")) {
        r = ServerReply::Json(v["json"]);
    } else if (v.isMember("body")) {
        if (!v["body"].isString()) {
            *error = "\"body\" is not text";
            return false;
        }
        r = ServerReply::Text(v["body"].asString(), 200, "text/plain");
    } else {
        r = ServerReply::Status(200);
    }
    if (v.isMember("status")) {
        if (!v["status"].isInt()) {
            *error = "\"status\" is not a number";
            return false;
        }
        r.status = v["status"].asInt();
    }
    if (v.isMember("contentType")) r.contentType = v["contentType"].asString();
    if (v.isMember("delayMs")) r.delayMs = v["delayMs"].asUInt64();
    if (v.isMember("headers")) {
        const Json::Value& h = v["headers"];
        if (!h.isObject()) {
            *error = "\"headers\" is not an object";
            return false;
        }
        for (const auto& name : h.getMemberNames()) r.headers.emplace_back(name, h[name].asString());
    }
    // Comes last so that it covers the body from either form. Header values and the content type
    // are not substituted.
    r.body = SubstituteRouteValues(std::move(r.body), values);
    *out = std::move(r);
    return true;
}

bool CasesFrom(const Json::Value& v, const RouteValues& values, std::vector<RouteCase>* out, std::string* error) {
    if (!v.isArray() || v.empty()) {
        *error = "\"cases\" is not a non-empty list";
        return false;
    }
    for (const auto& item : v) {
        if (!item.isObject() || !item["when"].isObject() || item["when"].empty()) {
            *error = "a case needs a non-empty \"when\" object";
            return false;
        }
        RouteCase c;
        for (const auto& name : item["when"].getMemberNames()) {
            const Json::Value& value = item["when"][name];
            if (value.isObject() || value.isArray()) {
                *error = "\"when\" value \"" + name + "\" is not plain";
                return false;
            }
            // Numbers and booleans become text, since request fields and state are compared as
            // text: 5 in the file matches "5".
            c.when.emplace_back(name, value.asString());
        }
        if (!ReplyFrom(item, values, &c.reply, error, &c.notices) || !SetsFrom(item, &c.sets, error)) return false;
        out->push_back(std::move(c));
    }
    return true;
}

// Replaces each "<opening>TEXT}" of `text` (the first "}" ends TEXT) by make(TEXT).
std::string SubstituteCredential(std::string text, const char* opening,
                                 const std::function<std::string(const std::string&)>& make) {
    const size_t openingSize = std::strlen(opening);
    for (size_t at = 0; (at = text.find(opening, at)) != std::string::npos;) {
        const size_t end = text.find('}', at + openingSize);
        // An opening without a closing brace stays in the text as written.
        if (end == std::string::npos) break;
        const std::string made = make(text.substr(at + openingSize, end - at - openingSize));
        text.replace(at, end + 1 - at, made);
        // Goes on behind the inserted text, so what `make` returned is not scanned again.
        at += made.size();
    }
    return text;
}

bool IsInteger(const std::string& value) {
    // The sign is skipped only when something follows it. "-5" passes; "-" alone fails the digit
    // test, and "" has no digits at all.
    size_t digits = value.size() > 1 && value[0] == '-' ? 1 : 0;
    if (digits == value.size()) return false;
    for (; digits < value.size(); ++digits) {
        if (value[digits] < '0' || value[digits] > '9') return false;
    }
    return true;
}

}  // namespace

// Plain values go in first and credentials after, so a credential can be built from a value. With
// user = "u1", "${imSig:${user}}" becomes "${imSig:u1}" and is then signed; the other way round,
// the first "}" would cut the identifier off at "${user".
std::string SubstituteRouteValues(std::string text, const RouteValues& values) {
    for (const auto& [name, value] : values) {
        // The platform key serves only to sign below; it is not written into a text under its own
        // name.
        if (name == kRoutePlatformKey) continue;
        // A text that is only the placeholder, of a whole number, becomes that number.
        if (IsInteger(value)) {
            // The quoted form must go before the bare one, which would leave the quotes standing.
            // With port = "8080", "${port}" in quotes becomes the number 8080, while "p-${port}"
            // is left to the second loop and stays a text.
            const std::string quoted = "\"${" + name + "}\"";
            for (size_t at = 0; (at = text.find(quoted, at)) != std::string::npos; at += value.size()) {
                text.replace(at, quoted.size(), value);
            }
        }
        const std::string placeholder = "${" + name + "}";
        // Stepping over the inserted value keeps a value that contains its own placeholder from
        // being replaced without end.
        for (size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos; at += value.size()) {
            text.replace(at, placeholder.size(), value);
        }
    }
    const auto key = values.find(kRoutePlatformKey);
    text = SubstituteCredential(std::move(text), kImSigPlaceholder, [&](const std::string& identifier) {
        // Without a key the text still gets a recognisable value: identifier "u1" becomes
        // "unsigned:u1".
        if (key == values.end() || key->second.empty()) return kUnsigned + identifier;
        return hub::SignInSignature(key->second, kImLayer, identifier);
    });
    return SubstituteCredential(std::move(text), kInitTokenPlaceholder, [](const std::string& content) {
        std::string scrambled = content;
        // XOR byte by byte, so applying the same key again gives the content back. "A" (0x41)
        // becomes 0x1B, not a printable character, which is why the result is sent as Base64.
        for (char& c : scrambled) c = static_cast<char>(static_cast<unsigned char>(c) ^ kInitTokenKey);
        return base::Base64Encode(scrambled);
    });
}

// Stops at the first bad entry and returns false; routes added before it stay on the server.
// Handlers keep the `notices` pointer, so the sink must outlive the requests they answer.
bool AddRoutes(PlatformServer& server, const Json::Value& root, std::string* error, const RouteValues& values,
               ImNoticeSink* notices) {
    std::string ignored;
    // The helpers write to `error` without checking it, so a caller's null is replaced by a local
    // text.
    if (!error) error = &ignored;
    const Json::Value& routes = root.isObject() ? root["routes"] : root;
    // Made anew by each call and owned by the handlers that capture it, so two loaded files do not
    // see each other's state.
    auto state = std::make_shared<RunState>();
    if (!routes.isArray()) {
        *error = "\"routes\" is not a list";
        return false;
    }
    for (Json::ArrayIndex i = 0; i < routes.size(); ++i) {
        const Json::Value& entry = routes[i];
        const std::string where = "route " + std::to_string(i) + ": ";
        if (!entry.isObject() || !entry["path"].isString()) {
            *error = where + "needs a \"path\"";
            return false;
        }
        std::string method = entry.get("method", "*").asString();
        std::string path = entry["path"].asString();
        // The JSON conversions throw on a value of the wrong type, such as a text in "delayMs".
        // The catch below turns that into an error naming the route.
        try {
            if (entry.isMember("sequence")) {
                const Json::Value& seq = entry["sequence"];
                if (!seq.isArray() || seq.empty()) {
                    *error = where + "\"sequence\" is not a non-empty list";
                    return false;
                }
                std::vector<ServerReply> replies;
                for (const auto& item : seq) {
                    if (item.isObject() && item.isMember("sets")) {
                        *error = where + "a reply of a sequence carries no \"sets\"";
                        return false;
                    }
                    ServerReply r;
                    if (!ReplyFrom(item, values, &r, error)) {
                        *error = where + *error;
                        return false;
                    }
                    replies.push_back(std::move(r));
                }
                server.RouteSequence(method, path, std::move(replies));
            } else {
                // The entry's own reply, used when no case matches.
                RouteCase otherwise;
                if (!ReplyFrom(entry, values, &otherwise.reply, error, &otherwise.notices) ||
                    !SetsFrom(entry, &otherwise.sets, error)) {
                    *error = where + *error;
                    return false;
                }
                std::vector<RouteCase> cases;
                if (entry.isMember("cases") && !CasesFrom(entry["cases"], values, &cases, error)) {
                    *error = where + *error;
                    return false;
                }
                // A reply that is the same for every request can be registered as a fixed one. The
                // clock placeholder, notices, cases or sets each call for a handler that works per
                // request.
                bool plain =
                    otherwise.reply.body.find(kNowPlaceholder) == std::string::npos && otherwise.notices.empty();
                plain = plain && cases.empty() && otherwise.sets.empty();
                if (plain) {
                    server.Route(method, path, std::move(otherwise.reply));
                    continue;
                }
                server.RouteHandler(method, path, [otherwise, cases, notices, state](const RecordedRequest& req) {
                    const RouteCase* chosen = &otherwise;
                    for (const auto& c : cases) {
                        // Cases are tried in file order and the first match wins, so a narrow case
                        // must stand before a wider one. Matching comes before ApplySets(), so a
                        // request is judged by the state earlier requests left, not by what it
                        // sets itself.
                        if (Matches(c, req, *state)) {
                            chosen = &c;
                            break;
                        }
                    }
                    // The state is written before the reply is handed back, so a client that waits
                    // for this reply finds the change in force with its next request.
                    ApplySets(*chosen, req, *state, notices);
                    return WithNotices(AtNow(chosen->reply), chosen->notices, req, notices);
                });
            }
        } catch (const Json::Exception& e) {
            *error = where + e.what();
            return false;
        }
    }
    return true;
}

bool LoadRouteFile(PlatformServer& server, const std::string& path, std::string* error, const RouteValues& values,
                   ImNoticeSink* notices) {
    std::string ignored;
    if (!error) error = &ignored;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    Json::Value root;
    std::string errors;
    if (!base::ReadJson(s, &root, &errors)) {
        *error = path + ": " + errors;
        return false;
    }
    // `error` is non-null here even if the caller gave none. Errors from AddRoutes() name the
    // route but not the file.
    return AddRoutes(server, root, error, values, notices);
}

// An unknown road returns false before anything is written, leaving `values` as it was. Both
// vendor texts are whole numbers, so a quoted "${roadVendor}" in a route file turns into a JSON
// number.
bool AddRoadValues(const std::string& road, RouteValues* values) {
    // The media vendor's number in the back end's room replies ("pf"): 0 none (the library's own RTMP push), 2 the
    // vendor layer's cloud.
    std::string vendor;
    if (road == "core") {
        vendor = "0";
    } else if (road == "vendor") {
        vendor = "2";
    } else {
        return false;
    }
    (*values)["road"] = road;
    (*values)["roadVendor"] = vendor;
    return true;
}

std::string DefaultRouteFile() { return vktest::SourceRoot() + "/tests/support/platform_routes.json"; }

}  // namespace vktest
