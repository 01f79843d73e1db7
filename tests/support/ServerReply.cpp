// Builders of scripted replies and the generated large-body pattern.
#include "support/ServerReply.h"

#include <json/writer.h>

namespace vktest {

// Builds scripted replies: the static functions each return a fresh reply, and the With...,
// Trickled and StalledAfter calls change a reply in place and return it, so they can be chained.
// Large, Trickled, StalledAfter and WithoutLength all set the one `mode` field, so the last of
// them decides how the body is sent.
ServerReply ServerReply::Json(const Json::Value& value, int status) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    ServerReply r;
    r.status = status;
    r.body = Json::writeString(builder, value);
    r.contentType = "application/json";
    return r;
}

ServerReply ServerReply::Bytes(std::string bytes, std::string contentType, int status) {
    ServerReply r;
    r.status = status;
    r.body = std::move(bytes);
    r.contentType = std::move(contentType);
    return r;
}

ServerReply ServerReply::Text(std::string text, int status, std::string contentType) {
    return Bytes(std::move(text), std::move(contentType), status);
}

// A null argument leaves its member out altogether, so a reply without "data" can be scripted; an
// explicit JSON null cannot be sent this way.
ServerReply ServerReply::Envelope(const Json::Value& code, const Json::Value& message, const Json::Value& data) {
    Json::Value v(Json::objectValue);
    if (!code.isNull()) v["code"] = code;
    if (!message.isNull()) v["message"] = message;
    if (!data.isNull()) v["data"] = data;
    return Json(v);
}

ServerReply ServerReply::Status(int status) {
    ServerReply r;
    r.status = status;
    r.contentType = "text/plain";
    return r;
}

ServerReply ServerReply::Redirect(const std::string& location, int status) {
    ServerReply r = Status(status);
    r.headers.emplace_back("Location", location);
    return r;
}

ServerReply ServerReply::Large(uint64_t length, std::string contentType) {
    ServerReply r;
    r.mode = BodyMode::Generated;
    r.generatedLength = length;
    r.contentType = std::move(contentType);
    return r;
}

ServerReply& ServerReply::WithHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

ServerReply& ServerReply::WithDelay(uint64_t ms) {
    delayMs = ms;
    return *this;
}

ServerReply& ServerReply::Trickled(size_t bytesPerStep, uint64_t intervalMs) {
    mode = BodyMode::Trickle;
    // A step of 0 bytes would never finish the body, so it counts as 1.
    trickleBytes = bytesPerStep == 0 ? 1 : bytesPerStep;
    trickleIntervalMs = intervalMs;
    return *this;
}

ServerReply& ServerReply::StalledAfter(size_t bytes) {
    mode = BodyMode::Stall;
    stallAfterBytes = bytes;
    return *this;
}

ServerReply& ServerReply::WithoutLength(size_t bytesPerChunk) {
    mode = BodyMode::Chunked;
    // Shares its size field with Trickled; the later call overwrites it.
    trickleBytes = bytesPerChunk > 0 ? bytesPerChunk : 1;
    return *this;
}

// The quotient shifts the pattern by one every 251 bytes: offset 0 gives 0, but offset 256 gives
// 33536 + 1, whose low byte is 1.
unsigned char LargeBodyByte(uint64_t offset) {
    // Not periodic on any power of two, so a shifted or repeated chunk shows.
    return static_cast<unsigned char>((offset * 131 + offset / 251) & 0xff);
}

// Byte i is LargeBodyByte(i), so a piece received at a known offset can be compared without
// building the whole body.
std::string LargeBody(size_t length) {
    std::string out(length, '\0');
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(LargeBodyByte(i));
    return out;
}

}  // namespace vktest
