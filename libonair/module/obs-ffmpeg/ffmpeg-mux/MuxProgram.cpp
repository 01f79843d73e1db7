// The muxer program's reading and writing.
#include "MuxProgram.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ffmpeg_mux {

namespace {

// Turns a stream of packet records on an input file into a media file through libavformat. Run
// drives the order: parse the arguments, read one header record per track, create the streams,
// open the file and write its header, copy packets until the input ends, then write the trailer.
// Header records must come before the streams, because they become each stream's extradata. The
// order in which audio tracks are added matters as well, since a record's index selects its stream
// by position.
constexpr char kMissing[] = "Missing expected option: '%s'\n";
constexpr char kBadVideoCount[] = "Invalid number of video tracks\n";
constexpr char kBadAudioCount[] = "Invalid number of audio tracks\n";
constexpr char kNoTracks[] = "Must have at least 1 audio track or 1 video track\n";
constexpr char kNoMuxer[] = "Couldn't find an appropriate muxer for '%s'\n";
constexpr char kNoContext[] = "Couldn't initialize output context: %s\n";
constexpr char kNoCodec[] = "Couldn't find encoder '%s'\n";
constexpr char kNoEncoder[] = "Couldn't create encoder";
constexpr char kNoStream[] = "Couldn't create stream for encoder '%s'\n";
constexpr char kOpenFailed[] = "Couldn't open '%s', %s";
constexpr char kBadSettings[] = "Failed to parse muxer settings: %s\n%s";
constexpr char kUsingSettings[] = "Using muxer settings:";
constexpr char kSetting[] = "\n\t%s=%s";
constexpr char kHeaderFailed[] = "Error opening '%s': %s";
constexpr char kInitFailed[] = "Couldn't initialize muxer";
constexpr char kTitle[] = "title";

constexpr size_t kMaxFileName = 1023;

std::string ErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    return text;
}

// Reads the next argument into `value`; prints it as missing when there is none.
class ArgReader {
public:
    // Keeps a reference to the vector, which must outlive the reader.
    ArgReader(const std::vector<std::string>& args, FILE* messages) : args_(args), messages_(messages) {}

    bool Text(const char* name, std::string& value) {
        if (at_ >= args_.size()) {
            std::fprintf(messages_, kMissing, name);
            return false;
        }
        // The position moves on success alone, so a missing argument leaves it at the end.
        value = args_[at_++];
        return true;
    }
    bool Int(const char* name, int& value) {
        std::string text;
        if (!Text(name, text)) return false;
        // atoi gives 0 for text that is not a number, so such a count reads as no tracks.
        value = std::atoi(text.c_str());
        return true;
    }

private:
    const std::vector<std::string>& args_;
    FILE* messages_;
    size_t at_ = 0;
};

void CopyExtradata(AVCodecParameters* par, const std::vector<unsigned char>& header) {
    if (header.empty()) return;
    // libavcodec expects zeroed padding after extradata, and the buffer must come from the
    // av_malloc family because the stream's parameters free it. If allocation fails,
    // extradata_size stays 0.
    par->extradata = static_cast<uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata == nullptr) return;
    std::memcpy(par->extradata, header.data(), header.size());
    par->extradata_size = static_cast<int>(header.size());
}

}  // namespace

MuxProgram::MuxProgram(FILE* input, FILE* messages) : input_(input), messages_(messages) {}

MuxProgram::~MuxProgram() { Close(); }

