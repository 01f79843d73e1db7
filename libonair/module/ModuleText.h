// The modules' shared display-text table. The modules look their labels up by key (libobs's obs_module_text); while
// no table is loaded a lookup answers the key itself. The engine loads none: it has no module handle, so labels and
// names are their keys.
//
// Threads: any thread. Loading and dropping the table happen on the engine's control thread while no lookup runs,
// as libobs's own module texts do.
#pragma once

#include <obs-module.h>

namespace module_text {

// The module handle set through obs_module_set_pointer (null while none was given).
obs_module_t* Module();
void SetModule(obs_module_t* module);
// Drops the table, then loads the module's locale files ("en-US" first, then `locale`) when a module handle is known.
void SetLocale(const char* locale);
// Drops the table.
void FreeLocale();
// Whether a table is loaded.
bool Loaded();

}  // namespace module_text
