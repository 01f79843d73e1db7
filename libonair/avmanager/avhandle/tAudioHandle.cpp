// The microphone and speaker handle: the shared audio output, the mix and its delivery, the microphone's processing,
// volume, mute and loopback, and the render thread.
#include "avmanager/avhandle/tAudioHandle.h"

#include <util/platform.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "avmanager/Source.h"
#include "avmanager/avhandle/AudioOutputSettings.h"
#include "common/CoreContext.h"
#include "common/ObsAudioMix.h"
#include "player/AudioRenderer.h"
#include "util/OnairLog.h"

// Format strings for the log calls below. The arguments at each call must match the specifiers in
// number and type; the mix timestamp, for one, is cast to unsigned long long for %llu.
#define LOG_INIT_START "start audio init handle. ->type:%d"
#define LOG_ALREADY_INIT "already init handle."
#define LOG_OPEN_OUTPUT_FAIL "open audio output fail. ->type:%d"
#define LOG_SQE_FAIL_1 "open cpve sqe fail. #1"
#define LOG_SQE_FAIL_2 "open cpve sqe fail. #2"
#define LOG_INIT_SUCCESS "audio handle init success. ->type:%d"
#define LOG_RESAMPLE_FAIL "Warn! resample mic fail, there are not audio data output!!!"
#define LOG_SQE_PROCESS_FAIL "Warn! seq audio fail, there are not audio data output!!!"
#define LOG_LOST_MIX "Lost to mix audio. #audio_ts:%llu"
#define LOG_RENDER_ENTER "Enter cpve audio render thread."
#define LOG_RENDER_EXIT "Exit cpve audio render thread."
#define LOG_RENDER_INIT_OK "Cpve init audio render success!"
#define LOG_RENDER_INIT_FAIL "Cpve init audio render fail!"
#define LOG_RENDER_CREATE_FAIL "create playersdk::AudioRenderer exception '%s'"
#define LOG_SET_VOL "set mic vol:%d"
#define LOG_GET_VOL "get mic vol:%d"
#define LOG_MUTE "mute mic. enable:%d, vol:%d"
#define LOG_LOOPBACK "loopback mic. loop:%d"
#define LOG_UNINIT_START "start audio unit handle. ->type:%d"
#define LOG_CLOSE_OUTPUT "close audio output."
#define LOG_UNINIT_FINISH "audio handle unit finish. ->type:%d"
#define LOG_AUDIO_INFO "get audio info - format:%d, speakers:%d, samples_r:%d"
#define LOG_AUDIO_INFO_NULL "get audio info - nullptr !!!"
#define LOG_SET_CB_OK "audio handle set cb success. #type:%d"
#define LOG_SET_CB_FAIL "audio handle set cb fail. #device:%p,core:%p,type:%d"
#define LOG_ENCRYPT "invoke audio handle encrypt"
#define LOG_ENCRYPT_OK "audio set encryp success."
#define LOG_ENCRYPT_FAIL "audio set encryp fail."

