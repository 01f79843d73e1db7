// The replay buffer over the replay queue and the muxer program.
#include "module/obs-ffmpeg/ReplayBuffer.h"

#include <obs-module.h>
#include <util/platform.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "module/obs-ffmpeg/MuxPipe.h"
#include "module/obs-ffmpeg/ReplayQueue.h"
#include "win/Process.h"

// Keeps encoded packets queued and turns a hotkey press into a file. The hotkey and stop callbacks
// just record a time; the packet path compares each packet's system decode time with it and does
// the real work there. A due save takes a snapshot of the queue under the lock and hands it to a
// thread that feeds one MuxPipe, so packets keep arriving while the file is written. Saves run one
// at a time, and a stop takes effect when a packet reaches the stop time.
#define LOG_WROTE "[ffmpeg muxer: '%s'] Wrote replay buffer to '%s'"
#define LOG_NO_HEADERS "[ffmpeg muxer: '%s'] Could not write headers for file '%s'"
#define LOG_NO_PIPE "[ffmpeg muxer: '%s'] Failed to create process pipe"

namespace onair_modules {

namespace {

constexpr char kId[] = "replay_buffer";
constexpr char kTextName[] = "ReplayBuffer";
constexpr char kHotkey[] = "ReplayBuffer.Save";
constexpr char kMaxTimeSec[] = "max_time_sec";
constexpr char kMaxSizeMb[] = "max_size_mb";
constexpr char kFormat[] = "format";
constexpr char kExtension[] = "extension";
constexpr char kAllowSpaces[] = "allow_spaces";
constexpr char kDirectory[] = "directory";
constexpr long long kDefaultMaxTimeSec = 15;
constexpr long long kDefaultMaxSizeMb = 500;
constexpr char kDefaultFormat[] = "%CCYY-%MM-%DD %hh-%mm-%ss";
constexpr char kDefaultExtension[] = "mp4";
constexpr int64_t kUsPerSecond = 1000000;
constexpr int64_t kBytesPerMb = 1048576;

class Replay {
public:
    explicit Replay(obs_output_t* output);
    ~Replay();
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    bool Start();
    void Stop(uint64_t ts);
    void Data(encoder_packet* packet);

private:
    static void OnHotkey(void* data, obs_hotkey_id id, obs_hotkey_t* hotkey, bool pressed);
    const char* Name() const {
        const char* name = obs_output_get_name(output_);
        return name != nullptr ? name : "";
    }
    std::string SavePath() const;
    // Starts the save thread (under the lock).
    void StartSave();
    void Save(const std::string& path, std::vector<encoder_packet>& packets);
    void JoinSave();

