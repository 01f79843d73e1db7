// The media library's exported static utilities.
#include "util/CUtils.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <util/platform.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/Base64.h"
#include "win/Version.h"

namespace vklive {

namespace {

constexpr const char* kStackHeader = "stack traceback: \n";
constexpr const char* kStackError = "\terror: ";
constexpr int kMaxFrames = 20;
constexpr const char* kHexUpper = "0123456789ABCDEF";

struct OsName {
    int major;
    int minor;
    const char* name;
};
constexpr OsName kOsNames[] = {
    {3, 51, "win_Nt_3_5"}, {4, 0, "win95"},   {4, 1, "win98"}, {4, 9, "win_me"}, {5, 0, "win2000"},
    {5, 1, "win_xp"},      {5, 2, "win2003"}, {6, 0, "vista"}, {6, 1, "win7"},   {6, 2, "win8"},
};

std::mutex g_traceMutex;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

os_cpu_usage_info* CUtils::cpuUsageInfo = nullptr;

CUtils& CUtils::operator=(const CUtils&) = default;
CUtils& CUtils::operator=(CUtils&&) = default;

void CUtils::InitUtils() {
    if (cpuUsageInfo == nullptr) cpuUsageInfo = os_cpu_usage_info_start();
}

void CUtils::UnInitUtils() {
    if (cpuUsageInfo != nullptr) os_cpu_usage_info_destroy(cpuUsageInfo);
    cpuUsageInfo = nullptr;
}

double CUtils::GetCPUUsage() {
    if (cpuUsageInfo == nullptr) return 0.0;
    return os_cpu_usage_info_query(cpuUsageInfo);
}

std::string CUtils::TraceStack() {
    std::lock_guard<std::mutex> lock(g_traceMutex);
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    std::string text = kStackHeader;
    for (int i = 0; i < count; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) == 0 || info.dli_sname == nullptr) {
            text += kStackError;
            text += std::to_string(errno);
            text += "\n";
            continue;
        }
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> demangled(
            abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), &std::free);
        char start[32];
        std::snprintf(start, sizeof(start), "%llx",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(info.dli_saddr)));
        text += "\t";
        text += (status == 0 && demangled) ? demangled.get() : info.dli_sname;
        text += " at ";
        text += info.dli_fname != nullptr ? info.dli_fname : "";
        text += ":0(0x";
        text += start;
        text += ")\n";
    }
    return text;
}

std::string CUtils::URLEncode(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += kHexUpper[c >> 4];
        out += kHexUpper[c & 15];
    }
    return out;
}

std::string CUtils::URLDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
            continue;
        }
        if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

std::string CUtils::base64_encode(const unsigned char* data, unsigned int length) {
    if (data == nullptr || length == 0) return std::string();
    return base::Base64Encode(std::string_view(reinterpret_cast<const char*>(data), length));
}

std::string CUtils::base64_decode(const std::string& text) {
    return base::Base64DecodeLoose(text, base::Base64Foreign::kStop);
}

std::string CUtils::getOsVersion(char* name) {
    win::OsVersionInfo version;
    if (!win::GetVersionEx(&version)) return std::string();
    const int major = static_cast<int>(version.majorVersion);
    const int minor = static_cast<int>(version.minorVersion);
    char text[32];
    std::snprintf(text, sizeof(text), "%d.%d", major, minor);
    for (const OsName& entry : kOsNames) {
        if (entry.major == major && entry.minor == minor) {
            if (name != nullptr) std::strcpy(name, entry.name);
            break;
        }
    }
    return text;
}

}  // namespace vklive
