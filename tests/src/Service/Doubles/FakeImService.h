// A test double of the IM service module: records each received custom message (the raw JSON, the parsed record,
// the outgoing flag and the calling thread), from any thread.
#pragma once

#include <json/value.h>

#include <mutex>
#include <thread>
#include <vector>

#include "Module/ModuleSingleton.h"
#include "Service/Im/IImService.h"

class FakeImService : public ModuleSingleton<FakeImService, Im::IImService> {
public:
    struct Incoming {
        Json::Value message;
        Im::TxCustomMsg record;
        bool outgoing = false;
        std::thread::id thread;
    };

    void HandleCustomMsgIncoming(Json::Value& message, const Im::TxCustomMsg& record, bool outgoing) override {
        std::lock_guard<std::mutex> lock(mutex_);
        incoming_.push_back({message, record, outgoing, std::this_thread::get_id()});
    }

    std::vector<Incoming> Received() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return incoming_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Incoming> incoming_;
};