    obs_output_t* const output_;
    obs_hotkey_id hotkey_ = OBS_INVALID_HOTKEY_ID;
    // Guards queue_; the atomics below are also touched outside this lock, by the hotkey, stop and
    // save threads.
    std::mutex mutex_;
    ReplayQueue queue_;
    // A finished thread stays here until JoinSave collects it, at the next save or in the
    // destructor.
    std::unique_ptr<std::thread> saveThread_;
    std::atomic<bool> saving_{false};
    // Press time in microseconds on the os_gettime_ns clock; 0 means no save is requested.
    std::atomic<int64_t> saveTimeUs_{0};
    std::atomic<int64_t> stopTimeUs_{0};
    // Stays true after Stop until a packet reaches the stop time, while capturing_ drops at once.
    std::atomic<bool> active_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> capturing_{false};
};

Replay::Replay(obs_output_t* output) : output_(output) {
    hotkey_ = obs_hotkey_register_output(output_, kHotkey, obs_module_text(kHotkey), &Replay::OnHotkey, this);
}

Replay::~Replay() {
    // Unregister first so that no new press reaches this object, then join, because the save
    // thread still uses output_ and saving_.
    if (hotkey_ != OBS_INVALID_HOTKEY_ID) obs_hotkey_unregister(hotkey_);
    JoinSave();
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.Clear();
}

void Replay::OnHotkey(void* data, obs_hotkey_id, obs_hotkey_t*, bool pressed) {
    auto* self = static_cast<Replay*>(data);
    if (!pressed || !self->active_) return;
    // Nanoseconds become microseconds to match sys_dts_usec: 5000000000 is stored as 5000000. A
    // second press before the save starts replaces the first time.
    self->saveTimeUs_ = static_cast<int64_t>(os_gettime_ns() / 1000);
}

bool Replay::Start() {
    if (!obs_output_can_begin_data_capture(output_, 0)) return false;
    if (!obs_output_initialize_encoders(output_, 0)) return false;
    obs_data_t* settings = obs_output_get_settings(output_);
    // Seconds and megabytes become the queue's units: 15 gives 15000000 microseconds, and a size
    // of 500 gives 524288000 bytes.
    const int64_t maxTime = obs_data_get_int(settings, kMaxTimeSec) * kUsPerSecond;
    const int64_t maxSize = obs_data_get_int(settings, kMaxSizeMb) * kBytesPerMb;
    obs_data_release(settings);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.Clear();
        queue_.SetLimits(maxSize, maxTime);
    }
    stopping_ = false;
    // Set before capture begins, because Data drops packets while active_ is false.
    active_ = true;
    capturing_ = true;
    obs_output_begin_data_capture(output_, 0);
    return true;
}

void Replay::Stop(uint64_t ts) {
    // Once a stop is under way, another one with a time is ignored. A ts of 0 still gets through
    // and sets the stop time to 0, so the next packet ends the capture.
    if (!capturing_ && ts != 0) return;
    // Stored before stopping_ is raised, so that Data cannot see the flag together with an older
    // time.
    stopTimeUs_ = static_cast<int64_t>(ts / 1000);
    stopping_ = true;
    capturing_ = false;
}

void Replay::Data(encoder_packet* packet) {
    if (!active_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The first packet at or past the stop time ends the capture and is not queued itself.
    // Clearing the queue does not disturb a running save, which holds its own packet references.
    if (stopping_ && packet->sys_dts_usec >= stopTimeUs_) {
        obs_output_end_data_capture(output_);
        active_ = false;
        stopping_ = false;
        capturing_ = false;
        queue_.Clear();
        return;
    }
    queue_.Push(*packet);
    const int64_t saveTime = saveTimeUs_;
    // Waiting for a packet from the moment of the press lets the file reach that moment. While an
    // earlier save runs the request stays pending, and a later packet starts it.
    if (saveTime != 0 && packet->sys_dts_usec >= saveTime && !saving_) {
        saveTimeUs_ = 0;
        StartSave();
    }
}

std::string Replay::SavePath() const {
    obs_data_t* settings = obs_output_get_settings(output_);
    std::string directory = obs_data_get_string(settings, kDirectory);
    const char* format = obs_data_get_string(settings, kFormat);
    const char* extension = obs_data_get_string(settings, kExtension);
    const bool spaces = obs_data_get_bool(settings, kAllowSpaces);
    char* name = os_generate_formatted_filename(extension, spaces, format);
    // Released after the name is built, since format and extension point into the settings;
    // directory is already a copy.
    obs_data_release(settings);
    for (char& c : directory) {
        if (c == '\\') c = '/';
    }
    // Leaves one separator before the name: "C:\clips" has become "C:/clips" and now gets its
    // final slash.
    if (directory.empty() || directory.back() != '/') directory += '/';
    std::string path = directory + (name != nullptr ? name : "");
    bfree(name);
    return path;
}

void Replay::StartSave() {
    // Runs on the packet thread with the lock held. The wait is short, because Data calls this
    // when saving_ is false and Save clears that flag as its last step.
    JoinSave();
    // Raised before the thread exists; set afterwards, it could overwrite the false of a save that
    // had already finished and block later saves.
    saving_ = true;
    // Shared so that both the thread and the failure branch below can reach the packets. The path
    // is also built here, so the file name carries the time the save started.
    auto packets = std::make_shared<std::vector<encoder_packet>>(queue_.Snapshot());
    saveThread_ = win::StartThread([this, path = SavePath(), packets] { Save(path, *packets); });
    if (!saveThread_) {
        // Save will not run in this case, so the snapshot's references are given back here.
        ReplayQueue::ReleaseAll(*packets);
        saving_ = false;
    }
}

void Replay::Save(const std::string& path, std::vector<encoder_packet>& packets) {
    MuxPipe pipe(output_);
    if (!pipe.Open(MuxPipe::Arguments(output_, MuxPipe::ProgramPath(), path))) {
        blog(LOG_WARNING, LOG_NO_PIPE, Name());
    } else if (!pipe.WriteHeaders()) {
        blog(LOG_WARNING, LOG_NO_HEADERS, Name(), path.c_str());
    } else {
        for (const encoder_packet& packet : packets) {
            // A failed write skips the remaining packets, but the pipe is still closed and the
            // references are still released.
            if (!pipe.WritePacket(packet)) break;
        }
        pipe.Close();
        blog(LOG_INFO, LOG_WROTE, Name(), path.c_str());
    }
    ReplayQueue::ReleaseAll(packets);
    // Last, because from here on Data may start another save, which joins this thread.
    saving_ = false;
}

void Replay::JoinSave() {
    if (saveThread_ && saveThread_->joinable()) saveThread_->join();
    saveThread_.reset();
}

Replay* Of(void* data) { return static_cast<Replay*>(data); }

}  // namespace

struct obs_output_info ReplayBuffer::Info() {
    struct obs_output_info info {};
    info.id = kId;
    info.flags = OBS_OUTPUT_AV | OBS_OUTPUT_ENCODED | OBS_OUTPUT_MULTI_TRACK;
    info.get_name = [](void*) { return obs_module_text(kTextName); };
    info.create = [](obs_data_t*, obs_output_t* output) -> void* {
        return std::make_unique<Replay>(output).release();  // libobs keeps it until destroy
    };
    // Takes back the ownership that create gave up, so the destructor runs and joins a save in
    // progress.
    info.destroy = [](void* data) { std::unique_ptr<Replay> owned(Of(data)); };
    info.start = [](void* data) { return Of(data)->Start(); };
    info.stop = [](void* data, uint64_t ts) { Of(data)->Stop(ts); };
    info.encoded_packet = [](void* data, encoder_packet* packet) { Of(data)->Data(packet); };
    info.get_defaults = [](obs_data_t* settings) {
        obs_data_set_default_int(settings, kMaxTimeSec, kDefaultMaxTimeSec);
        obs_data_set_default_int(settings, kMaxSizeMb, kDefaultMaxSizeMb);
        obs_data_set_default_string(settings, kFormat, kDefaultFormat);
        obs_data_set_default_string(settings, kExtension, kDefaultExtension);
        obs_data_set_default_bool(settings, kAllowSpaces, true);
    };
    return info;
}

}  // namespace onair_modules
