// The class benchmarks' viewers in the demo route file, and their steps.
#include "ClassRoom.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstdio>
#include <utility>

namespace vkbench {

namespace {

// What the route file knows the demo viewer by, and what viewer `number` is known by instead.
std::vector<std::pair<std::string, std::string>> Identity(int number) {
    // Two digits keep account and ids at a fixed length for viewers 1 to 99: viewer 7 gets account
    // 13800000107 and user id 10107.
    char two[8];
    std::snprintf(two, sizeof two, "%02d", number);
    const std::string n = std::to_string(number);
    return {{"13800000002", ViewerAccount(number)},
            {"demo-viewer-sid", "bench-viewer-" + n + "-sid"},
            {"demo-viewer-sig", "bench-viewer-" + n + "-sig"},
            {"demo-viewer-live", "bench-viewer-" + n + "-live"},
            {"10002", "101" + std::string(two)},
            {"30002", "301" + std::string(two)},
            {"Demo Viewer", "Bench Viewer " + n}};
}

// Applies the pairs one after another to the same text, so a new value must not contain a name
// from a later pair, or it would be replaced again.
std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& names) {
    for (const auto& [from, to] : names) {
        // The search goes on behind the inserted text, so a replacement is not searched again for
        // the same name.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

// Searches the condition as JSON text, so a name is found at any depth. Identity(1) serves for its
// first column alone, which is the same for every number.
bool NamesTheDemoViewer(const Json::Value& when) {
    const std::string text = Json::writeString(Json::StreamWriterBuilder(), when);
    for (const auto& [from, to] : Identity(1)) {
        if (text.find(from) != std::string::npos) return true;
    }
    return false;
}

// Reads back text that the JSON writer made, with names swapped for others of letters, digits and
// plain signs; the parser's error text is not looked at.
Json::Value Parsed(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    return value;
}

// Goes down through objects and arrays alike. The key stays with an empty list as its value, and
// getMemberNames gives a copy, so assigning inside the loop is harmless.
void EmptyPullStreams(Json::Value& value) {
    if (value.isObject()) {
        for (const std::string& key : value.getMemberNames()) {
            if (key == "pullStreams") {
                value[key] = Json::arrayValue;
            } else {
                EmptyPullStreams(value[key]);
            }
        }
    } else if (value.isArray()) {
        for (Json::Value& item : value) EmptyPullStreams(item);
    }
}

}  // namespace

std::string ViewerAccount(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "138000001%02d", number);
    return text;
}

void AddViewers(Json::Value& routes, int count) {
    for (Json::Value& route : routes["routes"]) {
        // Asked first because operator[] on a changeable value would add an empty "cases" member
        // to a route without one.
        if (!route.isMember("cases")) continue;
        // Copies are gathered here and appended after the loop, so the array does not grow while
        // it is walked. Two matching cases and a count of 3 add six; the demo viewer's own cases
        // stay.
        Json::Value added(Json::arrayValue);
        for (const Json::Value& item : route["cases"]) {
            if (!NamesTheDemoViewer(item["when"])) continue;
            const std::string text = Json::writeString(Json::StreamWriterBuilder(), item);
            for (int number = 1; number <= count; ++number) added.append(Parsed(Replaced(text, Identity(number))));
        }
        for (const Json::Value& item : added) route["cases"].append(item);
    }
}

// Empties the lists throughout each of the two routes, cases included, so it may run before or
// after AddViewers.
void RoomWithoutStreams(Json::Value& routes) {
    for (Json::Value& route : routes["routes"]) {
        const std::string path = route["path"].asString();
        if (path == "/live/sdk/roomStatus.do" || path == "/live/sdk/entryLiveRoom.do") EmptyPullStreams(route);
    }
}

std::string RunTogether(vktest::LessonRun& run, const std::vector<std::vector<ClassStep>>& groups) {
    for (const std::vector<ClassStep>& group : groups) {
        for (const ClassStep& s : group) {
            if (!run.Send(s.party, s.line)) return s.party + " " + s.line + ": the party no longer reads its steps";
        }
        std::string failed;
        for (const ClassStep& s : group) {
            // The first word of the line is the step's name: "login 13800000107" waits for "ok
            // login".
            const std::string step = s.line.substr(0, s.line.find(' '));
            const std::string answer = run.Await(s.party, step, s.limitMs);
            // The other answers of the group are still awaited after a failure, and the first
            // failure is the one reported. Later groups are then not sent.
            if (answer != "ok " + step && failed.empty()) failed = s.party + " " + s.line + ": " + answer;
        }
        if (!failed.empty()) return failed;
    }
    return {};
}

}  // namespace vkbench
