// The muxer output over the muxer program.
#include "module/obs-ffmpeg/FFmpegMuxer.h"

#include <obs-module.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "common/ModuleTable.h"
#include "module/ModuleText.h"
#include "module/obs-ffmpeg/MuxPipe.h"
#include "module/obs-ffmpeg/ffmpeg-mux/MuxPacketInfo.h"

// Feeds encoded packets to a separate muxer program over a pipe and follows that program's life
// from start to exit. Start opens the pipe and then begins capture; Data writes the headers once
// and then the packets. Stop only records a time and raises a flag: the program is closed by Data,
// when a packet reaches that time or a write fails.
#define LOG_NO_PIPE "[ffmpeg muxer: '%s'] Failed to create process pipe"
#define LOG_WRITING "[ffmpeg muxer: '%s'] Writing file '%s'..."
#define LOG_STOPPED "[ffmpeg muxer: '%s'] Output of file '%s' stopped"

namespace onair_modules {

namespace {

constexpr char kId[] = "ffmpeg_muxer";
constexpr char kTextName[] = "FFmpegMuxer";
constexpr char kPath[] = "path";
constexpr char kTextPath[] = "FilePath";

class Muxer {
public:
    explicit Muxer(obs_output_t* output) : output_(output), pipe_(output) {}

    bool Start();
    void Stop(uint64_t ts);
    void Data(encoder_packet* packet);

private:
    const char* Name() const {
        const char* name = obs_output_get_name(output_);
        return name != nullptr ? name : "";
    }
    // Ends the program (under the lock): its exit code, -1 when it was not running.
    int Deactivate();
    // Called with the lock held, like Deactivate.
    void WriteFailed();

    obs_output_t* const output_;
    std::mutex mutex_;
    MuxPipe pipe_;
    std::string path_;
    bool headersSent_ = false;
    // Stop time in microseconds, the unit of a packet's sys_dts_usec.
    std::atomic<int64_t> stopTimeUs_{0};
    std::atomic<bool> active_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> capturing_{false};
};

// Opens the program before capture begins, so the first packet already finds a pipe. Returns false
// when libobs refuses capture, the encoders fail or the program can't be started.
bool Muxer::Start() {
    if (!obs_output_can_begin_data_capture(output_, 0)) return false;
    if (!obs_output_initialize_encoders(output_, 0)) return false;
    obs_data_t* settings = obs_output_get_settings(output_);
    const char* path = obs_data_get_string(settings, kPath);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        path_ = path != nullptr ? path : "";
        // The path string belongs to the settings, so it is copied before this release.
        obs_data_release(settings);
        if (!pipe_.Open(MuxPipe::Arguments(output_, MuxPipe::ProgramPath(), path_))) {
            blog(LOG_WARNING, LOG_NO_PIPE, Name());
            return false;
        }
        headersSent_ = false;
        stopping_ = false;
        // Set after the header flag, since Data reads active_ before it takes the lock.
        active_ = true;
        capturing_ = true;
    }
    obs_output_begin_data_capture(output_, 0);
    blog(LOG_INFO, LOG_WRITING, Name(), path_.c_str());
    return true;
}

// Takes nanoseconds: 5000000000 becomes 5000000 µs. A repeated timed stop is ignored, while 0
// always goes through and makes the next packet with a non-negative time end the output.
void Muxer::Stop(uint64_t ts) {
    if (!capturing_ && ts != 0) return;
    stopTimeUs_ = static_cast<int64_t>(ts / 1000);
    stopping_ = true;
    capturing_ = false;
}

int Muxer::Deactivate() {
    int code = -1;
    if (active_) {
        code = pipe_.Close();
        active_ = false;
        headersSent_ = false;
        blog(LOG_INFO, LOG_STOPPED, Name(), path_.c_str());
    }
    // Capture is ended only for a requested stop; after a failure without one, WriteFailed signals
    // the stop instead.
    if (stopping_) obs_output_end_data_capture(output_);
    stopping_ = false;
    return code;
}

void Muxer::WriteFailed() {
    // The program must be closed first, as its exit code decides which error is reported.
    const int code = Deactivate();
    obs_output_signal_stop(output_,
                           code == ffmpeg_mux::kMuxExitUnsupported ? OBS_OUTPUT_UNSUPPORTED : OBS_OUTPUT_ERROR);
    capturing_ = false;
}

void Muxer::Data(encoder_packet* packet) {
    if (!active_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked again because another thread may have closed the program while this one waited for
    // the lock.
    if (!active_) return;
    if (!headersSent_) {
        if (!pipe_.WriteHeaders()) {
            WriteFailed();
            return;
        }
        headersSent_ = true;
    }
    // The packet at the stop time is itself not written.
    if (stopping_ && packet->sys_dts_usec >= stopTimeUs_) {
        Deactivate();
        return;
    }
    if (!pipe_.WritePacket(*packet)) WriteFailed();
}

Muxer* Of(void* data) { return static_cast<Muxer*>(data); }

}  // namespace

// The lambdas capture nothing, so they convert to the plain function pointers libobs expects.
struct obs_output_info FFmpegMuxer::Info() {
    struct obs_output_info info {};
    info.id = kId;
    info.flags = OBS_OUTPUT_AV | OBS_OUTPUT_ENCODED | OBS_OUTPUT_MULTI_TRACK;
    info.get_name = [](void*) { return obs_module_text(kTextName); };
    info.create = [](obs_data_t*, obs_output_t* output) -> void* {
        return std::make_unique<Muxer>(output).release();  // libobs keeps it until destroy
    };
    info.destroy = [](void* data) { std::unique_ptr<Muxer> owned(Of(data)); };
    info.start = [](void* data) { return Of(data)->Start(); };
    info.stop = [](void* data, uint64_t ts) { Of(data)->Stop(ts); };
    info.encoded_packet = [](void* data, encoder_packet* packet) { Of(data)->Data(packet); };
    info.get_properties = [](void*) {
        obs_properties_t* props = obs_properties_create();
        obs_properties_add_text(props, kPath, obs_module_text(kTextPath), OBS_TEXT_DEFAULT);
        return props;
    };
    return info;
}

void FFmpegMuxer::Install() { obs_func::ModuleTable::SetOutput(kId, Info()); }

}  // namespace onair_modules
