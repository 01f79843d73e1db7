// The audio/video service's camera settings: the setters over the filter chain with their change event, the saving
// of the settings under "txsdk.face" in the user configuration and their restoring at login.
#include <cstdio>
#include <string>
#include <vector>

#include "Service/AV/AVService.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/Log.h"
#include "base/StrUtil.h"

namespace {

// Applies camera settings by handing each one to filterChain_ and then posting OnSettingsChanged
// to the UI. CameraSettingsSaver reads both flips and both levels back from the service and stores
// them as one text, which RestoreCameraSettings later splits. Restoring goes through the same
// setters, so one restore posts four change events.
constexpr char kTag[] = "AVService";
constexpr char kKeyFace[] = "txsdk.face";
constexpr char kDefaultFace[] = "0|0|0|0";
constexpr char kFaceFormat[] = "%d|%d|%d|%d";
constexpr char kFaceSeparator[] = "|";
constexpr char kLogFaceSettings[] = "faceSettings = %s";
constexpr size_t kFacePieces = 4;

}  // namespace

void AVService::PostSettingsChanged() {
    PostUi([this] { OnSettingsChanged(); });
}

void AVService::SetVFlip(bool on) {
    filterChain_.SetVFlip(on);
    PostSettingsChanged();
}

void AVService::SetHFlip(bool on) {
    filterChain_.SetHFlip(on);
    PostSettingsChanged();
}

void AVService::SetBeauty(int level) {
    filterChain_.SetBeauty(level);
    PostSettingsChanged();
}

void AVService::SetWhite(int level) {
    filterChain_.SetWhite(level);
    PostSettingsChanged();
}

void AVService::SetMirrorDiff(int percent) {
    filterChain_.SetMirrorDiff(percent);
    PostSettingsChanged();
}

void AVService::ClearGreenScreen() {
    filterChain_.ClearGreenScreen();
    PostSettingsChanged();
}

void AVService::SetGreenScreen(std::string file, bool flag) {
    filterChain_.SetGreenScreen(file, flag);
    PostSettingsChanged();
}

// Reads the service's values when it is called, so the service must still be alive then. Without a
// configuration or a user store nothing is saved.
void AVService::CameraSettingsSaver::operator()() const {
    ConfigStore* store = service->config_ != nullptr ? service->config_->UserStore() : nullptr;
    if (store == nullptr) return;
    // Two flip digits, three separators and two 32-bit levels of at most 11 characters take 28
    // bytes with the terminator.
    char value[64];
    std::snprintf(value, sizeof(value), kFaceFormat, service->GetVFlip() ? 1 : 0, service->GetHFlip() ? 1 : 0,
                  service->GetBeauty(), service->GetWhite());
    store->SetString(kKeyFace, value);
}

void AVService::RestoreCameraSettings() {
    ConfigStore* store = config_ != nullptr ? config_->UserStore() : nullptr;
    const std::string face = store != nullptr ? store->Find(kKeyFace, kDefaultFace) : std::string(kDefaultFace);
    VKLOG_INFO(kTag, kLogFaceSettings, face.c_str());
    std::vector<std::string> pieces;
    base::SplitString(face, pieces, kFaceSeparator);
    // Without a session the user counts as not limited.
    const bool limited = session_ != nullptr && session_->GetUserInfo().companyLimit;
    if (pieces.size() != kFacePieces || limited) {
        SetVFlip(false);
        SetHFlip(false);
    } else {
        // "1|0|5|3" turns the vertical flip on and the horizontal one off; the last two pieces
        // only count towards the required four.
        SetVFlip(base::TextToInt(pieces[0]) >= 1);
        SetHFlip(base::TextToInt(pieces[1]) >= 1);
    }
    // Beauty and whitening start each login at 0.
    SetBeauty(0);
    SetWhite(0);
}
