// A program that ends with a camera, a media file and a microphone still open in the process's device manager, as a
// client that exits without closing them: the device manager (made on first use) goes at exit before the process's
// handle table, and after what the devices made once they opened. Exit status: 0 when the devices' handles, and with
// them their threads, had ended by the time the device manager was gone; 3 when one still lived then; 2 when a
// device did not open; 5 for a bad argument.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "avmanager/AVManager.h"
#include "avmanager/avhandle/AVHandle.h"
#include "common/EngineModules.h"
#include "common/GlobalCore.h"
#include "common/SyntheticDevices.h"
#include "common/TestPatternSource.h"
#include "common/ToneSource.h"

namespace {

std::weak_ptr<avmanager::tHandle> g_camera;
std::weak_ptr<avmanager::tHandle> g_media;
std::weak_ptr<avmanager::tHandle> g_microphone;

// Made before the device manager, so it goes after it (and before the handle table, made when the library loaded).
struct Watch {
    ~Watch() { _exit(g_camera.expired() && g_media.expired() && g_microphone.expired() ? 0 : 3); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 5;
    static Watch watch;
    ::setenv("XDG_CONFIG_HOME", argv[2], 1);
    obs_func::TestPatternSource::Install("dshow_input", obs_func::TestPatternSource::Role::Camera);
    obs_func::ToneSource::Install("wasapi_input_capture", obs_func::ToneSource::Role::Microphone);
    obs_func::InstallEngineModules();
    if (!obs_func::GlobalCore::Start()) return 2;
    const std::string camera = obs_func::SyntheticDevices::PlugCamera("Cam One", "/dev/video0");
    const std::string microphone =
        obs_func::SyntheticDevices::PlugAudio(obs_func::SyntheticDeviceKind::Microphone, "Mic One", "{mic-1}");

    std::shared_ptr<avmanager::AVManager> devices = avmanager::AVManager::Instance();
    NS_VelkanliveSdk::AV_PARMS params;
    params.camera.fps = "30";
    params.camera.outputwidth = "320";
    params.camera.outputheight = "240";
    devices->initConfig(params);
    if (devices->openCamera(camera) != 0) return 2;
    if (devices->openMediaFile(argv[1], false, nullptr, nullptr) != 0) return 2;
    if (devices->openMic(microphone) != 0) return 2;
    g_camera = devices->getHandle(avmanager::kDeviceCamera);
    g_media = devices->getHandle(avmanager::kDeviceMedia);
    g_microphone = devices->getHandle(avmanager::kDeviceMicrophone);
    return g_camera.expired() || g_media.expired() || g_microphone.expired() ? 2 : 0;
}
