// Sink of the toolkit layer's diagnostics.
#include "toolkit/ToolkitLog.h"

#include <cstdio>
#include <mutex>

namespace toolkit {

namespace {
// Passes diagnostics to a replaceable sink or, without one, to stderr; the mutex guards the sink
// variable, not the sink's own work.
std::mutex g_mutex;
LogSink g_sink;
const char* const kLevelNames[] = {"INFO", "WARNING", "ERROR"};
}  // namespace

LogSink SetLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    LogSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

void Log(LogLevel level, const std::string& text) {
    LogSink sink;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The copy is called after the lock is released, so a sink may itself call Log or
        // SetLogSink without deadlock.
        sink = g_sink;
    }
    if (sink) {
        sink(level, text);
        return;
    }
    std::fprintf(stderr, "[toolkit %s] %s\n", kLevelNames[static_cast<int>(level)], text.c_str());
}

}  // namespace toolkit
