// The media-file handle: probe, outputs, player, data and status handlers, still picture and requests.
#include "avmanager/avhandle/tMediaHandle.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}
#include <libyuv.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <exception>
#include <string>

#include "avmanager/avhandle/tAudioHandle.h"
#include "common/EngineFormats.h"
#include "common/ObsAudioMix.h"
#include "common/ObsExt.h"
#include "common/ObsSource.h"
#include "common/VideoFrameOutput.h"
#include "player/PlayerSDK.h"
#include "util/OnairLog.h"

// Plays one media file through a player and passes its pictures and sound to the SDK's callbacks
// and to the device context's own libobs outputs. init probes the file, opens a video and an audio
// output to match and starts the video pipeline; for a file with sound but no moving picture, a
// still bitmap stands in. playMedia then starts the player, whose thread brings frames to OnFrame
// and status codes to OnStatus. mediaMutex_ guards the player and its requests, seekMutex_ the
// delayed seek, and the core's video callback mutex the last picture, still_. Teardown runs the
// other way: tasks, pipeline, player, then outputs.
#define LOG_INIT_START "start media init handle."
#define LOG_ALREADY_INIT "media handle already init."
#define LOG_INIT_SUCCESS                                                                                             \
    "media handle init success.\n#info: duration:%d # audio(channel:%d, sample_rate:%d, format:%d) # video(fps:%d, " \
    "width:%d, height:%d)"
#define LOG_INIT_FAIL "media handle init fail!!!"
#define LOG_NO_PATH "#get current path fail."
#define LOG_LOAD_PIC "Load default push pic. (url:%s)"
#define LOG_OPEN_PIC_FAIL "#open defualt-push pic fail."
#define LOG_PIC_STREAM_FAIL "#LoadDefaultPic find stream info fail"
#define LOG_PIC_DONE "#load defualt-push pic done. ret:%d"
#define LOG_CREATE_PLAYER_FAIL "create player exception '%s'"
#define LOG_CREATE_PLAYER_UNKNOWN "Unknown exception"
#define LOG_PLAY_FAIL_1 "play media fail #1"
#define LOG_PLAY_FAIL_2 "play media fail #2"
#define LOG_PLAY_FAIL_3 "play media fail #3"
#define LOG_PLAY_OK "play media success - file:%s"
#define LOG_STATUS "media play status code:%d"
#define LOG_START_OVER "media file ends, play it again from the start. file:%s"
#define LOG_START_OVER_FAIL "media file does not play again from the start; it finishes. file:%s"
#define LOG_CB_SEEK "cb seek media play. sec:%d"
#define LOG_CB_SEEK_RET "cb seek (ret:%d)"
#define LOG_BAD_AUDIO "Invalid audio format data. info(ch:%d rate:%d frames:%d)"
#define LOG_PAUSE_NO_PLAYER "pause media fail, player did not init!"
#define LOG_RESUME_NO_PLAYER "resume media fail, player did not init!"
#define LOG_PAUSE "pause media - ret:%d"
#define LOG_RESUME "resume media - ret:%d"
#define LOG_SEEK_NO_PLAYER "seek media fail, player did not init!"
#define LOG_SEEK_LATER "seek media play. sec:%d - player is ready for play. so seek later done!"
#define LOG_SEEK "seek media play. sec:%d -(ret:%d)"
#define LOG_SEEK_NOT_DONE "seek media play. sec:%d - seek is not excute in currstatus:%d"
#define LOG_SET_VOL "set media vol - ret:%d"
#define LOG_GET_VOL "get media vol - ret:%d"
#define LOG_BITRATE "get media bitrate - ret:%d"
#define LOG_SET_VOL_NO_PLAYER "set media vol fail, player did not init!"
#define LOG_GET_VOL_NO_PLAYER "get media vol fail, player did not init!"
#define LOG_BITRATE_NO_PLAYER "get media bitrate fail, player did not init!"
#define LOG_STOP_START "stop media start."
#define LOG_STOP_FINISH "stop media finish."
#define LOG_UNINIT_START "start media unit handle."
#define LOG_UNINIT_FINISH "media unit handle finish."
#define LOG_VIDEO_INFO "get video(t:%d) info. - HW(w:%d,h:%d) # FPS(%d,%d) - c:%p,s:%p"
#define LOG_VIDEO_INFO_NULL "get video(t:%d) info. - nullptr !!!"
#define LOG_AUDIO_CB_OK "media handle set audio cb success. #type:%d"
#define LOG_AUDIO_CB_FAIL "media handle set audio cb fail. #device:%p,core:%p,type:%d"
#define LOG_VIDEO_CB_OK "media handle set video cb success. #type:%d"
#define LOG_VIDEO_CB_FAIL "media handle set video cb fail. #device:%p,core:%p,type:%d"
#define LOG_ENCRYPT "invoke media handle encrypt"
#define LOG_ENCRYPT_OK "media set encryp success."
#define LOG_ENCRYPT_FAIL "media set encryp fail."

