// Typed access, parsing, serialising and the file form of a configuration store.
#include "base/ConfigStore.h"

#include "base/ConfigText.h"
#include "base/StrUtil.h"

namespace base {

std::string ConfigStore::Find(const std::string& key, const std::string& defaultValue) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? defaultValue : it->second;
}

bool ConfigStore::GetBool(const std::string& key, bool defaultValue) const {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.empty()) return defaultValue;
    return TextToBool(it->second, defaultValue);
}

int ConfigStore::GetInt(const std::string& key, int defaultValue) const {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.empty()) return defaultValue;
    return TextToInt(it->second);
}

unsigned ConfigStore::GetUInt(const std::string& key, unsigned defaultValue) const {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.empty()) return defaultValue;
    return TextToUInt(it->second);
}

void ConfigStore::SetString(const std::string& key, const std::string& value) {
    std::string& slot = entries_[key];
    // The old value is kept in a buffer of the store's, one per depth of sets made from OnChanged, so a set allocates
    // no copy once the buffers have grown.
    if (oldValues_.size() <= setDepth_) oldValues_.emplace_back();
    std::string& old = oldValues_[setDepth_];
    old.assign(slot);
    slot = value;
    struct Depth {
        size_t& depth;
        explicit Depth(size_t& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } nested(setDepth_);
    OnChanged(key, old, value);
}

void ConfigStore::SetBool(const std::string& key, bool value) { SetString(key, BoolToText(value)); }

void ConfigStore::SetInt(const std::string& key, int value) { SetString(key, IntToText(value)); }

void ConfigStore::Parse(const std::string& text, std::vector<int>* droppedLines) {
    // CR LF and LF end a line alike, the last line's too, so a file written on another system reads the same.
    ParseConfigText(
        text,
        [this, droppedLines](const ConfigLine& line) {
            switch (line.kind) {
                case ConfigLine::kPair:
                    entries_.emplace(line.key, line.value);
                    return;
                case ConfigLine::kComment:
                    comments_.push_back(line.text);
                    return;
                case ConfigLine::kMalformed:
                    if (droppedLines) droppedLines->push_back(line.number);
                    return;
            }
        },
        TrailingCr::kDrop);
}

std::string ConfigStore::Serialize() const { return WriteConfigText(entries_, comments_); }

FileResult ConfigStore::ReadFile(const std::string& path, std::vector<int>* droppedLines) {
    std::string text;
    const FileResult result = ReadWholeFile(path, text);
    if (result.Ok()) Parse(text, droppedLines);
    return result;
}

FileResult ConfigStore::WriteFile(const std::string& path) const { return WriteFileAtomically(path, Serialize()); }

void ConfigStore::OnChanged(const std::string&, const std::string&, const std::string&) {}

}  // namespace base
