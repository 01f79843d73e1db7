// The encoded-device profiles.
#include "EncodedDeviceProfile.h"

#include "dshow/IKsPropertySet.h"

namespace DShow {

namespace {

// Holds the fixed stream settings per kind of encoded device, looked up by EncodedProfileId, and
// switches the IT9910 encoder's mode through its property set.
constexpr dshow::GUID kIT9910PropertySet = dshow::GuidOf("99100000-A330-11E1-A380-991068640000");
constexpr dshow::DWORD kIT9910ModeProperty = 0x9910E001;
constexpr uint32_t kIT9910Instance = 0x38384001;

// Rows must stay in the order of EncodedProfileId, whose value is the index: Pin656 is 3 and gets
// the fourth row. The interval 166833 is 16.6833 ms, about 59.94 frames per second.
constexpr EncodedDeviceProfile kProfiles[] = {
    {VideoFormat::H264, 0x44, 720, 480, 166833, AudioFormat::AAC, 0x45, 48000},
    {VideoFormat::H264, 0x7D1, 720, 480, 166833, AudioFormat::AAC, 0x7D2, 48000},
    {VideoFormat::H264, 0x1011, 720, 480, 166833, AudioFormat::AC3, 0x1100, 48000},
    {VideoFormat::H264, 0x1011, 720, 480, 166833, AudioFormat::AAC, 0x1100, 48000},
    {VideoFormat::H264, 0x1011, 720, 480, 166833, AudioFormat::AAC, 0x10F, 48000},
};

}  // namespace

// The index is not range-checked, so a new enumerator needs its row in the table.
const EncodedDeviceProfile& EncodedProfile(EncodedProfileId id) { return kProfiles[static_cast<int>(id)]; }

bool SetIT9910Mode(dshow::IBaseFilter* encoder, bool on) {
    dshow::ComPtr<dshow::IKsPropertySet> properties;
    if (encoder == nullptr ||
        dshow::FAILED(encoder->QueryInterface(dshow::IKsPropertySet::Iid(), properties.PutVoid()))) {
        return false;
    }
    uint32_t instance[2] = {kIT9910Instance, 0};
    // The first element carries the block's own size, 7 * 4 = 28 bytes, and the last one the
    // switch.
    uint32_t data[7] = {sizeof(data), 0, 0, 0, kIT9910Instance, 0, on ? 1u : 0u};
    return dshow::SUCCEEDED(
        properties->Set(kIT9910PropertySet, kIT9910ModeProperty, instance, sizeof(instance), data, sizeof(data)));
}

}  // namespace DShow
