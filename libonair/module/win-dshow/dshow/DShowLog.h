// The DirectShow library's own log: wide printf-style texts (glibc's wide formats: "%ls" for a wide string) with one
// of four levels, formatted on the calling thread and handed to the one callback the library's user installs.
// Without a callback the text is dropped. A text longer than 4095 characters is cut to 4095 and still delivered.
//
// Threads: every function is safe from any thread. The callback runs on the logging thread (device setup threads
// and DirectShow streaming threads), concurrently, and must be thread-safe; the text is valid during the call only.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "win/HResult.h"

namespace DShow {

enum class LogLevel : uint32_t { Error = 0, Warning = 1, Info = 2, Debug = 3 };

using LogCallback = void (*)(LogLevel level, const wchar_t* message, void* param);

// The longest text handed to the callback, terminator included.
constexpr size_t kLogBufferChars = 4096;

// Replaces the callback and its parameter (none: texts are dropped).
void setLogCallback(LogCallback callback, void* param);

void logMessage(LogLevel level, const wchar_t* format, va_list args);
void logError(const wchar_t* format, ...);
void logWarning(const wchar_t* format, ...);
void logInfo(const wchar_t* format, ...);
void logDebug(const wchar_t* format, ...);

// "<text> (0x<8 upper-case hex digits>): <system text of the code>".
void logErrorHR(const wchar_t* text, win::HRESULT hr);
void logWarningHR(const wchar_t* text, win::HRESULT hr);
void logInfoHR(const wchar_t* text, win::HRESULT hr);

}  // namespace DShow
