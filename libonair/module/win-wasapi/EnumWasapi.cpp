// Endpoint enumeration for the WASAPI sources' property lists.
#include "module/win-wasapi/EnumWasapi.h"

#include "audio/AudioClientTypes.h"
#include "audio/DeviceEnumerator.h"
#include "audio/WideText.h"
#include "module/win-wasapi/HRError.h"
#include "win/Com.h"

namespace win_wasapi {

namespace {
// Walks the active endpoints of one flow and turns them into pairs of name and id for a device
// list. The steps up to the count throw before anything is appended, so a caller that catches the
// HRError finds its list as it was. A failure on a single endpoint costs only that entry.
constexpr char kCreateEnumeratorFailed[] = "Failed to create enumerator";
constexpr char kEnumerateFailed[] = "Failed to enumerate devices";
constexpr char kCountFailed[] = "Failed to get device count";
}  // namespace

std::string ReadEndpointName(const audio::MMDevice& device) {
    std::shared_ptr<audio::PropertyStore> store;
    if (win::FAILED(device.OpenPropertyStore(audio::STGM_READ, &store))) return {};
    std::wstring name;
    if (win::FAILED(store->GetValue(audio::PKEY_Device_FriendlyName, &name))) return {};
    return audio::NarrowText(name);
}

void EnumWASAPIEndpoints(std::vector<AudioDeviceEntry>& devices, bool input) {
    win::CoInitialize(nullptr);  // the result does not matter: any initialised state serves
    std::shared_ptr<audio::DeviceEnumerator> enumerator;
    win::HRESULT hr = audio::DeviceEnumerator::Create(&enumerator);
    if (win::FAILED(hr)) throw HRError(kCreateEnumeratorFailed, hr);
    std::shared_ptr<audio::EndpointCollection> collection;
    hr = enumerator->EnumAudioEndpoints(input ? audio::DataFlow::Capture : audio::DataFlow::Render,
                                        audio::DEVICE_STATE_ACTIVE, &collection);
    if (win::FAILED(hr)) throw HRError(kEnumerateFailed, hr);
    uint32_t count = 0;
    hr = collection->GetCount(&count);
    if (win::FAILED(hr)) throw HRError(kCountFailed, hr);
    for (uint32_t i = 0; i < count; ++i) {
        std::shared_ptr<audio::MMDevice> device;
        // An endpoint can go away between the count and this call, so a failure skips it and the
        // rest are still listed.
        if (win::FAILED(collection->Item(i, &device))) continue;
        std::wstring id;
        if (win::FAILED(device->GetId(&id)) || id.empty()) continue;
        // An unreadable name leaves an empty string and the entry stays, since the id is what
        // opens the device.
        devices.push_back({ReadEndpointName(*device), audio::NarrowText(id)});
    }
}

}  // namespace win_wasapi
