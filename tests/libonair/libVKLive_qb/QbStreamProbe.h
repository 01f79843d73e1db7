// Test helpers of the SDK object's stream operations: a room engine whose stream, statistics, recording and IM entries
// record each call ("name:arg:arg...") and answer from a script instead of reaching the vendor, with publish and stop
// completions held until a test answers them (from any thread), and the SDK object with its stream maps reachable.
//
// Threads: every method is safe from any thread; held completions are called outside the probe's lock.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "libVKLive/impl/CVKLive.h"
#include "libVKLive_qb/impl/CVKLiveQb.h"

namespace onair_test {

// Records what the SDK object asks of the room engine: each override appends a line to one shared
// call list and returns a fixed or scripted answer. Publish and stop completions wait in two
// lists, in the order they came, until an answer method takes one out and runs it; a refused
// publish instead completes inside startPublish. One mutex guards all of this state. Add locks it
// itself and the mutex is not recursive, so an override records its call before it locks for its
// own fields. StreamSdk, built over an engine such as this one, exposes the SDK object's maps for
// comparison with the recorded calls.
class StreamProbe : public VKLIVE_COMMON::CVKLive {
public:
    using CVKLive::startPublish;

    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Unlike Calls, this empties the list. The swap happens under the lock, so a call made
    // meanwhile lands either in this result or in the next one, never in both.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        out.swap(calls_);
        return out;
    }
    // The next publish answers (code, "refused") inside startPublish, after writing its key.
    void RefuseNextPublish(int code) {
        // One value, not a queue: a second call before the next publish replaces the first, and
        // code 0 cancels the refusal.
        std::lock_guard<std::mutex> lock(mutex_);
        refuse_ = code;
    }
    // Answers the oldest held publish (or stop) of `key`; false when none is held.
    bool AnswerPublish(const std::string& key, int code, const std::string& text = "published") {
        // The list is passed by reference without the lock; Answer takes the lock before it reads
        // it.
        return Answer(publishes_, key, code, text);
    }
    bool AnswerStop(const std::string& key, int code, const std::string& text = "stopped") {
        return Answer(stops_, key, code, text);
    }
    // Answers the oldest held publish (or stop), whatever its key; false when none is held.
    bool AnswerOldestPublish(int code) { return AnswerOldest(publishes_, code); }
    bool AnswerOldestStop(int code) { return AnswerOldest(stops_, code); }
    size_t HeldPublishes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return publishes_.size();
    }
    size_t HeldStops() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return stops_.size();
    }
    void SetStat(const std::string& key, int videoKbps, int audioKbps) {
        std::lock_guard<std::mutex> lock(mutex_);
        stats_[key] = {videoKbps, audioKbps};
    }
    // getRecordInfos fills min(capacity, filled) entries and answers `reported`.
    void SetRecords(int filled, int reported) {
        // The two numbers are independent, so the engine can claim more than it wrote: after
        // SetRecords(2, 5) a call with capacity 3 writes task0 and task1 and returns 5.
        std::lock_guard<std::mutex> lock(mutex_);
        recordsFilled_ = filled;
        recordsReported_ = reported;
    }
    VKLIVE::RecordCompletion TakeRecordCompletion() {
        std::lock_guard<std::mutex> lock(mutex_);
        VKLIVE::RecordCompletion completion = std::move(recordCompletion_);
        // A moved-from callable need not be empty, so the field is cleared by hand; a second take
        // without a new record request gives a null completion.
        recordCompletion_ = nullptr;
        return completion;
    }
    void SetStreamName(const char* name) {
        std::lock_guard<std::mutex> lock(mutex_);
        streamName_ = name != nullptr ? name : "";
        // Keeps a null name apart from an empty one, which streamName_ alone cannot do.
        haveName_ = name != nullptr;
    }

    // ---- IVKLive
    void startPublish(char* keyOut, const char* deviceIds, int count, VKLIVE::PublishCompletion completion,
                      int* /*profile*/) override {
        int refuse = 0;
        std::string key;
        {
            // The key number and the refusal are taken in one locked step, so concurrent publishes
            // get different keys and a refusal is spent on a single publish.
            std::lock_guard<std::mutex> lock(mutex_);
            key = "key" + std::to_string(++keys_);
            refuse = refuse_;
            refuse_ = 0;
        }
        // Slots holding "cam" and "mic" with count 2 give "startPublish:cam;mic:2".
        Add("startPublish:" + Slots(deviceIds, count) + ":" + std::to_string(count));
        // The extra byte copies the terminator, so keyOut needs room for it. The key is written
        // before any completion can run, so the completion may already rely on it.
        std::memcpy(keyOut, key.c_str(), key.size() + 1);
        if (refuse != 0) {
            completion(key.c_str(), refuse, "refused");
            return;
        }
        // The call was recorded under an earlier lock, so a test on another thread can see it in
        // Calls before the completion is held; HeldPublishes tells when it can be answered.
        std::lock_guard<std::mutex> lock(mutex_);
        publishes_.emplace_back(key, std::move(completion));
    }
    void stopPublish(const char* streamId, VKLIVE::PublishCompletion completion) override {
        Add("stopPublish:" + Text(streamId));
        std::lock_guard<std::mutex> lock(mutex_);
        stops_.emplace_back(Text(streamId), std::move(completion));
    }
    // The engine methods that go through Result return different numbers (11, 12, 14 and so on),
    // so a test can tell whose answer came back.
    int pausePublish(const char* id, int what) override { return Result("pausePublish:" + Text(id), what, 11); }
    int resumePublish(const char* id, int what) override { return Result("resumePublish:" + Text(id), what, 12); }
    int startPlay(const char* id, VKLIVE::WindowHandle view, const VKLIVE::PlayOptions* options) override {
        // The options are read unchecked, so the caller must pass a non-null pointer.
        Add("startPlay:" + Text(id) + ":" + std::to_string(view) + ":" + std::to_string(options->tier) + ":" +
            std::to_string(options->extra1) + ":" + std::to_string(options->extra2));
        return 13;
    }
    // The -1 tells Result that there is no number to append.
    int stopPlay(const char* id) override { return Result("stopPlay:" + Text(id), -1, 14); }
    int pausePlay(const char* id) override { return Result("pausePlay:" + Text(id), -1, 15); }
    int resumePlay(const char* id) override { return Result("resumePlay:" + Text(id), -1, 16); }
    int getStreamStat(const char* name, VKLIVE::StreamStat* stat) override {
        Add("getStreamStat:" + Text(name));
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = stats_.find(Text(name));
        // A name without SetStat fails and leaves the caller's struct untouched.
        if (it == stats_.end()) return -1;
        stat->videoKbps = it->second.first;
        stat->audioKbps = it->second.second;
        stat->width = 999;  // figures the sums must not take
        stat->qos = 888;
        return 0;
    }
    int getSysStatus(VKLIVE::SysStatus* status) override {
        Add("getSysStatus");
        // Treats sendLoss and the eight 32-bit values behind it as one array and fills in 1 to 9,
        // so swapped figures show. Reordering those fields in SysStatus changes which one gets
        // which number.
        int32_t* values = &status->sendLoss;
        for (int i = 0; i < 9; ++i) values[i] = i + 1;
        return 0;
    }
    int sendLiveMessage(const VKLIVE::LiveMessageParam* param) override {
        // The payload is cut by its size and not by a terminator, so zero bytes inside it are kept
        // in the recorded line.
        Add("sendLiveMessage:" + std::string(static_cast<const char*>(param->data), param->size) + ":" +
            std::to_string(param->size) + ":" + std::to_string(param->repeat));
        return 0;
    }
    void startRecord(VKLIVE::RecordRequest request) override { Record("startRecord", std::move(request)); }
    void endRecord(VKLIVE::RecordRequest request) override { Record("endRecord", std::move(request)); }
    int getRecordInfos(VKLIVE::RecordEntry* entries, int capacity) override {
        Add("getRecordInfos:" + std::to_string(capacity));
        std::lock_guard<std::mutex> lock(mutex_);
        // The smaller of the two limits keeps the writes inside the caller's array; a capacity of
        // zero or less writes nothing.
        for (int i = 0; i < std::min(capacity, recordsFilled_); ++i) {
            entries[i] = {};
            std::snprintf(entries[i].taskId, sizeof entries[i].taskId, "task%d", i);
        }
        return recordsReported_;
    }

    // ---- IAdaptQb
    int SendCustomMessage(const IMCustomMsg* m, int v) override {
        return Result("SendCustomMessage:" + Custom(m), v, 21);
    }
    int SendC2CCustomMessage(const char* u, const IMCustomMsg* m, int v) override {
        return Result("SendC2CCustomMessage:" + Text(u) + ":" + Custom(m), v, 22);
    }
    int SendC2CMessage(const char* u, const char* t, int v) override {
        return Result("SendC2CMessage:" + Text(u) + ":" + Text(t), v, 23);
    }
    int SendGroupMessage(const char* t, int v) override { return Result("SendGroupMessage:" + Text(t), v, 24); }
    void roomStatus() override { Add("roomStatus"); }
    bool startJoin2Anchor() override {
        Add("startJoin2Anchor");
        return true;
    }
    int getStreamByDevices(const char* ids, unsigned count) override {
        Add("getStreamByDevices:" + Slots(ids, static_cast<int>(count)) + ":" + std::to_string(count));
        return 5;
    }
    const char* getStreamName(int kinds) override {
        Add("getStreamName:" + std::to_string(kinds));
        std::lock_guard<std::mutex> lock(mutex_);
        // The pointer refers to the probe's own string and is used after the lock is released, so
        // it holds only until the next SetStreamName.
        return haveName_ ? streamName_.c_str() : nullptr;
    }

    // The ids of `count` 256-byte slots joined by ";".
    static std::string Slots(const char* ids, int count) {
        std::string joined;
        for (int i = 0; ids != nullptr && i < count; ++i) {
            if (i > 0) joined += ";";
            // strnlen stops at 256, so an id that fills its slot without a terminator does not run
            // into the next one.
            joined += std::string(ids + 256 * i, strnlen(ids + 256 * i, 256));
        }
        return joined;
    }

