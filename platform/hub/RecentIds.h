// Remembers the ids handed on in a sliding window of time, so a layer hands each id on once: an SDK that repeats a
// message on purpose (a live message is sent several times under one 16-byte id) reaches its receivers once.
//
// Time is given by the caller (the clock layer's milliseconds), so the window follows a manual clock in tests.
//
// Threads: not thread-safe; the owner guards it.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>

namespace hub {

class RecentIds {
public:
    explicit RecentIds(uint64_t windowMs) : windowMs_(windowMs) {}

    // True when `id` was not handed on in the last window before `nowMs`; it is remembered as handed on at `nowMs`.
    bool FirstSeen(const std::string& id, uint64_t nowMs);
    void Clear();
    size_t Size() const { return ids_.size(); }

private:
    struct Seen {
        std::string id;
        uint64_t atMs = 0;
    };

    void Forget(uint64_t nowMs);

    uint64_t windowMs_;
    std::deque<Seen> order_;  // oldest first
    std::set<std::string> ids_;
};

}  // namespace hub
