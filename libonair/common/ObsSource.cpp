// The layer's sources: libobs-shaped calls on the engine's own source objects.
#include "common/ObsSource.h"

#include <cstring>

#include "common/CoreContext.h"
#include "common/CoreData.h"
#include "common/EngineFormats.h"
#include "common/ObsAudioMix.h"
#include "util/OnairLog.h"

#define LOG_RELEASE_AFTER_SHUTDOWN "Tried to release a source when the OBS core is shut down!"

namespace obs_func {

// The control block outlives the source, so weak holders can still ask about it. Both counts are
// stored less one: a fresh block with refs 0 and weak_refs 0 stands for one strong reference and
// one weak reference. That weak reference belongs to the strong ones together and is dropped in
// obs_source_release_ref after the source is destroyed.
struct obs_weak_source {
    std::atomic<long> refs{0};       // strong references less one; -1 once the source is gone
    std::atomic<long> weak_refs{0};  // weak references less one
    obs_source* source = nullptr;
};

namespace {

// Takes a reference unless the count already reached -1 (the source is gone).
bool TryAddRef(std::atomic<long>& refs) {
    // A failed exchange reloads owners, so the -1 test is repeated on the current value. A plain
    // increment could turn -1 into 0 and hand out a source that is being destroyed.
    long owners = refs.load();
    while (owners != -1) {
        if (refs.compare_exchange_weak(owners, owners + 1)) return true;
    }
    return false;
}

// Each prev_next field holds the address of the pointer that leads to this source, so removal
// needs no walk and no special case for the first element; null means the source is not in that
// list. The two list locks are taken one after the other, never nested.
void Unlink(obs_source* source) {
    CoreData* core = source->core;
    if (core == nullptr) return;
    {
        std::lock_guard<std::recursive_mutex> lock(core->sources_mutex);
        if (source->prev_next != nullptr) {
            *source->prev_next = source->next;
            if (source->next != nullptr) source->next->prev_next = source->prev_next;
        }
        source->next = nullptr;
        source->prev_next = nullptr;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(core->audio_sources_mutex);
        if (source->prev_next_audio_source != nullptr) {
            *source->prev_next_audio_source = source->next_audio_source;
            if (source->next_audio_source != nullptr)
                source->next_audio_source->prev_next_audio_source = source->prev_next_audio_source;
        }
        source->next_audio_source = nullptr;
        source->prev_next_audio_source = nullptr;
    }
    // From here on, calls that need the context see none: obs_get_video_info answers false and
    // obs_source_release only warns, even from the kind's destroy callback.
    source->core = nullptr;
}

}  // namespace

obs_data_t* obs_source_get_settings(const obs_source_t* source) {
    if (source == nullptr || source->settings == nullptr) return nullptr;
    obs_data_addref(source->settings);
    return source->settings;
}

void obs_source_update(obs_source_t* source, obs_data_t* settings) {
    if (source == nullptr) return;
    // The given settings are merged into the source's own, so keys they lack keep their values.
    // With null settings the kind's update simply runs again on the current ones.
    if (settings != nullptr) obs_data_apply(source->settings, settings);
    if (source->data != nullptr && source->info.update != nullptr) source->info.update(source->data, source->settings);
}

uint32_t obs_source_get_width(obs_source_t* source) {
    if (source == nullptr || source->data == nullptr || source->info.get_width == nullptr) return 0;
    return source->info.get_width(source->data);
}

uint32_t obs_source_get_height(obs_source_t* source) {
    if (source == nullptr || source->data == nullptr || source->info.get_height == nullptr) return 0;
    return source->info.get_height(source->data);
}

const char* obs_source_get_id(const obs_source_t* source) { return source != nullptr ? source->info.id : nullptr; }

const char* obs_source_get_name(const obs_source_t* source) {
    return source != nullptr ? source->name.c_str() : nullptr;
}

uint32_t obs_source_get_output_flags(const obs_source_t* source) {
    return source != nullptr ? source->info.output_flags : 0;
}

uint32_t obs_source_get_flags(const obs_source_t* source) { return source != nullptr ? source->flags : 0; }

void obs_source_set_flags(obs_source_t* source, uint32_t flags) {
    if (source != nullptr) source->flags = flags;
}

void obs_source_set_default_flags(obs_source_t* source, uint32_t flags) {
    if (source != nullptr) source->default_flags = flags;
}

void* obs_obj_get_data(obs_source_t* source) { return source != nullptr ? source->data : nullptr; }

void obs_source_set_volume(obs_source_t* source, float volume) {
    if (source != nullptr) source->user_volume = source->volume = volume;
}

float obs_source_get_volume(const obs_source_t* source) { return source != nullptr ? source->user_volume : 0.0f; }

void obs_source_output_video(obs_source_t* source, const obs_source_frame* frame) {
    if (source == nullptr) return;
    std::lock_guard<std::mutex> lock(source->async_mutex);
    std::deque<obs_source::AsyncFrame>& frames = source->async_frames;
    if (frame == nullptr) {
        source->async_has_frame = false;
        // Marking the newest serial as taken discards the whole queue at once: with frames 5 to 7
        // waiting, async_taken becomes 7. Their buffers stay queued until the next real frame
        // recycles them.
        source->async_taken = source->async_serial;
        return;
    }
    size_t planeBytes[MAX_AV_PLANES] = {};
    size_t total = 0;
    for (int plane = 0; plane < MAX_AV_PLANES; ++plane) {
        if (frame->data[plane] == nullptr) continue;
        // The line size is widened before the multiplication. Sizes are summed first so that one
        // buffer of the final length can hold all the planes.
        planeBytes[plane] = size_t{frame->linesize[plane]} * EnginePlaneRows(frame->format, plane, frame->height);
        total += planeBytes[plane];
    }
    // Taken frames give their buffers back; when every slot waits untaken, the oldest is dropped for this one.
    while (!frames.empty() && frames.front().serial <= source->async_taken) {
        // Serials rise along the queue, so taken frames sit at its front and the loop can stop at
        // the first untaken one. With async_taken 5 and serials 4, 5, 6, the first two are
        // recycled and 6 stays.
        source->async_spare.push_back(std::move(frames.front().buffer));
        frames.pop_front();
    }
    std::vector<uint8_t> buffer;
    // Only untaken frames remain here. If serials 3 to 10 fill the eight slots, the next frame,
    // 11, pushes out 3 and reuses its buffer.
    if (frames.size() >= obs_source::kMaxAsyncFrames) {
        buffer = std::move(frames.front().buffer);
        frames.pop_front();
        ++source->async_dropped;
    } else if (!source->async_spare.empty()) {
        buffer = std::move(source->async_spare.back());
        source->async_spare.pop_back();
    }
    obs_source::AsyncFrame& entry = frames.emplace_back();
    entry.buffer = std::move(buffer);
    // This must come before plane pointers are taken, since resizing may move the storage. A
    // recycled buffer that is already large enough is not reallocated.
    entry.buffer.resize(total);
    // This also copies the caller's plane pointers, so the loop below has to replace every one of
    // them, with null for an empty plane; otherwise the entry would point into the module's
    // memory.
    entry.frame = *frame;
    entry.serial = ++source->async_serial;
    size_t offset = 0;
    for (int plane = 0; plane < MAX_AV_PLANES; ++plane) {
        if (planeBytes[plane] == 0) {
            entry.frame.data[plane] = nullptr;
            continue;
        }
        // Planes are packed back to back: sizes of 100 and 50 bytes give offsets 0 and 100.
        uint8_t* to = entry.buffer.data() + offset;
        std::memcpy(to, frame->data[plane], planeBytes[plane]);
        entry.frame.data[plane] = to;
        offset += planeBytes[plane];
    }
    // Only the record is copied; its planes point into the queued entry's buffer. That buffer is
    // recycled only by a later call with a frame, which also replaces async_frame.
    source->async_frame = entry.frame;
    source->async_has_frame = true;
}

const obs_source_frame* obs_source_take_async_frame(obs_source_t* source) {
    if (source == nullptr || !source->async_has_frame) return nullptr;
    for (obs_source::AsyncFrame& entry : source->async_frames) {
        // Taken frames stay queued until the next output call, so they are skipped here. With
        // async_taken 5 and serials 5, 6, 7, successive calls return 6, then 7, then null.
        if (entry.serial <= source->async_taken) continue;
        source->async_taken = entry.serial;
        return &entry.frame;
    }
    return nullptr;
}

void obs_source_output_audio(obs_source_t* source, const struct obs_source_audio* audio) {
    if (source == nullptr || audio == nullptr) return;
    obs_source::AudioBlock block;
    block.frames = audio->frames;
    block.speakers = audio->speakers;
    block.format = audio->format;
    block.samples_per_sec = audio->samples_per_sec;
    block.timestamp = audio->timestamp;
    const size_t planes = get_audio_planes(audio->format, audio->speakers);
    // This is the size of one plane. For 480 stereo frames, planar float gives two planes of 1920
    // bytes, and interleaved 16-bit gives one plane of 1920 bytes.
    const size_t bytes = get_audio_size(audio->format, audio->speakers, audio->frames);
    for (size_t plane = 0; plane < planes && plane < MAX_AV_PLANES; ++plane) {
        if (audio->data[plane] == nullptr) continue;
        block.planes[plane].assign(audio->data[plane], audio->data[plane] + bytes);
    }
    // The samples are copied before locking to keep the lock short. It is then held through the
    // conversion, so blocks are converted in the order they were queued.
    std::lock_guard<std::mutex> lock(source->audio_buf_mutex);
    source->audio_input.push_back(std::move(block));
    while (source->audio_input.size() > obs_source::kMaxAudioBlocks) source->audio_input.pop_front();
    audio_source_convert_input(source, audio);
}

void source_signal_audio_data(obs_source_t* source, const struct obs_source_audio* audio) {
    if (source == nullptr || audio == nullptr) return;
    // The callbacks run under this non-recursive lock, so a callback must not add or remove
    // callbacks on the same source. In return, once a removal has returned, that registration is
    // no longer running.
    std::lock_guard<std::mutex> lock(source->audio_cb_mutex);
    for (const obs_source::AudioCapture& capture : source->audio_cb_list)
        capture.callback(capture.param, source, audio, false);
}

void obs_source_add_audio_capture_callback(obs_source_t* source, obs_source_audio_capture_t callback, void* param) {
    if (source == nullptr || callback == nullptr) return;
    std::lock_guard<std::mutex> lock(source->audio_cb_mutex);
    // Duplicates are kept: a pair added twice is called twice per block and needs two removals.
    source->audio_cb_list.push_back({callback, param});
}

void obs_source_remove_audio_capture_callback(obs_source_t* source, obs_source_audio_capture_t callback, void* param) {
    if (source == nullptr) return;
    std::lock_guard<std::mutex> lock(source->audio_cb_mutex);
    std::vector<obs_source::AudioCapture>& list = source->audio_cb_list;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->callback == callback && it->param == param) {
            list.erase(it);
            return;
        }
    }
}

