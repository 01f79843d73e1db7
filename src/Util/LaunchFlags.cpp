// What the entry point learns of the way the program was launched.
#include "Util/LaunchFlags.h"

namespace {
constexpr char kUrlScheme[] = "vklive://";
}  // namespace

std::atomic<bool> EnvLaunchOnce{false};

std::string MaskLaunchToken(const std::string& commandLine) {
    size_t at = commandLine.find(kUrlScheme);
    if (at == std::string::npos) return commandLine;
    size_t from = at + sizeof(kUrlScheme) - 1;
    if (from >= commandLine.size()) return commandLine;
    return commandLine.substr(0, from) + commandLine.substr(from, 4) + "***";
}
