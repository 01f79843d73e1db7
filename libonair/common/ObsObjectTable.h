// Values the engine keeps per libobs object (an output, an encoder) where libobs 29's record lacks the engine's
// fields. An entry belongs to the object it was made for: it holds a weak reference to it, so an entry of a destroyed
// object is dropped at the next look-up or insertion, and a later object at the same address starts clean.
//
// Threads: any thread. The caller holds a reference to the object it passes (as with every libobs call), so a live
// entry for that address is that object's.
#pragma once

#include <obs.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace obs_func {

template <typename Value>
class ObsObjectTable {
public:
    ObsObjectTable() = default;
    ~ObsObjectTable() {
        for (auto& [object, entry] : entries_) obs_weak_object_release(entry.weak);
    }
    ObsObjectTable(const ObsObjectTable&) = delete;
    ObsObjectTable& operator=(const ObsObjectTable&) = delete;

    // Changes the value kept for `object`, starting from a default value when none is kept.
    void Update(void* object, const std::function<void(Value&)>& change) {
        if (object == nullptr) return;
        std::lock_guard<std::mutex> lock(mutex_);
        Entry* entry = FindLive(object);
        if (entry == nullptr) {
            PruneExpired();
            entry = &entries_[object];
            entry->weak = obs_object_get_weak_object(static_cast<obs_object_t*>(object));
        }
        change(entry->value);
    }

    // The value kept for `object`, or a default value.
    Value Get(void* object) {
        if (object == nullptr) return Value{};
        std::lock_guard<std::mutex> lock(mutex_);
        Entry* entry = FindLive(object);
        return entry != nullptr ? entry->value : Value{};
    }

    // Entries kept, after dropping those of destroyed objects.
    size_t Size() {
        std::lock_guard<std::mutex> lock(mutex_);
        PruneExpired();
        return entries_.size();
    }

private:
    struct Entry {
        obs_weak_object_t* weak = nullptr;
        Value value{};
    };

    Entry* FindLive(void* object) {
        auto it = entries_.find(object);
        if (it == entries_.end()) return nullptr;
        if (!obs_weak_object_expired(it->second.weak)) return &it->second;
        obs_weak_object_release(it->second.weak);
        entries_.erase(it);
        return nullptr;
    }

    void PruneExpired() {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (obs_weak_object_expired(it->second.weak)) {
                obs_weak_object_release(it->second.weak);
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex_;
    std::unordered_map<void*, Entry> entries_;
};

}  // namespace obs_func
