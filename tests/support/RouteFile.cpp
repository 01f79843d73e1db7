// Route files for the loopback platform server.
#include "support/RouteFile.h"

#include <json/reader.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vktest {

namespace {

constexpr const char* kNowPlaceholder = "${nowMs}";

bool ReplyFrom(const Json::Value& v, ServerReply* out, std::string* error) {
    if (!v.isObject()) {
        *error = "a reply is not an object";
        return false;
    }
    ServerReply r;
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
    *out = std::move(r);
    return true;
}

}  // namespace

bool AddRoutes(PlatformServer& server, const Json::Value& root, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    const Json::Value& routes = root.isObject() ? root["routes"] : root;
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
        try {
            if (entry.isMember("sequence")) {
                const Json::Value& seq = entry["sequence"];
                if (!seq.isArray() || seq.empty()) {
                    *error = where + "\"sequence\" is not a non-empty list";
                    return false;
                }
                std::vector<ServerReply> replies;
                for (const auto& item : seq) {
                    ServerReply r;
                    if (!ReplyFrom(item, &r, error)) {
                        *error = where + *error;
                        return false;
                    }
                    replies.push_back(std::move(r));
                }
                server.RouteSequence(method, path, std::move(replies));
            } else {
                ServerReply r;
                if (!ReplyFrom(entry, &r, error)) {
                    *error = where + *error;
                    return false;
                }
                if (r.body.find(kNowPlaceholder) != std::string::npos) {
                    // Answered with the wall clock of the moment (the platform's time queries).
                    server.RouteHandler(method, path, [r](const RecordedRequest&) {
                        ServerReply now = r;
                        const std::string ms = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                  std::chrono::system_clock::now().time_since_epoch())
                                                                  .count());
                        for (size_t at; (at = now.body.find(kNowPlaceholder)) != std::string::npos;) {
                            now.body.replace(at, std::strlen(kNowPlaceholder), ms);
                        }
                        return now;
                    });
                    continue;
                }
                server.Route(method, path, std::move(r));
            }
        } catch (const Json::Exception& e) {
            *error = where + e.what();
            return false;
        }
    }
    return true;
}

bool LoadRouteFile(PlatformServer& server, const std::string& path, std::string* error) {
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
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(s.data(), s.data() + s.size(), &root, &errors)) {
        *error = path + ": " + errors;
        return false;
    }
    return AddRoutes(server, root, error);
}

std::string DefaultRouteFile() { return std::string(VK_TEST_SUPPORT_DIR) + "/platform_routes.json"; }

}  // namespace vktest
