// The client store's change event and value handles.
#include "Service/Config/ConfigStore.h"

ConfigValue ConfigStore::Get(const std::string& key) { return ConfigValue(this, key); }

void ConfigStore::OnChanged(const std::string& key, const std::string& oldValue, const std::string& newValue) {
    changeEvent(key, oldValue, newValue);
}
