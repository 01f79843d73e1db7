// Adds the synthetic devices a development run asks for to the library's own platform layers.
#include "libVkLiveSdk/SyntheticDeviceSetup.h"

#include <mutex>
#include <sstream>
#include <string>

#include "audio/AudioEndpoints.h"
#include "base/TextConv.h"
#include "dshow/DeviceRegistry.h"
#include "dshow/Guids.h"
#include "dshow/TestDevices.h"
#include "util/OnairLog.h"
#include "zego/ZegoHub.h"

namespace {

// Turns a comma-separated list of kinds into synthetic devices on two roads: the vendor's device
// list and the library's own DirectShow and audio endpoint layers. For a known kind the vendor
// list is filled first, then the platform layer is asked whether it has the device, and a kind
// missing there is added and counted. The constants in the header supply the ids to both roads, so
// the lookups and the additions agree. One mutex spans the whole call, which keeps lookup and
// addition together.
constexpr char kCamera[] = "camera";
constexpr char kMic[] = "mic";
constexpr long long kHundredNsPerSecond = 10'000'000;

// Matches on the device path and not on the name, because a name need not be unique. The path is
// widened first, as the registry's records hold wide text.
bool CameraListed() {
    const std::wstring path = base::Utf8ToWide(onair_dev::kSyntheticCameraPath);
    for (const auto& record : dshow::DeviceRegistry::Listed(dshow::CLSID_VideoInputDeviceCategory)) {
        if (record->Listed().path == path) return true;
    }
    return false;
}

// The microphone stands for the pair: AddMicAndSpeaker adds it together with the speaker, so the
// speaker is not looked up.
bool MicListed() { return audio::AudioEndpoints::Find(onair_dev::kSyntheticMicId).has_value(); }

zego::ZegoDevices& VendorDevices() { return zego::ZegoHub::Instance().Client().Devices(); }

// The vendor road lists a device under the id the core road has for it: the camera's device path, the endpoint's id.
// Listing again keeps the device's place.
void ListCameraOnVendor() {
    VendorDevices().List(zego::DeviceKind::kCamera, onair_dev::kSyntheticCameraPath, onair_dev::kSyntheticCameraName);
}

void ListMicAndSpeakerOnVendor() {
    VendorDevices().List(zego::DeviceKind::kMicrophone, onair_dev::kSyntheticMicId, onair_dev::kSyntheticMicName);
    VendorDevices().List(zego::DeviceKind::kSpeaker, onair_dev::kSyntheticSpeakerId, onair_dev::kSyntheticSpeakerName);
}

void AddCamera() {
    dshow::test::CameraSpec spec;
    spec.name = base::Utf8ToWide(onair_dev::kSyntheticCameraName);
    spec.path = base::Utf8ToWide(onair_dev::kSyntheticCameraPath);
    dshow::test::VideoTypeSpec type;
    type.width = onair_dev::kSyntheticCameraWidth;
    type.height = onair_dev::kSyntheticCameraHeight;
    // The frame interval is in units of 100 ns: 10,000,000 / 15 gives 666,666, the integer
    // division dropping the remainder.
    type.interval = kHundredNsPerSecond / onair_dev::kSyntheticCameraFps;
    spec.types = {type};
    dshow::test::AddCamera(spec);
}

void AddMicAndSpeaker() {
    audio::test::AddEndpoint({onair_dev::kSyntheticMicId, onair_dev::kSyntheticMicName, audio::DataFlow::Capture,
                              onair_dev::kSyntheticMicName});
    audio::test::AddEndpoint(
        {onair_dev::kSyntheticSpeakerId, onair_dev::kSyntheticSpeakerName, audio::DataFlow::Render, std::string()});
    // Each role has a default of its own, so all three are set for both flows.
    for (audio::Role role : {audio::Role::Console, audio::Role::Multimedia, audio::Role::Communications}) {
        audio::test::SetDefault(audio::DataFlow::Capture, role, onair_dev::kSyntheticMicId);
        audio::test::SetDefault(audio::DataFlow::Render, role, onair_dev::kSyntheticSpeakerId);
    }
}

}  // namespace

int VKL_AddSyntheticDevices(const char* kinds) {
    static std::mutex mutex;
    // Without the lock two callers could both find a device missing and both add it.
    std::lock_guard<std::mutex> lock(mutex);
    int count = 0;
    bool unknown = false;
    // A null `kinds` reads as empty text: the loop finds no word and the call answers 0.
    std::istringstream words(kinds != nullptr ? kinds : "");
    for (std::string word; std::getline(words, word, ',');) {
        // Empty words, as in "camera,,mic", are skipped. Blanks are not trimmed, so "camera, mic"
        // yields " mic", which counts as unknown.
        if (word.empty()) continue;
        if (word != kCamera && word != kMic) {
            ONAIR_LOGE("synthetic devices: unknown kind '%s'", word.c_str());
            unknown = true;
            continue;
        }
        if (word == kCamera) {
            // Runs before the check below, so the vendor gets the device even when the platform
            // layer already has it.
            ListCameraOnVendor();
            if (CameraListed()) continue;
            AddCamera();
        } else {
            ListMicAndSpeakerOnVendor();
            if (MicListed()) continue;
            AddMicAndSpeaker();
        }
        ONAIR_LOGI("synthetic devices: %s added", word.c_str());
        ++count;
    }
    return unknown ? -1 : count;
}
