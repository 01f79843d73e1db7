// FFmpeg reading of a local media file.
#include "zego/MediaFileReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswscale/swscale.h>
}

namespace zego {
namespace {

// Reads a media file item by item on demand. Open finds the best video and audio streams and sets
// up a decoder for the video only; after that, decoder_ is non-null exactly when video_ is not
// negative. Next alternates between taking frames from the decoder and feeding it packets, turning
// pictures into I420 through Convert and times into milliseconds through ToMs. Audio packets yield
// just their time. Seek resets the decoder and the end state, so reading can go on after the end.
constexpr char kProtocolWhitelist[] = "protocol_whitelist";
constexpr char kFileProtocolOnly[] = "file";

// For items that carry no data: ptsMs stays 0 and frame stays null.
MediaFileReader::Item Only(MediaFileReader::Item::Kind kind) {
    MediaFileReader::Item item;
    item.kind = kind;
    return item;
}

}  // namespace

std::unique_ptr<MediaFileReader> MediaFileReader::Open(const std::string& path) {
    std::unique_ptr<MediaFileReader> reader(new MediaFileReader());
    AVDictionary* options = nullptr;
    av_dict_set(&options, kProtocolWhitelist, kFileProtocolOnly, 0);
    const int opened = avformat_open_input(&reader->format_, path.c_str(), nullptr, &options);
    // FFmpeg leaves the entries it did not use in the dictionary, so it is freed whether or not
    // the open succeeded. Early returns need no cleanup of their own: the reader's destructor
    // copes with members that are still null.
    av_dict_free(&options);
    if (opened < 0 || avformat_find_stream_info(reader->format_, nullptr) < 0) {
        return nullptr;
    }
    const AVCodec* codec = nullptr;
    reader->video_ = av_find_best_stream(reader->format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    // No decoder is asked for, so an audio stream counts even when its codec cannot be decoded.
    reader->audio_ = av_find_best_stream(reader->format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (reader->video_ >= 0) {
        reader->decoder_ = avcodec_alloc_context3(codec);
        const bool configured =
            reader->decoder_ != nullptr &&
            avcodec_parameters_to_context(reader->decoder_, reader->format_->streams[reader->video_]->codecpar) >= 0;
        if (configured) {
            reader->decoder_->thread_count = 1;  // the player's thread decodes; small files need no more
        }
        if (!configured || avcodec_open2(reader->decoder_, codec, nullptr) < 0) {
            // A video stream that cannot be decoded is dropped, not fatal: the file may still
            // serve as audio only. Freeing also nulls decoder_, which Next tests.
            avcodec_free_context(&reader->decoder_);
            reader->video_ = -1;
        }
    }
    if (reader->video_ < 0 && reader->audio_ < 0) {
        return nullptr;
    }
    reader->packet_ = av_packet_alloc();
    reader->frame_ = av_frame_alloc();
    if (reader->packet_ == nullptr || reader->frame_ == nullptr) {
        return nullptr;
    }
    if (reader->format_->duration != AV_NOPTS_VALUE && reader->format_->duration > 0) {
        // FFmpeg gives the duration in microseconds, so 2500000 becomes 2500 ms; an unknown
        // duration stays 0.
        reader->durationMs_ = reader->format_->duration / (AV_TIME_BASE / 1000);
    }
    return reader;
}

MediaFileReader::~MediaFileReader() {
    sws_freeContext(scaler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
}

int64_t MediaFileReader::ToMs(int64_t pts, int stream) const {
    if (pts == AV_NOPTS_VALUE || stream < 0) {
        return 0;
    }
    const AVStream* s = format_->streams[stream];
    // Streams may start at a non-zero time. With a time base of 1/90000, a start of 126000 and a
    // pts of 216000, the result is 90000 ticks, or 1000 ms.
    if (s->start_time != AV_NOPTS_VALUE) {
        pts -= s->start_time;
    }
    return av_rescale_q(pts, s->time_base, AVRational{1, 1000});
}

std::shared_ptr<I420Frame> MediaFileReader::Convert(const AVFrame& frame) {
    if (frame.format == AV_PIX_FMT_YUV420P) {
        return I420Frame::FromPlanes(frame.data[0], frame.linesize[0], frame.data[1], frame.linesize[1], frame.data[2],
                                     frame.linesize[2], frame.width, frame.height);
    }
    std::shared_ptr<I420Frame> out = I420Frame::Make(frame.width, frame.height);
    if (!out) {
        return nullptr;
    }
    // Reuses the context while size and format stay the same, else frees it and makes another, so
    // the returned pointer must replace scaler_.
    scaler_ =
        sws_getCachedContext(scaler_, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
                             frame.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) {
        return nullptr;
    }
    uint8_t* planes[4] = {out->Y(), out->U(), out->V(), nullptr};
    int strides[4] = {out->Width(), out->ChromaWidth(), out->ChromaWidth(), 0};
    sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, planes, strides);
    return out;
}

MediaFileReader::Item MediaFileReader::Next() {
    for (;;) {
        if (decoder_ != nullptr) {
            // Finished frames are taken before more packets are read; EAGAIN means that the
            // decoder needs input.
            const int received = avcodec_receive_frame(decoder_, frame_);
            if (received == 0) {
                Item item;
                item.kind = Item::Kind::kVideo;
                item.ptsMs = ToMs(frame_->best_effort_timestamp, video_);
                item.frame = Convert(*frame_);
                // Convert has copied the pixels and the time has been read, so the decoder's
                // buffer can be released, also when the conversion failed.
                av_frame_unref(frame_);
                if (!item.frame) {
                    return Only(Item::Kind::kError);
                }
                return item;
            }
            if (received == AVERROR_EOF) {
                return Only(Item::Kind::kEnd);
            }
            if (received != AVERROR(EAGAIN)) {
                return Only(Item::Kind::kError);
            }
        }
        if (draining_) {
            return Only(Item::Kind::kEnd);
        }
        const int read = av_read_frame(format_, packet_);
        if (read == AVERROR_EOF) {
            draining_ = true;
            if (decoder_ == nullptr) {
                return Only(Item::Kind::kEnd);
            }
            // A null packet starts draining: the decoder gives out the frames it still holds, then
            // reports the end.
            avcodec_send_packet(decoder_, nullptr);
            continue;
        }
        if (read < 0) {
            return Only(Item::Kind::kError);
        }
        const int stream = packet_->stream_index;
        if (stream == video_ && decoder_ != nullptr) {
            const int sent = avcodec_send_packet(decoder_, packet_);
            // The decoder keeps its own reference to the data, so the packet is released here
            // whatever the result.
            av_packet_unref(packet_);
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                return Only(Item::Kind::kError);
            }
            continue;
        }
        if (stream == audio_) {
            Item item;
            item.kind = Item::Kind::kAudio;
            item.ptsMs = ToMs(packet_->pts, audio_);
            av_packet_unref(packet_);
            return item;
        }
        av_packet_unref(packet_);
    }
}

bool MediaFileReader::Seek(int64_t positionMs) {
    // Stream -1 makes FFmpeg expect microseconds: 1500 ms becomes 1500000. The backward flag picks
    // a seek point at or before the target, so Next may first return earlier items.
    const int64_t target = av_rescale_q(positionMs, AVRational{1, 1000}, AV_TIME_BASE_Q);
    if (av_seek_frame(format_, -1, target, AVSEEK_FLAG_BACKWARD) < 0) {
        return false;
    }
    if (decoder_ != nullptr) {
        // Drops frames from the old position and ends draining, without which the decoder would
        // take no new packets.
        avcodec_flush_buffers(decoder_);
    }
    draining_ = false;
    return true;
}

}  // namespace zego
