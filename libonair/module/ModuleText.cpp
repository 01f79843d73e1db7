// The modules' shared display-text table over libobs's text lookup.
#include "module/ModuleText.h"

#include <util/text-lookup.h>

#include <atomic>

namespace {

constexpr char kDefaultLocale[] = "en-US";

// Both handles are atomics so that lookups on other threads read whole pointers; the table itself
// is not reference counted, so it must not be replaced during a lookup.
std::atomic<obs_module_t*> g_module{nullptr};
std::atomic<lookup_t*> g_lookup{nullptr};

}  // namespace

namespace module_text {

obs_module_t* Module() { return g_module.load(); }

void SetModule(obs_module_t* module) { g_module.store(module); }

void SetLocale(const char* locale) {
    // Dropping the old table first means that a call without a module handle leaves lookups
    // answering their keys.
    FreeLocale();
    obs_module_t* module = Module();
    if (module == nullptr) return;
    g_lookup.store(obs_module_load_locale(module, kDefaultLocale, locale));
}

void FreeLocale() {
    // Taking the pointer out before destroying it makes a second call find null and do nothing.
    lookup_t* old = g_lookup.exchange(nullptr);
    if (old != nullptr) text_lookup_destroy(old);
}

bool Loaded() { return g_lookup.load() != nullptr; }

}  // namespace module_text

extern "C" const char* obs_module_text(const char* val) {
    const char* out = val;
    lookup_t* lookup = g_lookup.load();
    // A key the table lacks leaves `out` at `val`, so the caller gets the key back.
    if (lookup != nullptr) text_lookup_getstr(lookup, val, &out);
    return out;
}

extern "C" bool obs_module_get_string(const char* val, const char** out) {
    lookup_t* lookup = g_lookup.load();
    return lookup != nullptr && text_lookup_getstr(lookup, val, out);
}

extern "C" obs_module_t* obs_current_module(void) { return module_text::Module(); }
