// The debugger output sink: stderr while a debugger is attached or a program asks for it, plus a test capture.
#include "win/DebugOutput.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#include "base/TextCodec.h"
#include "win/LibraryUnload.h"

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
    std::atomic<bool> capturing{false};  // changed under captureMutex, read without it by DebugOutputTaken
    std::vector<std::wstring> captured;

    Sink() { fd.store(debugger ? STDERR_FILENO : -1); }
};

// Never destroyed at exit, where output may come during static destruction; freed when the library unloads.
Sink& TheSink() { return win::LibraryObject<Sink>(); }

// Read at start, as the real check is made when the process starts.
[[maybe_unused]] const bool g_sinkReady = (TheSink(), true);

void Emit(const std::wstring* wide, const char* utf8, size_t utf8Len) {
    Sink& sink = TheSink();
    {
        std::lock_guard<std::mutex> lock(sink.captureMutex);
        if (sink.capturing)
            sink.captured.push_back(wide ? *wide
                                         : base::Utf8ToWide(std::string_view(utf8, utf8Len), base::kPlatformText));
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
    if (!text || !DebugOutputTaken()) return;
    std::wstring wide(text);
    const std::string utf8 = base::WideToUtf8(wide, base::kPlatformText);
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

bool DebugOutputTaken() {
    Sink& sink = TheSink();
    return sink.fd.load(std::memory_order_relaxed) >= 0 || sink.capturing.load(std::memory_order_relaxed);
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
