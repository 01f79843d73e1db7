// Registration of the pushes' RTMP output kinds and the table of their outputs' module data.
#include "livemanager/push/PushOutputKinds.h"

#include <map>
#include <mutex>

#include "common/ObsExt.h"
#include "module/obs-outputs/RtmpStream.h"
#include "win/LibraryUnload.h"

namespace livemanager {
namespace {

// Registers three RTMP output kinds that share one set of callbacks and differ in id and media
// flags, and keeps a map from each output to the module data made for it. libobs calls Create and
// Destroy, which keep the map in step with the outputs' lives, and Data reads it under the same
// lock. Ensure must have succeeded before an output of these kinds can be created.
constexpr char kKindAv[] = "rtmp_output_av";
constexpr char kKindVideo[] = "rtmp_output_v";
constexpr char kKindAudio[] = "rtmp_output_a";
constexpr uint32_t kCommonFlags = OBS_OUTPUT_ENCODED | OBS_OUTPUT_SERVICE | OBS_OUTPUT_MULTI_TRACK;  // 28

// Kept to the end of the process: a push still running then releases its output during static destruction.
struct OutputTable {
    std::mutex lock;
    std::map<obs_output_t*, void*> outputs;
};

std::mutex& TableLock() { return win::LibraryObject<OutputTable>().lock; }

std::map<obs_output_t*, void*>& Table() { return win::LibraryObject<OutputTable>().outputs; }

void* Create(obs_data_t* settings, obs_output_t* output) {
    void* data = rtmp_stream_create(settings, output);
    // A failed creation leaves no entry, so Data gives null for that output.
    if (data == nullptr) return nullptr;
    std::lock_guard<std::mutex> hold(TableLock());
    Table()[output] = data;
    return data;
}

void Destroy(void* data) {
    {
        // The entry goes before the data is freed, so a later lookup cannot return the freed
        // pointer. The search is by value because libobs passes the module data here and not the
        // output.
        std::lock_guard<std::mutex> hold(TableLock());
        for (auto it = Table().begin(); it != Table().end(); ++it) {
            if (it->second != data) continue;
            Table().erase(it);
            break;
        }
    }
    rtmp_stream_destroy(data);
}

void RegisterKind(const char* id, uint32_t mediaFlags) {
    // A display name means that libobs already knows the id, so repeated Ensure calls register a
    // kind once for each run of the core.
    if (obs_output_get_display_name(id) != nullptr) return;
    struct obs_output_info info {};
    info.id = id;
    info.flags = mediaFlags | kCommonFlags;
    info.get_name = rtmp_stream_getname;
    info.create = Create;
    info.destroy = Destroy;
    info.start = rtmp_stream_start;
    info.stop = rtmp_stream_stop;
    info.encoded_packet = rtmp_stream_data;
    info.update = rtmp_stream_update;
    info.get_defaults = rtmp_stream_defaults;
    info.get_properties = rtmp_stream_properties;
    info.get_total_bytes = rtmp_stream_total_bytes_sent;
    info.get_dropped_frames = rtmp_stream_dropped_frames;
    info.get_congestion = rtmp_stream_congestion;
    obs_register_output_s(&info, sizeof(info));
    obs_output_kind_set_sent_stats(id, rtmp_stream_video_sent_counts, rtmp_stream_video_sent_fps);
}

}  // namespace

const char* PushOutputKinds::KindFor(int flags) {
    // Other flag bits are masked off first: 29 (28 | 1) gives the video kind, and 28 alone gives
    // null.
    switch (flags & (OBS_OUTPUT_VIDEO | OBS_OUTPUT_AUDIO)) {
        case OBS_OUTPUT_VIDEO | OBS_OUTPUT_AUDIO:
            return kKindAv;
        case OBS_OUTPUT_VIDEO:
            return kKindVideo;
        case OBS_OUTPUT_AUDIO:
            return kKindAudio;
        default:
            return nullptr;
    }
}

bool PushOutputKinds::Ensure() {
    if (!obs_initialized()) return false;
    RegisterKind(kKindAv, OBS_OUTPUT_VIDEO | OBS_OUTPUT_AUDIO);
    RegisterKind(kKindVideo, OBS_OUTPUT_VIDEO);
    RegisterKind(kKindAudio, OBS_OUTPUT_AUDIO);
    return true;
}

void* PushOutputKinds::Data(obs_output_t* output) {
    std::lock_guard<std::mutex> hold(TableLock());
    const auto it = Table().find(output);
    return it != Table().end() ? it->second : nullptr;
}

}  // namespace livemanager
