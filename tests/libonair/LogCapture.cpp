// Test helper: captures log lines through libobs's log handler.
#include "LogCapture.h"

#include <util/base.h>

#include <cstdarg>
#include <cstdio>

namespace onair_test {

namespace {

void CaptureHandler(int level, const char* format, va_list args, void* param) {
    char buf[8192];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(buf, sizeof(buf), format, copy);
    va_end(copy);
    static_cast<LogCapture*>(param)->Add(level, buf, format);
}

}  // namespace

LogCapture::LogCapture() {
    log_handler_t handler = nullptr;
    base_get_log_handler(&handler, &previousParam_);
    previousHandler_ = reinterpret_cast<void*>(handler);
    base_set_log_handler(&CaptureHandler, this);
}

LogCapture::~LogCapture() { base_set_log_handler(reinterpret_cast<log_handler_t>(previousHandler_), previousParam_); }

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