void obs_source_activate(obs_source_t* source, enum view_type type) {
    if (source == nullptr) return;
    // fetch_add returns the old count, so only the step from 0 to 1 calls show. A main view
    // followed by an auxiliary one leaves show_refs at 2 and activate_refs at 1, with each
    // callback run once.
    if (source->show_refs.fetch_add(1) == 0 && source->data != nullptr && source->info.show != nullptr)
        source->info.show(source->data);
    if (type != MAIN_VIEW) return;
    if (source->activate_refs.fetch_add(1) == 0 && source->data != nullptr && source->info.activate != nullptr)
        source->info.activate(source->data);
}

void obs_source_deactivate(obs_source_t* source, enum view_type type) {
    if (source == nullptr) return;
    // The type must match the one given on activation, or activate_refs stays raised. The checks
    // for a positive count keep an unmatched call from going below zero, and deactivate runs
    // before hide, the reverse of activation.
    if (type == MAIN_VIEW && source->activate_refs.load() > 0) {
        if (source->activate_refs.fetch_sub(1) == 1 && source->data != nullptr && source->info.deactivate != nullptr)
            source->info.deactivate(source->data);
    }
    if (source->show_refs.load() > 0) {
        if (source->show_refs.fetch_sub(1) == 1 && source->data != nullptr && source->info.hide != nullptr)
            source->info.hide(source->data);
    }
}