private:
    using Held = std::vector<std::pair<std::string, VKLIVE::PublishCompletion>>;

    static std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }
    static std::string Custom(const IMCustomMsg* m) { return m != nullptr ? std::string(m->data) : "(null)"; }
    void Add(std::string call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    int Result(const std::string& call, int value, int result) {
        // A negative value is left out: ("pausePlay:a", -1) is recorded as "pausePlay:a", while
        // ("pausePublish:key1", 0) becomes "pausePublish:key1:0".
        Add(value >= 0 ? call + ":" + std::to_string(value) : call);
        return result;
    }
    void Record(const char* name, VKLIVE::RecordRequest request) {
        Add(std::string(name) + ":" + request.roomId + ":" + request.streamIds);
        std::lock_guard<std::mutex> lock(mutex_);
        // There is one slot for start and end alike, so a later request replaces a completion that
        // was not taken.
        recordCompletion_ = std::move(request.completion);
    }
    bool AnswerOldest(Held& held, int code) {
        std::string key;
        {
            // Only the key is read here; the lock must be released before Answer, which locks the
            // same mutex again.
            std::lock_guard<std::mutex> lock(mutex_);
            if (held.empty()) return false;
            key = held.front().first;
        }
        return Answer(held, key, code, code == 0 ? "done" : "failed");
    }
    bool Answer(Held& held, const std::string& key, int code, const std::string& text) {
        VKLIVE::PublishCompletion completion;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Entries are appended at the back, so the first match from the front is the oldest
            // one with this key.
            const auto it =
                std::find_if(held.begin(), held.end(), [&](const auto& entry) { return entry.first == key; });
            if (it == held.end()) return false;
            // The entry leaves the list before its completion runs, so it is answered once, and a
            // completion that publishes again can lock the mutex and add a new entry.
            completion = std::move(it->second);
            held.erase(it);
        }
        completion(key.c_str(), code, text.c_str());
        return true;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    Held publishes_;
    Held stops_;
    // Incremented before use, so the first key is "key1"; a refused publish uses up a number too.
    int keys_ = 0;
    int refuse_ = 0;
    std::map<std::string, std::pair<int, int>> stats_;
    int recordsFilled_ = 0;
    int recordsReported_ = 0;
    VKLIVE::RecordCompletion recordCompletion_;
    std::string streamName_;
    bool haveName_ = false;
};

