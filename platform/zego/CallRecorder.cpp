// Call records and the call log.
#include "zego/CallRecorder.h"

#include <cstdint>

namespace zego {

// Logs the call before its arguments are moved into the test controls, then takes the scripted
// return for that name: none or 0 gives true, 5 gives false.
bool CallRecorder::Record(const std::string& name, std::vector<std::string> args) {
    Log(name, args);
    controls_.Record(name, std::move(args));
    std::optional<int> scripted = controls_.TakeReturn(name);
    return !scripted || *scripted == 0;
}

void CallRecorder::Log(const std::string& name, const std::vector<std::string>& args) { log_.WriteCall(name, args); }

std::string CallRecorder::Ptr(const void* p) {
    return p == nullptr ? "null" : std::to_string(reinterpret_cast<uintptr_t>(p));
}

}  // namespace zego
