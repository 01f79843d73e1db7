// Test helpers of the local engine's core layer.
#include "EngineTestSupport.h"

#include <obs.h>

#include <cstdlib>

#include "common/GlobalCore.h"
#include "common/ModuleTable.h"
#include "support/GlDrivers.h"

namespace onair_test {

namespace {

constexpr char kConfigHome[] = "XDG_CONFIG_HOME";

// One set of counters and switches serves every probe source, whatever its id, so counts add up
// across sources until ProbeKind::Reset runs.
ProbeKind::Counts g_probeCalls;
long long g_probeRealFps = -1;
bool g_probeCreates = true;
int g_probeData = 0;

const char* ProbeName(void*) { return "probe"; }
// Counts the attempt before deciding, so a refused creation still raises create. The data is the
// address of a static shared by all probes, which is why ProbeDestroy has nothing to free.
void* ProbeCreate(obs_data_t*, obs_func::obs_source_t*) {
    ++g_probeCalls.create;
    return g_probeCreates ? &g_probeData : nullptr;
}
void ProbeDestroy(void*) { ++g_probeCalls.destroy; }
uint32_t ProbeWidth(void*) { return 320; }
uint32_t ProbeHeight(void*) { return 240; }
void ProbeDefaults(obs_data_t* settings) {
    ++g_probeCalls.defaults;
    obs_data_set_default_int(settings, "probe_default", 7);
}
obs_properties_t* ProbeProperties(void*) { return obs_properties_create(); }
// Writes into the settings handed in, so RealFps() = 25 makes the next update store 25 under
// "realfps"; at -1 the key is left alone.
void ProbeUpdate(void*, obs_data_t* settings) {
    ++g_probeCalls.update;
    if (g_probeRealFps >= 0) obs_data_set_int(settings, "realfps", g_probeRealFps);
}
void ProbeShow(void*) { ++g_probeCalls.show; }
void ProbeHide(void*) { ++g_probeCalls.hide; }
void ProbeActivate(void*) { ++g_probeCalls.activate; }
void ProbeDeactivate(void*) { ++g_probeCalls.deactivate; }
void ProbeTick(void*, float) { ++g_probeCalls.tick; }
bool ProbeAudioRender(void*, uint64_t*, struct obs_source_audio_mix*, uint32_t, size_t, size_t) { return false; }

}  // namespace

obs_func::obs_source_info ProbeKind::Info(const char* id, uint32_t flags) {
    obs_func::obs_source_info info{};
    info.id = id;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = flags;
    info.get_name = ProbeName;
    info.create = ProbeCreate;
    info.destroy = ProbeDestroy;
    info.get_width = ProbeWidth;
    info.get_height = ProbeHeight;
    info.get_defaults = ProbeDefaults;
    info.get_properties = ProbeProperties;
    info.update = ProbeUpdate;
    info.activate = ProbeActivate;
    info.deactivate = ProbeDeactivate;
    info.show = ProbeShow;
    info.hide = ProbeHide;
    info.video_tick = ProbeTick;
    info.audio_render = ProbeAudioRender;
    return info;
}

ProbeKind::Counts& ProbeKind::Calls() { return g_probeCalls; }

void ProbeKind::Reset() {
    g_probeCalls = Counts{};
    g_probeRealFps = -1;
    g_probeCreates = true;
}

long long& ProbeKind::RealFps() { return g_probeRealFps; }

bool& ProbeKind::CreateSucceeds() { return g_probeCreates; }

// An unset variable and an empty one are remembered differently, so the destructor knows whether
// to unset or restore. The old value is copied because setenv may invalidate the pointer getenv
// returned.
ScopedConfigHome::ScopedConfigHome() : dir_("onair-config") {
    const char* old = std::getenv(kConfigHome);
    hadValue_ = old != nullptr;
    if (hadValue_) oldValue_ = old;
    ::setenv(kConfigHome, dir_.Path().c_str(), 1);
}

// Members are destroyed after this body, so the variable stops naming the folder before dir_ goes.
ScopedConfigHome::~ScopedConfigHome() {
    if (hadValue_) {
        ::setenv(kConfigHome, oldValue_.c_str(), 1);
    } else {
        ::unsetenv(kConfigHome);
    }
}

ScratchProfile::ScratchProfile() : dir_("onair-profile") { profile_ = config_create(dir_.File("basic.ini").c_str()); }

// The file is closed while dir_ still exists. config_close does not save, so unsaved changes are
// dropped.
ScratchProfile::~ScratchProfile() { config_close(profile_); }

ModuleRows::~ModuleRows() {
    for (const std::string& id : ids_) obs_func::ModuleTable::Remove(id);
}

std::string ModuleRows::Add(const std::string& id) {
    ids_.push_back(id);
    return id;
}

// configHome_ is constructed before SetUp, so the redirected path is in force when the core
// starts. A failed ASSERT skips the test body, but GoogleTest still calls TearDown, so Shutdown
// also runs after a failed Start.
void GlobalCoreTest::SetUp() {
    vktest::KeepGlDriversLoaded();
    ASSERT_TRUE(obs_func::GlobalCore::Start()) << "libobs's global core needs an X display (scripts/test starts Xvfb)";
}

void GlobalCoreTest::TearDown() { obs_func::GlobalCore::Shutdown(); }

}  // namespace onair_test
