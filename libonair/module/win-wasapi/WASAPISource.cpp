// The WASAPI capture sources: opening, the capture and reconnect threads, and the packets they signal.
#include "module/win-wasapi/WASAPISource.h"

#include <strings.h>
#include <util/platform.h>
#include <util/threading.h>

#include <exception>
#include <stdexcept>
#include <system_error>

#include "audio/WideText.h"
#include "common/ModuleTable.h"
#include "common/ObsSource.h"
#include "module/ModuleText.h"
#include "module/win-wasapi/HRError.h"

namespace win_wasapi {

namespace {

// Captures a microphone, or the sound an endpoint plays (loopback), and signals each packet to the
// source. Start tries to open the device: success leaves a capture thread running, failure a
// reconnect thread that tries again every three seconds. A capture thread whose device fails
// starts a reconnect thread, and a reconnect thread that succeeds starts a capture thread, so they
// take turns until Stop. Both wait on one stop signal. mutex_ guards the two thread slots and the
// device name, and Update ends both threads before it changes the device.
constexpr char kFile[] = "win-wasapi";
constexpr char kInputId[] = "wasapi_input_capture";
constexpr char kOutputId[] = "wasapi_output_capture";
constexpr char kInputName[] = "AudioInput";
constexpr char kOutputName[] = "AudioOutput";
constexpr char kDeviceLabel[] = "Device";
constexpr char kTimingLabel[] = "UseDeviceTiming";
constexpr char kDeviceId[] = "device_id";
constexpr char kUseDeviceTiming[] = "use_device_timing";
constexpr char kDefault[] = "default";
constexpr char kCaptureThreadName[] = "win-wasapi: capture thread";
constexpr char kReconnectThreadName[] = "win-wasapi: reconnect thread";

// The formats from here to kTerminated begin with a file tag and a line, so a call passes those
// two before its own values.
constexpr char kCreateFailed[] = "[f:%s:%d][ERROR] [CreateWASAPISource] %s";
constexpr char kEnumFailed[] = "[f:%s:%d][WARN] [GetWASAPIAudioDevices] %s: %lX";
constexpr char kNotFound[] = "[f:%s:%d][INFO] [WASAPISource::WASAPISource] Device '%s' not found.  Waiting for device";
constexpr char kTryInitHr[] = "[f:%s:%d][WARN] [WASAPISource::TryInitialize]:[%s] %s: %lX";
constexpr char kTryInit[] = "[f:%s:%d][WARN] [WASAPISource::TryInitialize]:[%s] %s";
constexpr char kInitDevice[] = "[f:%s:%d][INFO] #Wasapi init audio device-  id:%s";
constexpr char kFormat[] =
    "[f:%s:%d][INFO] wasApi format. format:%u channel:%u samples:%u avgByte:%u align:%u bits:%u cbSize=%u";
constexpr char kInitialized[] = "[f:%s:%d][INFO] WASAPI: Device '%s' initialized";
constexpr char kInvalidated[] = "[f:%s:%d][INFO] Device '%s' invalidated.  Retrying";
constexpr char kPacketSizeFailed[] =
    "[f:%s:%d][WARN] [WASAPISource::GetCaptureData] capture->GetNextPacketSize failed: %lX";
constexpr char kGetBufferFailed[] = "[f:%s:%d][WARN] [WASAPISource::GetCaptureData] capture->GetBuffer failed: %lX";
constexpr char kReconnectFailed[] =
    "[f:%s:%d][WARN] [WASAPISource::Reconnect] Failed to intiialize reconnect thread: %lu";
constexpr char kTerminated[] = "[f:%s:%d][INFO] WASAPI: Device '%s' Terminated";

// Messages of the errors thrown below. TryInitialize logs those of the opening steps,
// CreateWASAPISource those of the two signals.
constexpr char kStopSignalFailed[] = "Could not create stop signal";
constexpr char kReceiveSignalFailed[] = "Could not create receive signal";
constexpr char kCreateEnumeratorFailed[] = "Failed to create enumerator";
constexpr char kActivateFailed[] = "Failed to activate client context";
constexpr char kMixFormatFailed[] = "Failed to get mix format";
constexpr char kInitializeFailed[] = "Failed to get initialize audio client";
constexpr char kBufferSizeFailed[] = "Failed to get buffer size";
constexpr char kRenderClientFailed[] = "Failed to get render client";
constexpr char kBufferFailed[] = "Failed to get buffer";
constexpr char kCaptureContextFailed[] = "Failed to create capture context";
constexpr char kEventHandleFailed[] = "Failed to set event handle";
constexpr char kCaptureThreadFailed[] = "Failed to create capture thread";

// Loopback records what the speakers play, so monitoring it on the same endpoint would feed the
// sound back into the capture; the extra flag marks that.
constexpr uint32_t kFlags = OBS_SOURCE_AUDIO | OBS_SOURCE_DO_NOT_DUPLICATE | OBS_SOURCE_DO_NOT_SELF_MONITOR;  // 642
constexpr uint32_t kInputFlags = OBS_SOURCE_AUDIO | OBS_SOURCE_DO_NOT_DUPLICATE;                              // 130
constexpr int64_t kBufferDuration = 50'000'000;  // 5 s in 100-ns units
constexpr uint32_t kLoopbackPollMs = 10;
constexpr uint32_t kReconnectMs = 3000;
constexpr uint64_t kNsPerHundredNs = 100;
constexpr uint32_t kCreateThreadError = 8;  // ERROR_NOT_ENOUGH_MEMORY: what a failed thread creation reports

// The 32-bit step keeps the sign from spreading where unsigned long has 64 bits: 0x88890004 prints
// as 88890004, not FFFFFFFF88890004.
unsigned long Code(win::HRESULT hr) { return static_cast<uint32_t>(hr); }

void Check(win::HRESULT hr, const char* message) {
    if (win::FAILED(hr)) throw HRError(message, hr);
}

// A device that cannot be opened does not make this fail, as Start then turns to the reconnect
// thread. Standard exceptions that do leave the constructor stop here, and null tells libobs that
// there is no source.
void* CreateWASAPISource(obs_data_t* settings, obs_func::obs_source_t* source, bool input) {
    try {
        return new WASAPISource(settings, source, input);
    } catch (const std::exception& e) {
        blog(LOG_ERROR, kCreateFailed, kFile, __LINE__, e.what());
        return nullptr;
    }
}

void* CreateWASAPIInput(obs_data_t* settings, obs_func::obs_source_t* source) {
    return CreateWASAPISource(settings, source, true);
}

void* CreateWASAPIOutput(obs_data_t* settings, obs_func::obs_source_t* source) {
    return CreateWASAPISource(settings, source, false);
}

void DestroyWASAPISource(void* data) { delete static_cast<WASAPISource*>(data); }

void UpdateWASAPISource(void* data, obs_data_t* settings) {
    if (data != nullptr) static_cast<WASAPISource*>(data)->Update(settings);
}

void GetWASAPIDefaultsInput(obs_data_t* settings) { obs_data_set_default_bool(settings, kUseDeviceTiming, false); }

// Loopback follows the default endpoint and takes the device's packet times unless the settings
// say otherwise. For a microphone the timing default is the other way round.
void GetWASAPIDefaultsOutput(obs_data_t* settings) {
    obs_data_set_default_string(settings, kDeviceId, kDefault);
    obs_data_set_default_bool(settings, kUseDeviceTiming, true);
}

obs_properties_t* GetWASAPIPropertiesInput(void*) { return WASAPISource::GetWASAPIProperties(true); }
obs_properties_t* GetWASAPIPropertiesOutput(void*) { return WASAPISource::GetWASAPIProperties(false); }

const char* GetWASAPIInputName(void*) { return obs_module_text(kInputName); }
const char* GetWASAPIOutputName(void*) { return obs_module_text(kOutputName); }

}  // namespace

WASAPISource::WASAPISource(obs_data_t* settings, obs_func::obs_source_t* source, bool isInput)
    : source_(source), isInput_(isInput) {
    ReadSettings(settings);
    // Manual reset: once set it stays set, so both threads see it however late they look, until
    // Stop resets it.
    stopSignal_ = win::CreateEvent(true, false);
    if (!stopSignal_) throw std::runtime_error(kStopSignalFailed);
    // Auto reset: a wait that returns for it uses it up, so the capture thread sleeps again until
    // the client signals more data.
    receiveSignal_ = win::CreateEvent(false, false);
    if (!receiveSignal_) throw std::runtime_error(kReceiveSignalFailed);
    Start();
}

// The threads use this object, and destroying a joinable std::thread ends the process, so both
// must be joined first.
WASAPISource::~WASAPISource() { Stop(); }

void WASAPISource::ReadSettings(obs_data_t* settings) {
    const char* id = obs_data_get_string(settings, kDeviceId);
    deviceId_ = id != nullptr ? id : "";
    useDeviceTiming_ = obs_data_get_bool(settings, kUseDeviceTiming);
    // The word matches in any case, so Default works like default. Another id is looked up as one
    // particular endpoint.
    isDefault_ = strcasecmp(deviceId_.c_str(), kDefault) == 0;
}

void WASAPISource::Update(obs_data_t* settings) {
    const char* id = obs_data_get_string(settings, kDeviceId);
    const bool restart = deviceId_ != (id != nullptr ? id : "");
    if (!restart) {
        useDeviceTiming_ = obs_data_get_bool(settings, kUseDeviceTiming);  // the threads read only this one
        return;
    }
    // The order matters: the threads read deviceId_ and isDefault_ without the lock, so they must
    // have ended before ReadSettings writes them. Stop also resets the stop signal; with it still
    // set, the threads made by Start would end at once.
    Stop();
    ReadSettings(settings);
    Start();
}

void WASAPISource::Start() {
    if (TryInitialize()) return;
    blog(LOG_INFO, kNotFound, kFile, __LINE__, deviceId_.c_str());
    Reconnect();
}

// Returns a copy made under the lock, because Initialize may replace the name on the reconnect
// thread. Until a name has been read, the id stands in.
std::string WASAPISource::Name() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return deviceName_.empty() ? deviceId_ : deviceName_;
}

