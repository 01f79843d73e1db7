// Replaying encoders over ffmpeg-made H.264 and AAC streams.
#include "ReplayEncoders.h"

#include <obs.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/GlobalCore.h"
#include "support/ChildProcess.h"
#include "support/FlvTagReader.h"
#include "support/TempDir.h"

namespace onair_test {

namespace {

// Filled once by Prepare and then shared by the replaying encoders. Packets and extra data point
// straight into these vectors, so they must not change while an encoder is in use.
ReplayMedia g_media;
// Means something only after Prepare or Install has returned false, because a successful Prepare
// leaves its unit counts here too.
std::string g_failure;
bool g_ready = false;

// Annex B NAL units: start offset of each unit (after its start code) and its type.
struct Nal {
    size_t start;
    size_t codeStart;
    int type;
};

// Looks for 00 00 01 with at least one byte after it, and counts a zero just before as part of a
// four-byte start code. For 00 00 00 01 67 at offset 0 the match is at 1, so codeStart is 0, start
// is 4 and the type is 0x67 & 0x1F = 7.
std::vector<Nal> FindNals(const std::vector<uint8_t>& bytes) {
    std::vector<Nal> nals;
    for (size_t i = 0; i + 3 < bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            const size_t codeStart = i > 0 && bytes[i - 1] == 0 ? i - 1 : i;
            nals.push_back({i + 3, codeStart, bytes[i + 3] & 0x1F});
            // Together with the loop's own step this moves on to the first byte after the start
            // code.
            i += 2;
        }
    }
    return nals;
}

// Cuts the stream into access units, each running from one delimiter to the next, and notes for
// each whether it holds an IDR slice (type 5). Start codes stay in the units. It relies on the
// encoder writing delimiters; without them no unit would come out.
void SplitVideo(const std::vector<uint8_t>& bytes) {
    const std::vector<Nal> nals = FindNals(bytes);
    size_t unitStart = std::string::npos;
    bool key = false;
    // Does nothing before the first delimiter, when no unit is open yet.
    auto finish = [&](size_t end) {
        if (unitStart == std::string::npos) return;
        g_media.videoUnits.emplace_back(bytes.begin() + static_cast<long>(unitStart),
                                        bytes.begin() + static_cast<long>(end));
        g_media.keyFrames.push_back(key);
    };
    for (size_t n = 0; n < nals.size(); ++n) {
        const Nal& nal = nals[n];
        const size_t end = n + 1 < nals.size() ? nals[n + 1].codeStart : bytes.size();
        if (nal.type == 9) {  // an access unit delimiter opens each unit
            finish(nal.codeStart);
            unitStart = nal.codeStart;
            key = false;
        }
        if (nal.type == 5) key = true;
        // Types 7 and 8 are the sequence and picture parameter sets. They are collected only until
        // the first unit is finished, so sets repeated at later key frames do not pile up in the
        // header. The copies inside the units stay there.
        if ((nal.type == 7 || nal.type == 8) && g_media.videoUnits.empty()) {
            g_media.videoHeader.insert(g_media.videoHeader.end(), bytes.begin() + static_cast<long>(nal.codeStart),
                                       bytes.begin() + static_cast<long>(end));
        }
    }
    // No delimiter follows the last unit, so it is closed at the end of the stream.
    finish(bytes.size());
}

// Walks the ADTS frames by their own length field and keeps each payload without its header. It
// stops at the first place without the sync bits, or at a frame that runs past the end.
void SplitAudio(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at + 7 <= bytes.size() && bytes[at] == 0xFF && (bytes[at + 1] & 0xF0) == 0xF0) {
        // The lowest bit of the second byte is 0 when a two-byte checksum follows, which makes the
        // header nine bytes long and not seven.
        const bool crc = (bytes[at + 1] & 1) == 0;
        // The 13-bit length covers header and payload and is spread over three bytes. For 0x80,
        // 0x2E, 0x7F it is 0 | 0x2E << 3 | 0x7F >> 5 = 368 + 3 = 371.
        const size_t length = ((bytes[at + 3] & 3u) << 11) | (bytes[at + 4] << 3) | (bytes[at + 5] >> 5);
        const size_t header = crc ? 9 : 7;
        // A length below the header size has to end the loop: a length of 0 would keep it at the
        // same place for good.
        if (length < header || at + length > bytes.size()) break;
        // The first frame's header supplies the two-byte AudioSpecificConfig. For AAC-LC at 48 kHz
        // in stereo the object type is 2, the frequency index 3 and the channel count 2: 4096 +
        // 384 + 16 = 0x1190, stored as 0x11, 0x90.
        if (g_media.audioConfig.empty()) {
            const int objectType = ((bytes[at + 2] >> 6) & 3) + 1;
            const int frequency = (bytes[at + 2] >> 2) & 0xF;
            const int channels = ((bytes[at + 2] & 1) << 2) | (bytes[at + 3] >> 6);
            const int config = (objectType << 11) | (frequency << 7) | (channels << 3);
            g_media.audioConfig = {static_cast<uint8_t>(config >> 8), static_cast<uint8_t>(config)};
        }
        g_media.audioFrames.emplace_back(bytes.begin() + static_cast<long>(at + header),
                                         bytes.begin() + static_cast<long>(at + length));
        at += length;
    }
}

