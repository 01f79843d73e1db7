// The engine's profiles: one libobs settings object (basic.ini) per profile, holding a device's video, audio and
// output settings as libobs defaults in three layers: fixed general defaults, the profile's values from the room
// parameters the live back end sent, and the definition preset of the current definition mode. A value set
// explicitly (config_set_*) wins over every default. Files lie under libobs's configuration path
// ("vklive-studio/basic/profiles/<name>/basic.ini").
//
// Threads: the device manager's thread (under its lock).
#pragma once

#include <util/config-file.h>

#include <map>
#include <string>

#include "libVkLiveSdk/AV_PARMS.h"

namespace avmanager {

class ProfileStore {
public:
    // Profile indexes: 1 screen, 2 camera (also microphone and speaker), 3 window, 4 media file.
    enum Index : int { kScreen = 1, kCamera = 2, kWindow = 3, kMedia = 4 };

    // Makes the engine's folders under the configuration path (failures are not reported).
    ProfileStore();
    // Closes every settings object.
    ~ProfileStore();
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // The room parameters the next profile steps and definition presets read.
    void setRoomParams(const NS_VelkanliveSdk::AV_PARMS& params);
    // 0 or 1 super, 2 high, 4 standard definition; any other value acts, and is kept, as 1 from the next getProfile.
    void setDefinitionMode(int mode);
    int definitionMode() const { return definitionMode_; }

    // The settings object of a profile index, made on first use, with the definition preset applied on every call;
    // null for an unknown index or when its folder or file cannot be made.
    config_t* getProfile(int index);

private:
    config_t* createProfile(const std::string& name);
    void applyDefinitionMode(config_t* profile, int index);

    std::map<std::string, config_t*> profiles_;
    int definitionMode_ = 0;
    NS_VelkanliveSdk::AV_PARMS params_;
};

}  // namespace avmanager
