// Private core contexts: libobs's core routines rewritten to work on a context's own core data.
#include "common/CoreContext.h"

#include <callback/calldata.h>

#include <algorithm>
#include <cstring>

#include "common/EngineFormats.h"
#include "common/EngineVideoConfig.h"
#include "util/OnairLog.h"

// The member and function names are pasted into the format by literal concatenation, so both
// arguments must be string literals. The id comes from a variable called info that has to exist
// where the macro is used.
#define LOG_REQUIRED(member, func) \
    ONAIR_LOGE("Required value '" member "' for '%s' not found.  " func " failed.", info->id)
#define LOG_SOURCE_NOT_FOUND "Source ID '%s' not found"
#define LOG_CREATE_FAILED "obs_source_create failed"
#define LOG_SOURCE_DATA_FAILED "Failed to create source '%s'!"
#define LOG_SOURCE_CREATED "%ssource '%s' (%s) created"
#define LOG_OUTPUT_EXISTS "Output id '%s' already exists!  Duplicate library?"
#define LOG_OUTPUT_OVERSIZE \
    "Tried to register obs_output_info with size %llu which is more than libobs currently supports (%llu)"
#define LOG_RELEASE_AFTER_SHUTDOWN "Tried to release a source when the OBS core is shut down!"
#define LOG_FREEING "Freeing vk context data"

