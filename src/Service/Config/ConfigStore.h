// A key/value store of configuration lines (key=value), with a change event. The configuration service keeps three
// of them and saves two to files.
//
// Threads: UI thread only (no lock).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Module/HandlerList.h"

class ConfigValue;

class ConfigStore {
public:
    // Fired by every SetString with (key, old value, new value), also when the value did not change.
    HandlerList<void(const std::string&, const std::string&, const std::string&)> changeEvent;

    std::string Find(const std::string& key, const std::string& defaultValue) const;
    bool GetBool(const std::string& key, bool defaultValue) const;
    int GetInt(const std::string& key, int defaultValue) const;
    unsigned GetUInt(const std::string& key, unsigned defaultValue) const;

    void SetString(const std::string& key, const std::string& value);
    void SetBool(const std::string& key, bool value);
    void SetInt(const std::string& key, int value);

    ConfigValue Get(const std::string& key);

    // Adds the lines of `text` (LF-separated, a CR before the LF dropped); keys already present keep their value.
    // Lines without "=" are dropped; their 1-based line numbers are appended to `droppedLines` when given.
    void Parse(const std::string& text, std::vector<int>* droppedLines = nullptr);
    // Every entry as "key=value\n" in ascending key order, then every comment line and "\n".
    std::string Serialize() const;
    // Empties the entries; the comment lines stay.
    void Clear();
    // Drops the kept comment lines too (a store refilled from another file).
    void ClearComments() { comments_.clear(); }

    const std::map<std::string, std::string>& Entries() const { return entries_; }
    const std::vector<std::string>& Comments() const { return comments_; }

private:
    std::map<std::string, std::string> entries_;
    std::vector<std::string> comments_;
};

// A (store, key) handle answered by ConfigStore::Get; used at once, never kept.
class ConfigValue {
public:
    ConfigValue(ConfigStore* store, std::string key) : store_(store), key_(std::move(key)) {}

    std::string AsString() const { return store_->Find(key_, ""); }
    int AsInt() const { return store_->GetInt(key_, 0); }
    unsigned AsUInt() const { return store_->GetUInt(key_, 0); }
    void SetString(const std::string& value) { store_->SetString(key_, value); }
    void SetInt(int value) { store_->SetInt(key_, value); }

private:
    ConfigStore* store_;
    std::string key_;
};
