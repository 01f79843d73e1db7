// Working paths in the temporary folder, and the private folders that hold them.
#include "CrashPaths.h"

#include <cstdio>

#include "base/TempFolder.h"
#include "win/Guid.h"

namespace {

constexpr char kQuibraSub[] = "Quibra/";
constexpr char kCrashSub[] = "Crash/";
constexpr char kRptSub[] = "CrashRpt/";
constexpr char kVersionZipPrefix[] = "CrashRpt_V";
constexpr char kZipExt[] = ".zip";

}  // namespace

std::string GetExeDir(const std::string& exePath) {
    size_t cut = exePath.find_last_of("/\\");
    if (cut == std::string::npos) return {};
    std::string dir = exePath.substr(0, cut + 1);
    if (dir.back() == '\\') dir.back() = '/';
    return dir;
}

std::string GetCrashDir() { return base::GetTempFolder() + kQuibraSub + kCrashSub; }

std::string GetCrashRptDir() { return GetCrashDir() + kRptSub; }

std::string GetVersionZipPath(const std::string& version) {
    return GetCrashDir() + kVersionZipPrefix + version + kZipExt;
}

std::string GetTempZipPath() {
    win::Guid g;
    win::CoCreateGuid(&g);
    char name[64];
    std::snprintf(name, sizeof(name), "~%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X.zip", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return GetCrashDir() + name;
}

bool EnsurePrivateCrashDir() {
    const std::string temp = base::GetTempFolder();
    if (temp.empty()) return false;
    return base::MakePrivateFolder(temp + kQuibraSub) && base::MakePrivateFolder(GetCrashDir());
}