namespace obs_func {

namespace {

constexpr char kVideo[] = "Video";
constexpr char kBaseCX[] = "BaseCX";
constexpr char kBaseCY[] = "BaseCY";
constexpr char kOutputCX[] = "OutputCX";
constexpr char kOutputCY[] = "OutputCY";
constexpr char kChannelChange[] = "channel_change";
constexpr uint32_t kDefaultBaseWidth = 1920;
constexpr uint32_t kDefaultBaseHeight = 1080;
constexpr uint32_t kAllMixers = 0xFF;

// libobs's core signal set.
const char* kCoreSignals[] = {
    "void source_create(ptr source)",
    "void source_destroy(ptr source)",
    "void source_remove(ptr source)",
    "void source_save(ptr source)",
    "void source_load(ptr source)",
    "void source_activate(ptr source)",
    "void source_deactivate(ptr source)",
    "void source_show(ptr source)",
    "void source_hide(ptr source)",
    "void source_rename(ptr source, string new_name, string prev_name)",
    "void source_volume(ptr source, in out float volume)",
    "void source_volume_level(ptr source, float level, float magnitude, float peak)",
    "void source_transition_start(ptr source)",
    "void source_transition_video_stop(ptr source)",
    "void source_transition_stop(ptr source)",
    "void channel_change(int channel, in out ptr source, ptr prev_source)",
    "void master_volume(in out float volume)",
    "void hotkey_layout_change()",
    "void hotkey_register(ptr hotkey)",
    "void hotkey_unregister(ptr hotkey)",
    "void hotkey_bindings_changed(ptr hotkey)",
    nullptr,
};

// Whether a registration record of `size` bytes holds a non-null `member`.
#define HAS_MEMBER(type, record, size, member) \
    (offsetof(type, member) + sizeof((record)->member) <= (size) && (record)->member != nullptr)

// A refused registration frees the record's type data, as libobs does.
template <typename Info>
void FreeTypeData(const Info* info, size_t size) {
    // Only the first size bytes of the record may be read. They are copied into a zeroed record,
    // so members past the end of a short record read as null, and min keeps an oversized record
    // from overrunning the copy. A record that ends before free_type_data therefore frees nothing.
    if (size == 0) return;
    Info data{};
    std::memcpy(&data, info, std::min(sizeof(data), size));
    if (data.type_data != nullptr && data.free_type_data != nullptr) data.free_type_data(data.type_data);
}

// Linear search by string content. The result points into the vector itself, so it stays valid
// only until the next registration, which may reallocate the storage; createSource copies the
// record at once for that reason. A null id matches nothing.
const obs_source_info* FindSourceKind(const std::vector<obs_source_info>& kinds, const char* id) {
    if (id == nullptr) return nullptr;
    for (const obs_source_info& kind : kinds)
        if (kind.id != nullptr && std::strcmp(kind.id, id) == 0) return &kind;
    return nullptr;
}

// Stops at the first missing member, so a refusal logs one line even when several are absent. A
// member counts as missing when it is null or when it lies beyond the size the registrant
// declared.
bool MissingSourceMember(const obs_source_info* info, size_t size) {
    const uint32_t flags = info->output_flags;
    if (!HAS_MEMBER(obs_source_info, info, size, get_name)) {
        LOG_REQUIRED("get_name", "obs_register_source");
        return true;
    }
    if (!HAS_MEMBER(obs_source_info, info, size, create)) {
        LOG_REQUIRED("create", "obs_register_source");
        return true;
    }
    if (!HAS_MEMBER(obs_source_info, info, size, destroy)) {
        LOG_REQUIRED("destroy", "obs_register_source");
        return true;
    }
    // Synchronous video sources have to report their own size. Asynchronous ones are exempt
    // because their size comes with the frames they deliver.
    if ((flags & OBS_SOURCE_VIDEO) != 0 && (flags & OBS_SOURCE_ASYNC) == 0) {
        if (!HAS_MEMBER(obs_source_info, info, size, get_width)) {
            LOG_REQUIRED("get_width", "obs_register_source");
            return true;
        }
        if (!HAS_MEMBER(obs_source_info, info, size, get_height)) {
            LOG_REQUIRED("get_height", "obs_register_source");
            return true;
        }
    }
    if ((flags & OBS_SOURCE_COMPOSITE) != 0 && !HAS_MEMBER(obs_source_info, info, size, audio_render)) {
        LOG_REQUIRED("audio_render", "obs_register_source");
        return true;
    }
    return false;
}

// The first five members are needed by every output; the rest depends on the flags. As with
// sources, the first gap found is logged and ends the check.
bool MissingOutputMember(const struct obs_output_info* info, size_t size) {
    if (!HAS_MEMBER(struct obs_output_info, info, size, get_name)) {
        LOG_REQUIRED("get_name", "obs_register_output");
        return true;
    }
    if (!HAS_MEMBER(struct obs_output_info, info, size, create)) {
        LOG_REQUIRED("create", "obs_register_output");
        return true;
    }
    if (!HAS_MEMBER(struct obs_output_info, info, size, destroy)) {
        LOG_REQUIRED("destroy", "obs_register_output");
        return true;
    }
    if (!HAS_MEMBER(struct obs_output_info, info, size, start)) {
        LOG_REQUIRED("start", "obs_register_output");
        return true;
    }
    if (!HAS_MEMBER(struct obs_output_info, info, size, stop)) {
        LOG_REQUIRED("stop", "obs_register_output");
        return true;
    }
    // An encoded output receives packets instead of raw frames, so the early return skips the raw
    // checks. With ENCODED, VIDEO and AUDIO all set, encoded_packet is required but raw_video and
    // raw_audio are not.
    if ((info->flags & OBS_OUTPUT_ENCODED) != 0) {
        if (!HAS_MEMBER(struct obs_output_info, info, size, encoded_packet)) {
            LOG_REQUIRED("encoded_packet", "obs_register_output");
            return true;
        }
        return false;
    }
    if ((info->flags & OBS_OUTPUT_VIDEO) != 0 && !HAS_MEMBER(struct obs_output_info, info, size, raw_video)) {
        LOG_REQUIRED("raw_video", "obs_register_output");
        return true;
    }
    if ((info->flags & OBS_OUTPUT_AUDIO) != 0 && !HAS_MEMBER(struct obs_output_info, info, size, raw_audio)) {
        LOG_REQUIRED("raw_audio", "obs_register_output");
        return true;
    }
    return false;
}

// Puts a source at the head of an intrusive list.
void LinkHead(obs_source*& head, obs_source* source, obs_source* obs_source::*next, obs_source** obs_source::*prev) {
    // The caller holds the list's lock. The prev member stores the address of the pointer that
    // leads to this source, so unlinking needs no special case for the head. Adding B to a list
    // holding A gives B.next = A, B.prev = &head, A.prev = &B.next and head = B; the old head must
    // be redirected before head is overwritten.
    source->*next = head;
    source->*prev = &head;
    if (head != nullptr) head->*prev = &(source->*next);
    head = source;
}

// Forgets the context in every source still listed, so none keeps a pointer to freed core data.
void DetachListed(CoreData* core) {
    {
        // Sources still listed here are referenced elsewhere and may outlive the context. The
        // successor is read before the links are cleared, otherwise the walk would end at the
        // first source.
        std::lock_guard<std::recursive_mutex> lock(core->sources_mutex);
        for (obs_source* source = core->first_source; source != nullptr;) {
            obs_source* next = source->next;
            source->next = nullptr;
            source->prev_next = nullptr;
            source->core = nullptr;
            source = next;
        }
        core->first_source = nullptr;
    }
    // The sources lock has been released by the block above, so the two list locks are not held
    // together here, just as createSource takes them one after the other. A source on both lists
    // has its core cleared twice, which changes nothing.
    std::lock_guard<std::recursive_mutex> lock(core->audio_sources_mutex);
    for (obs_source* source = core->first_audio_source; source != nullptr;) {
        obs_source* next = source->next_audio_source;
        source->next_audio_source = nullptr;
        source->prev_next_audio_source = nullptr;
        source->core = nullptr;
        source = next;
    }
    core->first_audio_source = nullptr;
}

}  // namespace

const char* find_output(const char* id) {
    if (id == nullptr || !obs_initialized()) return nullptr;
    const char* type = nullptr;
    // The enumeration answers false past the last type, which ends the loop. The returned string
    // is the registered one, not the caller's id.
    for (size_t i = 0; obs_enum_output_types(i, &type); ++i)
        if (type != nullptr && std::strcmp(type, id) == 0) return type;
    return nullptr;
}

CoreContext::CoreContext(config_t* profile) : profile_(profile) {}

// Harmless after an explicit shutdown, which leaves no core data and makes this second call return
// at once.
CoreContext::~CoreContext() { shutdown(); }

CoreData* CoreContext::startup(const char* locale, const char* moduleConfigPath) {
    // A failed start-up also leaves core_ set, so shutdown must run before another attempt can
    // succeed.
    if (core_ != nullptr) return nullptr;
    core_ = std::make_unique<CoreData>();
    CoreData* core = core_.get();
    // The data locks and the main view come with the record.
    core->valid = true;

    core->signals = signal_handler_create();
    core->procs = proc_handler_create();
    if (core->signals == nullptr || core->procs == nullptr) return nullptr;
    if (!signal_handler_add_array(core->signals, kCoreSignals)) return nullptr;

    // Null is tested because assigning a null pointer to a std::string is undefined; the member
    // then stays empty.
    if (moduleConfigPath != nullptr) core->module_config_path = moduleConfigPath;
    if (locale != nullptr) core->locale = locale;
    // Set last, so a record from a failed start-up has no owner.
    core->owner = this;
    return core;
}

bool CoreContext::setupVideo() {
    obs_video_info info{};
    // Runs before the core data is checked, so zero sizes in the profile are repaired even when
    // there is no core data to fill.
    getVideoInfo(&info);
    if (core_ == nullptr) return true;
    core_->base_width = info.base_width;
    core_->base_height = info.base_height;
    core_->output_width = info.output_width;
    core_->output_height = info.output_height;
    core_->scale_type = static_cast<enum obs_scale_type>(info.scale_type);
    return true;
}

void CoreContext::getConfigFps(uint32_t* num, uint32_t* den) {
    // Without a profile both values come back as 0, so a caller must test den before dividing by
    // it.
    if (profile_ == nullptr) {
        *num = 0;
        *den = 0;
        return;
    }
    ReadConfigFps(profile_, num, den);
}

// More than a read: the size repairs below change the profile when there is one. Without a profile
// the sizes start at zero and take the same defaults, but nothing is written back.
void CoreContext::getVideoInfo(obs_video_info* info) {
    *info = {};
    ProfileVideo video;
    if (profile_ != nullptr) {
        video = ReadProfileVideo(profile_, kEngineFormatRGBA);
    } else {  // no profile: nothing is set, as in an empty one
        video.format = kEngineFormatRGBA;
        video.colorSpace = ColorSpaceFromName(nullptr);
        video.colorRange = ColorRangeFromName(nullptr);
    }
    info->fps_num = video.fpsNum;
    info->fps_den = video.fpsDen;
    info->base_width = video.baseWidth;
    info->base_height = video.baseHeight;
    info->output_width = video.outputWidth;
    info->output_height = video.outputHeight;
    info->output_format = static_cast<uint32_t>(video.format);
    info->adapter = 0;
    info->colorspace = static_cast<uint32_t>(video.colorSpace);
    info->range = static_cast<uint32_t>(video.colorRange);
    info->scale_type = OBS_SCALE_BICUBIC;

    // One zero is enough to replace both dimensions, so a pair is not half kept: a base of 1280x0
    // becomes 1920x1080, not 1280x1080.
    if (info->base_width == 0 || info->base_height == 0) {
        info->base_width = kDefaultBaseWidth;
        info->base_height = kDefaultBaseHeight;
        if (profile_ != nullptr) {
            config_set_uint(profile_, kVideo, kBaseCX, info->base_width);
            config_set_uint(profile_, kVideo, kBaseCY, info->base_height);
        }
    }
    // Must follow the base repair, because it copies the base. A profile with base 0x720 and
    // output 1280x0 ends with both at 1920x1080; in the other order the output could take over a
    // zero.
    if (info->output_width == 0 || info->output_height == 0) {
        info->output_width = info->base_width;
        info->output_height = info->base_height;
        if (profile_ != nullptr) {
            config_set_uint(profile_, kVideo, kOutputCX, info->output_width);
            config_set_uint(profile_, kVideo, kOutputCY, info->output_height);
        }
    }
}

void CoreContext::registerSource(const obs_source_info* info, size_t size) {
    if (core_ == nullptr || info == nullptr) return;
    const uint32_t flags = info->output_flags;
    // The tests run left to right and stop at the first hit. Only a missing member is logged; a
    // duplicate id, a composite source that is also audio or async, and an oversized record are
    // refused silently. The size limit is what keeps the copy below within kind.
    const bool refused =
        FindSourceKind(core_->source_types, info->id) != nullptr ||
        ((flags & OBS_SOURCE_COMPOSITE) != 0 && (flags & (OBS_SOURCE_AUDIO | OBS_SOURCE_ASYNC)) != 0) ||
        MissingSourceMember(info, size) || size > sizeof(obs_source_info);
    if (refused) {
        // Refusal also consumes the type data, so the registrant must not use or free it
        // afterwards.
        FreeTypeData(info, size);
        return;
    }
    obs_source_info kind{};
    // A record shorter than the current structure leaves the remaining members zero, so optional
    // callbacks it does not know read as absent. The copy is shallow: the id string and type data
    // stay with the registrant and must outlive the context and its sources.
    std::memcpy(&kind, info, size);
    // Inputs are entered in both lists; source_types is the one that lookups use.
    if (kind.type == OBS_SOURCE_TYPE_INPUT) core_->input_types.push_back(kind);
    core_->source_types.push_back(kind);
}

void CoreContext::registerOutput(const struct obs_output_info* info, size_t size) {
    if (core_ == nullptr || info == nullptr) return;
    bool refused = false;
    if (find_output(info->id) != nullptr) {
        ONAIR_LOGE(LOG_OUTPUT_EXISTS, info->id);
        refused = true;
    } else if (MissingOutputMember(info, size)) {
        refused = true;
    } else if (size > sizeof(struct obs_output_info)) {
        // The width of size_t differs between platforms, so the values are cast to match %llu.
        ONAIR_LOGE(LOG_OUTPUT_OVERSIZE, static_cast<unsigned long long>(size),
                   static_cast<unsigned long long>(sizeof(struct obs_output_info)));
        refused = true;
    }
    if (refused) {
        FreeTypeData(info, size);
        return;
    }
    struct obs_output_info kind {};
    // Reached only when size fits the structure. As with sources, a short record is padded with
    // zeros and its pointers are shared, not duplicated.
    std::memcpy(&kind, info, size);
    core_->output_types.push_back(kind);
}

obs_source_t* CoreContext::createSource(const char* id, const char* name, obs_data_t* settings,
                                        obs_data_t* hotkeyData) {
    CoreData* core = core_.get();
    if (core == nullptr) return nullptr;
    const char* kindId = id != nullptr ? id : "";
    obs_source* source = new obs_source;
    const obs_source_info* kind = FindSourceKind(core->source_types, kindId);
    if (kind != nullptr) {
        source->info = *kind;
    } else {
        ONAIR_LOGE(LOG_SOURCE_NOT_FOUND, kindId);
        // The caller's id may not outlive this call, so the source keeps its own copy. info.id is
        // taken after the assignment, since assigning can move the string's buffer.
        source->owned_id = kindId;
        source->info.id = source->owned_id.c_str();
    }
    // Set before the first step that can fail, so the destroy path below also starts from ids that
    // name no hotkey.
    source->push_to_mute_key = OBS_INVALID_HOTKEY_ID;
    source->push_to_talk_key = OBS_INVALID_HOTKEY_ID;
    source->mute_unmute_key = OBS_INVALID_HOTKEY_PAIR_ID;

    if (!obs_source_init_context(source, settings, name, hotkeyData, false)) {
        ONAIR_LOGE(LOG_CREATE_FAILED);
        // At this point the source is on no list and has no core, so there is nothing to unlink.
        obs_source_destroy(source);
        return nullptr;
    }
    // Needs the settings prepared by the initialisation above, and has to come before create,
    // which reads them.
    if (kind != nullptr && source->info.get_defaults != nullptr) source->info.get_defaults(source->settings);

    source->volume = 1.0f;
    source->user_volume = 1.0f;
    source->audio_mixers = kAllMixers;
    // Set before linking, so a thread that finds the source in a list also finds its context.
    source->core = core;
    const uint32_t flags = source->info.output_flags;
    if ((flags & (OBS_SOURCE_AUDIO | OBS_SOURCE_COMPOSITE)) != 0) {
        std::lock_guard<std::recursive_mutex> lock(core->audio_sources_mutex);
        LinkHead(core->first_audio_source, source, &obs_source::next_audio_source, &obs_source::prev_next_audio_source);
    }
    {
        // From here other threads can reach the source, although create has not run yet, so a list
        // walker may meet it before its data is set.
        std::lock_guard<std::recursive_mutex> lock(core->sources_mutex);
        LinkHead(core->first_source, source, &obs_source::next, &obs_source::prev_next);
    }

    // A create that returns null does not fail the call: the error is logged and the source is
    // still returned, listed and without data. Callers cannot take a non-null result as proof that
    // the kind works.
    if (kind != nullptr) source->data = source->info.create(source->settings, source);
    if (source->data == nullptr) ONAIR_LOGE(LOG_SOURCE_DATA_FAILED, source->name.c_str());

    ONAIR_LOGD(LOG_SOURCE_CREATED, "", source->name.c_str(), kindId);
    // Copied after create, so default flags that create sets on the source are included.
    source->flags = source->default_flags;
    source->enabled = true;
    return source;
}

void CoreContext::releaseSource(obs_source_t* source) {
    if (core_ == nullptr) {
        ONAIR_LOGW(LOG_RELEASE_AFTER_SHUTDOWN);
        return;
    }
    obs_source_release_ref(source);
}

void CoreContext::setOutputSource(uint32_t channel, obs_source_t* source) {
    CoreData* core = core_.get();
    if (core == nullptr || channel >= kMaxChannels) return;
    obs_view& view = core->main_view;
    obs_source_t* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(view.channels_mutex);
        // This reference belongs to the channel; the caller keeps its own and still has to release
        // it.
        source = obs_source_get_ref(source);
        previous = view.channels[channel];

        // The parameters live in this fixed buffer, so nothing needs freeing, but it cannot grow:
        // any parameter added must still fit in the 128 bytes.
        uint8_t stack[128];
        calldata_t params;
        calldata_init_fixed(&params, stack, sizeof(stack));
        calldata_set_int(&params, "channel", channel);
        calldata_set_ptr(&params, "prev_source", previous);
        calldata_set_ptr(&params, "source", source);
        // Handlers run with the channel lock held, and that mutex is not recursive. A handler that
        // calls setOutputSource or getOutputSource on this context would deadlock.
        signal_handler_signal(core->signals, kChannelChange, &params);
        // Reads back what the handlers left. The pointer is stored without taking another
        // reference, so a handler that substitutes a source must supply a reference for the
        // channel to own and deal with the one it replaces.
        calldata_get_ptr(&params, "source", &source);
        view.channels[channel] = source;
    }
    // Done after the lock is dropped, so callbacks triggered here may use the channels. Putting
    // the same source on its channel again balances out: one reference was added above and one is
    // dropped below. The release comes last because it may destroy the previous source.
    if (source != nullptr) obs_source_activate(source, MAIN_VIEW);
    if (previous != nullptr) {
        obs_source_deactivate(previous, MAIN_VIEW);
        releaseSource(previous);
    }
}

