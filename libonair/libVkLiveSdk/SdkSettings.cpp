// The client's settings handed to the library's settings store (SetSdkSetting of the SDK header).
#include <string>

#include "common/KeyValueStore.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

namespace {

// Checks a client's key against the allowed prefixes, then stores or removes its value in the
// shared settings store and logs the key without the value.
#define LOG_TAKEN "setting '%s' taken from the client"
#define LOG_FORGOTTEN "setting '%s' forgotten: the library's default applies"
#define LOG_REFUSED "setting '%s' refused: the library reads only vksdk. and im. keys"

constexpr const char* kPrefixes[] = {"vksdk.", "im."};

// Case matters, and something must follow the prefix: "im.x" passes, "im." alone does not.
bool LibraryKey(const std::string& key) {
    for (const char* prefix : kPrefixes) {
        if (key.size() > std::char_traits<char>::length(prefix) && key.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

}  // namespace

int SetSdkSetting(const char* key, const char* value) {
    if (key == nullptr) return -1;
    const std::string name = key;
    if (!LibraryKey(name)) {
        ONAIR_LOGW(LOG_REFUSED, name.c_str());
        return -1;
    }
    // Null removes the key, while an empty string is stored as a value. Removing answers 0 even if
    // the key was never set.
    if (value == nullptr) {
        VKLIVE_COMMON::Settings().Remove(name);
        ONAIR_LOGI(LOG_FORGOTTEN, name.c_str());
        return 0;
    }
    VKLIVE_COMMON::Settings().Set(name, value);
    ONAIR_LOGI(LOG_TAKEN, name.c_str());
    return 0;
}

}  // namespace NS_VelkanliveSdk
