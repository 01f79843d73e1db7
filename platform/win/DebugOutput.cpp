// The debugger output sink: stderr while a debugger is attached or a program asks for it, plus a test capture.
#include "win/DebugOutput.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

namespace win {
namespace {

bool ReadTracerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

struct Sink {
    bool debugger = ReadTracerAttached();
    std::atomic<bool> toStderr{false};
    std::atomic<int> fd{-1};
    std::mutex captureMutex;
    bool capturing = false;
    std::vector<std::wstring> captured;

    Sink() { fd.store(debugger ? STDERR_FILENO : -1); }
};

Sink& TheSink() {
    static Sink* sink = new Sink;  // never destroyed: output may come during static destruction
    return *sink;
}

// Read at start, as the real check is made when the process starts.
[[maybe_unused]] const bool g_sinkReady = (TheSink(), true);

void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-8 to wide, replacing bad sequences with U+FFFD (for captured OutputDebugStringA strings).
std::wstring Widen(const char* text) {
    std::wstring out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char b = *p;
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out += L'\uFFFD';
            ++p;
            continue;
        }
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        int i = 1;
        for (; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) break;
            c = (c << 6) | (p[i] & 0x3F);
        }
        if (i <= extra) {
            out += L'\uFFFD';
            p += i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        p += extra + 1;
    }
    return out;
}

void Emit(const std::wstring* wide, const char* utf8, size_t utf8Len) {
    Sink& sink = TheSink();
    {
        std::lock_guard<std::mutex> lock(sink.captureMutex);
        if (sink.capturing) sink.captured.push_back(wide ? *wide : Widen(utf8));
    }
    int fd = sink.fd.load();
    if (fd < 0) return;
    while (utf8Len > 0) {
        ssize_t n = ::write(fd, utf8, utf8Len);
        if (n <= 0) return;
        utf8 += n;
        utf8Len -= static_cast<size_t>(n);
    }
}

}  // namespace

void OutputDebugStringW(const wchar_t* text) {
    if (!text) return;
    std::wstring wide(text);
    std::string utf8;
    utf8.reserve(wide.size());
    for (wchar_t c : wide) AppendUtf8(utf8, static_cast<char32_t>(c));
    Emit(&wide, utf8.data(), utf8.size());
}

void OutputDebugStringA(const char* text) {
    if (!text) return;
    Emit(nullptr, text, std::strlen(text));
}

bool IsDebuggerPresent() { return TheSink().debugger; }

void SetDebugOutputToStderr(bool always) {
    Sink& sink = TheSink();
    sink.toStderr.store(always);
    sink.fd.store(always || sink.debugger ? STDERR_FILENO : -1);
}

int DebugOutputFd() { return TheSink().fd.load(std::memory_order_relaxed); }

DebugOutputCapture::DebugOutputCapture() {
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> lock(sink.captureMutex);
    sink.capturing = true;
    sink.captured.clear();
}

DebugOutputCapture::~DebugOutputCapture() {
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> lock(sink.captureMutex);
    sink.capturing = false;
    sink.captured.clear();
}

std::vector<std::wstring> DebugOutputCapture::Strings() const {
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> lock(sink.captureMutex);
    return sink.captured;
}

void DebugOutputCapture::Clear() {
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> lock(sink.captureMutex);
    sink.captured.clear();
}

}  // namespace win