// Turns a failed Initialize into false, so that Start and ReconnectLoop can try again.
// previouslyFailed_ lets only the first error in a row be logged; otherwise a device that stays
// away could add a line every three seconds. An endpoint that is not found sets the flag too,
// without a warning here.
bool WASAPISource::TryInitialize() {
    bool started = false;
    try {
        started = Initialize();
    } catch (const HRError& e) {
        if (previouslyFailed_) return false;
        blog(LOG_WARNING, kTryInitHr, kFile, __LINE__, Name().c_str(), e.what(), Code(e.hr));
        previouslyFailed_ = true;
        return false;
    } catch (const std::exception& e) {
        if (previouslyFailed_) return false;
        blog(LOG_WARNING, kTryInit, kFile, __LINE__, Name().c_str(), e.what());
        previouslyFailed_ = true;
        return false;
    }
    previouslyFailed_ = !started;
    return started;
}

// The endpoint comes first, since the clients are activated from it, and the capture thread last,
// since it uses what the other steps set up. False means that the endpoint could not be opened;
// failures after that throw.
bool WASAPISource::Initialize() {
    std::shared_ptr<audio::DeviceEnumerator> enumerator;
    Check(audio::DeviceEnumerator::Create(&enumerator), kCreateEnumeratorFailed);
    if (!OpenEndpoint(*enumerator)) return false;
    std::string name = ReadEndpointName(*device_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deviceName_ = std::move(name);
    }
    OpenClient();
    if (!isInput_) PrimeLoopbackRender();
    StartCapture();
    return true;
}

