// The FLV file output over the FLV packetiser.
#include "module/obs-outputs/FlvFileOutput.h"

#include <obs-avc.h>
#include <obs-module.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "module/obs-outputs/FlvMux.h"
#include "util/OnairLog.h"

// Opens the file on start, appends one FLV tag per encoded packet and goes back on stop to fill in
// duration and size. The metadata and codec headers are held until the first packet arrives, then
// written in front of it. The mutex covers the file and the flags that describe it, while the
// calls that begin and end libobs's capture are made outside it. After a stop, the active flag
// makes late packets fall away and a second stop do nothing.
#define LOG_OPEN_FAILED "[flv output: '%s'] Unable to open FLV file '%s'"
#define LOG_WRITING "[flv output: '%s'] Writing FLV file '%s'..."
#define LOG_COMPLETE "[flv output: '%s'] FLV file output complete"

namespace flv_output {

namespace {

constexpr char kId[] = "flv_output";
constexpr char kOptPath[] = "path";
constexpr char kTextName[] = "FLVOutput";
constexpr char kTextPath[] = "FLVOutput.FilePath";

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

class FlvFileOutput {
public:
    explicit FlvFileOutput(obs_output_t* output) : output_(output) {}
    // Covers destruction while still running; after an ordinary stop this call returns at once.
    ~FlvFileOutput() { Stop(); }
    FlvFileOutput(const FlvFileOutput&) = delete;
    FlvFileOutput& operator=(const FlvFileOutput&) = delete;

    bool Start();
    void Stop();
    void Data(encoder_packet* packet);

private:
    void WriteHeaders();
    void Write(const std::vector<uint8_t>& bytes);
    const char* Name() const {
        const char* name = obs_output_get_name(output_);
        return name != nullptr ? name : "";
    }

    obs_output_t* const output_;
    std::mutex mutex_;
    std::string path_;
    std::unique_ptr<FILE, FileCloser> file_;
    bool active_ = false;
    bool headersWritten_ = false;
    // Time of the last packet written, in milliseconds; Stop turns it into the duration.
    int64_t lastPacketMs_ = 0;
};

// The encoders are initialised before the file is opened, so a failure there leaves an existing
// file at the path untouched.
bool FlvFileOutput::Start() {
    if (!obs_output_can_begin_data_capture(output_, 0)) return false;
    if (!obs_output_initialize_encoders(output_, 0)) return false;
    obs_data_t* settings = obs_output_get_settings(output_);
    const char* path = obs_data_get_string(settings, kOptPath);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The string belongs to the settings object, so it is copied before that object is
        // released.
        path_ = path != nullptr ? path : "";
        file_.reset(std::fopen(path_.c_str(), "wb"));
        if (!file_) {
            ONAIR_LOGW(LOG_OPEN_FAILED, Name(), path_.c_str());
            obs_data_release(settings);
            return false;
        }
        headersWritten_ = false;
        lastPacketMs_ = 0;
        // Set before capture begins; otherwise Data would drop the first packets.
        active_ = true;
    }
    obs_data_release(settings);
    obs_output_begin_data_capture(output_, 0);
    ONAIR_LOGI(LOG_WRITING, Name(), path_.c_str());
    return true;
}

void FlvFileOutput::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!active_) return;
        // Writing has only appended so far, so the position equals the file size. It must be read
        // before the seek.
        const long size = std::ftell(file_.get());
        // The offset 42 is 13 bytes of file header, 11 of tag header, 1 + 2 + 10 for the marked
        // string "onMetaData", and 1 + 4 for the array marker and count. The 38 bytes written here
        // replace the two zero values with their names, byte for byte.
        std::fseek(file_.get(), flv_mux::kFileInfoOffset, SEEK_SET);
        Write(flv_mux::FileInfo(static_cast<double>(lastPacketMs_) / 1000.0, static_cast<double>(size)));
        file_.reset();
        active_ = false;
    }
    // Called after the lock is released, so an encoder thread waiting in Data can go on, see the
    // cleared flag and leave.
    obs_output_end_data_capture(output_);
    ONAIR_LOGI(LOG_COMPLETE, Name());
}

