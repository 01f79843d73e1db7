// The media library's key/value text store and its process-wide settings instance.
#include "common/KeyValueStore.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>

#include "base/ConfigText.h"
#include "net/CaFileSettings.h"
#include "net/MediaTls.h"

namespace VKLIVE_COMMON {

// Keeps two maps, held values and registered defaults, under one shared lock: reads take it
// shared, changes take it exclusively. Loading holds the lock for the whole parse, so a reader
// sees none or all of a text's pairs. With a=1 held, a text with a=2 and then a=3 leaves a at 2
// and counts one pair.
int KeyValueStore::LoadFromText(const std::string& text) {
    std::set<std::string> seen;
    int taken = 0;
    std::unique_lock lock(mutex_);
    base::ParseConfigText(
        text,
        [&](const base::ConfigLine& line) {
            if (line.kind != base::ConfigLine::kPair) return;
            if (!seen.insert(line.key).second) return;  // the first occurrence wins
            values_[line.key] = line.value;
            ++taken;
        },
        base::TrailingCr::kDrop);
    return taken;
}

std::string KeyValueStore::ToText() const {
    std::shared_lock lock(mutex_);
    return base::WriteConfigText(values_);
}

// A key set to empty text counts as held, so it hides both the registered default and def.
std::string KeyValueStore::Get(const std::string& key, const std::string& def) const {
    std::shared_lock lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    return def;
}

int64_t KeyValueStore::GetInt(const std::string& key, int64_t def) const {
    // Get takes the lock itself, so this method must not hold it as well; the parse works on a
    // copy.
    const std::string text = Get(key);
    if (text.empty()) return def;
    // strtoll reports overflow only through errno and never clears it, so an old error would
    // otherwise reject a good number. "12x" fails on the end check and gives def.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return def;
    return value;
}

bool KeyValueStore::Has(const std::string& key) const {
    std::shared_lock lock(mutex_);
    return values_.count(key) != 0 || defaults_.count(key) != 0;
}

void KeyValueStore::Set(const std::string& key, const std::string& value) {
    std::unique_lock lock(mutex_);
    values_[key] = value;
}

void KeyValueStore::SetInt(const std::string& key, int64_t value) { Set(key, std::to_string(value)); }

// A registered default for the key becomes visible again.
void KeyValueStore::Remove(const std::string& key) {
    std::unique_lock lock(mutex_);
    values_.erase(key);
}

void KeyValueStore::SetDefault(const std::string& key, const std::string& value) {
    std::unique_lock lock(mutex_);
    defaults_[key] = value;
}

void KeyValueStore::Clear() {
    std::unique_lock lock(mutex_);
    values_.clear();
}

// Both statics are initialised once, on the first call, even with several threads. The callback
// calls Settings() again, so it must not run while it is being registered: that would re-enter the
// unfinished initialisation of mediaTrust.
KeyValueStore& Settings() {
    static KeyValueStore store;
    // FFmpeg's TLS peers (the player's and the outputs') trust the extra CA file this store names, read at each open.
    static const bool mediaTrust =
        (net::MediaTls::SetCaFileSource([] { return Settings().Get(net::kMediaCaFileKey); }), true);
    (void)mediaTrust;
    return store;
}

}  // namespace VKLIVE_COMMON
