// Formats a step's line and sends it to the debugger output.
#include "Trace.h"

#include <cstdarg>

#include "base/StrUtil.h"
#include "win/DebugOutput.h"

void Trace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = base::StrFormatV(format, args);
    va_end(args);
    win::OutputDebugStringA(line.c_str());
}

void TraceText(const std::string& text) { win::OutputDebugStringA(text.c_str()); }
