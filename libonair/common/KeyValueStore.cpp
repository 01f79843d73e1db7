// The media library's key/value text store and its process-wide settings instance.
#include "common/KeyValueStore.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>

namespace VKLIVE_COMMON {

namespace {
constexpr char kCommentMark = '#';
constexpr char kPairSeparator = '=';
}  // namespace

int KeyValueStore::LoadFromText(const std::string& text) {
    std::set<std::string> seen;
    int taken = 0;
    std::unique_lock lock(mutex_);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == kCommentMark) continue;
        size_t eq = line.find(kPairSeparator);
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        if (!seen.insert(key).second) continue;  // the first occurrence wins
        values_[key] = line.substr(eq + 1);
        ++taken;
    }
    return taken;
}

std::string KeyValueStore::ToText() const {
    std::shared_lock lock(mutex_);
    std::string text;
    for (const auto& [key, value] : values_) text += key + kPairSeparator + value + "\n";
    return text;
}

std::string KeyValueStore::Get(const std::string& key, const std::string& def) const {
    std::shared_lock lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    return def;
}

int64_t KeyValueStore::GetInt(const std::string& key, int64_t def) const {
    const std::string text = Get(key);
    if (text.empty()) return def;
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

KeyValueStore& Settings() {
    static KeyValueStore store;
    return store;
}

}  // namespace VKLIVE_COMMON