bool MuxProgram::ParseArgs(const std::vector<std::string>& args) {
    ArgReader read(args, messages_);
    int videoCount = 0;
    int audioCount = 0;
    // args begins with the file name, without the program's own path before it. The reads below
    // must keep the order in which the arguments are passed.
    if (!read.Text("file name", params_.file)) return false;
    if (!read.Int("video track count", videoCount)) return false;
    if (videoCount != 0 && videoCount != 1) {
        std::fputs(kBadVideoCount, messages_);
        return false;
    }
    if (!read.Int("audio track count", audioCount)) return false;
    if (audioCount < 0) {
        std::fputs(kBadAudioCount, messages_);
        return false;
    }
    // Each count may be 0 alone, but a file needs at least one track.
    if (videoCount == 0 && audioCount == 0) {
        std::fputs(kNoTracks, messages_);
        return false;
    }
    params_.hasVideo = videoCount == 1;
    if (params_.hasVideo) {
        if (!read.Text("video codec", params_.videoCodec) || !read.Int("video bitrate", params_.videoBitrate) ||
            !read.Int("video width", params_.width) || !read.Int("video height", params_.height) ||
            !read.Int("video fps num", params_.fpsNum) || !read.Int("video fps den", params_.fpsDen)) {
            return false;
        }
    }
    if (audioCount > 0) {
        if (!read.Text("audio codec", params_.audioCodec)) return false;
        for (int i = 0; i < audioCount; ++i) {
            MuxAudioTrack track;
            if (!read.Text("audio track name", track.name) || !read.Int("audio bitrate", track.bitrate) ||
                !read.Int("audio sample rate", track.sampleRate) || !read.Int("audio channels", track.channels)) {
                return false;
            }
            // The position in this vector is the track's index for the header records, the streams
            // and the packets.
            params_.audio.push_back(track);
        }
    }
    // The muxer settings may be missing: read them without a message.
    const size_t fixed = 3 + (params_.hasVideo ? 6 : 0) + (audioCount > 0 ? 1 + 4 * audioCount : 0);
    // fixed is the number of arguments read so far, and so the index of the settings: video with
    // two audio tracks gives 3 + 6 + 1 + 8 = 18. Without that argument the settings keep their
    // value.
    if (args.size() > fixed) params_.muxerSettings = args[fixed];
    return true;
}

// A size of 0 succeeds without touching the input, so an empty payload is valid; a short read
// fails.
bool MuxProgram::ReadExact(void* into, size_t size) { return size == 0 || std::fread(into, 1, size, input_) == size; }

bool MuxProgram::ReadHeaders() {
    // One empty slot per track, so a track whose header has no payload simply gets no extradata.
    audioHeaders_.assign(params_.audio.size(), {});
    // As many records as there are tracks. Their type and index decide where a payload goes, so
    // they need not arrive in track order.
    const size_t count = (params_.hasVideo ? 1 : 0) + params_.audio.size();
    for (size_t i = 0; i < count; ++i) {
        MuxPacketInfo info;
        // Reads the struct's raw bytes, which relies on its fixed 32-byte layout.
        if (!ReadExact(&info, sizeof(info))) return false;
        std::vector<unsigned char> payload(info.size);
        if (!ReadExact(payload.data(), payload.size())) return false;
        if (info.type == kMuxVideo) {
            videoHeader_ = std::move(payload);
        } else if (info.index < audioHeaders_.size()) {
            // A record with an index past the known tracks has been read in full but is dropped,
            // which keeps the input aligned on the next record.
            audioHeaders_[info.index] = std::move(payload);
        }
    }
    return true;
}

bool MuxProgram::CreateStream(const std::string& codec, AVStream** stream) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(codec.c_str());
    if (descriptor == nullptr) {
        std::fprintf(messages_, kNoCodec, codec.c_str());
        return false;
    }
    // A presence check: no encoder is opened here, since the packets arrive already encoded, and
    // the descriptor alone supplies the stream's id and type.
    if (avcodec_find_encoder(descriptor->id) == nullptr) {
        std::fputs(kNoEncoder, messages_);
        return false;
    }
    *stream = avformat_new_stream(context_, nullptr);
    if (*stream == nullptr) {
        std::fprintf(messages_, kNoStream, codec.c_str());
        return false;
    }
    (*stream)->id = static_cast<int>(context_->nb_streams - 1);
    (*stream)->codecpar->codec_id = descriptor->id;
    (*stream)->codecpar->codec_type = descriptor->type;
    return true;
}

bool MuxProgram::AddVideoStream() {
    if (!CreateStream(params_.videoCodec, &videoStream_)) return false;
    AVCodecParameters* par = videoStream_->codecpar;
    // The argument is in kilobits: 2500 becomes 2500000 bits per second.
    par->bit_rate = static_cast<int64_t>(params_.videoBitrate) * 1000;
    par->width = params_.width;
    par->height = params_.height;
    // The video time unit is one frame, the inverse of the rate: 30000/1001 fps gives 1001/30000.
    // It is kept apart from the stream's time_base, which libavformat may change when the header
    // is written.
    videoBase_[0] = params_.fpsDen;
    videoBase_[1] = params_.fpsNum;
    videoStream_->time_base = AVRational{params_.fpsDen, params_.fpsNum};
    CopyExtradata(par, videoHeader_);
    return true;
}

