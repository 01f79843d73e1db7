// A custom-element handler for tests: records every message the IM service offers it (the JSON, the record, the
// outgoing flag and the thread it ran on) and answers `consume`.
#pragma once

#include <json/value.h>

#include <mutex>
#include <thread>
#include <vector>

#include "Service/Im/TxCustomElemHandler.h"

class RecordingElemHandler : public Im::TxCustomElemHandler {
public:
    struct Offered {
        Json::Value message;
        Im::TxCustomMsg record;
        bool outgoing = false;
        std::thread::id thread;
    };

    explicit RecordingElemHandler(bool consume = false) : consume_(consume) {}

    bool Handle(const Json::Value& root, const Im::TxCustomMsg& msg, bool outgoing) override {
        std::lock_guard<std::mutex> lock(mutex_);
        offered_.push_back({root, msg, outgoing, std::this_thread::get_id()});
        return consume_;
    }

    std::vector<Offered> Received() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return offered_;
    }
    size_t Count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return offered_.size();
    }

private:
    const bool consume_;
    mutable std::mutex mutex_;
    std::vector<Offered> offered_;
};