bool obs_source_active(const obs_source_t* source) { return source != nullptr && source->activate_refs.load() > 0; }

bool obs_source_showing(const obs_source_t* source) { return source != nullptr && source->show_refs.load() > 0; }

void obs_source_video_tick(obs_source_t* source, float seconds) {
    if (source == nullptr) return;
    source->tick_seconds = seconds;
    if (source->data != nullptr && source->info.video_tick != nullptr) source->info.video_tick(source->data, seconds);
}

bool obs_get_video_info(obs_source_t* source, obs_video_info* info) {
    if (source == nullptr || info == nullptr || source->core == nullptr || source->core->owner == nullptr) return false;
    source->core->owner->getVideoInfo(info);
    return true;
}

obs_source_t* obs_source_get_ref(obs_source_t* source) {
    if (source == nullptr || source->control == nullptr) return nullptr;
    // The control block is read through the source, so the caller must already know the source is
    // alive; otherwise go through a weak reference.
    return TryAddRef(source->control->refs) ? source : nullptr;
}

void obs_source_release(obs_source_t* source) {
    if (source == nullptr) return;
    // The count is left untouched on this path, so the source is not destroyed here.
    if (source->core == nullptr) {
        ONAIR_LOGW(LOG_RELEASE_AFTER_SHUTDOWN);
        return;
    }
    obs_source_release_ref(source);
}