#define TEXT_READY "ready for play media file"
#define TEXT_PLAY_ERROR "play media file error"
#define TEXT_OPEN_ERROR "open media file error"
#define TEXT_PLAYING "play media file"
#define TEXT_PAUSED "pause media file"
#define TEXT_FINISHED "play media file finish"

namespace avmanager {

namespace {

// Section and key names of the device's profile. init and openVideo write values under them just
// before the outputs open from that same profile, so a changed spelling here would part the writer
// from the reader.
constexpr char kVideo[] = "Video";
constexpr char kAudio[] = "Audio";
constexpr char kOutput[] = "Output";
constexpr char kOutputCX[] = "OutputCX";
constexpr char kOutputCY[] = "OutputCY";
constexpr char kFpsCommon[] = "FPSCommon";
constexpr char kFpsInt[] = "FPSInt";
constexpr char kFpsNum[] = "FPSNum";
constexpr char kVBitrate[] = "VBitrate";
constexpr char kSampleRate[] = "SampleRate";
constexpr char kChannelSetup[] = "ChannelSetup";
constexpr char kFormat[] = "Format";
constexpr char kIsEncrypt[] = "is_encrypt";
constexpr char kMono[] = "Mono";
constexpr char kStereo[] = "Stereo";
constexpr char kVideoName[] = "video";
constexpr char kMediaName[] = "media";
constexpr int kBmpHeader = 54;
// In bytes: how much of the default picture FFmpeg may read to recognise its format.
constexpr int64_t kPictureProbeSize = 102400;
constexpr int kMaxChannels = 10;
constexpr int kMaxRate = 100000;
// The same kind bit that tAudioHandle::DeliveryKinds gives a media file, so an audio callback can
// tell file sound from microphone or speaker sound.
constexpr int kRawMediaKinds = 4;
constexpr int kRawFormat16 = 2;

// Translates one player status code into the handle's state and the text the status callback
// receives.
struct StatusRow {
    int code;
    int state;  // INT_MIN: no state
    const char* text;
};
// Codes 3 and 5 both end as kPlayError. A code with no row, such as 8, changes no state and
// reaches no callback.
constexpr StatusRow kStatusTable[] = {
    {0, tMediaHandle::kReady, TEXT_READY},          {3, tMediaHandle::kPlayError, TEXT_PLAY_ERROR},
    {5, tMediaHandle::kPlayError, TEXT_PLAY_ERROR}, {4, tMediaHandle::kOpenError, TEXT_OPEN_ERROR},
    {6, tMediaHandle::kPlaying, TEXT_PLAYING},      {7, tMediaHandle::kPaused, TEXT_PAUSED},
    {9, tMediaHandle::kFinished, TEXT_FINISHED},
};

}  // namespace

tMediaHandle::tMediaHandle() = default;

// Covers a handle deleted without uninit; after uninit the pipeline and player are already gone.
// The player is moved out under the lock but destroyed outside it, because its thread's handlers
// take the same lock and would otherwise block the destruction.
tMediaHandle::~tMediaHandle() {
    cancelTasks();
    if (pipeline_ != nullptr && device_ != nullptr && device_->core != nullptr) {
        device_->core->video_run.store(false);
        obs_func::video_sleep_wake(device_->core);
        pipeline_.reset();
    }
    std::unique_ptr<playersdk::PlayerSDK> player;
    {
        std::lock_guard<std::mutex> lock(mediaMutex_);
        player = std::move(player_);
    }
    player.reset();
}

// Looks beside the running program, not in the working directory: a program at /opt/app/bin/tool
// gives /opt/app/bin/ followed by kDefaultPicture. Empty when the link cannot be read.
std::string tMediaHandle::DefaultPicturePath() {
    char path[4096] = {};
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return "";
    std::string program(path, static_cast<size_t>(length));
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos) return "";
    return program.substr(0, slash + 1) + kDefaultPicture;
}

// Writes defaults only, so a size or rate set explicitly in the profile still wins over the probed
// one. The rate goes under three keys so that it is the same whichever of them is read. False
// leaves the video output closed.
bool tMediaHandle::openVideo(uint32_t width, uint32_t height, int fps) {
    config_t* profile = device_->profile;
    config_set_default_uint(profile, kVideo, kOutputCX, width);
    config_set_default_uint(profile, kVideo, kOutputCY, height);
    config_set_default_string(profile, kVideo, kFpsCommon, std::to_string(fps).c_str());
    config_set_default_uint(profile, kVideo, kFpsInt, static_cast<uint64_t>(fps));
    config_set_default_uint(profile, kVideo, kFpsNum, static_cast<uint64_t>(fps));
    if (!video_.open(device_->core, profile)) {
        video_.close();
        return false;
    }
    return true;
}

