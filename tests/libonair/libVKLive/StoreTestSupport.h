// Test helpers for the room engine's store: log lines without their prefix, and the records the store is fed with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libVKLive/PullStreamInfo.h"
#include "libVKLive/PushStreamInfo.h"
#include "libVKLive/impl/internal/CStream.h"
#include "libonair/LogCapture.h"
#include "liveMerge/proxy/MergeTypes.h"

namespace onair_test {

// One captured line: its level (100 ERROR, 200 WARN, 300 INFO) and its text after "[f:file:line][LEVEL] ".
struct LogBody {
    int level;
    std::string text;
    bool operator==(const LogBody&) const = default;
};

constexpr int kError = 100;
constexpr int kWarn = 200;
constexpr int kInfo = 300;

std::vector<LogBody> Bodies(const LogCapture& log);
// The captured lines whose text starts with `start`.
std::vector<LogBody> BodiesStarting(const LogCapture& log, const std::string& start);

VKLiveMerge::MergeDeviceItem Item(int kind, const std::string& id, const std::string& name = "", intptr_t handle = 0);

std::shared_ptr<VKLIVE_INTER::PullStreamInfo> PullInfo(int sid, const std::string& uid = "u1");
// A pushed stream of the given type and id, built with an empty business context.
std::shared_ptr<VKLIVE_INTER::CStream> PushStream(int streamId, int streamType = 7001);
std::shared_ptr<VKLIVE_INTER::CStream> PullStream(int sid, const std::string& uid = "u1");

}  // namespace onair_test
