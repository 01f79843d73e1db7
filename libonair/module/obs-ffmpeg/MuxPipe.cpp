// The muxer program's start, arguments and records.
#include "module/obs-ffmpeg/MuxPipe.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <dlfcn.h>
#include <media-io/audio-io.h>
#include <media-io/video-io.h>

#include <string>

#include "common/KeyValueStore.h"
#include "module/obs-ffmpeg/FFmpegFormats.h"
#include "module/obs-ffmpeg/ffmpeg-mux/MuxPacketInfo.h"
#include "util/OnairLog.h"
#include "win/Pipe.h"

// Runs a separate muxer program and feeds it encoded packets through a pipe. Arguments describes
// the output's encoders on the command line, Open starts the program with the pipe's read end as
// its input, and WriteHeaders and WritePacket both send their data through WriteRecord. Close ends
// the pipe, collects the exit status and maps it to the muxer's own codes. The write descriptor is
// the shared mark of an open pipe: Open sets it after a successful start, the writes depend on it
// and Close resets it.
#define LOG_BAD_SETTINGS "[ffmpeg muxer: '%s'] Failed to parse muxer settings: %s\n%s"
#define LOG_USING_SETTINGS "[ffmpeg muxer: '%s'] Using muxer settings:%s"
#define LOG_INFO_WRITE_FAILED "[ffmpeg muxer: '%s'] os_process_pipe_write for info structure failed"
#define LOG_DATA_WRITE_FAILED "[ffmpeg muxer: '%s'] os_process_pipe_write for packet data failed"

