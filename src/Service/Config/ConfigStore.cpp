// Parsing, serialising and typed access of configuration lines.
#include "Service/Config/ConfigStore.h"

#include "base/StrUtil.h"

std::string ConfigStore::Find(const std::string& key, const std::string& defaultValue) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? defaultValue : it->second;
}

bool ConfigStore::GetBool(const std::string& key, bool defaultValue) const {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.empty()) return defaultValue;
    return base::TextToBool(it->second, defaultValue);
}

int ConfigStore::GetInt(const std::string& key, int defaultValue) const {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.empty()) return defaultValue;
    return base::TextToInt(it->second);
}

unsigned ConfigStore::GetUInt(const std::string& key, unsigned defaultValue) const {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.empty()) return defaultValue;
    return base::TextToUInt(it->second);
}

void ConfigStore::SetString(const std::string& key, const std::string& value) {
    std::string& slot = entries_[key];
    std::string old = slot;
    slot = value;
    changeEvent(key, old, value);
}

void ConfigStore::SetBool(const std::string& key, bool value) { SetString(key, base::BoolToText(value)); }

void ConfigStore::SetInt(const std::string& key, int value) { SetString(key, base::IntToText(value)); }

ConfigValue ConfigStore::Get(const std::string& key) { return ConfigValue(this, key); }

void ConfigStore::Parse(const std::string& text, std::vector<int>* droppedLines) {
    size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        size_t end = lf == std::string::npos ? text.size() : lf;
        std::string line = text.substr(pos, end - pos);
        pos = lf == std::string::npos ? text.size() : lf + 1;
        ++lineNo;
        if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '#') {
            comments_.push_back(line);
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            if (droppedLines) droppedLines->push_back(lineNo);
            continue;
        }
        entries_.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
}

std::string ConfigStore::Serialize() const {
    std::string out;
    for (const auto& [key, value] : entries_) {
        out += key;
        out += '=';
        out += value;
        out += '\n';
    }
    for (const auto& comment : comments_) {
        out += comment;
        out += '\n';
    }
    return out;
}

void ConfigStore::Clear() { entries_.clear(); }
