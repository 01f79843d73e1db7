// What the class benchmarks share: the lesson's servers and parties (tests/parties/LessonRun.h) with as many viewers
// as a benchmark asks for, each with an account of its own, and the steps that bring a party into the demo room.
//
// Threads: the benchmark's main thread only.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "parties/LessonRun.h"

namespace vkbench {

// The account viewer `number` (from 1) logs in with: a phone number of its own, answered by the platform as the demo
// viewer is, under a user id, session and signature of its own (AddViewers).
std::string ViewerAccount(int number);

// Adds viewers 1..count to the demo route file: every answer the platform gives the demo viewer by his account,
// session, user id or token is given to each of them under his own.
void AddViewers(Json::Value& routes, int count);

// Leaves the demo room without a stream to play: the room's status and a viewer's entry list none (no anchor on air).
void RoomWithoutStreams(Json::Value& routes);

// Runs steps ("party", "line", limit) in order, sending each step of a group to every party named before awaiting
// their answers, so that parties log in at the same time: `steps` is a list of groups. Empty when every step
// answered "ok", else which one did not and how.
struct ClassStep {
    std::string party;
    std::string line;
    int limitMs = vktest::LessonRun::kStepLimitMs;
};
std::string RunTogether(vktest::LessonRun& run, const std::vector<std::vector<ClassStep>>& groups);

// The limits of a party's login (a sanitised client on a busy machine) and of its going on air (the pre-live
// speed test's fixed upload window).
inline constexpr int kLoginLimitMs = 60000;
inline constexpr int kOnAirLimitMs = vktest::LessonRun::kOnAirLimitMs;

}  // namespace vkbench
