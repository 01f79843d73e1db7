// The media library's exported static utilities: the process CPU sampler, stack traces, URL and Base64 coding and
// the OS version name.
//
// Threads: any thread, except InitUtils/UnInitUtils (once each, by the SDK object's construction and destruction).
// TraceStack serialises its callers itself.
#pragma once

#include <string>

#include "common/OnairExport.h"

struct os_cpu_usage_info;

namespace vklive {

class ONAIR_EXPORT CUtils {
public:
    CUtils() = default;
    CUtils(const CUtils&) = default;
    CUtils(CUtils&&) = default;
    CUtils& operator=(const CUtils& other);
    CUtils& operator=(CUtils&& other);

    // Starts libobs's CPU sampler of this process; UnInitUtils destroys it.
    static void InitUtils();
    static void UnInitUtils();
    // This process's CPU use in percent since the previous query; 0.0 without a sampler.
    static double GetCPUUsage();

    // "stack traceback: " and a line per frame of the calling thread (at most 20, the current one first).
    static std::string TraceStack();

    // Letters and digits stay; every other byte becomes "%XX" (upper-case hex).
    static std::string URLEncode(const std::string& text);
    // "%XX" (upper-case hex digits) gives the byte, "+" a blank; any other byte, and a "%" not followed by two
    // upper-case hex digits, is copied as it is.
    static std::string URLDecode(const std::string& text);
    static std::string base64_encode(const unsigned char* data, unsigned int length);
    // Stops at the first "=" or at a character outside the Base64 alphabet.
    static std::string base64_decode(const std::string& text);

    // "major.minor" of the OS; the table's name ("win7", ...) is copied into `name` (11 bytes or more) when known.
    static std::string getOsVersion(char* name);

    static os_cpu_usage_info* cpuUsageInfo;
};

}  // namespace vklive