bool WASAPISource::OpenEndpoint(const audio::DeviceEnumerator& enumerator) {
    device_.reset();
    if (isDefault_) {
        // A default microphone is the one Windows assigns to the communications role, while
        // loopback follows the console role.
        const audio::DataFlow flow = isInput_ ? audio::DataFlow::Capture : audio::DataFlow::Render;
        const audio::Role role = isInput_ ? audio::Role::Communications : audio::Role::Console;
        return win::SUCCEEDED(enumerator.GetDefaultAudioEndpoint(flow, role, &device_));
    }
    const win::HRESULT hr = enumerator.GetDevice(audio::WidenText(deviceId_), &device_);
    blog(LOG_INFO, kInitDevice, kFile, __LINE__, deviceId_.c_str());
    return win::SUCCEEDED(hr);
}

// Gives the number that GetCaptureData casts to speaker_layout. The mask decides where a channel
// count cannot: 0x3F and 0x60F both name six speakers but give 6 and 7. A mask not listed falls
// back to the channel count, so stereo (0x03) gives 2 and mono gives 1.
int WASAPISource::ToSpeakerLayout(uint32_t channelMask, uint16_t channels) {
    switch (channelMask) {
        case 0x0B:
            return 3;  // 2.1
        case 0x33:
            return 4;  // quad
        case 0x3B:
            return 5;  // 4.1
        case 0x3F:
            return 6;  // 5.1
        case 0x60F:
            return 7;  // 5.1 surround
        case 0xFF:
            return 8;  // 7.1
        case 0x63F:
            return 9;  // 7.1 surround
        case 0x107:
            return 10;  // surround
        default:
            return channels;
    }
}