namespace avmanager {

namespace {

constexpr char kOutput[] = "Output";
constexpr char kIsEncrypt[] = "is_encrypt";
constexpr char kMediaName[] = "media";
constexpr char kMicInput[] = "wasapi_input_capture";
constexpr char kWaveInput[] = "waveaudio_input_capture";
constexpr char kSpeakerOutput[] = "wasapi_output_capture";
constexpr char kMediaSource[] = "ffmpeg_source";
constexpr uint32_t kMicRate = 48000;
constexpr uint32_t kDeliveryRate = 44100;
constexpr int kDeliveryFormat = 3;       // 32-bit integer, interleaved
constexpr int kSilenceAfterBlocks = 24;  // about half a second of 1024-frame blocks at 44.1-48 kHz
// Room for 512 mono 16-bit samples, the most processNear may write for one captured block.
constexpr size_t kNearOutBytes = 1024;
constexpr size_t kFarInBytes = 320;
constexpr size_t kFarOutBytes = 4096;
// The delivery kinds are bits, so a microphone and a speaker together give 1 | 2 = 3. Media is
// reported alone as 4, which lets Deliver rule it out with a single mask.
constexpr int kDeliveryMic = 1;
constexpr int kDeliverySpeaker = 2;
constexpr int kDeliveryMedia = 4;

// What the shared audio output mixes: the core data of the open microphone/speaker context, or none once the last of
// them closed while a push still holds the output, which then carries silence. The mix runs under the lock, so a
// context's core data is never freed during its mix.
struct MixTarget {
    // Taken after the SharedAudio lock when a device opens or closes, and before the core's own
    // locks during a mix. Keep that order.
    std::mutex mutex;
    obs_func::CoreData* core = nullptr;
};

// The process-wide audio state of the microphone and speaker handles. A push holds the shared output while it runs;
// after the last device closed the output lingers until the push lets go, and a device opened meanwhile takes it back.
struct SharedAudio {
    std::mutex mutex;
    // At most one record per kind: init refuses a second device of a kind that is already here.
    std::map<int, AVDeviceEntry*> devices;  // kind to record
    AudioOutputSettings output;
    // Weak, so it does not prolong the output's life: lock() gives the output back only while
    // somebody else still holds it.
    std::weak_ptr<audio_t> lingering;
    // Its address is the mix parameter handed to the output, so it has to stay valid for as long
    // as an output can still call SharedMix.
    MixTarget target;
};

SharedAudio& Shared() {
    static SharedAudio* shared = new SharedAudio;  // lives past the handles' static users
    return *shared;
}

// The delivery step's resampler, kept in the context's core data.
struct DeliveryResampler {
    audio_resampler_t* resampler = nullptr;
    // The input format the resampler was made for, compared with each block's to decide whether it
    // can be reused.
    struct resample_info from {};
    ~DeliveryResampler() {
        if (resampler != nullptr) audio_resampler_destroy(resampler);
    }
};

obs_func::obs_source_t* SourceOf(AVDeviceEntry* device) {
    return device != nullptr && device->source != nullptr ? device->source->obsSource() : nullptr;
}

// Clamps the mixed block, converts it to 44.1 kHz stereo 32-bit and calls the context's audio
// callback with it. The callback lock is held throughout, so setCallback waits for a running
// callback, and a callback that calls setCallback for the same context would deadlock.
void Deliver(obs_func::CoreData* core, struct audio_output_data* mixes, size_t channels, uint32_t rate) {
    std::lock_guard<std::mutex> lock(core->audio_callback_mutex);
    if (core->audio_callback == nullptr) return;
    const int kinds = tAudioHandle::DeliveryKinds(core);
    // With a media source present DeliveryKinds returns 4, and 4 & 3 is 0, so such a context gets
    // no delivery.
    if ((kinds & (kDeliveryMic | kDeliverySpeaker)) == 0) return;
    for (size_t ch = 0; ch < channels && ch < MAX_AUDIO_CHANNELS; ++ch) {
        float* plane = mixes[0].data[ch];
        if (plane == nullptr) continue;
        // Mixed sources can add up beyond full scale, which a 32-bit integer sample cannot hold.
        // The clamp works in place, so the audio output receives the clamped samples too.
        for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; ++i) plane[i] = std::clamp(plane[i], -1.0f, 1.0f);
    }
    const struct resample_info from = {rate, AUDIO_FORMAT_FLOAT_PLANAR,
                                       channels == 1 ? SPEAKERS_MONO : SPEAKERS_STEREO};
    auto* state = static_cast<DeliveryResampler*>(core->delivery_resampler.get());
    // The resampler is kept from block to block because it carries filter state across their
    // borders. It is rebuilt only when the rate or the speaker layout changes; the sample format
    // is the same for every block and needs no test.
    if (state == nullptr || state->from.samples_per_sec != from.samples_per_sec ||
        state->from.speakers != from.speakers) {
        auto made = std::make_shared<DeliveryResampler>();
        const struct resample_info to = {kDeliveryRate, AUDIO_FORMAT_32BIT, SPEAKERS_STEREO};
        made->resampler = audio_resampler_create(&to, &from);
        made->from = from;
        if (made->resampler == nullptr) return;
        // Stored only once creation succeeded, so a failure leaves the previous state in place.
        // The core data now owns the object, which keeps the raw pointer taken next valid.
        core->delivery_resampler = made;
        state = made.get();
    }
    const uint8_t* input[MAX_AV_PLANES] = {};
    for (size_t ch = 0; ch < channels && ch < MAX_AV_PLANES; ++ch)
        input[ch] = reinterpret_cast<const uint8_t*>(mixes[0].data[ch]);
    uint8_t* output[MAX_AV_PLANES] = {};
    uint32_t frames = 0;
    uint64_t offset = 0;
    // The frame count changes with the rate: 1024 frames at 48000 Hz become about 940 at 44100 Hz.
    // The output planes belong to the resampler.
    if (!audio_resampler_resample(state->resampler, output, &frames, &offset, input, AUDIO_OUTPUT_FRAMES)) return;
    RawAudioBlock block;
    block.sampleRate = static_cast<int32_t>(kDeliveryRate);
    block.channels = 2;
    block.frames = static_cast<int32_t>(frames);
    block.format = kDeliveryFormat;
    block.sourceKinds = kinds;
    // Two channels of four bytes make 8 bytes a frame, so 940 frames are 7520 bytes.
    block.size = static_cast<int32_t>(frames * 8);
    // Points into the resampler's buffer, which the next block overwrites: a callback that needs
    // the samples later must copy them.
    block.data = output[0];
    core->audio_callback(&block, nullptr, core->audio_param);
}

}  // namespace

