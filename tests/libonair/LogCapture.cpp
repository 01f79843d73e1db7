// Test helper: captures log lines through one process-wide libobs log handler that dispatches to the live captures.
#include "LogCapture.h"

#include <util/base.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace onair_test {

namespace {

// The live captures, newest last, and the handler that was in place before the first of them.
struct Dispatcher {
    std::mutex mutex;
    std::vector<LogCapture*> captures;
    log_handler_t previous = nullptr;
    void* previousParam = nullptr;
};

Dispatcher& TheDispatcher() {
    static Dispatcher dispatcher;
    return dispatcher;
}

// libobs may still call this after the last capture put the previous handler back (it reads the handler without a
// lock): such a line goes on to the previous handler.
void DispatchHandler(int level, const char* format, va_list args, void*) {
    Dispatcher& dispatcher = TheDispatcher();
    log_handler_t previous = nullptr;
    void* previousParam = nullptr;
    {
        std::lock_guard<std::mutex> lock(dispatcher.mutex);
        if (!dispatcher.captures.empty()) {
            char buf[8192];
            va_list copy;
            va_copy(copy, args);
            std::vsnprintf(buf, sizeof(buf), format, copy);
            va_end(copy);
            dispatcher.captures.back()->Add(level, buf, format);
            return;
        }
        previous = dispatcher.previous;
        previousParam = dispatcher.previousParam;
    }
    if (previous == nullptr || previous == &DispatchHandler) return;
    va_list copy;
    va_copy(copy, args);
    previous(level, format, copy, previousParam);
    va_end(copy);
}

}  // namespace

LogCapture::LogCapture() {
    Dispatcher& dispatcher = TheDispatcher();
    std::lock_guard<std::mutex> lock(dispatcher.mutex);
    dispatcher.captures.push_back(this);
    if (dispatcher.captures.size() > 1) return;
    base_get_log_handler(&dispatcher.previous, &dispatcher.previousParam);
    base_set_log_handler(&DispatchHandler, nullptr);
}

LogCapture::~LogCapture() {
    Dispatcher& dispatcher = TheDispatcher();
    std::lock_guard<std::mutex> lock(dispatcher.mutex);
    auto& captures = dispatcher.captures;
    captures.erase(std::remove(captures.begin(), captures.end(), this), captures.end());
    if (captures.empty()) base_set_log_handler(dispatcher.previous, dispatcher.previousParam);
}

std::vector<LogCapture::Line> LogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

bool LogCapture::Contains(const std::string& part) const { return Count(part) > 0; }

size_t LogCapture::Count(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const Line& line : lines_)
        if (line.text.find(part) != std::string::npos) ++n;
    return n;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

void LogCapture::Add(int level, std::string text, const char* format) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back({level, std::move(text), format});
}

}  // namespace onair_test
