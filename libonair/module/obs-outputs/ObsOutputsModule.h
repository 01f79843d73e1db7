// The output module's libobs entry points (obs_module_load and the locale calls are declared by obs-module.h).
#pragma once

#include <obs-module.h>

#include <cstdint>

#include "common/OnairExport.h"

extern "C" {

ONAIR_EXPORT uint32_t obs_module_ver(void);
ONAIR_EXPORT void obs_module_set_pointer(obs_module_t* module);

}  // extern "C"