tAudioHandle::tAudioHandle() = default;

// The render thread works on this object's members and must be joined before they go. The capture
// callback and the shared record are not undone here; that is uninit's part and has to come first.
tAudioHandle::~tAudioHandle() {
    stopRenderThread();
    if (micResampler_ != nullptr) audio_resampler_destroy(micResampler_);
}

// Registers the device under its kind, opening the shared output if none is open, then prepares
// the microphone or speaker capture. The capture callback is added last, when everything it uses
// exists. If an SQE step fails the device is already registered, and uninit takes it out again.
bool tAudioHandle::init(AVDeviceEntry* device) {
    const int kind = device != nullptr ? device->kind : -1;
    ONAIR_LOGI(LOG_INIT_START, kind);
    if (device == nullptr || device->core == nullptr) {
        ONAIR_LOGE(LOG_OPEN_OUTPUT_FAIL, kind);
        return false;
    }
    SharedAudio& shared = Shared();
    {
        std::lock_guard<std::mutex> sharedLock(shared.mutex);
        if (shared.devices.count(kind) != 0) {
            ONAIR_LOGW(LOG_ALREADY_INIT);
            return false;
        }
        // An output without consumers is not "active" in libobs's sense, yet it is open: test for the output itself.
        if (shared.output.output() == nullptr) {
            // A push still holds the output of the last closed device. Taking that one back keeps
            // the push and the new device on the same output instead of opening a second one
            // beside it.
            if (std::shared_ptr<audio_t> held = shared.lingering.lock()) {
                shared.output.adopt(std::move(held), device->profile);
            } else if (!shared.output.openWith(&shared.target, device->profile, &tAudioHandle::SharedMix)) {
                shared.output.close();
                ONAIR_LOGE(LOG_OPEN_OUTPUT_FAIL, kind);
                return false;
            }
        }
        shared.lingering.reset();
        // Set before the core becomes the mix target, because Mix gives up on a core without an
        // audio output.
        device->core->audio = shared.output.output();
        {
            std::lock_guard<std::mutex> mixLock(shared.target.mutex);
            // The device opened last decides which core is mixed.
            shared.target.core = device->core;
        }
        obs_func::obs_source_set_audio_output(SourceOf(device), shared.output.output());
        shared.devices[kind] = device;
    }
    kind_ = kind;
    device_ = device;
    obs_func::obs_source_t* source = SourceOf(device);
    if (kind == kDeviceMicrophone) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (sqe_ == nullptr) sqe_ = std::make_unique<SqeContext>();
            if (!sqe_->initialise()) {
                ONAIR_LOGE(LOG_SQE_FAIL_1);
                return false;
            }
            if (!sqe_->open()) {
                ONAIR_LOGE(LOG_SQE_FAIL_2);
                return false;
            }
        }
        fader_.attach(source);
        // Remembers the fader's position as a percentage, 0.5 as 50, so that muteMic has a level
        // to return to before any setMicVolume call.
        micVolume_ = static_cast<int>(fader_.deflection() * 100.0f);
        // Without the handle lock: the source calls MicCapture under its callback lock, and MicCapture takes the
        // handle lock.
        obs_func::obs_source_add_audio_capture_callback(source, &tAudioHandle::MicCapture, this);
    } else if (kind == kDeviceSpeaker) {
        obs_func::obs_source_add_audio_capture_callback(source, &tAudioHandle::SpeakerCapture, this);
    }
    ONAIR_LOGI(LOG_INIT_SUCCESS, kind);
    initialised_.store(true);
    return true;
}

