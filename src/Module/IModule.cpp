// The module base's load and unload log lines.
#include "Module/IModule.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "Util/Log.h"

namespace {

// Writes a debug line with a module's address and readable class name when the registry is about
// to load or unload it.
constexpr char kSourceFile[] = "src/Module/IModule";
constexpr char kLoadLine[] = "P()%p/'%s'";
constexpr char kUnloadLine[] = "N()%p/'%s'";

std::string TypeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates with malloc, so the result must go to free. On failure the raw name
    // is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void LogModuleLine(const char* function, const char* format, const IModule* module) {
    // typeid on the dereferenced pointer gives the concrete class, not IModule.
    WriteLog(kLogDebug, kSourceFile, 0, function, nullptr, "", format, static_cast<const void*>(module),
             TypeName(typeid(*module)).c_str());
}

}  // namespace

void IModule::P() { LogModuleLine("IModule::P", kLoadLine, this); }

void IModule::N() { LogModuleLine("IModule::N", kUnloadLine, this); }
