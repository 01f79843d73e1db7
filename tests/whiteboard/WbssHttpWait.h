// Waiting helpers of the courseware tests: collect the answers that arrive on request threads and wait for them in
// real time (the transfers themselves run on real sockets).
#pragma once

#include <json/value.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wbss_test {

struct Answer {
    int code = -1;
    std::string message;
    int percent = 0;
    int status = 0;
    Json::Value root;
    std::vector<std::string> list;
};

// Every answer a callback got, in order.
class Answers {
public:
    void Add(Answer a) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(std::move(a));
        changed_.notify_all();
    }
    // Waits until at least `count` answers arrived (real time, at most 20 s).
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return items_.size() >= count; });
    }
    // Waits until an answer satisfies `pred`.
    bool WaitUntil(const std::function<bool(const Answer&)>& pred) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
            for (const Answer& a : items_)
                if (pred(a)) return true;
            return false;
        });
    }
    std::vector<Answer> All() {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_;
    }
    Answer At(size_t i) {
        std::lock_guard<std::mutex> lock(mutex_);
        return i < items_.size() ? items_[i] : Answer{};
    }
    size_t Size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }

    std::function<void(int, std::string, Json::Value&)> Json() {
        return [this](int code, std::string message, Json::Value& root) {
            Answer a;
            a.code = code;
            a.message = std::move(message);
            a.root = root;
            Add(std::move(a));
        };
    }
    std::function<void(int, std::string)> Done() {
        return [this](int code, std::string message) {
            Answer a;
            a.code = code;
            a.message = std::move(message);
            Add(std::move(a));
        };
    }
    std::function<void(int, std::string, int, void*)> Progress() {
        return [this](int code, std::string message, int percent, void*) {
            Answer a;
            a.code = code;
            a.message = std::move(message);
            a.percent = percent;
            Add(std::move(a));
        };
    }
    std::function<void(int, std::string, int, std::vector<std::string>)> Detail() {
        return [this](int code, std::string message, int status, std::vector<std::string> urls) {
            Answer a;
            a.code = code;
            a.message = std::move(message);
            a.status = status;
            a.list = std::move(urls);
            Add(std::move(a));
        };
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Answer> items_;
};

// Polls `pred` in real time (at most 20 s).
inline bool Eventually(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

}  // namespace wbss_test
