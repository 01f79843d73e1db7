// The client log. Every line gets a prefix (thread tag, level, optional tag, function), is scrambled and Base64-
// encoded into one glog INFO record in the log folder, and goes in clear, time-stamped, to the debugger output.
// The scrambling is no protection: secrets never reach a line unmasked (base::MaskValue, base/SecretMask.h).
//
// Threads: WriteLog, WriteLogText and SetLogThreadId are safe from any thread. InitClientLog and ShutdownClientLog
// run on the main thread, at start-up before the modules load and at shut-down after they are freed.
#pragma once

#include <cstdint>
#include <string>

// Levels; any other value writes an empty level word.
enum LogLevel : int {
    kLogDebug = 0,
    kLogInfo = 1,
    kLogWarn = 2,
    kLogError = 3,
};

// Writes one line: `function` as the compiler spells it (cut down to "Class::Method"; "lambda" inside a lambda;
// null gives an empty name), `signature` accepted and not used, `tag` null or "" for no tag part, then the message
// formatted with printf rules.
void WriteLog(int level, const char* file, int line, const char* function, const char* signature, const char* tag,
              const char* format, ...) __attribute__((format(printf, 7, 8)));
// The same with a prepared message.
void WriteLogText(int level, const char* file, int line, const char* function, const char* signature,
                  const std::string& tag, const std::string& text);
// Names a thread for the log's thread tags: 0 "UI", 1 "DB", 2 "AV", 3 "TP"; other names are ignored. The last call
// for a name wins. Threads never named show "XX".
void SetLogThreadId(int name, uint32_t threadId);

// Starts glog once per process: INFO records into files named "<logDir>/<date-time>.<pid>", program name "live.pc",
// no buffering delay. Answers true when this call started it; later calls change nothing and answer false.
bool InitClientLog(const std::string& logDir);
// The folder the log writes to ("" before InitClientLog).
std::string ClientLogDir();
// Shuts glog down (once); lines written afterwards reach only the debugger output.
void ShutdownClientLog();

// Call-site helpers: file, line and function are the caller's.
#define VKLOG(level, tag, ...) \
    WriteLog((level), __FILE__, __LINE__, __PRETTY_FUNCTION__, __PRETTY_FUNCTION__, (tag), __VA_ARGS__)
#define VKLOG_DEBUG(tag, ...) VKLOG(kLogDebug, tag, __VA_ARGS__)
#define VKLOG_INFO(tag, ...) VKLOG(kLogInfo, tag, __VA_ARGS__)
#define VKLOG_WARN(tag, ...) VKLOG(kLogWarn, tag, __VA_ARGS__)
#define VKLOG_ERROR(tag, ...) VKLOG(kLogError, tag, __VA_ARGS__)
#define VKLOG_TEXT(level, tag, text) \
    WriteLogText((level), __FILE__, __LINE__, __PRETTY_FUNCTION__, __PRETTY_FUNCTION__, (tag), (text))
