// The media library's key/value text store, and the one process-wide instance that is the library's settings: modules
// register their defaults under dotted keys ("vksdk.http.uploadTimeLimitMs"), the SDK configuration fills it, tests
// set values directly.
//
// Text form (LoadFromText): the configuration lines of base/ConfigText.h (a carriage return that ends the text is
// dropped too); comments and lines without "=" are skipped; within one text the first occurrence of a key wins.
//
// Threads: any thread; every operation takes the store's lock.
#pragma once

#include <cstdint>
#include <map>
#include <shared_mutex>
#include <string>

namespace VKLIVE_COMMON {

class KeyValueStore {
public:
    KeyValueStore() = default;
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // Loads the pairs of a text over the values already held. Answers the number of pairs taken.
    int LoadFromText(const std::string& text);
    // The text form of every value held (not the defaults), one "key=value" line each, keys in order.
    std::string ToText() const;

    // The value of `key`: a value set or loaded, else the registered default, else `def`.
    std::string Get(const std::string& key, const std::string& def = std::string()) const;
    // The value read as a decimal integer; `def` when missing or not a number.
    int64_t GetInt(const std::string& key, int64_t def) const;
    bool Has(const std::string& key) const;

    void Set(const std::string& key, const std::string& value);
    void SetInt(const std::string& key, int64_t value);
    void Remove(const std::string& key);
    // A module's default for `key`; a value set or loaded takes precedence.
    void SetDefault(const std::string& key, const std::string& value);
    // Forgets every value set or loaded; registered defaults stay.
    void Clear();

private:
    mutable std::shared_mutex mutex_;
    std::map<std::string, std::string> values_;
    std::map<std::string, std::string> defaults_;
};

// The library's settings store (process-wide).
KeyValueStore& Settings();

}  // namespace VKLIVE_COMMON
