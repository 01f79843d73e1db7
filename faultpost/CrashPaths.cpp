// Working paths in the temporary folder, and the private folders that hold them.
#include "CrashPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/Guid.h"
#include "win/Process.h"

namespace {

constexpr char kQuibraSub[] = "Quibra/";
constexpr char kCrashSub[] = "Crash/";
constexpr char kRptSub[] = "CrashRpt/";
constexpr char kVersionZipPrefix[] = "CrashRpt_V";
constexpr char kTempZipPrefix[] = "~";
constexpr char kZipExt[] = ".zip";

std::string TempDir() {
    std::string dir = win::GetTempPath();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

std::string WithoutSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

}  // namespace

std::string GetExeDir(const std::string& exePath) {
    size_t cut = exePath.find_last_of("/\\");
    if (cut == std::string::npos) return {};
    std::string dir = exePath.substr(0, cut + 1);
    if (dir.back() == '\\') dir.back() = '/';
    return dir;
}

std::string GetCrashDir() { return TempDir() + kQuibraSub + kCrashSub; }

std::string GetCrashRptDir() { return GetCrashDir() + kRptSub; }

std::string GetVersionZipPath(const std::string& version) {
    return GetCrashDir() + kVersionZipPrefix + version + kZipExt;
}

std::string GetTempZipPath() {
    base::Guid g;
    base::NewGuid(g);  // a zero GUID when the random source refuses
    return GetCrashDir() + kTempZipPrefix + base::GuidToText(g, base::GuidForm::kDigits32) + kZipExt;
}

bool EnsurePrivateDir(const std::string& dirPath) {
    const std::string dir = WithoutSlash(dirPath);
    if (dir.empty()) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        if (::mkdir(dir.c_str(), 0700) != 0) return false;
        if (::lstat(dir.c_str(), &st) != 0) return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

bool EnsurePrivateCrashDir() {
    const std::string temp = TempDir();
    if (temp.empty()) return false;
    return EnsurePrivateDir(temp + kQuibraSub) && EnsurePrivateDir(GetCrashDir());
}