bool MuxProgram::AddAudioStream(size_t track) {
    const MuxAudioTrack& audio = params_.audio[track];
    AVStream* stream = nullptr;
    if (!CreateStream(params_.audioCodec, &stream)) return false;
    av_dict_set(&stream->metadata, kTitle, audio.name.c_str(), 0);
    AVCodecParameters* par = stream->codecpar;
    par->bit_rate = static_cast<int64_t>(audio.bitrate) * 1000;
    par->sample_rate = audio.sampleRate;
    par->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&par->ch_layout, audio.channels);
    // One tick per sample, for example 1/48000, kept in audioBases_ too for the same reason as the
    // video base.
    stream->time_base = AVRational{1, audio.sampleRate};
    CopyExtradata(par, audioHeaders_[track]);
    // Streams and bases are added together, and a failure makes Open give up, so both match the
    // track indexes in Loop.
    audioStreams_.push_back(stream);
    audioBases_.emplace_back(1, audio.sampleRate);
    return true;
}

int MuxProgram::OpenFile() {
    const AVOutputFormat* format = context_->oformat;
    // Some formats do their own input and output; for those no file is opened, and fileOpen_ stays
    // false so that Close leaves pb alone.
    if ((format->flags & AVFMT_NOFILE) == 0) {
        const int opened = avio_open(&context_->pb, params_.file.c_str(), AVIO_FLAG_WRITE);
        if (opened < 0) {
            std::fprintf(messages_, kOpenFailed, params_.file.c_str(), ErrorText(opened).c_str());
            return kMuxExitError;
        }
        fileOpen_ = true;
    }
    // The context owns url and frees it with itself, so the old string is freed and the new one
    // comes from av_strdup. avio_open has already used the full path; the cut to 1023 bytes
    // applies to url alone.
    av_free(context_->url);
    context_->url = av_strdup(params_.file.substr(0, kMaxFileName).c_str());

    AVDictionary* dict = nullptr;
    // Expects key=value pairs separated by spaces, such as "movflags=faststart". A failed parse is
    // reported, and muxing goes on without settings.
    const int parsed = av_dict_parse_string(&dict, params_.muxerSettings.c_str(), "=", " ", 0);
    if (parsed < 0) {
        std::fprintf(messages_, kBadSettings, ErrorText(parsed).c_str(), params_.muxerSettings.c_str());
        av_dict_free(&dict);
        dict = nullptr;
    }
    if (av_dict_count(dict) > 0) {
        std::fputs(kUsingSettings, messages_);
        const AVDictionaryEntry* entry = nullptr;
        // An empty key with AV_DICT_IGNORE_SUFFIX matches each entry in turn, so this walks the
        // whole dictionary.
        while ((entry = av_dict_get(dict, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
            std::fprintf(messages_, kSetting, entry->key, entry->value);
        }
        std::fputs("\n", messages_);
    }
    const int written = avformat_write_header(context_, &dict);
    // avformat_write_header leaves the options it did not recognise in dict, so it is freed on
    // success and on failure.
    av_dict_free(&dict);
    if (written < 0) {
        std::fprintf(messages_, kHeaderFailed, params_.file.c_str(), ErrorText(written).c_str());
        // EINVAL gets an exit code of its own, so a parent can tell refused parameters from other
        // errors.
        return written == AVERROR(EINVAL) ? kMuxExitUnsupported : kMuxExitError;
    }
    // From here on Close has to write a trailer.
    headerWritten_ = true;
    return 0;
}

int MuxProgram::Open() {
    // Comes first because the streams need the payloads, and input that ends early stops here
    // before an output file is created.
    if (!ReadHeaders()) return kMuxExitError;
    // The container is chosen from the file name, so "clip.mp4" selects an mp4 muxer and an
    // unknown extension fails.
    const AVOutputFormat* format = av_guess_format(nullptr, params_.file.c_str(), nullptr);
    if (format == nullptr) {
        std::fprintf(messages_, kNoMuxer, params_.file.c_str());
        return kMuxExitError;
    }
    const int allocated = avformat_alloc_output_context2(&context_, format, nullptr, params_.file.c_str());
    if (allocated < 0 || context_ == nullptr) {
        std::fprintf(messages_, kNoContext, ErrorText(allocated).c_str());
        return kMuxExitError;
    }
    if (params_.hasVideo && !AddVideoStream()) return kMuxExitError;
    for (size_t i = 0; i < params_.audio.size(); ++i) {
        if (!AddAudioStream(i)) return kMuxExitError;
    }
    if (context_->nb_streams == 0) return kMuxExitError;
    return OpenFile();
}

void MuxProgram::Loop() {
    std::vector<unsigned char> buffer;
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) return;
    for (;;) {
        MuxPacketInfo info;
        // The normal end of the loop: the input closes and no full record head is left. A payload
        // cut short ends it too, and Close then completes the file with the frames written so far.
        if (std::fread(&info, 1, sizeof(info), input_) != sizeof(info)) break;
        // Grows at least twofold to limit reallocations: from 100 bytes, a 120-byte packet makes
        // it 200. The buffer does not shrink, so info.size and not buffer.size() is the packet's
        // length.
        if (info.size > buffer.size()) buffer.resize(std::max<size_t>(info.size, buffer.size() * 2));
        if (!ReadExact(buffer.data(), info.size)) break;

        AVStream* stream = nullptr;
        AVRational base{1, 1};
        if (info.type == kMuxVideo) {
            stream = videoStream_;
            base = AVRational{videoBase_[0], videoBase_[1]};
        } else if (info.index < audioStreams_.size()) {
            stream = audioStreams_[info.index];
            base = AVRational{audioBases_[info.index].first, audioBases_[info.index].second};
        }
        // The payload has already been consumed, so skipping keeps the input aligned. A base.num
        // of 0, from a video fps den of 0, would divide by zero below.
        if (stream == nullptr || base.num == 0) continue;

        const auto rounding = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
        // Resets the fields, so a key flag from the previous frame does not carry over.
        av_packet_unref(packet);
        // Borrowed memory without a reference count; libavformat copies such a packet when it
        // queues it, so the buffer can be reused for the next record.
        packet->data = buffer.data();
        packet->size = static_cast<int>(info.size);
        packet->stream_index = stream->index;
        // Incoming times count in steps of base.num, so the division gives whole units of base: at
        // 1001/30000, 2002 becomes 2. Those are then converted to the stream's time base: 60 in
        // 1/30 becomes 30720 in 1/15360.
        packet->pts = av_rescale_q_rnd(info.pts / base.num, base, stream->time_base, rounding);
        packet->dts = av_rescale_q_rnd(info.dts / base.num, base, stream->time_base, rounding);
        if (info.keyframe != 0) packet->flags |= AV_PKT_FLAG_KEY;
        av_interleaved_write_frame(context_, packet);
    }
    // The bytes belong to buffer, so the packet lets go of them before it is freed.
    packet->data = nullptr;
    packet->size = 0;
    av_packet_free(&packet);
}

void MuxProgram::Close() {
    // Makes a repeated call harmless: Run closes explicitly and the destructor closes again.
    if (context_ == nullptr) return;
    // The trailer goes out while pb is still open, and it is written just when the header was, as
    // libavformat requires. It also flushes packets still held for interleaving.
    if (headerWritten_) av_write_trailer(context_);
    if (fileOpen_) avio_closep(&context_->pb);
    avformat_free_context(context_);
    context_ = nullptr;
    headerWritten_ = false;
    fileOpen_ = false;
}

int MuxProgram::Run(const std::vector<std::string>& args, FILE* input, FILE* messages) {
    MuxProgram program(input, messages);
    if (!program.ParseArgs(args)) {
        std::fputs(kInitFailed, messages);
        return kMuxExitError;
    }
    const int opened = program.Open();
    if (opened != 0) {
        // Open can fail halfway, with a context or file already there; the flags tell Close what
        // to undo.
        program.Close();
        std::fputs(kInitFailed, messages);
        return opened;
    }
    program.Loop();
    program.Close();
    return 0;
}

}  // namespace ffmpeg_mux