namespace onair_modules {

// A non-empty setting under this key replaces the path that ProgramPath works out from the
// library's location.
const char* const MuxPipe::kProgramKey = "vksdk.muxerProgram";

namespace {

constexpr char kProgramName[] = "ffmpeg-mux32";
constexpr char kMuxerSettings[] = "muxer_settings";
constexpr char kBitrate[] = "bitrate";
constexpr char kVideoCodec[] = "h264";
constexpr char kAudioCodec[] = "aac";
constexpr int kMaxAudioTracks = MAX_AUDIO_MIXES;
// A killed program's status is 128 + signal; the program's own -1 and -2 arrive as 255 and 254.
constexpr int kStatusError = 255;
constexpr int kStatusUnsupported = 254;

// Gives an empty string for a missing name, since the result is printed with %s.
const char* NameOf(obs_output_t* output) {
    const char* name = obs_output_get_name(output);
    return name != nullptr ? name : "";
}

int EncoderBitrate(obs_encoder_t* encoder) {
    obs_data_t* settings = obs_encoder_get_settings(encoder);
    const auto bitrate = static_cast<int>(obs_data_get_int(settings, kBitrate));
    // obs_encoder_get_settings adds a reference, which has to be given back once the number is
    // read.
    obs_data_release(settings);
    return bitrate;
}

// Logs the muxer settings as the container will read them; they are passed on either way.
void LogMuxerSettings(obs_output_t* output, const std::string& settings) {
    AVDictionary* dict = nullptr;
    // "=" parts a key from its value and a space parts the pairs, so "a=1 b=2" gives two entries.
    const int parsed = av_dict_parse_string(&dict, settings.c_str(), "=", " ", 0);
    if (parsed < 0) {
        char error[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(parsed, error, sizeof(error));
        blog(LOG_WARNING, LOG_BAD_SETTINGS, NameOf(output), error, settings.c_str());
    } else if (av_dict_count(dict) > 0) {
        blog(LOG_INFO, LOG_USING_SETTINGS, NameOf(output), FFmpegFormats::SettingLines(dict).c_str());
    }
    // Needed after a failed parse too: the pairs read before the error are still in the
    // dictionary.
    av_dict_free(&dict);
}

// Other values pass through unchanged, so a program killed by signal 9 still shows as 137.
int MapExitStatus(int status) {
    if (status == kStatusError) return ffmpeg_mux::kMuxExitError;
    if (status == kStatusUnsupported) return ffmpeg_mux::kMuxExitUnsupported;
    return status;
}

}  // namespace

MuxPipe::MuxPipe(obs_output_t* output) : output_(output) {}

MuxPipe::~MuxPipe() { Close(); }

std::string MuxPipe::ProgramPath() {
    std::string configured = VKLIVE_COMMON::Settings().Get(kProgramKey);
    if (!configured.empty()) return configured;
    Dl_info info{};
    // Looks up the loaded library that holds this very function, so the program is sought beside
    // the library and not in the working directory.
    if (dladdr(reinterpret_cast<void*>(&MuxPipe::ProgramPath), &info) == 0 || info.dli_fname == nullptr) {
        return kProgramName;
    }
    std::string library = info.dli_fname;
    const size_t slash = library.rfind('/');
    // "/opt/app/libx.so" gives "/opt/app/ffmpeg-mux32"; a library path without a slash gives the
    // bare program name.
    return slash == std::string::npos ? std::string(kProgramName) : library.substr(0, slash + 1) + kProgramName;
}

// The arguments are positional: program, path, video flag, audio track count, six values for video
// if present, the audio codec and four values per track if there are any, then the muxer settings.
// One video encoder and two audio tracks make 2 + 2 + 6 + 1 + 8 + 1 = 20 entries. A change in
// order or number must be matched by the program that reads them.
std::vector<std::string> MuxPipe::Arguments(obs_output_t* output, const std::string& program, const std::string& path) {
    std::vector<std::string> args{program, path};
    obs_encoder_t* video = obs_output_get_video_encoder(output);
    std::vector<obs_encoder_t*> audio;
    for (int i = 0; i < kMaxAudioTracks; ++i) {
        obs_encoder_t* encoder = obs_output_get_audio_encoder(output, static_cast<size_t>(i));
        // Tracks are taken up to the first empty slot; WriteHeaders stops at the same point, so
        // the count passed here agrees with the audio headers sent.
        if (encoder == nullptr) break;
        audio.push_back(encoder);
    }
    args.push_back(video != nullptr ? "1" : "0");
    args.push_back(std::to_string(audio.size()));
    if (video != nullptr) {
        const struct video_output_info* info = video_output_get_info(obs_encoder_video(video));
        args.push_back(kVideoCodec);
        args.push_back(std::to_string(EncoderBitrate(video)));
        args.push_back(std::to_string(obs_output_get_width(output)));
        args.push_back(std::to_string(obs_output_get_height(output)));
        // Missing video information is passed as 0, not left out, so the later arguments keep
        // their positions.
        args.push_back(std::to_string(info != nullptr ? info->fps_num : 0));
        args.push_back(std::to_string(info != nullptr ? info->fps_den : 0));
    }
    if (!audio.empty()) {
        args.push_back(kAudioCodec);
        for (obs_encoder_t* encoder : audio) {
            const char* name = obs_encoder_get_name(encoder);
            args.push_back(name != nullptr ? name : "");
            args.push_back(std::to_string(EncoderBitrate(encoder)));
            args.push_back(std::to_string(obs_encoder_get_sample_rate(encoder)));
            args.push_back(std::to_string(audio_output_get_channels(obs_encoder_audio(encoder))));
        }
    }
    obs_data_t* settings = obs_output_get_settings(output);
    const char* muxer = obs_data_get_string(settings, kMuxerSettings);
    // Copied before the release below, because the text belongs to the settings object.
    const std::string muxerSettings = muxer != nullptr ? muxer : "";
    obs_data_release(settings);
    LogMuxerSettings(output, muxerSettings);
    args.push_back(muxerSettings);
    return args;
}

bool MuxPipe::Open(const std::vector<std::string>& args) {
    // Ends a program still running from an earlier Open, so its descriptor and process are not
    // lost when the members are overwritten.
    Close();
    int readFd = -1;
    int writeFd = -1;
    if (!win::CreateInheritablePipe(&readFd, &writeFd)) return false;
    win::ProcessInfo process;
    const bool started = win::CreateProcessWithInput(args, readFd, &process);
    // The started program has its own copy of the read end. Were this one kept open, writes after
    // the program's death would fill the pipe instead of failing.
    win::ClosePipeEnd(readFd);
    if (!started || process.pid <= 0) {
        win::ClosePipeEnd(writeFd);
        return false;
    }
    // The members are set only after a successful start; after a failed one the descriptor stays
    // negative and Close has nothing to do.
    writeFd_ = writeFd;
    process_ = process;
    return true;
}

bool MuxPipe::WriteRecord(int64_t pts, int64_t dts, uint32_t index, uint32_t type, bool keyframe, const uint8_t* data,
                          size_t size) {
    ffmpeg_mux::MuxPacketInfo info;
    info.pts = pts;
    info.dts = dts;
    info.size = static_cast<uint32_t>(size);
    info.index = index;
    info.type = type;
    info.keyframe = keyframe ? 1 : 0;
    // The record goes out as raw memory, so both programs must be built with the same layout of
    // MuxPacketInfo. Its size field tells the reader how many data bytes follow.
    if (win::WritePipeBytes(writeFd_, &info, sizeof(info)) != 0) {
        blog(LOG_WARNING, LOG_INFO_WRITE_FAILED, NameOf(output_));
        return false;
    }
    // An empty record is the header alone, and its data pointer is not used. A failure here leaves
    // a header without its full data in the pipe, so nothing sent after it could be read
    // correctly.
    if (size > 0 && win::WritePipeBytes(writeFd_, data, size) != 0) {
        blog(LOG_WARNING, LOG_DATA_WRITE_FAILED, NameOf(output_));
        return false;
    }
    return true;
}

bool MuxPipe::WriteHeaders() {
    obs_encoder_t* video = obs_output_get_video_encoder(output_);
    if (video != nullptr) {
        uint8_t* data = nullptr;
        size_t size = 0;
        // An encoder without extra data still gets its record, with size 0, so the number of
        // header records matches the number of encoders.
        if (!obs_encoder_get_extra_data(video, &data, &size)) size = 0;
        if (!WriteRecord(0, 0, 0, ffmpeg_mux::kMuxVideo, false, data, size)) return false;
    }
    for (int i = 0; i < kMaxAudioTracks; ++i) {
        obs_encoder_t* audio = obs_output_get_audio_encoder(output_, static_cast<size_t>(i));
        if (audio == nullptr) break;
        uint8_t* data = nullptr;
        size_t size = 0;
        if (!obs_encoder_get_extra_data(audio, &data, &size)) size = 0;
        if (!WriteRecord(0, 0, static_cast<uint32_t>(i), ffmpeg_mux::kMuxAudio, false, data, size)) return false;
    }
    return true;
}

bool MuxPipe::WritePacket(const encoder_packet& packet) {
    const uint32_t type = packet.type == OBS_ENCODER_VIDEO ? ffmpeg_mux::kMuxVideo : ffmpeg_mux::kMuxAudio;
    // Video has a single stream and goes out as index 0; audio keeps the track number of its
    // packet.
    const uint32_t index = packet.type == OBS_ENCODER_VIDEO ? 0 : static_cast<uint32_t>(packet.track_idx);
    return WriteRecord(packet.pts, packet.dts, index, type, packet.keyframe, packet.data, packet.size);
}

int MuxPipe::Close() {
    // Covers a repeated call, such as the destructor after an explicit Close; -1 here means that
    // no program was waited for.
    if (writeFd_ < 0) return -1;
    // Must come before the wait: closing the write end gives the program its end of input, and
    // waiting first could block on a program that is still reading.
    win::ClosePipeEnd(writeFd_);
    writeFd_ = -1;
    const int status = win::WaitForProcessExit(process_);
    process_ = win::ProcessInfo{};
    return MapExitStatus(status);
}

}  // namespace onair_modules