// Needs an open video output. The source and the core get the output before the pipeline starts,
// so its first pass already finds it.
void tMediaHandle::startPipeline() {
    video_t* video = video_.output();
    obs_func::obs_source_t* source = mediaSource();
    if (source != nullptr) source->video_output = video;
    device_->core->video = video;
    // Set before start, since clearing this flag is how uninit and the destructor tell the video
    // loop to end.
    device_->core->video_run.store(true);
    // The pipeline keeps this handle as its host and must therefore be gone before the handle is.
    pipeline_ = std::make_unique<VideoPipeline>(static_cast<IVideoPipelineHost*>(this), device_->core, video);
    pipeline_->start();
}

// Succeeds when at least one output opened. A failed video open ends it at once, while a failed
// audio open is tolerated if a picture output exists. The device record is borrowed and must
// outlive the handle's use of it.
bool tMediaHandle::init(AVDeviceEntry* device) {
    ONAIR_LOGI(LOG_INIT_START);
    if ((video_.output() != nullptr && video_.active()) || audio_.active()) {
        ONAIR_LOGW(LOG_ALREADY_INIT);
        return false;
    }
    if (device == nullptr || device->core == nullptr || device->profile == nullptr) {
        ONAIR_LOGE(LOG_INIT_FAIL);
        return false;
    }
    device_ = device;
    // Cleared first, so a probe that fills in nothing leaves zeros, skips both branches below and
    // ends in the failure return.
    info_ = ffmpeg_avinfo{};
    ffmpeg_get_avinfo(device->identifier.c_str(), &info_);
    // A rate of 1 or less counts as no moving picture. Such a file gets no video output here, and
    // the default picture may take its place in the audio branch.
    if (info_.width > 0 && info_.height > 0 && info_.fps > 1) {
        if (!openVideo(static_cast<uint32_t>(info_.width), static_cast<uint32_t>(info_.height), info_.fps))
            return false;
        startPipeline();
    }
    if (info_.channels > 0 && info_.sample_rate > 0) {
        config_t* profile = device->profile;
        config_set_default_uint(profile, kAudio, kSampleRate, static_cast<uint64_t>(info_.sample_rate));
        // Anything but one channel opens as stereo, so a six-channel file is mixed to two unless
        // the profile sets its own layout.
        config_set_default_string(profile, kAudio, kChannelSetup, info_.channels == 1 ? kMono : kStereo);
        config_set_default_int(profile, kAudio, kFormat, info_.sample_format);
        // Mix draws on this context's core data, so the sound onAudio gives the source comes out
        // through this output.
        if (audio_.open(device->core, profile, &tAudioHandle::Mix)) {
            device->core->audio = audio_.output();
            obs_func::obs_source_set_audio_output(mediaSource(), audio_.output());
        }
        if (info_.fps <= 1 && video_.output() == nullptr && loadDefaultPicture()) {
            if (openVideo(still_.width, still_.height, kDefaultPictureRate)) {
                // Set before the pipeline starts, so its first pass already sees a standing
                // picture. From then on onVideo drops the player's pictures.
                defaultPicture_.store(true);
                startPipeline();
            }
        }
        // The rate actually opened, which the profile may have changed; mediaStillFrame spaces the
        // default picture's timestamps by it.
        const struct video_output_info* vinfo = video_.info();
        if (vinfo != nullptr) pictureRate_ = static_cast<int>(vinfo->fps_num);
    }
    if (video_.output() == nullptr && audio_.output() == nullptr) {
        ONAIR_LOGE(LOG_INIT_FAIL);
        return false;
    }
    ONAIR_LOGI(LOG_INIT_SUCCESS, static_cast<int>(info_.duration), info_.channels, info_.sample_rate,
               info_.sample_format, info_.fps, info_.width, info_.height);
    return true;
}