// Undoes init in an order that matters: block new render work, remove the capture callback, join
// the render thread, free what both used, and only then give up the shared record and perhaps the
// output.
void tAudioHandle::uninit(int kind) {
    ONAIR_LOGI(LOG_UNINIT_START, kind);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared under the handle lock, which queueBlock's callers hold: a block is either queued
        // before this point or refused, so no render thread can be started after the join below.
        initialised_.store(false);
    }
    AVDeviceEntry* device = device_;
    obs_func::obs_source_t* source = SourceOf(device);
    if (kind == kDeviceMicrophone) {
        // Comes before the microphone resampler is freed, since micCapture uses that without a
        // lock. The handle lock is not held, for the same lock-order reason as in init.
        obs_func::obs_source_remove_audio_capture_callback(source, &tAudioHandle::MicCapture, this);
        // Must run without the handle lock: the render loop takes that lock, and joining while
        // holding it could wait forever.
        stopRenderThread();
        // The render thread uses the renderer without a lock, so it may go only after the join.
        renderer_.reset();
        rendererReady_ = false;
        fader_.detach();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (sqe_ != nullptr) {
                sqe_->close();
                sqe_->markClosed();
            }
            sqe_.reset();
            queue_.clear();
        }
        if (micResampler_ != nullptr) audio_resampler_destroy(micResampler_);
        micResampler_ = nullptr;
    } else if (kind == kDeviceSpeaker) {
        obs_func::obs_source_remove_audio_capture_callback(source, &tAudioHandle::SpeakerCapture, this);
    }
    SharedAudio& shared = Shared();
    std::lock_guard<std::mutex> sharedLock(shared.mutex);
    auto it = shared.devices.find(kind);
    // A handle whose init was refused as a duplicate must not remove the record of the device that
    // holds the kind, hence the comparison with its own device.
    if (it != shared.devices.end() && it->second == device) {
        obs_func::obs_source_set_audio_output(source, nullptr);
        // The record is erased further down, so a size of 1 means that this device is the last
        // one.
        if (shared.devices.size() == 1) {
            {
                // The context's core data goes with the device: from now on the output mixes silence.
                std::lock_guard<std::mutex> mixLock(shared.target.mutex);
                // SharedMix holds this lock for a whole mix, so taking it also waits until a
                // running mix is done with the core.
                shared.target.core = nullptr;
            }
            // The weak reference has to be taken before close, while the output is still at hand.
            shared.lingering = shared.output.sharedOutput();
            shared.output.close();
            if (device != nullptr && device->core != nullptr) device->core->audio = nullptr;
            ONAIR_LOGI(LOG_CLOSE_OUTPUT);
        }
        shared.devices.erase(it);
    }
    ONAIR_LOGI(LOG_UNINIT_FINISH, kind);
}

