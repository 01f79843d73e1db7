// The media library's export table holds its API and nothing else: no C++ library template, no platform stand-in,
// none of the library's own additions to libobs, so nothing clashes with libobs or with a program's C++ library.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The demangled names of the defined dynamic symbols of a library, as nm lists them.
std::vector<std::string> ExportedNames(const std::string& path) {
    std::vector<std::string> names;
    // The -D option reads the dynamic symbol table and --defined-only drops the symbols the
    // library merely imports, so calls into libobs or the C++ library do not count as exports. The
    // quotes keep a path with spaces as one shell argument.
    const std::string command = "nm -D --defined-only --demangle '" + path + "'";
    // The deleter closes the pipe on each return path. A null pipe gives an empty list, which the
    // caller refuses.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // "<address> <type> <name>"
        const size_t first = text.find(' ');
        // For "0000000000001139 T vtable for IMManager" the spaces are found at 16 and 18 and the
        // name starts at 19. Demangled names hold spaces themselves, so the rest of the line is
        // kept whole. A line with fewer than two spaces is skipped.
        const size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
        if (second != std::string::npos) names.push_back(text.substr(second + 1));
    }
    return names;
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(OnairExportsTest, OnlyTheApiLeavesTheLibrary) {
    const std::vector<std::string> names = ExportedNames(VK_ONAIR_LIBRARY);
    // Without this, an nm that printed nothing would let the loop over the names pass without
    // checking one.
    ASSERT_FALSE(names.empty());
    // Matched at the start of the name only: a template such as std::vector<IMManager> begins with
    // "std::" and is refused.
    const std::vector<std::string> api = {"NS_VelkanliveSdk::",
                                          "IMManager",
                                          "IMLiveSysMsg",
                                          "imcore::",
                                          "vklive::CUtils",
                                          "myScreenInit",
                                          "myScreenSize",
                                          "ffmpeg_get_avinfo",
                                          "ffmpeg_register_all",
                                          "MFAAC_",
                                          "OpenDeviceTest",
                                          "CloseDeviceTest",
                                          "VKL_"};
    // Compared whole, because a prefix such as "Release" or "_end" would let in too much. A C++
    // function shows its parameter list when demangled, so "getInstance" matches the C name and
    // not "getInstance()".
    const std::vector<std::string> exactNames = {"_end",
                                                 "_edata",
                                                 "__bss_start",
                                                 "getInstance",
                                                 "Release",
                                                 "startDeviceTest",
                                                 "stopDeviceTest",
                                                 "OpenVideoDeviceTest",
                                                 "CloseVideoDeviceTest",
                                                 "OpenAudioDeviceTest",
                                                 "CloseAudioDeviceTest",
                                                 "SetMediaFileVolume",
                                                 "GetMediaFileVolume"};
    for (const std::string& name : names) {
        std::string subject = name;
        // Class data is judged by its class: "vtable for IMManager" is checked as "IMManager",
        // while "vtable for std::exception" still fails.
        for (const char* kind : {"vtable for ", "typeinfo for ", "typeinfo name for "}) {
            if (StartsWith(subject, kind)) subject = subject.substr(std::string(kind).size());
        }
        bool allowed = false;
        for (const std::string& prefix : api) allowed = allowed || StartsWith(subject, prefix);
        for (const std::string& exact : exactNames) allowed = allowed || subject == exact;
        EXPECT_TRUE(allowed) << name;
    }
    // The loop above accepts a library that exports too little, so this pass checks that the
    // expected API is there.
    bool hasApi = false;
    bool hasProbe = false;
    bool hasRoomEngine = false;
    int mfAacOperations = 0;
    int deviceTestFunctions = 0;
    int cFunctions = 0;
    for (const std::string& name : names) {
        hasApi = hasApi || StartsWith(name, "IMManager::getInstance");
        hasProbe = hasProbe || name == "ffmpeg_get_avinfo";
        hasRoomEngine = hasRoomEngine || name == "getInstance";
        mfAacOperations += StartsWith(name, "MFAAC_") ? 1 : 0;
        // The text may stand anywhere, so startDeviceTest and OpenDeviceTest both count; names
        // with "::" are C++ members and do not.
        deviceTestFunctions += name.find("DeviceTest") != std::string::npos && name.find("::") == std::string::npos;
        cFunctions += StartsWith(name, "VKL_") || name == "SetMediaFileVolume" || name == "GetMediaFileVolume";
    }
    EXPECT_TRUE(hasApi);
    EXPECT_TRUE(hasProbe);
    EXPECT_TRUE(hasRoomEngine);
    // The counts are exact: adding or removing one of these exports means changing its number
    // here.
    EXPECT_EQ(mfAacOperations, 9) << "the Media Foundation AAC encoder's nine operations";
    EXPECT_EQ(deviceTestFunctions, 12) << "the device self-test's twelve functions";
    EXPECT_EQ(cFunctions, 92) << "the SDK's C functions, with the settings hand-over and the synthetic devices";
}

}  // namespace
