// Test helpers of the SDK object's tests against the loopback back end and the hubs: the completions of one call
// waited for in real time, a room listener that records every event as one text, and a call run while the manual
// clock moves on to every pending deadline.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "QuietRoomEvent.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "win/Clock.h"

namespace onair_test {

using SdkCalls = std::vector<std::pair<int, std::string>>;

// Whether `expected` occurs in `actual` in order (other entries between allowed).
inline bool InOrder(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    auto it = actual.begin();
    for (const std::string& e : expected) {
        it = std::find(it, actual.end(), e);
        if (it == actual.end()) return false;
        ++it;
    }
    return true;
}

// The completions of one call: (code, text), waited for in real time (network and IM threads).
class Outcome {
public:
    // `atCall` runs inside the completion, before it is recorded.
    NS_VelkanliveSdk::SdkCompletion Fn(std::function<void()> atCall = {}) {
        return [this, atCall](int code, const char* text) {
            if (atCall) atCall();
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.emplace_back(code, text);
            cv_.notify_all();
        };
    }
    bool Wait(size_t count = 1) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return calls_.size() >= count; });
    }
    SdkCalls Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    SdkCalls calls_;
};

// Records every room event as one text: "update:<type>:<room>:<stream>..." ("/lm<n>" behind a stream with a switch
// mark), "pushStop", "joinRequest:<from>:<room>", "joinRespond:<result>:<from>", "monitor:<url>", "round:<value>",
// "completeJoin:<result>", "roleChanged:<result>", "mergeStart", "merge:<ok>".
class RecordingRoomEvent : public QuietRoomEvent {
public:
    void OnStreamUpdated(NS_VelkanliveSdk::RoomStreamUpdateType type, const char* roomId,
                         const NS_VelkanliveSdk::RoomStreamInfo* streams, int count) override {
        std::string text = "update:" + std::to_string(type) + ":" + roomId;
        for (int i = 0; i < count; ++i) {
            text += std::string(":") + streams[i].streamId;
            if (streams[i].switchLM != 0) text += "/lm" + std::to_string(streams[i].switchLM);
        }
        Add(text);
    }
    void OnPushStop() override { Add("pushStop"); }
    void OnJoinLiveRequest(const char* from, const char* roomId) override {
        Add(std::string("joinRequest:") + from + ":" + roomId);
    }
    void OnJoinLiveRespond(int result, const char* from) override {
        Add("joinRespond:" + std::to_string(result) + ":" + from);
    }
    void OnMonitor(const char* url) override { Add(std::string("monitor:") + url); }
    void OnRound(int value) override { Add("round:" + std::to_string(value)); }
    void OnCompleteJoinLive(int result) override { Add("completeJoin:" + std::to_string(result)); }
    void OnChangeRoleJoinLive(int result) override { Add("roleChanged:" + std::to_string(result)); }
    void OnMergeSwitchStart() override { Add("mergeStart"); }
    void OnMergeSwitch(int ok) override { Add("merge:" + std::to_string(ok)); }

    // The events so far, forgotten.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        out.swap(events_);
        return out;
    }

protected:
    void Add(std::string text) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(text));
    }

private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

// Runs `fn` on a thread of its own while the manual clock moves on to every pending deadline before `before` (the
// status tick sleeps on the clock, so stopping the timer queue waits for it); later deadlines are left to come.
inline void WhileAdvancing(win::ScopedManualClock& clock, const std::function<void()>& fn,
                           uint64_t before = UINT64_MAX) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fn();
        done.store(true);
    });
    while (!done.load()) {
        const std::optional<uint64_t> deadline = clock->PendingDeadline();
        if (deadline && *deadline < before) {
            clock->Advance(*deadline - clock->NowMs());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    worker.join();
}

}  // namespace onair_test