void WASAPISource::OpenClient() {
    client_.reset();
    Check(device_->Activate(&client_), kActivateFailed);
    audio::WAVEFORMATEXTENSIBLE mix;
    Check(client_->GetMixFormat(&mix), kMixFormatFailed);
    const audio::WAVEFORMATEX& f = mix.Format;
    blog(LOG_INFO, kFormat, kFile, __LINE__, unsigned{f.wFormatTag}, unsigned{f.nChannels}, f.nSamplesPerSec,
         f.nAvgBytesPerSec, unsigned{f.nBlockAlign}, unsigned{f.wBitsPerSample}, unsigned{f.cbSize});
    // A plain WAVEFORMATEX carries no mask. The 0 passed instead matches no case, so the channel
    // count decides.
    const bool extensible = f.wFormatTag == audio::WAVE_FORMAT_EXTENSIBLE;
    speakers_ = ToSpeakerLayout(extensible ? mix.dwChannelMask : 0, f.nChannels);
    sampleRate_ = f.nSamplesPerSec;
    uint32_t flags = audio::AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
    if (!isInput_) flags |= audio::AUDCLNT_STREAMFLAGS_LOOPBACK;
    // Shared mode takes the endpoint's own mix format, so no other format has to be negotiated.
    // The event flag is what permits SetEventHandle in StartCapture, and the loopback flag lets a
    // render endpoint be captured.
    Check(client_->Initialize(audio::AUDCLNT_SHAREMODE_SHARED, flags, kBufferDuration, 0, &f), kInitializeFailed);
}

void WASAPISource::PrimeLoopbackRender() {
    // A loopback stream of a silent endpoint gets no packets on some drivers; a render stream that exists (and is
    // never started) keeps the endpoint's engine running.
    std::shared_ptr<audio::AudioClient> client;
    Check(device_->Activate(&client), kActivateFailed);
    audio::WAVEFORMATEXTENSIBLE mix;
    Check(client->GetMixFormat(&mix), kMixFormatFailed);
    Check(client->Initialize(audio::AUDCLNT_SHAREMODE_SHARED, 0, kBufferDuration, 0, &mix.Format), kInitializeFailed);
    uint32_t frames = 0;
    Check(client->GetBufferSize(&frames), kBufferSizeFailed);
    // render_ is a member so that the stream outlives this method.
    render_.reset();
    Check(client->GetRenderClient(&render_), kRenderClientFailed);
    uint8_t* buffer = nullptr;
    Check(render_->GetBuffer(frames, &buffer), kBufferFailed);
    // The length is in bytes: 240000 frames with a block of 8 bytes make 1920000.
    std::fill_n(buffer, size_t{frames} * mix.Format.nBlockAlign, uint8_t{0});
    render_->ReleaseBuffer(frames, 0);
}

void WASAPISource::StartCapture() {
    capture_.reset();
    Check(client_->GetCaptureClient(&capture_), kCaptureContextFailed);
    // This must come before the client starts, because WASAPI refuses to start an event-driven
    // stream that has no handle.
    Check(client_->SetEventHandle(receiveSignal_), kEventHandleFailed);
    // The client starts before the thread, so nothing here touches what a failing capture thread's reconnect may
    // open anew.
    client_->Start();
    // Both flags are set before the thread exists. A capture thread that fails at once clears
    // active_ and, through Reconnect, sets reconnecting_; a later write here would undo that.
    active_ = true;
    reconnecting_ = false;
    blog(LOG_INFO, kInitialized, kFile, __LINE__, Name().c_str());
    if (!Spawn(&WASAPISource::captureThread_, &WASAPISource::CaptureLoop)) {
        // Undoes the start. The error then makes TryInitialize return false.
        client_->Stop();
        active_ = false;
        throw std::runtime_error(kCaptureThreadFailed);
    }
}

