// A party of the hub core's tests: records what the router routes to it, one line per notice, in arrival order.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "hub/Party.h"

namespace hub_test {

class FakeParty : public hub::Party {
public:
    // "msg <room>|<from>|<payload>" (with " (droppable)" when so marked), "joined <room>|<member>|<count>", "left ..."
    // or "kicked".
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(log_, {});
    }

    void OnMessage(const hub::Message& m) override {
        Add("msg " + m.room + "|" + m.from + "|" + m.payload + (m.droppable ? " (droppable)" : ""));
    }
    void OnRoomEvent(const hub::RoomEvent& e) override {
        const char* kind = e.kind == hub::RoomEvent::Kind::kJoined ? "joined " : "left ";
        Add(kind + e.room + "|" + e.member + "|" + std::to_string(e.memberCount));
    }
    void OnKicked() override { Add("kicked"); }

private:
    void Add(std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(std::move(line));
    }

    std::mutex mutex_;
    std::vector<std::string> log_;
};

}  // namespace hub_test