// Produces one block for the audio output: collects the sources, renders them, extends the
// buffering if one lags, mixes the roots, delivers the result and discards the consumed sound.
// True means the block counts as given, even when it is silence; false means there is nothing for
// this window.
bool tAudioHandle::Mix(void* param, uint64_t startTs, uint64_t endTs, uint64_t* newTs, uint32_t mixers,
                       struct audio_output_data* mixes) {
    (void)mixers;
    auto* core = static_cast<obs_func::CoreData*>(param);
    if (newTs != nullptr) *newTs = startTs;
    if (core == nullptr || core->owner == nullptr || core->audio == nullptr) return false;
    const struct audio_output_info* info = audio_output_get_info(core->audio);
    if (info == nullptr) return false;
    const size_t channels = get_audio_channels(info->speakers);
    const uint32_t rate = info->samples_per_sec;
    obs_func::audio_ts_info ts{startTs, endTs};

    core->audio_render_order.clear();
    core->audio_roots.clear();
    // One window goes in here and one comes out near the end of the pass, so a pass by itself
    // leaves the queue's length unchanged.
    core->buffered_timestamps.emplace_back(startTs, endTs);
    for (uint32_t channel = 0; channel < obs_func::kMaxChannels; ++channel) {
        std::lock_guard<std::mutex> lock(core->main_view.channels_mutex);
        obs_func::obs_source_t* source = core->main_view.channels[channel];
        if (source == nullptr) continue;
        obs_func::push_audio_tree(core, source);
        if (std::find(core->audio_render_order.begin(), core->audio_render_order.end(), source) ==
            core->audio_render_order.end())
            continue;  // going away
        core->audio_roots.push_back(source);
        // Happens once per context: the first root, in channel order, whose source has delivered
        // audio is marked, and the flag on the core stops later ones from being marked.
        if (!core->first_media_audio.load() && source->audio_delivered.load()) {
            source->first_media_root.store(true);
            core->first_media_audio.store(true);
        }
    }
    {
        // Audio sources that no channel leads to are added as well, so their sound is rendered and
        // discarded along with the rest. They are not roots and do not enter the mix on their own.
        std::lock_guard<std::recursive_mutex> lock(core->audio_sources_mutex);
        for (obs_func::obs_source* source = core->first_audio_source; source != nullptr;
             source = source->next_audio_source)
            obs_func::push_audio_tree(core, source);
    }
    for (obs_func::obs_source* source : core->audio_render_order)
        obs_func::obs_source_audio_render(source, channels, AUDIO_OUTPUT_FRAMES);
    uint64_t minTs = 0;
    if (obs_func::obs_audio_calc_min_ts(core, startTs, &minTs) &&
        obs_func::audio_sources_lag(core, AUDIO_OUTPUT_FRAMES))
        obs_func::add_audio_buffering(core, rate, &ts, minTs, kMediaName);

    bool any = false;
    // Decided once, before the counter is lowered below: with 3 wait ticks the passes that see 3,
    // 2 and 1 skip the mix, and the one that sees 0 mixes again.
    const bool mixing = core->buffering_wait_ticks == 0;
    if (mixing) {
        for (obs_func::obs_source* root : core->audio_roots) {
            if (root->audio_removed) continue;
            bool mixed = false;
            {
                // Held over both the check and the mix, so the rendered block cannot be replaced
                // between them by code that takes the same lock.
                std::lock_guard<std::mutex> lock(root->audio_mix_mutex);
                if (root->audio_has_render) {
                    mixed = obs_func::obs_audio_mix_audio(mixes, root, channels, rate, &ts);
                } else {
                    ONAIR_LOGW(LOG_LOST_MIX, static_cast<unsigned long long>(root->audio_mix_ts));
                }
                // The first media root's own block rides along as the third plane; outputs of up to two channels
                // never read it.
                if (root->name == kMediaName && mixed && root->first_media_root.load() && channels <= 2) {
                    // A borrowed pointer into the source's render buffer, not a copy. With more
                    // than two channels, planes 2 and 3 carry real channels, which is why the
                    // condition rules that out.
                    mixes[0].data[2] = root->audio_render_buf[0].data();
                    mixes[0].data[3] = nullptr;
                }
            }
            any = any || mixed;
        }
    }
    // Called whether or not a root was mixed, so the callback keeps its steady run of blocks
    // through gaps and buffering.
    Deliver(core, mixes, channels, rate);
    for (obs_func::obs_source* source : core->audio_render_order)
        obs_func::discard_audio(core, source, channels, rate, &ts);
    // Last use of the sources collected for this pass; code that needs the render order or the
    // roots belongs above this line.
    obs_func::release_audio_sources(core);
    if (!core->buffered_timestamps.empty()) core->buffered_timestamps.pop_front();
    if (core->buffering_wait_ticks > 0) core->buffering_wait_ticks--;
    // A dropped block is silenced but still counts as given. The test sits after the discard so
    // the sources move on in time all the same; the audio callback has already received the block
    // with its sound.
    if (audio_output_get_drop_frame(core->audio)) {
        for (size_t ch = 0; ch < channels && ch < MAX_AUDIO_CHANNELS; ++ch) {
            if (mixes[0].data[ch] != nullptr) std::memset(mixes[0].data[ch], 0, AUDIO_OUTPUT_FRAMES * sizeof(float));
        }
        return true;
    }
    // Once the context's sound began, a source that stopped giving sound (a paused or ended media file) gets silence
    // from the half second on: an output given nothing would hold a push's video back. A shorter gap is a source
    // running late, and its sound is still on the way.
    if (any || !mixing) {
        core->blocks_without_sound = 0;
        return any;
    }
    // Before the context's first sound there is no stream to keep going, so nothing is given and
    // the count does not start.
    if (!core->first_media_audio.load()) return false;
    // Blocks 1 to 24 without sound return false and the 25th is the first given as silence: 24 x
    // 1024 frames are 512 ms at 48 kHz. A single mixed block sets the count back to 0.
    return ++core->blocks_without_sound > kSilenceAfterBlocks;
}

// Holds the target lock for the entire mix, delivery callback included. Closing the last device
// therefore waits for it, and a callback must not open or close a device itself.
bool tAudioHandle::SharedMix(void* param, uint64_t startTs, uint64_t endTs, uint64_t* newTs, uint32_t mixers,
                             struct audio_output_data* mixes) {
    auto* target = static_cast<MixTarget*>(param);
    if (newTs != nullptr) *newTs = startTs;
    std::lock_guard<std::mutex> lock(target->mutex);
    if (target->core == nullptr) return true;  // silence for a push that outlived its devices
    return Mix(target->core, startTs, endTs, newTs, mixers, mixes);
}

