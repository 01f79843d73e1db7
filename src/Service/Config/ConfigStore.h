// The client's configuration store: the lines and typed access of base::ConfigStore, with a change event that the
// configuration service and the modules listen to. The configuration service keeps three of them and saves two to
// files.
//
// Threads: UI thread only (no lock).
#pragma once

#include <string>
#include <utility>

#include "Module/HandlerList.h"
#include "base/ConfigStore.h"

class ConfigValue;

class ConfigStore : public base::ConfigStore {
public:
    // Fired by every SetString with (key, old value, new value), also when the value did not change.
    HandlerList<void(const std::string&, const std::string&, const std::string&)> changeEvent;

    ConfigValue Get(const std::string& key);

protected:
    void OnChanged(const std::string& key, const std::string& oldValue, const std::string& newValue) override;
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
