// Keeps the GL drivers under libobs's graphics loaded (see GlDrivers.h). Needs nothing of the project: the program
// outside the suite's libraries links it too.
#include "support/GlDrivers.h"

#include <dlfcn.h>
#include <link.h>

#include <mutex>
#include <string>

namespace vktest {

namespace {

constexpr char kObsOpenGl[] = "libobs-opengl.so.1";
constexpr char kMesaEgl[] = "libEGL_mesa.so.0";
// Beside Mesa's EGL library, in its library folder.
constexpr char kSoftwareDriver[] = "/dri/swrast_dri.so";

// The folder a loaded library was found in, or "" when the handle names none.
std::string FolderOf(void* handle) {
    link_map* map = nullptr;
    if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
        return {};
    const std::string path = map->l_name;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

void KeepGlDriversLoaded() {
    static std::once_flag once;
    std::call_once(once, [] {
        dlopen(kObsOpenGl, RTLD_NOW | RTLD_NODELETE);
        const std::string folder = FolderOf(dlopen(kMesaEgl, RTLD_NOW | RTLD_NODELETE));
        if (!folder.empty()) dlopen((folder + kSoftwareDriver).c_str(), RTLD_NOW | RTLD_NODELETE);
    });
}

}  // namespace vktest
