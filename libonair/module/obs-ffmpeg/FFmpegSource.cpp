// The media-file source stub: a record that keeps its source and frees what it holds, and nothing else.
#include "module/obs-ffmpeg/FFmpegSource.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <memory>

#include "common/ModuleTable.h"
#include "module/ModuleText.h"

namespace onair_modules {

namespace {

// Registers a set of callbacks under one kind id: Create hands a heap record to the caller as a
// plain pointer and Destroy takes that same pointer back and frees it, while the settings and
// activation callbacks between them touch nothing.
constexpr char kId[] = "ffmpeg_source";
constexpr char kNameKey[] = "FFMpegSource";
constexpr uint32_t kFlags = OBS_SOURCE_VIDEO | OBS_SOURCE_AUDIO | OBS_SOURCE_ASYNC | OBS_SOURCE_DO_NOT_DUPLICATE;

// unique_ptr calls this only for a scaler that is set, so a record without one needs no test here.
struct FreeScaler {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

struct SourceData {
    obs_func::obs_source_t* source = nullptr;
    std::unique_ptr<SwsContext, FreeScaler> scaler;
    std::unique_ptr<uint8_t[]> buffers[3];
};

const char* GetName(void*) { return obs_module_text(kNameKey); }

void* Create(obs_data_t*, obs_func::obs_source_t* source) {
    auto data = std::make_unique<SourceData>();
    data->source = source;
    return data.release();  // the layer owns the record until destroy
}

// The local owner frees the record on return, together with its scaler and buffers; a null pointer
// does nothing.
void Destroy(void* data) { std::unique_ptr<SourceData> owned(static_cast<SourceData*>(data)); }

void GetDefaults(obs_data_t*) {}
void Update(void*, obs_data_t*) {}
void Activate(void*) {}
void Deactivate(void*) {}
obs_properties_t* GetProperties(void*) { return nullptr; }

}  // namespace

obs_func::obs_source_info FFmpegSource::Info() {
    // Value-initialised, so the callbacks not assigned below stay null instead of holding stray
    // addresses.
    obs_func::obs_source_info info{};
    info.id = kId;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = kFlags;
    info.get_name = GetName;
    info.create = Create;
    info.destroy = Destroy;
    info.get_defaults = GetDefaults;
    info.get_properties = GetProperties;
    info.update = Update;
    info.activate = Activate;
    info.deactivate = Deactivate;
    return info;
}

void FFmpegSource::Install() { obs_func::ModuleTable::SetSource(kId, Info()); }

}  // namespace onair_modules