// Looks through the context's sources by their type id. Microphone and speaker bits add up, but
// one media source decides the result wherever it stands in the list. Deliver calls this with the
// callback lock held, so code holding the sources lock must not wait for the callback lock.
int tAudioHandle::DeliveryKinds(obs_func::CoreData* core) {
    if (core == nullptr) return 0;
    int kinds = 0;
    std::lock_guard<std::recursive_mutex> lock(core->sources_mutex);
    for (obs_func::obs_source* source = core->first_source; source != nullptr; source = source->next) {
        const char* id = obs_func::obs_source_get_id(source);
        if (id == nullptr) continue;
        if (std::strcmp(id, kMicInput) == 0 || std::strcmp(id, kWaveInput) == 0) kinds |= kDeliveryMic;
        if (std::strcmp(id, kSpeakerOutput) == 0) kinds |= kDeliverySpeaker;
        if (std::strcmp(id, kMediaSource) == 0) return kDeliveryMedia;
    }
    return kinds;
}

// The parameter is the handle that init registered; uninit must pass the same function and
// parameter to remove it.
void tAudioHandle::MicCapture(void* param, obs_func::obs_source_t* source, const struct obs_source_audio* audio,
                              bool muted) {
    (void)muted;
    static_cast<tAudioHandle*>(param)->micCapture(source, audio);
}

void tAudioHandle::SpeakerCapture(void* param, obs_func::obs_source_t* source, const struct obs_source_audio* audio,
                                  bool muted) {
    (void)param;
    (void)muted;
    // Speaker sound goes back to its source as captured, without the resampling and processing the
    // microphone gets.
    obs_func::obs_source_output_audio(source, audio);
}

// Turns a captured block into 48 kHz mono 16-bit, runs it through the near-end processing and
// feeds the result back to the source as its audio. With loopback on, the same bytes are also
// queued for the render thread.
void tAudioHandle::micCapture(obs_func::obs_source_t* source, const struct obs_source_audio* audio) {
    if (source == nullptr || audio == nullptr || source->kind_index != kSourceMicrophone) return;
    // Made from the first block's rate and speaker layout and kept until uninit, so filter state
    // carries over between blocks.
    if (micResampler_ == nullptr) {
        const struct resample_info from = {audio->samples_per_sec, AUDIO_FORMAT_32BIT, audio->speakers};
        const struct resample_info to = {kMicRate, AUDIO_FORMAT_16BIT, SPEAKERS_MONO};
        micResampler_ = audio_resampler_create(&to, &from);
    }
    uint8_t* resampled[MAX_AV_PLANES] = {};
    uint32_t frames = 0;
    uint64_t offset = 0;
    if (micResampler_ == nullptr ||
        !audio_resampler_resample(micResampler_, resampled, &frames, &offset, audio->data, audio->frames)) {
        ONAIR_LOGW(LOG_RESAMPLE_FAIL);
        return;
    }
    uint8_t processed[kNearOutBytes];
    // Goes in as the buffer's capacity and comes back as the number of bytes produced.
    size_t bytes = sizeof(processed);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Two bytes per mono sample: 480 frames are passed as 960 bytes. The handle lock keeps the
        // processing context from being closed meanwhile.
        if (sqe_ == nullptr || !sqe_->processNear(resampled[0], size_t{frames} * 2, processed, &bytes)) {
            ONAIR_LOGW(LOG_SQE_PROCESS_FAIL);
            return;
        }
        if (loopback_.load() && bytes > 0)
            queueBlock(static_cast<int>(speechkit::SpeechKit::kProcessRate), 1, processed, bytes);
    }
    // Success with no bytes means this block yielded no output. Unlike a failure it is not logged,
    // and nothing goes to the source.
    if (bytes == 0) return;
    struct obs_source_audio out = {};
    out.data[0] = processed;
    out.frames = static_cast<uint32_t>(bytes / 2);
    out.speakers = SPEAKERS_MONO;
    out.format = AUDIO_FORMAT_16BIT;
    out.samples_per_sec = speechkit::SpeechKit::kProcessRate;
    // The time of output, not the captured block's own timestamp.
    out.timestamp = os_gettime_ns();
    obs_func::obs_source_output_audio(source, &out);
}

