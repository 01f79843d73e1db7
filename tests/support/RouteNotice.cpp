// Notices of route replies: their declarations, checked when a route file is read, and the notice made for a request.
#include "support/RouteNotice.h"

#include <json/writer.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/JsonRead.h"

namespace vktest {

namespace {

// Turns the notice declarations of a route file into IM messages in two stages. Parse checks a
// declaration and runs its texts through Expand without a request, so a malformed reference
// already fails there; For later compares the "when" values with a real request and fills the same
// texts from its fields. RequestField supplies the values for both conditions and references.
// Nothing here keeps state between calls, and a failed call leaves the caller's result untouched.
constexpr const char* kRequestRef = "${req.";
constexpr const char* kHeaderPrefix = "header:";
constexpr const char* kKindRoom = "room";
constexpr const char* kKindLive = "live";
// Parse refuses every name outside this list, so a new member of a declaration has to be added
// here as well.
constexpr const char* kMembers[] = {"kind", "group", "user", "body", "when"};

// A plain JSON value as text; false for objects, lists and null.
bool PlainText(const Json::Value& v, std::string* out) {
    // Texts come out without quotes, numbers and booleans as JSON writes them: 5 and "5" both read
    // 5 and are equal to a "when".
    if (v.isNull() || v.isObject() || v.isArray()) return false;
    *out = v.isString() ? v.asString() : Json::writeString(Json::StreamWriterBuilder{}, v);
    return true;
}

// The member of the JSON body at a dotted path.
bool BodyPath(const Json::Value& body, const std::string& path, std::string* value) {
    const Json::Value* at = &body;
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        // The last step has no dot after it and takes the rest of the path; "streams.0.streamName"
        // gives "streams", "0" and "streamName".
        const std::string step = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (at->isObject()) {
            if (!at->isMember(step)) return false;
            at = &(*at)[step];
        } else if (at->isArray()) {
            char* end = nullptr;
            const unsigned long index = std::strtoul(step.c_str(), &end, 10);
            // An empty step would parse as 0 and "1x" as 1, so both are refused by their text;
            // "-1" wraps to a huge number and fails the size check.
            if (step.empty() || *end != '\0' || index >= at->size()) return false;
            at = &(*at)[static_cast<Json::ArrayIndex>(index)];
        } else {
            // Steps are left but the value reached is plain or null, so the path goes deeper than
            // the body.
            return false;
        }
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return PlainText(*at, value);
}

// With a null `req` only the form of the references is checked and no value is put in. Values are
// appended to the result and never scanned again, so a request value that itself holds "${req."
// stays literal. For "biz_${req.roomId}" and roomId 7, `at` is 4, the name runs from 10 to the
// brace at 16, and the result is "biz_7".
bool Expand(const std::string& text, const RecordedRequest* req, std::string* out, std::string* why) {
    std::string result;
    size_t from = 0;
    for (size_t at; (at = text.find(kRequestRef, from)) != std::string::npos;) {
        const size_t nameStart = at + std::char_traits<char>::length(kRequestRef);
        const size_t close = text.find('}', nameStart);
        if (close == std::string::npos || close == nameStart) {
            *why = "unclosed or empty request reference in \"" + text + "\"";
            return false;
        }
        const std::string name = text.substr(nameStart, close - nameStart);
        result.append(text, from, at - from);
        if (req != nullptr) {
            std::string value;
            if (!RequestField(*req, name, &value)) {
                *why = "the request has no field \"" + name + "\"";
                return false;
            }
            result += value;
        }
        from = close + 1;
    }
    result.append(text, from, std::string::npos);
    if (out != nullptr) *out = std::move(result);
    return true;
}

// Expands every text of a JSON value (members' names stay).
bool ExpandAll(Json::Value& v, const RecordedRequest* req, std::string* why) {
    // Works in place and stops at the first failure, which can leave the value partly expanded; a
    // caller that fills in values passes a copy.
    if (v.isString()) {
        std::string text;
        if (!Expand(v.asString(), req, &text, why)) return false;
        // Without a request the text must stay as declared: the expanded one has lost its
        // references, which For still needs.
        if (req != nullptr) v = text;
        return true;
    }
    if (v.isObject()) {
        for (const auto& name : v.getMemberNames()) {
            if (!ExpandAll(v[name], req, why)) return false;
        }
    } else if (v.isArray()) {
        for (auto& item : v) {
            if (!ExpandAll(item, req, why)) return false;
        }
    }
    return true;
}

}  // namespace

// Opens Expand to callers outside this file, with the same meaning of a null request.
bool ExpandRequestFields(const std::string& text, const RecordedRequest* req, std::string* out, std::string* why) {
    return Expand(text, req, out, why);
}

// The first source that has the name wins: query, then form, then JSON body. A "header:" name is
// looked up among the headers alone and never falls through to the others. Of repeated form fields
// the first one counts.
bool RequestField(const RecordedRequest& req, const std::string& name, std::string* value) {
    if (name.rfind(kHeaderPrefix, 0) == 0) {
        const std::string header = name.substr(std::strlen(kHeaderPrefix));
        if (!req.HasHeader(header)) return false;
        *value = req.Header(header);
        return true;
    }
    if (req.HasQuery(name)) {
        *value = req.Query(name);
        return true;
    }
    for (const auto& [key, v] : req.FormPairs()) {
        if (key == name) {
            *value = v;
            return true;
        }
    }
    // Only a body that begins with a brace is parsed, so form and plain text bodies are not tried
    // as JSON.
    if (req.body.empty() || req.body.front() != '{') return false;
    Json::Value body;
    if (!base::ReadJson(req.body, &body) || !body.isObject()) return false;
    // A member whose own name contains dots is preferred to walking the path.
    if (body.isMember(name)) return PlainText(body[name], value);
    return BodyPath(body, name, value);
}

bool RouteNotice::Parse(const Json::Value& v, RouteNotice* out, std::string* error) {
    if (!v.isObject()) {
        *error = "a notice is not an object";
        return false;
    }
    for (const auto& name : v.getMemberNames()) {
        bool known = false;
        for (const char* member : kMembers) known = known || name == member;
        if (!known) {
            *error = "a notice has an unknown member \"" + name + "\"";
            return false;
        }
    }
    RouteNotice n;
    // Reading an absent member of a const value gives null, so the type checks below also catch
    // members left out.
    const Json::Value& kind = v["kind"];
    const Json::Value& body = v["body"];
    if (!body.isObject()) {
        *error = "a notice's \"body\" is not an object";
        return false;
    }
    if (kind == kKindRoom) {
        if (!body["userAction"].isString() || body["userAction"].asString().empty()) {
            *error = "a room notice's body needs a text \"userAction\"";
            return false;
        }
    } else if (kind == kKindLive) {
        if (!body["cmd"].isInt()) {
            *error = "a live notice's body needs an integer \"cmd\"";
            return false;
        }
        // Only live notices carry a description; a room notice keeps the empty one.
        n.desc_ = kLiveMarker;
    } else {
        *error = "a notice's \"kind\" is not \"room\" or \"live\"";
        return false;
    }
    const bool group = v.isMember("group");
    // The two flags are equal exactly when both receivers are given or both are missing.
    if (group == v.isMember("user")) {
        *error = "a notice names neither or both of \"group\" and \"user\"";
        return false;
    }
    const Json::Value& to = group ? v["group"] : v["user"];
    if (!to.isString() || to.asString().empty()) {
        *error = "a notice's receiver is not a text";
        return false;
    }
    n.toGroup_ = group;
    n.to_ = to.asString();
    n.body_ = body;
    if (v.isMember("when")) {
        const Json::Value& when = v["when"];
        if (!when.isObject() || when.empty()) {
            *error = "a notice's \"when\" is not a non-empty object";
            return false;
        }
        for (const auto& name : when.getMemberNames()) {
            std::string expected;
            if (!PlainText(when[name], &expected)) {
                *error = "a notice's \"when\" value \"" + name + "\" is not plain";
                return false;
            }
            // The expected value is kept as text and compared literally; request references in it
            // are not expanded.
            n.when_.emplace_back(name, expected);
        }
    }
    std::string why;
    if (!Expand(n.to_, nullptr, nullptr, &why) || !ExpandAll(n.body_, nullptr, &why)) {
        *error = "a notice has an " + why;
        return false;
    }
    *out = std::move(n);
    return true;
}

RouteNotice::Fill RouteNotice::For(const RecordedRequest& req, ImNotice* out, std::string* why) const {
    for (const auto& [name, expected] : when_) {
        std::string value;
        // A field the request lacks counts as no match, not as MissingField; that answer is left
        // to the receiver and body texts. Without conditions the loop is empty and the notice is
        // always wanted.
        if (!RequestField(req, name, &value) || value != expected) return Fill::NotWanted;
    }
    ImNotice notice;
    notice.toGroup = toGroup_;
    notice.desc = desc_;
    // ExpandAll writes into its argument, and the declaration must keep its references for the
    // next request.
    Json::Value body = body_;
    if (!Expand(to_, &req, &notice.to, why) || !ExpandAll(body, &req, why)) return Fill::MissingField;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    notice.data = Json::writeString(writer, body);
    *out = std::move(notice);
    return Fill::Made;
}

}  // namespace vktest
