// The waveIn calls over the capture endpoints, synthetic and the machine's.
#include "audio/WaveIn.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "audio/AudioEndpoints.h"
#include "audio/WaveInDevice.h"
#include "audio/WideText.h"

namespace audio {

namespace {

// Maps waveIn handles to open capture devices and checks each call's arguments before passing it
// to the device. waveInOpen enters a device in the table and waveInClose removes it; the calls
// between find it by handle. The mutex guards the table, the handle counter and the last opened
// index, and is not held while a device does its work. A buffer has to be prepared before it is
// added, and a device must agree to close before its handle is dropped.
struct Devices {
    std::mutex mutex;
    std::map<HWAVEIN, std::shared_ptr<WaveInDevice>> open;
    uintptr_t next = 0x1000;
    int lastOpenIndex = -1;
};

Devices& Instance() {
    static Devices devices;
    return devices;
}

// Answers a shared pointer, so the device stays alive for the caller even if another thread closes
// the handle meanwhile. Null for a handle that was never given out or is already closed.
std::shared_ptr<WaveInDevice> Lookup(HWAVEIN wave) {
    Devices& d = Instance();
    std::lock_guard<std::mutex> lock(d.mutex);
    auto it = d.open.find(wave);
    return it == d.open.end() ? nullptr : it->second;
}

// A code found here ends the call before its arguments are looked at, so a scripted failure wins
// over a bad handle or a null pointer. Any code present counts, even MMSYSERR_NOERROR.
std::optional<MMRESULT> Scripted(const char* call) { return AudioEndpoints::Failure(call); }

}  // namespace

uint32_t waveInGetNumDevs() { return static_cast<uint32_t>(AudioEndpoints::WaveInDevices().size()); }

MMRESULT waveInGetDevCapsW(uintptr_t deviceId, WAVEINCAPSW* caps, uint32_t size) {
    if (auto code = Scripted("waveInGetDevCapsW")) return *code;
    if (caps == nullptr || size < sizeof(WAVEINCAPSW)) return MMSYSERR_INVALPARAM;
    const std::vector<EndpointSpec> devices = AudioEndpoints::WaveInDevices();
    // Device ids are positions in the list as it is now, so with 2 devices only 0 and 1 are
    // accepted; an id may name another device once the list changes.
    if (deviceId >= devices.size()) return MMSYSERR_BADDEVICEID;
    *caps = WAVEINCAPSW{};
    const std::wstring name = WidenText(devices[deviceId].waveInName);
    std::copy(name.begin(), name.end(), caps->szPname);
    caps->wChannels = 2;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInOpen(HWAVEIN* out, uint32_t deviceId, const WAVEFORMATEX* format, uintptr_t callback, uintptr_t,
                    uint32_t flags) {
    if (auto code = Scripted("waveInOpen")) return *code;
    if (out == nullptr || format == nullptr) return MMSYSERR_INVALPARAM;
    if ((flags & CALLBACK_THREAD) == 0) return MMSYSERR_INVALFLAG;
    const std::vector<EndpointSpec> devices = AudioEndpoints::WaveInDevices();
    if (deviceId >= devices.size()) return MMSYSERR_BADDEVICEID;
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels == 0 || format->nBlockAlign == 0)
        return WAVERR_BADFORMAT;
    Devices& d = Instance();
    std::shared_ptr<WaveInDevice> device;
    const std::optional<EndpointState> endpoint = AudioEndpoints::Find(devices[deviceId].id);
    if (endpoint && endpoint->machine) {
        // Made without a handle, because recording has to succeed first: a failed Record returns
        // with no handle used up, no table entry and `out` untouched. It also keeps the table
        // unlocked while the source is opened.
        auto recording = std::make_shared<WaveInDevice>(nullptr, *format, static_cast<win::DWORD>(callback));
        if (const MMRESULT result = recording->Record(endpoint->spec.id); result != MMSYSERR_NOERROR) return result;
        device = std::move(recording);
    }
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        // A handle is a counter value, not an address, and must never be dereferenced. The first
        // is 0x1000, the next 0x1001; as values are not reused, a closed handle does not come to
        // mean a later device.
        const auto handle = reinterpret_cast<HWAVEIN>(d.next++);
        if (device) {
            device->SetHandle(handle);
        } else {
            device = std::make_shared<WaveInDevice>(handle, *format, static_cast<win::DWORD>(callback));
        }
        d.open[handle] = device;
        d.lastOpenIndex = static_cast<int>(deviceId);
        *out = handle;
    }
    // Posted after the table entry and `out` are set, so a thread that reacts to the message at
    // once can already use the handle.
    device->Post(MM_WIM_OPEN, nullptr);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN wave, WAVEHDR* header, uint32_t size) {
    if (auto code = Scripted("waveInPrepareHeader")) return *code;
    if (!Lookup(wave)) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || size < sizeof(WAVEHDR) || header->lpData == nullptr) return MMSYSERR_INVALPARAM;
    // Sets this one bit and keeps the others, so preparing a header twice does no harm.
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN wave, WAVEHDR* header, uint32_t size) {
    if (auto code = Scripted("waveInUnprepareHeader")) return *code;
    std::shared_ptr<WaveInDevice> device = Lookup(wave);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    // The device is asked, rather than the header's flags, whether it still holds the header;
    // unpreparing a header that was never prepared succeeds.
    if (device->Queued(header)) return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN wave, WAVEHDR* header, uint32_t size) {
    if (auto code = Scripted("waveInAddBuffer")) return *code;
    std::shared_ptr<WaveInDevice> device = Lookup(wave);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    // Checked before the queue flag, so a header lacking both conditions is reported as
    // unprepared.
    if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
    if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    return device->Add(header);
}

MMRESULT waveInStart(HWAVEIN wave) {
    if (auto code = Scripted("waveInStart")) return *code;
    std::shared_ptr<WaveInDevice> device = Lookup(wave);
    return device ? device->Start() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInReset(HWAVEIN wave) {
    if (auto code = Scripted("waveInReset")) return *code;
    std::shared_ptr<WaveInDevice> device = Lookup(wave);
    return device ? device->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInClose(HWAVEIN wave) {
    if (auto code = Scripted("waveInClose")) return *code;
    std::shared_ptr<WaveInDevice> device = Lookup(wave);
    if (!device) return MMSYSERR_INVALHANDLE;
    const MMRESULT result = device->Close();
    // A refused close leaves the handle in the table, so the caller can reset the device and close
    // again.
    if (result != MMSYSERR_NOERROR) return result;
    {
        Devices& d = Instance();
        std::lock_guard<std::mutex> lock(d.mutex);
        d.open.erase(wave);
    }
    // The handle is already gone when this is posted, so a receiver sees the device as closed; the
    // local pointer keeps the object alive for the call.
    device->Post(MM_WIM_CLOSE, nullptr);
    return MMSYSERR_NOERROR;
}

namespace test {
int OpenWaveInCount() {
    Devices& d = Instance();
    std::lock_guard<std::mutex> lock(d.mutex);
    return static_cast<int>(d.open.size());
}
// Closing a device does not change this, and neither does a failed open.
int LastOpenIndex() {
    Devices& d = Instance();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.lastOpenIndex;
}
}  // namespace test

}  // namespace audio
