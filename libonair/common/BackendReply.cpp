// Reading the live back end's reply envelope.
#include "common/BackendReply.h"

namespace VKLIVE_COMMON {

namespace {

constexpr char kNotAnObject[] = "reply is not a JSON object";

}  // namespace

BackendReply BackendReply::Parse(const std::string& body, const std::string& defaultCode) {
    BackendReply reply;
    // Set before parsing, so both early returns below leave the caller with the default code, an
    // empty message and null data.
    reply.code = defaultCode;
    json_error_t error{};
    reply.root = JsonLoad(body, &error);
    if (!reply.root) {
        reply.errorLine = error.line;
        reply.errorText = error.text;
        reply.errorSource = error.source;
        return reply;
    }
    if (!json_is_object(reply.root.get())) {
        reply.errorLine = -1;
        reply.errorText = kNotAnObject;
        return reply;
    }
    reply.code = JsonGetString(reply.root.get(), "code", defaultCode);
    reply.msg = JsonGetString(reply.root.get(), "msg");
    // jansson returns a borrowed reference here: it must not be released separately, and it is
    // valid only while root holds the tree.
    reply.data = json_object_get(reply.root.get(), "data");
    return reply;
}

}  // namespace VKLIVE_COMMON