// The SDK object over the probe, with its stream maps and join-live fields reachable.
class StreamSdk : public NS_VelkanliveSdk::CVKLiveQb {
public:
    explicit StreamSdk(VKLIVE_COMMON::CVKLive* live) : CVKLiveQb(live) {}
    using CVKLiveQb::DeviceBuffer;
    using CVKLiveQb::kDeviceSlots;
    using CVKLiveQb::m_bJoinLive;
    using CVKLiveQb::m_bRequestingLianmainew;
    using CVKLiveQb::SplitDeviceIds;
    using CVKLiveQb::vendorSelected;
    // This and the readers below lock the SDK object's own m_lock, not the probe's mutex, so they
    // must not be called while the same thread holds m_lock.
    size_t StartEntries() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_mapStartPushCallback.size();
    }
    size_t StopEntries() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_mapStopPushCallback.size();
    }
    std::vector<std::string> Published() const {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<std::string> keys;
        for (const auto& entry : m_mapPublishedStreams) keys.push_back(entry.first);
        return keys;
    }
    // Separates an entry with an empty callback from no entry at all; withCallback is written only
    // when the id is found.
    bool HasPlayVideo(const std::string& id, bool* withCallback) const {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto it = m_mapPlayVideoCallback.find(id);
        if (it == m_mapPlayVideoCallback.end()) return false;
        *withCallback = it->second != nullptr;
        return true;
    }
};

}  // namespace onair_test