obs_weak_source_t* obs_source_get_weak_source(obs_source_t* source) {
    if (source == nullptr || source->control == nullptr) return nullptr;
    obs_weak_source_addref(source->control);
    return source->control;
}

obs_source_t* obs_weak_source_get_source(obs_weak_source_t* weak) {
    if (weak == nullptr) return nullptr;
    // The source pointer is not cleared on destruction, so it may be used only after a strong
    // reference has been won.
    return TryAddRef(weak->refs) ? weak->source : nullptr;
}

bool obs_weak_source_references_source(obs_weak_source_t* weak, obs_source_t* source) {
    // Comparing addresses is not enough, since a new source may be allocated where a destroyed one
    // was; the count tells them apart.
    return weak != nullptr && source != nullptr && weak->source == source && weak->refs.load() != -1;
}

void obs_weak_source_addref(obs_weak_source_t* weak) {
    if (weak != nullptr) weak->weak_refs.fetch_add(1);
}

void obs_weak_source_release(obs_weak_source_t* weak) {
    // The old value 0 means this was the last weak reference. With one outside holder the count is
    // 1: the source's end lowers it to 0, and the holder's release then frees the block.
    if (weak != nullptr && weak->weak_refs.fetch_sub(1) == 0) delete weak;
}

bool obs_source_init_context(obs_source_t* source, obs_data_t* settings, const char* name, obs_data_t* hotkey_data,
                             bool is_private) {
    (void)hotkey_data;  // the engine registers no hotkeys
    (void)is_private;
    if (source == nullptr) return false;
    if (settings != nullptr) {
        // The caller's settings object is shared, not copied, so later changes to it are seen by
        // both sides. obs_source_destroy drops this reference.
        obs_data_addref(settings);
        source->settings = settings;
    } else {
        source->settings = obs_data_create();
    }
    if (source->settings == nullptr) return false;
    source->name = name != nullptr ? name : "";
    // The new block already counts one strong reference, which belongs to the creator. After a
    // false return control is still null, so obs_source_release_ref does nothing for that source.
    source->control = new obs_weak_source;
    source->control->source = source;
    return true;
}

void obs_source_release_ref(obs_source_t* source) {
    if (source == nullptr || source->control == nullptr) return;
    // Kept in a local because the source is deleted before the block's weak reference is dropped.
    obs_weak_source* control = source->control;
    // Only the release that finds 0 goes on. The count is then -1, so no weak holder can gain a
    // new reference while the source is torn down.
    if (control->refs.fetch_sub(1) != 0) return;
    obs_source_destroy(source);
    obs_weak_source_release(control);
}

void obs_source_destroy(obs_source_t* source) {
    if (source == nullptr) return;
    // Unlinking comes first so that a thread walking the context's lists under their locks cannot
    // reach a source whose data is being destroyed. The settings are released after the kind's
    // destroy, which may still use them.
    Unlink(source);
    if (source->data != nullptr && source->info.destroy != nullptr) source->info.destroy(source->data);
    source->data = nullptr;
    obs_data_release(source->settings);
    delete source;
}

}  // namespace obs_func
