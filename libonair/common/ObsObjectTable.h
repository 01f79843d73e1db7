// Values the engine keeps per libobs object (an output, an encoder) where libobs 29's record lacks the engine's
// fields. An entry belongs to the object it was made for: it holds a weak reference to it, so a later object at the
// same address starts clean, and Size drops the entries of destroyed objects.
//
// An object whose last reference went may still run: libobs destroys an active encoder only when its outputs stop, and
// lets go of the object's own weak reference at once, so the entry's reference then keeps the object's reference
// record alive. Such an entry stays while callers still pass the object (its encode threads do), and a look-up tells
// it from a new object at the same address by that record.
//
// Threads: any thread. The caller passes an object that exists (as with every libobs call).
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

    // The entry of `object`: its own while the object lives or still runs after its last reference, a clean one when
    // a new object took the address (the old record is kept alive by the entry, so the new object's differs).
    Entry* Find(void* object) {
        auto it = entries_.find(object);
        if (it == entries_.end()) return nullptr;
        Entry& entry = it->second;
        if (!obs_weak_object_expired(entry.weak)) return &entry;
        obs_weak_object_t* current = obs_object_get_weak_object(static_cast<obs_object_t*>(object));
        if (current == entry.weak) {
            obs_weak_object_release(current);
            return &entry;
        }
        obs_weak_object_release(entry.weak);
        entry.weak = current;
        entry.value = Value{};
        return &entry;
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