// Reads the bitmap file as a single packet, skips its header and stores the pixels in still_ as
// 32-bit BGRA. False on a missing file, an unsuitable format or too little data, and still_ is
// then unchanged.
bool tMediaHandle::loadDefaultPicture() {
    const std::string path = DefaultPicturePath();
    if (path.empty()) {
        ONAIR_LOGW(LOG_NO_PATH);
        return false;
    }
    ONAIR_LOGI(LOG_LOAD_PIC, path.c_str());
    AVDictionary* options = nullptr;
    // Keeps FFmpeg to local files when it opens the picture.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set_int(&options, "probesize", kPictureProbeSize, 0);
    AVFormatContext* context = nullptr;
    const int opened = avformat_open_input(&context, path.c_str(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike. On failure FFmpeg has already freed the context, which is why the
    // next return closes nothing.
    av_dict_free(&options);
    if (opened < 0) {
        ONAIR_LOGW(LOG_OPEN_PIC_FAIL);
        return false;
    }
    bool loaded = false;
    if (avformat_find_stream_info(context, nullptr) < 0) {
        ONAIR_LOGW(LOG_PIC_STREAM_FAIL);
        avformat_close_input(&context);
        return false;
    }
    AVPacket* packet = av_packet_alloc();
    if (packet != nullptr && av_read_frame(context, packet) >= 0) {
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVCodecParameters* codec = context->streams[i]->codecpar;
            if (codec->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            if (codec->format != AV_PIX_FMT_RGB24 && codec->format != AV_PIX_FMT_BGR24) continue;
            const int width = codec->width;
            const int height = codec->height;
            // The packet must hold the header and three bytes for each pixel: 640 x 360 needs
            // 691200 + 54 = 691254 bytes. Without this check the conversion could read past its
            // end.
            if (width <= 0 || height <= 0 || packet->size < width * height * 3 + kBmpHeader) continue;
            std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
            // libyuv names formats by word order: its RGB24 is B, G, R in memory and its ARGB is
            // B, G, R, A, which matches the kBitmapBgra stored below.
            libyuv::RGB24ToARGB(packet->data + kBmpHeader, width * 3, pixels.data(), width * 4, width, height);
            // Taken only after the conversion, so deliveries wait for a move and a few assignments
            // rather than for the whole picture.
            std::lock_guard<std::mutex> lock(device_->core->video_callback_mutex);
            still_.width = static_cast<uint32_t>(width);
            still_.height = static_cast<uint32_t>(height);
            still_.linesize = static_cast<uint32_t>(width * 4);
            still_.format = playersdk::kBitmapBgra;
            still_.pixels = std::move(pixels);
            loaded = true;
            break;
        }
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    ONAIR_LOGI(LOG_PIC_DONE, loaded ? 0 : -1);
    return loaded;
}

// Finds the first source named "video" or "media", afresh on each call. The list lock ends with
// the return, so the pointer is good only while the source stays in the context. Null before init
// or when there is no such source.
obs_func::obs_source_t* tMediaHandle::mediaSource() const {
    if (device_ == nullptr || device_->core == nullptr) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(device_->core->sources_mutex);
    for (obs_func::obs_source_t* s = device_->core->first_source; s != nullptr; s = s->next) {
        if (s->name == kVideoName || s->name == kMediaName) return s;
    }
    return nullptr;
}

// Reuses an existing player or creates one. Only a failed creation calls the callback from here,
// and it does so under the media lock, so the callback must not call back into methods that take
// that lock. After a failed Attach or Play the player is kept for the next try.
bool tMediaHandle::playMedia(const std::string& path, StatusCallback callback, void* userData, bool loop) {
    std::lock_guard<std::mutex> lock(mediaMutex_);
    if (player_ == nullptr) {
        try {
            player_ = std::make_unique<playersdk::PlayerSDK>();
        } catch (const std::exception& e) {
            ONAIR_LOGE(LOG_CREATE_PLAYER_FAIL, e.what());
        } catch (...) {
            ONAIR_LOGE(LOG_CREATE_PLAYER_UNKNOWN);
        }
        if (player_ == nullptr) {
            if (callback != nullptr) callback(kOpenError, TEXT_OPEN_ERROR, userData);
            return false;
        }
    }
    statusCallback_ = callback;
    statusUserData_ = userData;
    path_ = path;
    loop_ = loop;
    // Drops what an earlier looping file left behind, so the new file's first ready and playing
    // statuses are reported.
    restarting_.store(false);
    position_.store(0);
    // Both handlers are in place before Attach, so the earliest statuses and frames are not lost.
    player_->OnStatus(&tMediaHandle::OnStatus, this);
    player_->SetCallback(&tMediaHandle::OnFrame, this, true, playersdk::kBitmapBgra);
    if (player_->Attach(path, nullptr, 0) != 0) {
        ONAIR_LOGE(LOG_PLAY_FAIL_1);
        return false;
    }
    if (player_->Play() != 0) {
        ONAIR_LOGE(LOG_PLAY_FAIL_2);
        return false;
    }
    ONAIR_LOGI(LOG_PLAY_OK, path.c_str());
    return true;
}

// The pointer is the handle that playMedia registered, so the player must be stopped before the
// handle goes.
int tMediaHandle::OnStatus(playersdk::StatusCode status, void* self) {
    static_cast<tMediaHandle*>(self)->onStatus(status);
    return 0;
}

// Stores the state before calling out, so a callback that asks the handle already sees the new
// one. Takes no lock; onStatus and startOver call it after releasing the media lock.
void tMediaHandle::report(int code) {
    for (const StatusRow& row : kStatusTable) {
        if (row.code != code) continue;
        state_.store(row.state);
        if (statusCallback_ != nullptr) statusCallback_(row.state, row.text, statusUserData_);
        break;
    }
}

// Runs on the player's thread. It first decides whether the status is told to the SDK, then
// updates the position, then starts a deferred seek. Reporting before the seek matters: state_
// must have left kReady, or seekMedia would only defer the request again.
void tMediaHandle::onStatus(int code) {
    bool told = true;
    if (code == playersdk::kStatusFinished) {
        std::lock_guard<std::mutex> lock(mediaMutex_);
        // If the restart task cannot be started, the end is reported as for a file that does not
        // loop.
        told = !startOverAtEnd();
    } else if (restarting_.load() && (code == playersdk::kStatusReady || code == playersdk::kStatusPlaying)) {
        // A looping file's next round plays on as the same share.
        told = false;
        // Playing ends the silent phase. When the user later pauses and resumes within the new
        // round, that playing status is told again.
        if (code == playersdk::kStatusPlaying) restarting_.store(false);
    }
    if (told) report(code);
    // This status carries a finished seek's position. A negative answer counts as 0.
    if (code == playersdk::kStatus8) {
        std::lock_guard<std::mutex> lock(mediaMutex_);
        const int64_t at = player_ != nullptr ? player_->GetSeekPos() : 0;
        position_.store(at < 0 ? 0 : at);
    }
    ONAIR_LOGI(LOG_STATUS, code);
    if (code == playersdk::kStatusPlaying) {
        std::lock_guard<std::mutex> lock(mediaMutex_);
        // Zero means that no seek is waiting, so a deferred seek to second 0 needs no task: the
        // file starts there anyway.
        if (deferredSeek_ != 0) scheduleSeek(deferredSeek_);
    }
}

// Under the media lock.
void tMediaHandle::scheduleSeek(int seconds) {
    std::lock_guard<std::mutex> lock(seekMutex_);
    // A second playing status during the delay starts no second task, and after cancelTasks none
    // starts at all.
    if (seekCancel_ || seekRunning_) return;
    // A task that already ran is joined here (it holds no lock any more), so a later deferred seek gets its own.
    if (seekTask_.joinable()) seekTask_.join();
    seekRunning_ = true;
    seekTask_ = std::thread([this, seconds] {
        {
            std::unique_lock<std::mutex> lock(seekMutex_);
            // True means cancelled during the delay: cancelTasks need not sit out the wait, and
            // the player is left alone.
            if (seekWake_.WaitFor(lock, kSeekDelayMs, [this] { return seekCancel_; })) {
                seekRunning_ = false;
                return;
            }
        }
        ONAIR_LOGI(LOG_CB_SEEK, seconds);
        const bool done = seekMedia(seconds);
        ONAIR_LOGI(LOG_CB_SEEK_RET, done ? 1 : 0);
        {
            // The media lock is released before the seek lock is taken. scheduleSeek nests them
            // the other way round, media then seek, so holding both here could deadlock.
            std::lock_guard<std::mutex> lock(mediaMutex_);
            deferredSeek_ = 0;
        }
        // Cleared as the last step. scheduleSeek joins a finished task while holding the media
        // lock, which works only because a task with this flag down needs that lock no more.
        std::lock_guard<std::mutex> lock(seekMutex_);
        seekRunning_ = false;
    });
}

// Must be called without the media lock, because both the seek task and the restart task take it.
// The cancel flag stays set, so this belongs to teardown only.
void tMediaHandle::cancelTasks() {
    std::thread task;
    {
        std::lock_guard<std::mutex> lock(seekMutex_);
        seekCancel_ = true;
        // Moved out so that the join happens without the seek lock, which the task needs in order
        // to finish.
        task = std::move(seekTask_);
    }
    seekWake_.NotifyAll();
    if (task.joinable()) task.join();
    restartTasks_.Stop();
}

// Called under the media lock. True when a restart was handed to another thread, and the end then
// goes unreported.
bool tMediaHandle::startOverAtEnd() {
    if (!loop_ || player_ == nullptr) return false;
    // The player's own thread cannot play its player again: that waits for the thread to end.
    return restartTasks_.Start([this] { startOver(); });
}

// Runs on the restart task's thread: stops the player, rewinds the position and plays the same
// path again. If that fails, the finish that onStatus held back is reported after all.
void tMediaHandle::startOver() {
    std::string ended;
    {
        std::lock_guard<std::mutex> lock(mediaMutex_);
        if (player_ == nullptr || !loop_) return;  // stopped meanwhile
        ONAIR_LOGI(LOG_START_OVER, path_.c_str());
        player_->Stop();  // joins the thread that played the file to its end
        position_.store(0);
        // Raised before Attach, because the new round's ready and playing statuses may arrive on
        // the player's thread before Play returns.
        restarting_.store(true);
        if (player_->Attach(path_, nullptr, 0) != 0 || player_->Play() != 0) {
            restarting_.store(false);
            // The path is copied so that the log and the report can follow outside the lock; a
            // status callback may then call the handle.
            ended = path_;
        }
    }
    if (ended.empty()) return;
    ONAIR_LOGE(LOG_START_OVER_FAIL, ended.c_str());
    report(playersdk::kStatusFinished);
}

void tMediaHandle::OnFrame(bool isVideo, const void* frame, void* self) {
    auto* handle = static_cast<tMediaHandle*>(self);
    if (frame == nullptr) return;
    if (isVideo) {
        handle->onVideo(*static_cast<const playersdk::Bitmap*>(frame));
    } else {
        handle->onAudio(*static_cast<const playersdk::Samples*>(frame));
    }
}

// Keeps a copy of the picture in still_, gives it to the video callback, then passes the player's
// own data to the source. Dropped while the default picture stands in or when no source exists.
void tMediaHandle::onVideo(const playersdk::Bitmap& frame) {
    obs_func::obs_source_t* source = mediaSource();
    if (source == nullptr || defaultPicture_.load() || frame.data == nullptr) return;
    const int rawFormat = frame.format == playersdk::kBitmapRgba ? kRawBgra : kRawArgb;
    const int engineFormat =
        frame.format == playersdk::kBitmapRgba ? obs_func::kEngineFormatBGRA : obs_func::kEngineFormatRGBA;
    obs_func::CoreData* core = device_->core;
    {
        std::lock_guard<std::mutex> lock(core->video_callback_mutex);
        still_.width = static_cast<uint32_t>(frame.width);
        still_.height = static_cast<uint32_t>(frame.height);
        still_.linesize = static_cast<uint32_t>(frame.width * 4);
        still_.format = frame.format;
        still_.timestamp = static_cast<uint64_t>(frame.pts < 0 ? 0 : frame.pts);
        still_.pixels.assign(frame.data, frame.data + frame.size);
        // pts counts milliseconds and the position whole seconds: a pts of 2500 gives position 2
        // here and a source timestamp of 2,500,000,000 nanoseconds below. A negative pts leaves
        // the position as it was.
        if (frame.pts >= 0) position_.store(frame.pts / 1000);
        positionArg_ = static_cast<int32_t>(position_.load());
        if (core->video_callback != nullptr) {
            RawVideoFrame raw;
            raw.format = rawFormat;
            raw.width = frame.width;
            raw.height = frame.height;
            raw.kind = kFrameMedia;
            raw.size = frame.size;
            // The callback gets the stored copy, while the source is fed from frame.data, so what
            // a callback writes into it shows in repeated still frames but not in this frame's
            // output.
            raw.data = still_.pixels.data();
            core->video_callback(&raw, &positionArg_, core->video_param);
        }
    }
    obs_func::obs_source_frame out{};
    out.data[0] = const_cast<uint8_t*>(frame.data);
    out.linesize[0] = static_cast<uint32_t>(frame.width * 4);
    out.width = static_cast<uint32_t>(frame.width);
    out.height = static_cast<uint32_t>(frame.height);
    out.timestamp = static_cast<uint64_t>(frame.pts < 0 ? 0 : frame.pts) * 1'000'000ull;
    out.format = engineFormat;
    obs_func::obs_source_output_video(source, &out);
}

// Gives the block to the audio callback first and to the source second. Both see the same buffer,
// so samples a callback changes go into the output changed.
void tMediaHandle::onAudio(const playersdk::Samples& block) {
    obs_func::obs_source_t* source = mediaSource();
    if (source == nullptr || block.data == nullptr) return;
    // Accepts 1 to 10 channels and rates from 1 to 100000; other blocks are logged and dropped
    // before the callback or the source sees them.
    if (block.channels < 1 || block.channels > kMaxChannels || block.sampleRate < 1 || block.sampleRate > kMaxRate) {
        ONAIR_LOGW(LOG_BAD_AUDIO, block.channels, block.sampleRate, block.frames);
        return;
    }
    if (block.pts >= 0) position_.store(block.pts / 1000);
    obs_func::CoreData* core = device_->core;
    {
        std::lock_guard<std::mutex> lock(core->audio_callback_mutex);
        if (core->audio_callback != nullptr) {
            int32_t position = static_cast<int32_t>(position_.load());
            RawAudioBlock raw;
            raw.sampleRate = block.sampleRate;
            raw.channels = block.channels;
            raw.frames = block.frames;
            raw.format = kRawFormat16;
            raw.sourceKinds = kRawMediaKinds;
            raw.size = block.size;
            raw.data = const_cast<uint8_t*>(block.data);
            core->audio_callback(&raw, &position, core->audio_param);
        }
    }
    struct obs_source_audio out = {};
    out.data[0] = block.data;
    out.frames = static_cast<uint32_t>(block.frames);
    // libobs numbers its speaker layouts by channel count, for example 2 for stereo and 6 for 5.1,
    // so the count converts directly.
    out.speakers = static_cast<enum speaker_layout>(block.channels);
    out.format = AUDIO_FORMAT_16BIT;
    out.samples_per_sec = static_cast<uint32_t>(block.sampleRate);
    out.timestamp = static_cast<uint64_t>(block.pts < 0 ? 0 : block.pts) * 1'000'000ull;
    obs_func::obs_source_output_audio(source, &out);
}

bool tMediaHandle::mediaStandsStill() { return paused_.load() || defaultPicture_.load(); }

// Supplies the picture to repeat while the media stands still. It takes no lock, yet still_ is
// written under the core's video callback mutex, so the caller must hold that one. False before
// any picture has been stored.
bool tMediaHandle::mediaStillFrame(MediaStillFrame* frame) {
    if (frame == nullptr || still_.pixels.empty()) return false;
    if (defaultPicture_.load()) {
        ++frameCounter_;
        // The default picture has no clock of its own, so time is counted in frames: at rate 25
        // the 50th call gives 50 * 1000 / 25 = 2000 ms. A paused picture keeps its old timestamp.
        still_.timestamp = frameCounter_ * 1000 / static_cast<uint64_t>(pictureRate_ > 0 ? pictureRate_ : 25);
    }
    positionArg_ = static_cast<int32_t>(position_.load());
    *frame = still_;
    return true;
}

bool tMediaHandle::targetSize(uint32_t* width, uint32_t* height) {
    const struct video_output_info* info = video_.info();
    if (info == nullptr) return false;
    *width = info->width;
    *height = info->height;
    return true;
}

bool tMediaHandle::pauseMedia() {
    std::lock_guard<std::mutex> lock(mediaMutex_);
    if (player_ == nullptr) {
        ONAIR_LOGW(LOG_PAUSE_NO_PLAYER);
        return false;
    }
    // Set before the player is asked and kept whatever it answers, so the last picture counts as
    // standing from this moment.
    paused_.store(true);
    const int result = player_->Pause();
    ONAIR_LOGI(LOG_PAUSE, result);
    return result == 0;
}

bool tMediaHandle::resumeMedia() {
    std::lock_guard<std::mutex> lock(mediaMutex_);
    if (player_ == nullptr) {
        ONAIR_LOGW(LOG_RESUME_NO_PLAYER);
        return false;
    }
    paused_.store(false);
    const int result = player_->Play();
    ONAIR_LOGI(LOG_RESUME, result);
    return result == 0;
}

// Depends on the state last reported. seekMedia(30) while ready only stores 30 and returns true;
// the playing status then starts a task that calls this again after the delay, and the player
// really seeks. A later request while ready replaces the earlier one.
bool tMediaHandle::seekMedia(int seconds) {
    std::lock_guard<std::mutex> lock(mediaMutex_);
    if (player_ == nullptr) {
        ONAIR_LOGW(LOG_SEEK_NO_PLAYER);
        return false;
    }
    const int state = state_.load();
    if (state == kReady) {
        deferredSeek_ = seconds;
        ONAIR_LOGI(LOG_SEEK_LATER, seconds);
        return true;
    }
    if (state == kPlaying || state == kPaused) {
        const int64_t result = player_->Seek(seconds);
        ONAIR_LOGI(LOG_SEEK, seconds, static_cast<int>(result));
        return result >= 0;
    }
    ONAIR_LOGI(LOG_SEEK_NOT_DONE, seconds, state);
    return false;
}

// Empties player_ first, so requests arriving during the stop find no player and a pending restart
// gives up. The output devices stay open and still_ keeps its last picture; uninit clears both.
void tMediaHandle::stopMedia() {
    ONAIR_LOGI(LOG_STOP_START);
    defaultPicture_.store(false);
    std::unique_ptr<playersdk::PlayerSDK> player;
    {
        std::lock_guard<std::mutex> lock(mediaMutex_);
        player = std::move(player_);
    }
    if (player != nullptr) {
        // Stopping joins the player's thread, whose handlers take the media lock: not under it.
        player->Stop();
        // Handlers are removed only after the player's thread has been joined, so statuses sent
        // while stopping still reach onStatus.
        player->OnStatus(nullptr, nullptr);
        player->SetCallback(nullptr, nullptr, false, 0);
    }
    ONAIR_LOGI(LOG_STOP_FINISH);
}

bool tMediaHandle::setMediaVolume(float percent) {
    std::lock_guard<std::mutex> lock(mediaMutex_);
    if (player_ == nullptr) {
        ONAIR_LOGW(LOG_SET_VOL_NO_PLAYER);
        return false;
    }
    // The player takes a fraction: 50 percent becomes 0.5. Unlike pause and resume, any result of
    // 0 or more counts as success.
    const int result = player_->SetVolume(percent / 100.0f);
    ONAIR_LOGI(LOG_SET_VOL, result);
    return result >= 0;
}

int tMediaHandle::getMediaVolume() {
    std::lock_guard<std::mutex> lock(mediaMutex_);
    if (player_ == nullptr) {
        ONAIR_LOGW(LOG_GET_VOL_NO_PLAYER);
        return 0;
    }
    const int volume = static_cast<int>(player_->GetVolume());
    ONAIR_LOGI(LOG_GET_VOL, volume);
    return volume;
}

int tMediaHandle::getMediaBitrate() {
    std::lock_guard<std::mutex> lock(mediaMutex_);
    if (player_ == nullptr) {
        ONAIR_LOGW(LOG_BITRATE_NO_PLAYER);
        return 0;
    }
    const int bitrate = player_->GetBitrate();
    ONAIR_LOGI(LOG_BITRATE, bitrate);
    return bitrate;
}

void tMediaHandle::uninit(int kind) {
    (void)kind;
    ONAIR_LOGI(LOG_UNINIT_START);
    // First, so that no delayed seek or restart can touch the player while it is being taken down.
    cancelTasks();
    if (device_ != nullptr && device_->core != nullptr) {
        device_->core->video_run.store(false);
        // Wakes a video loop that is sleeping between frames, so that stopping the pipeline does
        // not wait out the sleep.
        obs_func::video_sleep_wake(device_->core);
    }
    if (pipeline_ != nullptr) pipeline_->stop();
    pipeline_.reset();
    // Joins the player's thread before the outputs are detached and closed, so no frame is still
    // on its way to them.
    stopMedia();
    if (device_ != nullptr && device_->core != nullptr) {
        obs_func::obs_source_t* source = mediaSource();
        if (source != nullptr) source->video_output = nullptr;
        obs_func::obs_source_set_audio_output(source, nullptr);
        device_->core->video = nullptr;
    }
    video_.close();
    audio_.close();
    if (device_ != nullptr && device_->core != nullptr) {
        device_->core->audio = nullptr;
        std::lock_guard<std::mutex> lock(device_->core->video_callback_mutex);
        still_ = MediaStillFrame{};
    }
    ONAIR_LOGI(LOG_UNINIT_FINISH);
}

// Size and rate come from the open output, but the bitrate from the profile.
std::optional<HandleVideoInfo> tMediaHandle::getVideoInfo() {
    const struct video_output_info* info = video_.info();
    if (info == nullptr || device_ == nullptr) {
        ONAIR_LOGW(LOG_VIDEO_INFO_NULL, kDeviceMedia);
        return std::nullopt;
    }
    HandleVideoInfo out;
    out.format = static_cast<uint32_t>(video_.outputFormat());
    out.fpsNum = info->fps_num;
    out.fpsDen = info->fps_den;
    out.width = info->width;
    out.height = info->height;
    out.bitrate = static_cast<uint32_t>(config_get_uint(device_->profile, kVideo, kVBitrate));
    ONAIR_LOGI(LOG_VIDEO_INFO, kDeviceMedia, info->width, info->height, info->fps_num, info->fps_den,
               static_cast<void*>(device_->context.get()), static_cast<void*>(mediaSource()));
    return out;
}

video_t* tMediaHandle::videoOutput() { return video_.output(); }

std::optional<HandleAudioInfo> tMediaHandle::getAudioInfo() {
    const struct audio_output_info* info = audio_.info();
    if (info == nullptr) return std::nullopt;
    HandleAudioInfo out;
    out.sampleRate = info->samples_per_sec;
    out.format = static_cast<uint32_t>(info->format);
    out.speakers = static_cast<uint32_t>(info->speakers);
    return out;
}

audio_t* tMediaHandle::audioOutput() { return audio_.output(); }

std::shared_ptr<audio_t> tMediaHandle::sharedAudioOutput() { return audio_.sharedOutput(); }

// Serves both faces of the handle: kCallbackAudio selects the audio slot, any other type the video
// slot. Fails before init has stored a device.
bool tMediaHandle::setCallback(const AVHandleCallback& callback) {
    obs_func::CoreData* core = device_ != nullptr ? device_->core : nullptr;
    const bool audio = callback.type == kCallbackAudio;
    if (core == nullptr) {
        if (audio) {
            ONAIR_LOGW(LOG_AUDIO_CB_FAIL, static_cast<void*>(device_), static_cast<void*>(core), callback.type);
        } else {
            ONAIR_LOGW(LOG_VIDEO_CB_FAIL, static_cast<void*>(device_), static_cast<void*>(core), callback.type);
        }
        return false;
    }
    if (audio) {
        // onAudio holds this lock while it calls out, so once the swap is done the old function is
        // no longer running from there. For the same reason a callback must not set callbacks of
        // its own kind.
        std::lock_guard<std::mutex> lock(core->audio_callback_mutex);
        core->audio_callback = callback.callback;
        core->audio_param = callback.userData;
        ONAIR_LOGI(LOG_AUDIO_CB_OK, callback.type);
        return true;
    }
    std::lock_guard<std::mutex> lock(core->video_callback_mutex);
    core->video_callback = callback.callback;
    core->video_param = callback.userData;
    ONAIR_LOGI(LOG_VIDEO_CB_OK, callback.type);
    return true;
}

bool tMediaHandle::setPretreatmentCallback(const AVHandleCallback& callback) {
    (void)callback;
    return false;
}

// Works through the video output alone. Without one, neither the output nor the profile is
// changed.
void tMediaHandle::setEncrypt(bool encrypt) {
    ONAIR_LOGI(LOG_ENCRYPT);
    video_t* video = video_.output();
    if (video == nullptr || device_ == nullptr) {
        ONAIR_LOGI(LOG_ENCRYPT_FAIL);
        return;
    }
    video_output_set_encrypt(video, encrypt);
    if (device_->profile != nullptr) config_set_bool(device_->profile, kOutput, kIsEncrypt, encrypt);
    ONAIR_LOGI(LOG_ENCRYPT_OK);
}

}  // namespace avmanager
