// Values the engine keeps per libobs object (an output, an encoder) where libobs 29's record lacks the engine's
// fields. An entry belongs to the object it was made for: it holds a weak reference to it, so a later object at the
// same address starts clean. The entry of a released object stays (not counted by Size) until another object takes
// its address: libobs frees an object's reference block when the last weak reference goes, while an object released
// during its run (an encoder stopping with its output) still calls in from its own thread; keeping the reference
// keeps that block valid for those calls.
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
        Entry* entry = Find(object);
        if (entry == nullptr) {
            entry = &entries_[object];
            entry->weak = obs_object_get_weak_object(static_cast<obs_object_t*>(object));
        }
        change(entry->value);
    }

    // The value kept for `object`, or a default value.
    Value Get(void* object) {
        if (object == nullptr) return Value{};
        std::lock_guard<std::mutex> lock(mutex_);
        Entry* entry = Find(object);
        return entry != nullptr ? entry->value : Value{};
    }

    // Entries of objects not yet released.
    size_t Size() {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t live = 0;
        for (const auto& [object, entry] : entries_) live += obs_weak_object_expired(entry.weak) ? 0 : 1;
        return live;
    }

private:
    struct Entry {
        obs_weak_object_t* weak = nullptr;
        Value value{};
    };

    // The entry of the object now at `object`'s address. A released object's entry answers for calls the object
    // still makes; a different object at that address replaces it with a clean one.
    Entry* Find(void* object) {
        auto it = entries_.find(object);
        if (it == entries_.end()) return nullptr;
        Entry& entry = it->second;
        if (!obs_weak_object_expired(entry.weak)) return &entry;
        // The entry's reference keeps the released object's block valid, so asking the object for its own is safe.
        obs_weak_object_t* current = obs_object_get_weak_object(static_cast<obs_object_t*>(object));
        if (current == entry.weak) {
            obs_weak_object_release(current);
            return &entry;
        }
        obs_weak_object_release(entry.weak);
        entry = Entry{current, Value{}};
        return &entry;
    }

    std::mutex mutex_;
    std::unordered_map<void*, Entry> entries_;
};

}  // namespace obs_func
