// Formats a step's line and sends it to the debugger output.
#include "Trace.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "win/DebugOutput.h"

void Trace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        va_end(args);
        return;
    }
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    va_end(args);
    win::OutputDebugStringA(buf.data());
}

void TraceText(const std::string& text) { win::OutputDebugStringA(text.c_str()); }