// The state of one encoder instance is just its place in the recorded media, so each new encoder
// starts at the first unit.
struct Replay {
    std::atomic<size_t> next{0};
};

// Ignores the picture and hands out the next recorded unit under the frame's time, starting over
// after the last one. The packet points into the shared media without a copy. The dts can equal
// the pts because the stream is made without B-frames. Prepare must have succeeded, or the modulo
// would divide by zero.
bool EncodeVideo(void* data, encoder_frame* frame, encoder_packet* packet, bool* received) {
    auto* replay = static_cast<Replay*>(data);
    const size_t index = replay->next++ % g_media.videoUnits.size();
    std::vector<uint8_t>& unit = g_media.videoUnits[index];
    packet->data = unit.data();
    packet->size = unit.size();
    packet->type = OBS_ENCODER_VIDEO;
    packet->pts = frame->pts;
    packet->dts = frame->pts;
    packet->keyframe = g_media.keyFrames[index];
    *received = true;
    return true;
}

// Works like EncodeVideo on the raw AAC frames and leaves the key frame flag alone.
bool EncodeAudio(void* data, encoder_frame* frame, encoder_packet* packet, bool* received) {
    auto* replay = static_cast<Replay*>(data);
    std::vector<uint8_t>& unit = g_media.audioFrames[replay->next++ % g_media.audioFrames.size()];
    packet->data = unit.data();
    packet->size = unit.size();
    packet->type = OBS_ENCODER_AUDIO;
    packet->pts = frame->pts;
    packet->dts = frame->pts;
    *received = true;
    return true;
}

// Lends out the parameter sets; the memory still belongs to the shared media.
bool VideoExtra(void*, uint8_t** extra, size_t* size) {
    *extra = g_media.videoHeader.data();
    *size = g_media.videoHeader.size();
    return true;
}

bool AudioExtra(void*, uint8_t** extra, size_t* size) {
    *extra = g_media.audioConfig.data();
    *size = g_media.audioConfig.size();
    return true;
}

// The audio destroy gate (AudioDestroyGate).
std::mutex g_gateMutex;
// Serves both directions: a destroy announces that it has arrived, and the gate announces that it
// has opened. Hence notify_all with a condition checked on each side.
std::condition_variable g_gateChanged;
bool g_gateClosed = false;
int g_destroysHeld = 0;

// Counts itself as held, wakes a test in WaitForHeld and blocks until the gate is open; with an
// open gate it passes straight through. The state is deleted only after the mutex has been
// released.
void DestroyAudio(void* data) {
    {
        std::unique_lock<std::mutex> lock(g_gateMutex);
        ++g_destroysHeld;
        g_gateChanged.notify_all();
        g_gateChanged.wait(lock, [] { return !g_gateClosed; });
        --g_destroysHeld;
    }
    std::unique_ptr<Replay> owned(static_cast<Replay*>(data));
}

}  // namespace

// Closing affects all replay audio encoders, as the flag is global. For the same reason, opening
// one gate would also open any other that exists at the time.
ReplayEncoders::AudioDestroyGate::AudioDestroyGate() {
    std::lock_guard<std::mutex> lock(g_gateMutex);
    g_gateClosed = true;
}

// Opening here as well means a test that ends early does not leave a destroy blocked.
ReplayEncoders::AudioDestroyGate::~AudioDestroyGate() { Open(); }

// The condition looks at the count, so a destroy that arrived before this call is seen too.
// Returns false if none is held within 20 seconds.
bool ReplayEncoders::AudioDestroyGate::WaitForHeld() {
    std::unique_lock<std::mutex> lock(g_gateMutex);
    return g_gateChanged.wait_for(lock, std::chrono::seconds(20), [] { return g_destroysHeld > 0; });
}

void ReplayEncoders::AudioDestroyGate::Open() {
    std::lock_guard<std::mutex> lock(g_gateMutex);
    g_gateClosed = false;
    g_gateChanged.notify_all();
}