// Under the handle lock.
void tAudioHandle::queueBlock(int sampleRate, int channels, const uint8_t* samples, size_t bytes) {
    // The initialised flag is what makes uninit final: once it is cleared, no block can start the
    // render thread again.
    if (sqe_ == nullptr || !initialised_.load() || samples == nullptr || bytes == 0) return;
    if (!renderRunning_.load()) {
        // A thread that has ended stays joinable until it is joined, and assigning over a joinable
        // std::thread terminates the process.
        if (renderThread_.joinable()) renderThread_.join();
        // Set before the thread starts, because its loop ends at once if it finds the flag
        // cleared.
        renderRunning_.store(true);
        renderThread_ = std::thread(&tAudioHandle::renderThread, this);
    }
    RenderBlock block;
    block.sampleRate = sampleRate;
    block.channels = channels;
    // A copy, since the caller's samples may lie on its stack, as micCapture's do.
    block.samples.assign(samples, samples + bytes);
    // The queue is bounded by dropping the oldest blocks, so a slow renderer loses sound rather
    // than falling ever further behind.
    queue_.push_back(std::move(block));
    while (queue_.size() > kMaxQueuedBlocks) queue_.pop_front();
    renderWake_.Post();
}

// Returns 0 even when queueBlock refuses the block, so the result does not tell whether it will be
// played.
int tAudioHandle::renderAudio(int sampleRate, int channels, const uint8_t* samples, size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    queueBlock(sampleRate, channels, samples, bytes);
    return 0;
}

size_t tAudioHandle::queuedBlocks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

// Takes one block at a time through the far-end processing to the renderer. The handle lock is
// taken twice for short spells and never during Push or Play, so playback does not hold up the
// capture callback.
void tAudioHandle::renderThread() {
    ONAIR_LOGI(LOG_RENDER_ENTER);
    while (renderRunning_.load()) {
        RenderBlock block;
        bool have = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!queue_.empty()) {
                block = std::move(queue_.front());
                queue_.pop_front();
                have = true;
            }
        }
        if (!have) {
            // The wait is limited, so the loop looks at the running flag again even if no post
            // arrives.
            renderWake_.WaitFor(kRenderWaitMs);
            continue;
        }
        uint8_t out[kFarOutBytes];
        size_t outBytes = sizeof(out);
        uint32_t rate = kMicRate;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const size_t in = std::min(block.samples.size(), kFarInBytes);
            if (sqe_ == nullptr || !sqe_->processFar(block.samples.data(), in, out, &outBytes, &rate)) continue;
        }
        // The processed far end is mono whatever the block carried.
        const int channels = 1;
        // Tried once, with the rate and size of the first processed block; 960 bytes, for example,
        // give 480 frames. If it fails, later blocks still pass through the far-end processing but
        // are not played.
        if (!rendererTried_) {
            rendererTried_ = true;
            try {
                renderer_ = std::make_unique<playersdk::AudioRenderer>();
            } catch (const std::exception& e) {
                ONAIR_LOGE(LOG_RENDER_CREATE_FAIL, e.what());
            }
            if (renderer_ != nullptr && renderer_->Init(channels, rate, playersdk::kSampleS16,
                                                        static_cast<unsigned>(outBytes / 2), nullptr) == 0) {
                rendererReady_ = true;
                ONAIR_LOGI(LOG_RENDER_INIT_OK);
            } else {
                ONAIR_LOGE(LOG_RENDER_INIT_FAIL);
            }
        }
        if (!rendererReady_) continue;
        playersdk::Samples samples;
        samples.data = out;
        samples.size = static_cast<int32_t>(outBytes);
        samples.format = playersdk::kSampleS16;
        samples.sampleRate = static_cast<int32_t>(rate);
        samples.channels = channels;
        samples.frames = static_cast<int32_t>(outBytes / 2);
        renderer_->Push(&samples);
        renderer_->Play();
    }
    ONAIR_LOGI(LOG_RENDER_EXIT);
}

// The flag is cleared before the post, so the woken thread finds it cleared and leaves its loop.
// Callers must not hold the handle lock.
void tAudioHandle::stopRenderThread() {
    renderRunning_.store(false);
    renderWake_.Post();
    if (renderThread_.joinable()) renderThread_.join();
}

// Asks the shared records rather than a local flag, so it turns false once uninit has removed this
// handle's device.
bool tAudioHandle::micOpen() const {
    if (kind_ != kDeviceMicrophone) return false;
    SharedAudio& shared = Shared();
    std::lock_guard<std::mutex> lock(shared.mutex);
    auto it = shared.devices.find(kDeviceMicrophone);
    return it != shared.devices.end() && it->second == device_;
}

