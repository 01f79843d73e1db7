// A module file planted on libobs's plug-in search path by the engine's tests: loading it writes a marker file (its
// path from $VK_PLANTED_MODULE_MARKER), and it exports what libobs asks of a module, so a load would also list it.
#include <obs-module.h>

#include <cstdlib>
#include <fstream>

namespace {

constexpr char kMarkerVariable[] = "VK_PLANTED_MODULE_MARKER";

// Runs when the file is loaded, before libobs calls anything in it.
__attribute__((constructor)) void WriteMarker() {
    const char* path = std::getenv(kMarkerVariable);
    if (path == nullptr) return;
    std::ofstream(path) << "loaded\n";
}

}  // namespace

OBS_DECLARE_MODULE()

bool obs_module_load(void) { return true; }
