// Fills the module table with the engine's compiled-in kinds.
#include "common/EngineModules.h"

#include <mutex>

#include "common/ModuleTable.h"
#include "module/obs-ffmpeg/FFmpegSource.h"
#include "module/obs-ffmpeg/MediaProbe.h"
#include "module/obs-libfdk/LibFdkAac.h"
#include "module/obs-x264/ObsX264.h"
#include "module/wave-audio/WaveAudioIn.h"
#include "module/win-capture/monitor-capture.h"
#include "module/win-capture/window-capture.h"
#include "module/win-dshow/DShowInput.h"
#include "module/win-wasapi/WASAPISource.h"

namespace obs_func {

void InstallEngineModules() {
    static std::once_flag once;
    std::call_once(once, [] {
        ffmpeg_register_all();
        onair_modules::ObsX264::Install();
        onair_modules::LibFdkAac::Install();
        onair_modules::FFmpegSource::Install();
    });
    // The capture rows on every call, each only while empty: a row emptied since (a test's) is filled again.
    wave_audio::WaveAudioIn::Install();
    win_dshow::DShowInput::Install();
    win_wasapi::WASAPISource::Install();
    const obs_source_info monitor = win_capture::MonitorCaptureInfo();
    ModuleTable::SetSourceIfEmpty(monitor.id, monitor);
    const obs_source_info window = win_capture::WindowCaptureInfo();
    ModuleTable::SetSourceIfEmpty(window.id, window);
}

}  // namespace obs_func
