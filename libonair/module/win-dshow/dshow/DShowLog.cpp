// The DirectShow library's log.
#include "DShowLog.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>

#include "GraphUtil.h"

namespace DShow {

namespace {

// Turns printf-style wide text into one string and hands it to the installed callback. The logging
// functions all end in logMessage, the plain ones through the macro and the HR ones through
// LogResult and LogAt. g_mutex is held only while the callback and its parameter are copied or
// replaced, not while text is formatted or delivered.
constexpr wchar_t kResultFormat[] = L"%ls (0x%08X): %ls";

// The callback and its parameter, read and written together.
std::mutex g_mutex;
LogCallback g_callback = nullptr;
void* g_param = nullptr;

// Formats into a growing buffer, so a long text is cut, never overrun or lost.
std::wstring Format(const wchar_t* format, va_list args) {
    wchar_t* text = nullptr;
    size_t length = 0;
    FILE* stream = open_wmemstream(&text, &length);
    if (stream == nullptr) {
        return {};
    }
    std::vfwprintf(stream, format, args);
    // Closing the stream brings text and length up to date, so both are read only afterwards; the
    // buffer is then this function's to free.
    std::fclose(stream);
    std::wstring result(text, length);
    std::free(text);
    // The limit counts the terminator, so 5000 characters are cut to 4095.
    if (result.size() > kLogBufferChars - 1) {
        result.resize(kLogBufferChars - 1);
    }
    return result;
}

void LogAt(LogLevel level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    logMessage(level, format, args);
    va_end(args);
}

void LogResult(LogLevel level, const wchar_t* text, win::HRESULT hr) {
    const std::wstring system = HResultText(hr);
    // The text is passed as an argument, so a percent sign in it is not read as a format. E_FAIL,
    // for example, prints as 0x80004005.
    LogAt(level, kResultFormat, text, static_cast<unsigned>(hr), system.c_str());
}

}  // namespace

void setLogCallback(LogCallback callback, void* param) {
    std::lock_guard lock(g_mutex);
    g_callback = callback;
    g_param = param;
}

void logMessage(LogLevel level, const wchar_t* format, va_list args) {
    const std::wstring text = Format(format, args);
    LogCallback callback = nullptr;
    void* param = nullptr;
    {
        std::lock_guard lock(g_mutex);
        callback = g_callback;
        param = g_param;
    }
    // Runs on the copied pair with g_mutex released, so a callback may itself log or call
    // setLogCallback without deadlock.
    if (callback != nullptr) {
        callback(level, text.c_str(), param);
    }
}

// Works only inside a variadic function whose last named parameter is called format, as va_start
// requires.
#define VK_DSHOW_LOG_AT(level)       \
    va_list args;                    \
    va_start(args, format);          \
    logMessage(level, format, args); \
    va_end(args)

void logError(const wchar_t* format, ...) { VK_DSHOW_LOG_AT(LogLevel::Error); }
void logWarning(const wchar_t* format, ...) { VK_DSHOW_LOG_AT(LogLevel::Warning); }
void logInfo(const wchar_t* format, ...) { VK_DSHOW_LOG_AT(LogLevel::Info); }
void logDebug(const wchar_t* format, ...) { VK_DSHOW_LOG_AT(LogLevel::Debug); }

#undef VK_DSHOW_LOG_AT

void logErrorHR(const wchar_t* text, win::HRESULT hr) { LogResult(LogLevel::Error, text, hr); }
void logWarningHR(const wchar_t* text, win::HRESULT hr) { LogResult(LogLevel::Warning, text, hr); }
void logInfoHR(const wchar_t* text, win::HRESULT hr) { LogResult(LogLevel::Info, text, hr); }

}  // namespace DShow