// Makes the media at the first call and returns the remembered result afterwards. A failed run is
// not repeated, so later calls return false as well.
bool ReplayEncoders::Prepare() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Static, so the folder and its logs last beyond this call.
        static vktest::TempDir dir("replay");
        const std::string video = dir.File("video.h264");
        const std::string audio = dir.File("audio.aac");
        // Three options matter to the code here: aud=1 writes the delimiters SplitVideo cuts at,
        // -bf 0 rules out B-frames so that pts and dts agree, and -g 10 sets a key frame at least
        // every ten of the 30 frames.
        const std::vector<std::string> videoArgs = {"ffmpeg",       "-nostdin", "-hide_banner",
                                                    "-loglevel",    "error",    "-f",
                                                    "lavfi",        "-i",       "testsrc=size=320x240:rate=10",
                                                    "-frames:v",    "30",       "-pix_fmt",
                                                    "yuv420p",      "-c:v",     "libx264",
                                                    "-profile:v",   "baseline", "-g",
                                                    "10",           "-bf",      "0",
                                                    "-x264-params", "aud=1",    "-f",
                                                    "h264",         video};
        const int videoRun = vktest::ChildProcess::Run(videoArgs, dir.File("ffmpeg-video.log"));
        // The adts format gives each AAC frame the header that SplitAudio reads its length and
        // configuration from.
        const std::vector<std::string> audioArgs = {"ffmpeg",    "-nostdin", "-hide_banner",
                                                    "-loglevel", "error",    "-f",
                                                    "lavfi",     "-i",       "sine=frequency=440:sample_rate=48000",
                                                    "-t",        "2",        "-ac",
                                                    "2",         "-c:a",     "aac",
                                                    "-b:a",      "64k",      "-f",
                                                    "adts",      audio};
        const int audioRun = vktest::ChildProcess::Run(audioArgs, dir.File("ffmpeg-audio.log"));
        if (videoRun != 0 || audioRun != 0) {
            g_failure = "ffmpeg: " + std::to_string(videoRun) + " " + dir.Read("ffmpeg-video.log") + " / " +
                        std::to_string(audioRun) + " " + dir.Read("ffmpeg-audio.log");
            return;
        }
        SplitVideo(vktest::FlvTagReader::FileBytes(video));
        SplitAudio(vktest::FlvTagReader::FileBytes(audio));
        g_failure = "units: " + std::to_string(g_media.videoUnits.size()) + " video, " +
                    std::to_string(g_media.audioFrames.size()) + " audio";
        // The first unit must be a key frame, since replay starts there. The emptiness check comes
        // first, so front() is not called on an empty list.
        g_ready = !g_media.videoUnits.empty() && !g_media.videoHeader.empty() && !g_media.audioFrames.empty() &&
                  g_media.keyFrames.front();
    });
    return g_ready;
}

const ReplayMedia& ReplayEncoders::Media() { return g_media; }

const std::string& ReplayEncoders::Failure() { return g_failure; }

void ReplayEncoders::Register() {
    obs_encoder_info video{};
    video.id = kVideoId;
    video.type = OBS_ENCODER_VIDEO;
    video.codec = "h264";
    video.get_name = [](void*) { return "replay h264"; };
    // Ownership passes to libobs as a raw pointer, and the destroy callback takes it back into a
    // unique_ptr.
    video.create = [](obs_data_t*, obs_encoder_t*) -> void* { return std::make_unique<Replay>().release(); };
    video.destroy = [](void* data) { std::unique_ptr<Replay> owned(static_cast<Replay*>(data)); };
    video.encode = EncodeVideo;
    video.get_extra_data = VideoExtra;
    obs_register_encoder(&video);

    obs_encoder_info audio{};
    audio.id = kAudioId;
    audio.type = OBS_ENCODER_AUDIO;
    audio.codec = "AAC";
    audio.get_name = [](void*) { return "replay aac"; };
    audio.create = [](obs_data_t*, obs_encoder_t*) -> void* { return std::make_unique<Replay>().release(); };
    // A named function and not a lambda like the video one, because it has to wait at the gate.
    audio.destroy = DestroyAudio;
    audio.encode = EncodeAudio;
    // An AAC frame covers 1024 samples, so libobs hands over the audio in blocks of that size and
    // the times advance in step with the replayed frames.
    audio.get_frame_size = [](void*) -> size_t { return 1024; };
    audio.get_extra_data = AudioExtra;
    obs_register_encoder(&audio);
}

// Prepares the media first, so a missing ffmpeg is reported before the core is touched. Audio and
// video are then started, and the encoders are registered only if both succeed. On failure the
// reason is left for Failure().
bool ReplayEncoders::Install() {
    if (!Prepare()) return false;
    obs_audio_info audio{48000, SPEAKERS_STEREO};
    if (!obs_reset_audio(&audio)) {
        g_failure = "obs_reset_audio failed";
        return false;
    }
    if (!obs_func::GlobalCore::StartVideo()) {
        g_failure = "obs_reset_video failed";
        return false;
    }
    Register();
    return true;
}

ReplayEncoders::Pair::Pair() {
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, "bitrate", 512);
    video = obs_video_encoder_create(kVideoId, "video", settings, nullptr);
    obs_data_set_int(settings, "bitrate", 64);
    audio = obs_audio_encoder_create(kAudioId, "audio", settings, 0, nullptr);
    obs_data_release(settings);
    // Binds the encoders to the core's current video and audio, so a Pair may only be made after
    // Install has started both.
    obs_encoder_set_video(video, obs_get_video());
    obs_encoder_set_audio(audio, obs_get_audio());
}

// If this is the last reference to the audio encoder, its release leads to DestroyAudio, which
// blocks while an AudioDestroyGate is closed.
ReplayEncoders::Pair::~Pair() {
    obs_encoder_release(video);
    obs_encoder_release(audio);
}

}  // namespace onair_test