bool tAudioHandle::setMicVolume(int volume) {
    if (!micOpen()) return false;
    ONAIR_LOGI(LOG_SET_VOL, volume);
    if (!fader_.setDeflection(static_cast<float>(volume) * 0.01f)) return false;
    // Stored only after the fader accepted the value, so a refused volume does not become the
    // level that unmuting restores.
    micVolume_ = volume;
    return true;
}

int tAudioHandle::getMicVolume() {
    if (!micOpen()) return 0;
    // The small addition makes up for float rounding before the cut to an integer: 56.99999 reads
    // as 57, not 56.
    const int volume = static_cast<int>(fader_.deflection() * 100.0f + 0.0001f);
    ONAIR_LOGI(LOG_GET_VOL, volume);
    return volume;
}

bool tAudioHandle::muteMic(bool mute) {
    if (!micOpen()) return false;
    ONAIR_LOGI(LOG_MUTE, mute ? 1 : 0, micVolume_);
    return fader_.setDeflection(mute ? 0.0f : static_cast<float>(micVolume_) * 0.01f);
}

bool tAudioHandle::loopbackMic(bool loopback) {
    if (!micOpen()) return false;
    // Takes effect with the next captured block; blocks already queued are still played.
    loopback_.store(loopback);
    ONAIR_LOGI(LOG_LOOPBACK, loopback ? 1 : 0);
    return true;
}

std::optional<HandleAudioInfo> tAudioHandle::getAudioInfo() {
    SharedAudio& shared = Shared();
    std::lock_guard<std::mutex> lock(shared.mutex);
    // The information belongs to the output, so it is read and copied under the lock that closing
    // a device also takes.
    const struct audio_output_info* info = shared.output.info();
    if (info == nullptr) {
        ONAIR_LOGW(LOG_AUDIO_INFO_NULL);
        return std::nullopt;
    }
    HandleAudioInfo out;
    out.sampleRate = info->samples_per_sec;
    out.format = static_cast<uint32_t>(info->format);
    out.speakers = static_cast<uint32_t>(info->speakers);
    ONAIR_LOGW(LOG_AUDIO_INFO, info->format, info->speakers, info->samples_per_sec);
    return out;
}

// A plain pointer that does not keep the output open: it may be used only while a device is known
// to stay open. A longer user takes sharedAudioOutput instead.
audio_t* tAudioHandle::audioOutput() {
    SharedAudio& shared = Shared();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.output.output();
}

std::shared_ptr<audio_t> tAudioHandle::sharedAudioOutput() {
    SharedAudio& shared = Shared();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.output.sharedOutput();
}

// Finds the device by the callback's kind, which need not be this handle's own. The callback is
// kept in the device's core data, so a later call for the same core replaces it, and a null
// callback ends the delivery.
bool tAudioHandle::setCallback(const AVHandleCallback& callback) {
    SharedAudio& shared = Shared();
    AVDeviceEntry* device = nullptr;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        auto it = shared.devices.find(callback.deviceKind);
        if (it != shared.devices.end()) device = it->second;
    }
    obs_func::CoreData* core = device != nullptr ? device->core : nullptr;
    if (core == nullptr) {
        ONAIR_LOGW(LOG_SET_CB_FAIL, static_cast<void*>(device), static_cast<void*>(core), callback.deviceKind);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(core->audio_callback_mutex);
        core->audio_callback = callback.callback;
        core->audio_param = callback.userData;
    }
    ONAIR_LOGI(LOG_SET_CB_OK, callback.deviceKind);
    return true;
}

// Writes the setting into the profile of each open device. With no device open nothing is stored,
// and a device opened later does not pick the value up from here.
void tAudioHandle::setEncrypt(bool encrypt) {
    ONAIR_LOGI(LOG_ENCRYPT);
    SharedAudio& shared = Shared();
    std::lock_guard<std::mutex> lock(shared.mutex);
    for (const auto& entry : shared.devices) {
        if (entry.second->profile != nullptr) config_set_bool(entry.second->profile, kOutput, kIsEncrypt, encrypt);
    }
    if (shared.devices.empty()) {
        ONAIR_LOGI(LOG_ENCRYPT_FAIL);
    } else {
        ONAIR_LOGI(LOG_ENCRYPT_OK);
    }
}

}  // namespace avmanager
