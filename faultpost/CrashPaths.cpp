// Working paths in the temporary folder, and the private folders that hold them.
#include "CrashPaths.h"

#include "base/Guid.h"
#include "base/TempFolder.h"

namespace {

constexpr char kQuibraSub[] = "Quibra/";
constexpr char kCrashSub[] = "Crash/";
constexpr char kRptSub[] = "CrashRpt/";
constexpr char kVersionZipPrefix[] = "CrashRpt_V";
constexpr char kTempZipPrefix[] = "~";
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
    base::Guid g;
    base::NewGuid(g);  // a zero GUID when the random source refuses
    return GetCrashDir() + kTempZipPrefix + base::GuidToText(g, base::GuidForm::kDigits32) + kZipExt;
}

bool EnsurePrivateCrashDir() {
    const std::string temp = base::GetTempFolder();
    if (temp.empty()) return false;
    return base::MakePrivateFolder(temp + kQuibraSub) && base::MakePrivateFolder(GetCrashDir());
}
