// The output module's libobs entry points. The module is compiled into the library: there is no Winsock to start and
// no module data to find, so loading answers true and texts stay their keys until a module handle is given.
#include "module/obs-outputs/ObsOutputsModule.h"

#include "module/ModuleText.h"

namespace {

constexpr uint32_t kModuleVersion = 0x11000002;

}  // namespace

extern "C" {

ONAIR_EXPORT bool obs_module_load(void) { return true; }

ONAIR_EXPORT void obs_module_unload(void) {}

ONAIR_EXPORT uint32_t obs_module_ver(void) { return kModuleVersion; }

ONAIR_EXPORT void obs_module_set_pointer(obs_module_t* module) { module_text::SetModule(module); }

ONAIR_EXPORT void obs_module_set_locale(const char* locale) { module_text::SetLocale(locale); }

ONAIR_EXPORT void obs_module_free_locale(void) { module_text::FreeLocale(); }

}  // extern "C"
