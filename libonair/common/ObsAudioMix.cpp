// The audio mixing cycle's steps on a private core context, and the audio outputs' drop flags.
#include "common/ObsAudioMix.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "util/OnairLog.h"

// Mixes the audio of several sources block by block. On the capture side,
// audio_source_convert_input resamples incoming audio and appends it to the source's mix buffer.
// On the mixing side, a cycle lists sources with push_audio_tree, renders a block from them, adds
// it to the mix, discards it and releases the list. Rendering has to come before mixing and
// discarding, because both act on the audio_has_render flag it sets. The two sides share the mix
// buffers under the source's audio_mix_mutex. A separate map keeps the drop flags by audio output
// address.
#define LOG_BUFFERING "Audio_handle start_ts_in:%llu, ts.start:%llu"

namespace obs_func {

namespace {

std::mutex g_dropMutex;
std::map<const audio_t*, bool> g_drop;

bool SameInfo(const struct resample_info& a, const struct resample_info& b) {
    return a.samples_per_sec == b.samples_per_sec && a.format == b.format && a.speakers == b.speakers;
}

// The caller holds the source's audio_mix_mutex. Clearing audio_has_render as well keeps a block
// rendered for the former output from being mixed.
void ClearMixBuffer(obs_source_t* source) {
    for (auto& plane : source->audio_mix_buf) plane.clear();
    source->audio_mix_ts = 0;
    source->audio_has_render = false;
}

}  // namespace

obs_source::MixResampler::~MixResampler() {
    if (resampler != nullptr) audio_resampler_destroy(resampler);
}

void obs_source_set_audio_output(obs_source_t* source, audio_t* audio) {
    if (source == nullptr) return;
    std::lock_guard<std::mutex> lock(source->audio_mix_mutex);
    source->audio_output = audio;
    ClearMixBuffer(source);
}

void audio_source_convert_input(obs_source_t* source, const struct obs_source_audio* audio) {
    if (source == nullptr || audio == nullptr || audio->frames == 0) return;
    std::lock_guard<std::mutex> lock(source->audio_mix_mutex);
    if (source->audio_output == nullptr) return;
    const struct audio_output_info* out = audio_output_get_info(source->audio_output);
    if (out == nullptr) return;
    const struct resample_info from = {audio->samples_per_sec, audio->format, audio->speakers};
    const struct resample_info to = {out->samples_per_sec, AUDIO_FORMAT_FLOAT_PLANAR, out->speakers};
    obs_source::MixResampler& mix = source->audio_mix_resampler;
    // The resampler is kept between blocks and rebuilt only when the input or output format
    // changes.
    if (mix.resampler == nullptr || !SameInfo(mix.from, from) || !SameInfo(mix.to, to)) {
        if (mix.resampler != nullptr) audio_resampler_destroy(mix.resampler);
        // libobs takes the destination format first, then the source format.
        mix.resampler = audio_resampler_create(&to, &from);
        mix.from = from;
        mix.to = to;
        // The resampler stays null after a failed creation, so this block is lost and the next one
        // tries again.
        if (mix.resampler == nullptr) return;
    }
    uint8_t* output[MAX_AV_PLANES] = {};
    uint32_t frames = 0;
    uint64_t offset = 0;
    if (!audio_resampler_resample(mix.resampler, output, &frames, &offset, audio->data, audio->frames)) return;
    const size_t channels = get_audio_channels(out->speakers);
    // Must run before the samples are appended: the buffer's time is that of its oldest sample, so
    // only a block landing in an empty buffer sets it.
    if (source->audio_mix_buf[0].empty()) source->audio_mix_ts = audio->timestamp;
    for (size_t ch = 0; ch < channels && ch < MAX_AUDIO_CHANNELS; ++ch) {
        const auto* samples = reinterpret_cast<const float*>(output[ch]);
        source->audio_mix_buf[ch].insert(source->audio_mix_buf[ch].end(), samples, samples + frames);
        // One second of samples per channel. At 48000 Hz, a plane holding 48000 samples that
        // receives 1024 more loses its oldest 1024.
        const size_t limit = out->samples_per_sec;
        if (source->audio_mix_buf[ch].size() > limit) {
            auto& plane = source->audio_mix_buf[ch];
            plane.erase(plane.begin(), plane.end() - static_cast<long>(limit));
        }
    }
    source->audio_delivered.store(true);
}

void push_audio_tree(CoreData* core, obs_source_t* source) {
    if (core == nullptr || source == nullptr) return;
    std::vector<obs_source*>& order = core->audio_render_order;
    // A source listed twice would be added to the mix twice.
    if (std::find(order.begin(), order.end(), source) != order.end()) return;
    // Without a reference the source is not listed, because release_audio_sources gives one back
    // per entry.
    if (obs_source_get_ref(source) == nullptr) return;
    order.push_back(source);
}

void obs_source_audio_render(obs_source_t* source, size_t channels, size_t frames) {
    if (source == nullptr) return;
    std::lock_guard<std::mutex> lock(source->audio_mix_mutex);
    // Channel 0 stands for all planes, since conversion appends the same number of frames to the
    // channels it fills.
    source->audio_has_render = source->audio_output != nullptr && source->audio_mix_buf[0].size() >= frames;
    if (!source->audio_has_render) return;
    for (size_t ch = 0; ch < channels && ch < MAX_AUDIO_CHANNELS; ++ch) {
        std::vector<float>& plane = source->audio_mix_buf[ch];
        // Copies without consuming; the samples leave the mix buffer in discard_audio. A plane
        // with too few samples, such as a channel the output lacks, is padded with silence so the
        // render block has full length.
        source->audio_render_buf[ch].assign(plane.begin(),
                                            plane.begin() + static_cast<long>(std::min(frames, plane.size())));
        source->audio_render_buf[ch].resize(frames, 0.0f);
    }
}

bool obs_audio_calc_min_ts(CoreData* core, uint64_t start_ts, uint64_t* min_ts) {
    bool found = false;
    uint64_t earliest = start_ts;
    for (obs_source* source : core->audio_render_order) {
        std::lock_guard<std::mutex> lock(source->audio_mix_mutex);
        if (source->audio_mix_buf[0].empty()) continue;
        // The first waiting source replaces start_ts even when its time is later. With start_ts
        // 100 and sources waiting at 150 and 120 the result is 120; with none waiting it stays 100
        // and the answer is false.
        if (!found || source->audio_mix_ts < earliest) earliest = source->audio_mix_ts;
        found = true;
    }
    if (min_ts != nullptr) *min_ts = earliest;
    return found;
}

bool audio_sources_lag(CoreData* core, size_t frames) {
    for (obs_source* source : core->audio_render_order) {
        // A source that never delivered is not counted as lagging, so a silent one does not hold
        // up the cycle.
        if (!source->audio_delivered.load()) continue;
        std::lock_guard<std::mutex> lock(source->audio_mix_mutex);
        if (source->audio_output != nullptr && source->audio_mix_buf[0].size() < frames) return true;
    }
    return false;
}

void add_audio_buffering(CoreData* core, size_t sample_rate, audio_ts_info* ts, uint64_t min_ts,
                         const char* buffering_name) {
    (void)sample_rate;
    // Once the total reaches the limit, neither counter moves, which bounds the delay that lagging
    // sources can cause.
    if (core == nullptr || core->total_buffering_ticks >= kMaxBufferingTicks) return;
    core->total_buffering_ticks++;
    core->buffering_wait_ticks++;
    if (buffering_name == nullptr) return;
    for (obs_source* source : core->audio_render_order) {
        if (source->name != buffering_name) continue;
        ONAIR_LOGI(LOG_BUFFERING, static_cast<unsigned long long>(min_ts),
                   static_cast<unsigned long long>(ts != nullptr ? ts->start : 0));
    }
}

bool obs_audio_mix_audio(struct audio_output_data* mixes, obs_source_t* source, size_t channels, size_t sample_rate,
                         audio_ts_info* ts) {
    (void)sample_rate;
    (void)ts;
    if (mixes == nullptr || source == nullptr || !source->audio_has_render) return false;
    const float volume = source->volume;
    for (size_t ch = 0; ch < channels && ch < MAX_AUDIO_CHANNELS; ++ch) {
        float* mix = mixes[0].data[ch];
        const std::vector<float>& render = source->audio_render_buf[ch];
        if (mix == nullptr) continue;
        // Adds to what is already there, so sources sum up and the caller must hand in a block
        // that starts as silence. Nothing is clipped here.
        for (size_t i = 0; i < render.size() && i < AUDIO_OUTPUT_FRAMES; ++i) mix[i] += render[i] * volume;
    }
    return true;
}

void discard_audio(CoreData* core, obs_source_t* source, size_t channels, size_t sample_rate, audio_ts_info* ts) {
    (void)core;
    (void)ts;
    if (source == nullptr) return;
    std::lock_guard<std::mutex> lock(source->audio_mix_mutex);
    if (!source->audio_has_render) return;
    size_t frames = source->audio_render_buf[0].size();
    for (size_t ch = 0; ch < channels && ch < MAX_AUDIO_CHANNELS; ++ch) {
        std::vector<float>& plane = source->audio_mix_buf[ch];
        plane.erase(plane.begin(), plane.begin() + static_cast<long>(std::min(frames, plane.size())));
    }
    // Moves the buffer's time forward by the dropped block: 1024 frames at 48000 Hz make 21333333
    // ns.
    if (sample_rate != 0) source->audio_mix_ts += uint64_t{frames} * 1'000'000'000ull / sample_rate;
    if (source->audio_mix_buf[0].empty()) source->audio_mix_ts = 0;
    // A second discard in the same cycle then returns early instead of dropping audio that was not
    // rendered.
    source->audio_has_render = false;
}

void release_audio_sources(CoreData* core) {
    if (core == nullptr) return;
    for (obs_source* source : core->audio_render_order) obs_source_release_ref(source);
    core->audio_render_order.clear();
    core->audio_roots.clear();
}

void ForgetAudioOutput(const audio_t* audio) {
    std::lock_guard<std::mutex> lock(g_dropMutex);
    g_drop.erase(audio);
}

}  // namespace obs_func

extern "C" void audio_output_set_drop_frame(audio_t* audio, int source_type, bool drop) {
    (void)source_type;
    if (audio == nullptr) return;
    std::lock_guard<std::mutex> lock(obs_func::g_dropMutex);
    obs_func::g_drop[audio] = drop;
}

extern "C" bool audio_output_get_drop_frame(const audio_t* audio) {
    std::lock_guard<std::mutex> lock(obs_func::g_dropMutex);
    auto it = obs_func::g_drop.find(audio);
    // An output without an entry, null included, reads as not dropping.
    return it != obs_func::g_drop.end() && it->second;
}