void FlvFileOutput::Write(const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file_.get());  // write errors are not reported
}

// Runs with the mutex held by Data. The order matters: the file header comes with the metadata,
// and a player needs both codec headers before the first media tag.
void FlvFileOutput::WriteHeaders() {
    if (std::optional<std::vector<uint8_t>> meta = flv_mux::BuildMetadata(output_, 0, true)) Write(*meta);

    uint8_t* extra = nullptr;
    size_t size = 0;
    obs_encoder_t* audio = obs_output_get_audio_encoder(output_, 0);
    if (audio != nullptr && obs_encoder_get_extra_data(audio, &extra, &size)) {
        encoder_packet packet{};
        packet.type = OBS_ENCODER_AUDIO;
        // With the zeroed dts this gives the header tag time 0.
        packet.timebase_den = 1;
        packet.data = extra;
        packet.size = size;
        Write(flv_mux::MuxPacket(packet, true));
    }
    obs_encoder_t* video = obs_output_get_video_encoder(output_);
    if (video != nullptr && obs_encoder_get_extra_data(video, &extra, &size)) {
        uint8_t* header = nullptr;
        encoder_packet packet{};
        packet.type = OBS_ENCODER_VIDEO;
        packet.timebase_den = 1;
        // Makes MuxPacket mark the sequence header as a key frame.
        packet.keyframe = true;
        // Turns the encoder's start-code parameter sets into the configuration record FLV expects.
        // The result is a new allocation, freed below once MuxPacket has copied it.
        packet.size = obs_parse_avc_header(&header, extra, size);
        packet.data = header;
        Write(flv_mux::MuxPacket(packet, true));
        bfree(header);
    }
    headersWritten_ = true;
}

void FlvFileOutput::Data(encoder_packet* packet) {
    if (packet == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested under the lock, so a packet that arrives during Stop cannot reach a closed file.
    if (!active_) return;
    if (!headersWritten_) WriteHeaders();
    if (packet->type == OBS_ENCODER_VIDEO) {
        // The parsed packet is a separate one with length-prefixed NAL units, as FLV needs; it
        // holds its own reference and must be released after the write.
        encoder_packet parsed{};
        obs_parse_avc_packet(&parsed, packet);
        Write(flv_mux::MuxPacket(parsed, false));
        obs_encoder_packet_release(&parsed);
    } else {
        Write(flv_mux::MuxPacket(*packet, false));
    }
    lastPacketMs_ = flv_mux::TagTimeMs(*packet);
}

FlvFileOutput* Output(void* data) { return static_cast<FlvFileOutput*>(data); }

}  // namespace

obs_output_info FillInfo() {
    obs_output_info info{};
    info.id = kId;
    info.flags = OBS_OUTPUT_AV | OBS_OUTPUT_ENCODED;
    info.get_name = [](void*) { return obs_module_text(kTextName); };
    info.create = [](obs_data_t*, obs_output_t* output) -> void* {
        return std::make_unique<FlvFileOutput>(output).release();  // libobs keeps it until destroy
    };
    info.destroy = [](void* data) { std::unique_ptr<FlvFileOutput> owned(Output(data)); };
    info.start = [](void* data) { return Output(data)->Start(); };
    // The requested stop time is ignored: the file is finished at once.
    info.stop = [](void* data, uint64_t) { Output(data)->Stop(); };
    info.encoded_packet = [](void* data, encoder_packet* packet) { Output(data)->Data(packet); };
    info.get_properties = [](void*) {
        obs_properties_t* props = obs_properties_create();
        obs_properties_add_text(props, kOptPath, obs_module_text(kTextPath), OBS_TEXT_DEFAULT);
        return props;
    };
    return info;
}

}  // namespace flv_output