// Puts a new thread into one of the two slots; false when the system cannot create it. The old
// thread is moved out first, since assigning over a joinable std::thread ends the process. It is
// joined without the lock, because it may need mutex_ itself, for instance in Name.
bool WASAPISource::Spawn(std::thread WASAPISource::*slot, void (WASAPISource::*loop)()) {
    std::thread previous;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        previous = std::move(this->*slot);
    }
    if (previous.joinable()) previous.join();  // it started this thread's starter and has ended or is ending
    try {
        // Creating and storing share one lock, so Stop cannot look at the slot in between and miss
        // a thread that already runs.
        std::lock_guard<std::mutex> lock(mutex_);
        this->*slot = std::thread([this, loop] { (this->*loop)(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void WASAPISource::Reconnect() {
    reconnecting_ = true;
    if (!Spawn(&WASAPISource::reconnectThread_, &WASAPISource::ReconnectLoop))
        blog(LOG_WARNING, kReconnectFailed, kFile, __LINE__, static_cast<unsigned long>(kCreateThreadError));
}

void WASAPISource::CaptureLoop() {
    os_set_thread_name(kCaptureThreadName);
    // Loopback also looks for packets every 10 ms, whether or not its event fires, while a
    // microphone sleeps until it is signalled.
    const uint32_t timeout = isInput_ ? win::INFINITE : kLoopbackPollMs;
    bool reconnect = false;
    for (;;) {
        const uint32_t fired = win::WaitForEitherObject(receiveSignal_, stopSignal_, timeout);
        // WAIT_OBJECT_0 is the receive signal, the first handle. The stop signal or a failed wait
        // leaves the loop with reconnect still false.
        if (fired != win::WAIT_OBJECT_0 && fired != win::WAIT_TIMEOUT) break;
        if (!GetCaptureData()) {
            reconnect = true;
            break;
        }
    }
    // The client is stopped before Reconnect is called, because from then on the reconnect thread
    // may replace client_.
    client_->Stop();
    active_ = false;
    if (!reconnect) return;
    blog(LOG_INFO, kInvalidated, kFile, __LINE__, Name().c_str());
    Reconnect();
}

void WASAPISource::ReconnectLoop() {
    os_set_thread_name(kReconnectThreadName);
    for (;;) {
        // The wait is also the pause between attempts: a timeout means that three seconds went by
        // without a stop, and another result ends the thread.
        if (win::WaitForSingleObject(stopSignal_, kReconnectMs) != win::WAIT_TIMEOUT) break;
        if (TryInitialize()) return;  // the capture start cleared the flag
    }
    reconnecting_ = false;
}

// Empties the client's queue, since one wake-up may stand for several packets. True means that
// nothing is left to read; false tells CaptureLoop to give up this client and reconnect.
bool WASAPISource::GetCaptureData() {
    for (;;) {
        uint32_t size = 0;
        win::HRESULT hr = capture_->GetNextPacketSize(&size);
        if (win::FAILED(hr)) {
            // An invalidated device, such as one that was unplugged, is an expected end that
            // CaptureLoop logs itself, so only other errors are warned about here.
            if (hr != audio::AUDCLNT_E_DEVICE_INVALIDATED)
                blog(LOG_WARNING, kPacketSizeFailed, kFile, __LINE__, Code(hr));
            return false;
        }
        if (size == 0) return true;
        uint8_t* data = nullptr;
        uint32_t frames = 0;
        uint32_t flags = 0;
        uint64_t devicePosition = 0;
        uint64_t qpcPosition = 0;
        hr = capture_->GetBuffer(&data, &frames, &flags, &devicePosition, &qpcPosition);
        if (win::FAILED(hr)) {
            if (hr != audio::AUDCLNT_E_DEVICE_INVALIDATED)
                blog(LOG_WARNING, kGetBufferFailed, kFile, __LINE__, Code(hr));
            return false;
        }
        struct obs_source_audio audio = {};
        // AUDIO_FORMAT_FLOAT is interleaved, so one pointer covers all channels.
        audio.data[0] = data;
        audio.frames = frames;
        audio.speakers = static_cast<enum speaker_layout>(speakers_);
        audio.format = AUDIO_FORMAT_FLOAT;
        audio.samples_per_sec = sampleRate_;
        // The device's time comes in units of 100 ns: 12345678 becomes 1234567800 ns. Without
        // device timing the packet gets the moment at which it is read.
        audio.timestamp = useDeviceTiming_ ? qpcPosition * kNsPerHundredNs : os_gettime_ns();
        obs_func::source_signal_audio_data(source_, &audio);
        // The release comes after the signal, because data points into the client's buffer and
        // must not be read once that is given back.
        capture_->ReleaseBuffer(frames);
    }
}

void WASAPISource::Stop() {
    // Read before the signal: a capture thread that sees it clears the flag at once.
    const bool wasActive = active_;
    win::SetEvent(stopSignal_);
    if (wasActive) blog(LOG_INFO, kTerminated, kFile, __LINE__, Name().c_str());
    // A capture thread may start a reconnect thread and a reconnect thread a capture thread while this runs: take
    // and join until neither slot holds one.
    for (;;) {
        std::thread capture;
        std::thread reconnect;
        {
            // The lock covers only the taking. The threads need mutex_ themselves, in Name and
            // Spawn, so joining while holding it could deadlock.
            std::lock_guard<std::mutex> lock(mutex_);
            capture = std::move(captureThread_);
            reconnect = std::move(reconnectThread_);
        }
        if (!capture.joinable() && !reconnect.joinable()) break;
        if (capture.joinable()) capture.join();
        if (reconnect.joinable()) reconnect.join();
    }
    // The reset waits until both threads are gone; an earlier one could let a thread miss the
    // signal and run on.
    win::ResetEvent(stopSignal_);
}

void WASAPISource::GetWASAPIAudioDevices(std::vector<AudioDeviceEntry>& devices, bool input) {
    devices.clear();
    try {
        // An HRError comes before the first entry is appended, so the list is then empty and the
        // property page can still be built.
        EnumWASAPIEndpoints(devices, input);
    } catch (const HRError& e) {
        blog(LOG_WARNING, kEnumFailed, "enum-wasapi", __LINE__, e.what(), Code(e.hr));
    }
}

obs_properties_t* WASAPISource::GetWASAPIProperties(bool input) {
    obs_properties_t* props = obs_properties_create();
    obs_property_t* list = obs_properties_add_list(props, kDeviceId, obs_module_text(kDeviceLabel), OBS_COMBO_TYPE_LIST,
                                                   OBS_COMBO_FORMAT_STRING);
    std::vector<AudioDeviceEntry> devices;
    GetWASAPIAudioDevices(devices, input);
    // The user sees the name, while the setting stores the id, which OpenEndpoint later looks up.
    for (const AudioDeviceEntry& device : devices)
        obs_property_list_add_string(list, device.name.c_str(), device.id.c_str());
    obs_properties_add_bool(props, kUseDeviceTiming, obs_module_text(kTimingLabel));
    return props;
}

obs_func::obs_source_info WASAPISource::InputInfo() {
    obs_func::obs_source_info info{};
    info.id = kInputId;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = kInputFlags;
    info.get_name = GetWASAPIInputName;
    info.create = CreateWASAPIInput;
    info.destroy = DestroyWASAPISource;
    info.update = UpdateWASAPISource;
    info.get_defaults = GetWASAPIDefaultsInput;
    info.get_properties = GetWASAPIPropertiesInput;
    return info;
}

// Starts from the input's table, so the type, destroy and update are shared; the instance knows
// its own direction from isInput_. A callback added to InputInfo therefore reaches both kinds
// unless it is set again here.
obs_func::obs_source_info WASAPISource::OutputInfo() {
    obs_func::obs_source_info info = InputInfo();
    info.id = kOutputId;
    info.output_flags = kFlags;
    info.get_name = GetWASAPIOutputName;
    info.create = CreateWASAPIOutput;
    info.get_defaults = GetWASAPIDefaultsOutput;
    info.get_properties = GetWASAPIPropertiesOutput;
    return info;
}

void WASAPISource::Install() {
    obs_func::ModuleTable::SetSourceIfEmpty(kInputId, InputInfo());
    obs_func::ModuleTable::SetSourceIfEmpty(kOutputId, OutputInfo());
}

}  // namespace win_wasapi
