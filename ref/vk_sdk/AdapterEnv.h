// What the SDK adapter needs of the program around it: the program's media thread for the work it hands on, and the
// program's log. The program sets both when its audio/video service loads; until then the adapter runs that work at
// once and writes no log lines.
//
// Threads: any thread.
#pragma once

#include <functional>
#include <string>

namespace NS_VelkanliveSdk {

struct AdapterEnv {
    // Posts `task` to the program's media thread; false when no thread took it.
    std::function<bool(std::function<void()> task)> postToAvThread;
    // Writes one line of the program's log: the level (0 debug, 1 info, 2 warning, 3 error), the caller's file, line
    // and function, the tag and the text.
    std::function<void(int level, const char* file, int line, const char* function, const char* tag,
                       const std::string& text)>
        log;
};

// Replaces the program's side; work already posted keeps the side it was posted with.
void SetAdapterEnv(AdapterEnv env);
// Runs `task` on the program's media thread, or at once when the program offers none or its thread refused it.
void RunOnAvThread(std::function<void()> task);
// Formats a line with printf rules and writes it to the program's log.
void AdapterLog(int level, const char* file, int line, const char* function, const char* tag, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

}  // namespace NS_VelkanliveSdk

#define ADAPTER_LOG_INFO(tag, ...) \
    ::NS_VelkanliveSdk::AdapterLog(1, __FILE__, __LINE__, __PRETTY_FUNCTION__, (tag), __VA_ARGS__)
#define ADAPTER_LOG_ERROR(tag, ...) \
    ::NS_VelkanliveSdk::AdapterLog(3, __FILE__, __LINE__, __PRETTY_FUNCTION__, (tag), __VA_ARGS__)