obs_source_t* CoreContext::getOutputSource(uint32_t channel) const {
    CoreData* core = core_.get();
    if (core == nullptr || channel >= kMaxChannels) return nullptr;
    // The lock covers only the read. The pointer is borrowed, so it is good only while the channel
    // or another holder keeps its reference.
    std::lock_guard<std::mutex> lock(core->main_view.channels_mutex);
    return core->main_view.channels[channel];
}

void CoreContext::shutdown() {
    CoreData* core = core_.get();
    if (core == nullptr) return;
    core->valid = false;
    // Each channel is emptied under the lock and its source released outside it, so a destruction
    // started by the release can take the lock. Unlike setOutputSource, this sends no
    // channel_change and does not deactivate the source.
    for (uint32_t channel = 0; channel < kMaxChannels; ++channel) {
        obs_source_t* source = nullptr;
        {
            std::lock_guard<std::mutex> lock(core->main_view.channels_mutex);
            source = core->main_view.channels[channel];
            core->main_view.channels[channel] = nullptr;
        }
        if (source != nullptr) obs_source_release_ref(source);
    }
    ONAIR_LOGI(LOG_FREEING);
    // Comes after the channel releases, so sources destroyed by them still find the lists and
    // signals in place; only sources with other holders are left to detach.
    DetachListed(core);

    // The record holds both handlers as plain pointers, so resetting it would not free them. The
    // reset comes last because it also destroys the locks used above, and it allows startup to run
    // again.
    proc_handler_destroy(core->procs);
    signal_handler_destroy(core->signals);
    core_.reset();
}

}  // namespace obs_func
