// The header sets of the live back end's requests, each a list of lines.
#include "liveapi/LiveHeaders.h"

#include <cstddef>
#include <iterator>

#include "util/OnairLog.h"

namespace liveapi {

namespace {

// Builds the request headers from ordered sets of Line values. A public Add method picks a set,
// and AddSet walks it, pairing the name from kNames with the value ValueOf takes from the caller's
// identity or the fixed constants. Lines are appended and nothing is cleared, so the order of
// calls is the order in the list: AddJsonType called after a set puts the content type last. An
// enumerator's number is also its index in kNames.
enum class Line { AppId, LiveId, Token, Imei, Device, Version, Operator, MsgType };

constexpr struct {
    Line line;
    const char* name;
} kNames[] = {
    {Line::AppId, "appId: "},       {Line::LiveId, "liveId: "},   {Line::Token, "token: "},
    {Line::Imei, "imei: "},         {Line::Device, "device: "},   {Line::Version, "version: "},
    {Line::Operator, "operator: "}, {Line::MsgType, "msgType: "},
};

// NameOf indexes the table without searching, so a swapped pair of entries would send one value
// under another's name. Evaluated in the static_assert below, such a swap stops the build instead.
constexpr bool InLineOrder() {
    for (size_t i = 0; i < std::size(kNames); ++i) {
        if (static_cast<size_t>(kNames[i].line) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InLineOrder(), "the header names list every line in its order");

constexpr Line kLiveSet[] = {Line::AppId, Line::Token, Line::Imei, Line::Device, Line::Version, Line::Operator};
constexpr Line kEngineSet[] = {Line::AppId, Line::LiveId, Line::Token, Line::Imei, Line::Version, Line::Device};
constexpr Line kMessageSet[] = {Line::AppId, Line::LiveId, Line::Token, Line::Imei, Line::MsgType, Line::Version};

constexpr char kContentType[] = "Content-Type: ";
constexpr char kJsonType[] = "application/json";

const char* NameOf(Line line) { return kNames[static_cast<size_t>(line)].name; }

std::string ValueOf(Line line, const LiveHeaders::Identity& id, const std::string& msgType) {
    switch (line) {
        case Line::AppId:
            return id.appId;
        case Line::LiveId:
            return id.liveId;
        case Line::Token:
            return id.token;
        case Line::Imei:
            return id.imei;
        case Line::Device:
            return LiveHeaders::kDevice;
        case Line::Version:
            return LiveHeaders::kVersion;
        case Line::Operator:
            return id.operatorCode;
        case Line::MsgType:
            return msgType;
    }
    return std::string();
}

// N is deduced from the array, so a set can grow or shrink without a separate length to maintain.
// The empty msgType default suits the sets without Line::MsgType, which never read it.
template <size_t N>
void AddSet(LiveHeaders::List& lines, const Line (&set)[N], const LiveHeaders::Identity& id,
            const std::string& msgType = std::string()) {
    for (Line line : set) {
        lines.emplace_back(NameOf(line), ValueOf(line, id, msgType));
    }
}

}  // namespace

void LiveHeaders::AddLive(List& lines, const Identity& id) { AddSet(lines, kLiveSet, id); }

void LiveHeaders::AddEngine(List& lines, const Identity& id) { AddSet(lines, kEngineSet, id); }

void LiveHeaders::AddMessage(List& lines, const Identity& id, const std::string& msgType) {
    AddSet(lines, kMessageSet, id, msgType);
}

void LiveHeaders::AddJsonType(List& lines) { lines.emplace_back(kContentType, kJsonType); }

// The name already ends in a colon and a blank, so joining the two parts gives "imei: 123". The
// token is recognised by its whole name, "token: ", exactly as AddSet wrote it.
std::string LiveHeaders::LogLine(const std::pair<std::string, std::string>& line) {
    return line.first + (line.first == NameOf(Line::Token) ? vklive::MaskSecret(line.second) : line.second);
}

}  // namespace liveapi
