// The client log: plain line, scramble, Base64, one glog record; and the plain copy on the debugger output.
#include "Util/Log.h"

#include <glog/logging.h>
#include <time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "base/Base64.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "win/Clock.h"
#include "win/DebugOutput.h"
#include "win/Message.h"

namespace {

constexpr const char* kLevelWords[] = {"DEBUG", "INFO", "WARN", "ERROR"};
constexpr char kProgramName[] = "live.pc";
constexpr char kLambdaMarker[] = "::<lambda";                   // GCC: "Class::Method(int)::<lambda()>"
constexpr char kClangLambdaMarker[] = "::(anonymous class)::";  // Clang: "Class::Method(int)::(anonymous class)::..."
constexpr char kLambdaName[] = "lambda";
constexpr char kUnregisteredTag[] = "XX";
constexpr char kTimeFormat[] = "%4d-%02d-%02d %02d:%02d:%02d:%03d";

// Thread tag table, read by every thread without a lock.
std::atomic<uint32_t> g_threadIds[4] = {0, 0, 0, 0};
// Compared in this order.
constexpr struct {
    int name;
    const char* tag;
} kTagOrder[] = {{0, "UI"}, {2, "AV"}, {1, "DB"}, {3, "TP"}};

std::once_flag g_rotationOnce;
int g_rotation = 1;

std::mutex g_glogMutex;
bool g_glogStarted = false;
bool g_glogEnded = false;
std::string g_logDir;
std::atomic<bool> g_glogLive{false};

int Rotation() {
    std::call_once(g_rotationOnce, [] { g_rotation = 1 + std::rand() % 7; });
    return g_rotation;
}

const char* ThreadTag() {
    const uint32_t self = win::GetCurrentThreadId();
    for (const auto& entry : kTagOrder) {
        if (g_threadIds[entry.name].load(std::memory_order_relaxed) == self) return entry.tag;
    }
    return kUnregisteredTag;
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < needle.size()) {
            char a = text[i + k];
            char b = needle[k];
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
            if (a != b) break;
            ++k;
        }
        if (k == needle.size()) return true;
    }
    return false;
}

// "void ns::Class::Method(int) const" -> "Class::Method"; a name without a parameter list keeps its last two parts.
std::string ShortFunctionName(const char* function) {
    if (!function) return std::string();
    std::string_view text(function);
    if (ContainsNoCase(text, kLambdaMarker) || ContainsNoCase(text, kClangLambdaMarker)) return kLambdaName;
    // The parameter list starts at the first "(" outside template brackets.
    size_t end = text.size();
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') ++depth;
        if (c == '>' && depth > 0) --depth;
        if (c == '(' && depth == 0 && i > 0) {
            end = i;
            break;
        }
    }
    // The qualified name starts after the last blank outside template brackets (the return type ends there).
    size_t begin = 0;
    depth = 0;
    for (size_t i = end; i > 0; --i) {
        const char c = text[i - 1];
        if (c == '>') ++depth;
        if (c == '<' && depth > 0) --depth;
        if ((c == ' ' || c == '*' || c == '&') && depth == 0) {
            begin = i;
            break;
        }
    }
    std::string_view name = text.substr(begin, end - begin);
    // Keep the last two "::" parts outside template brackets.
    int separators = 0;
    depth = 0;
    for (size_t i = name.size(); i > 1; --i) {
        const char c = name[i - 1];
        if (c == '>') ++depth;
        if (c == '<' && depth > 0) --depth;
        if (depth == 0 && c == ':' && name[i - 2] == ':') {
            if (++separators == 2) return std::string(name.substr(i));
            --i;
        }
    }
    return std::string(name);
}

// ShortFunctionName of a function text, kept per thread by the text's address: a call site passes its own constant
// (__PRETTY_FUNCTION__), whose short name is then worked out once. A text found at a known address is compared with
// the one kept there first, so a caller's changing buffer never gets another text's name.
const std::string& ShortNameOf(const char* function) {
    struct Known {
        std::string text;
        std::string shortName;
    };
    thread_local std::unordered_map<const char*, Known> names;
    static const std::string kNone;
    if (function == nullptr) return kNone;
    Known& known = names[function];
    if (known.text.empty() || known.text != function) {
        known.text = function;
        known.shortName = ShortFunctionName(function);
    }
    return known.shortName;
}

std::string PlainLine(int level, const char* function, const char* tag, size_t tagLen, const std::string& message) {
    std::string line;
    line.reserve(48 + message.size());
    line += "[T_";
    line += ThreadTag();
    line += "][";
    if (level >= 0 && level <= 3) line += kLevelWords[level];
    line += ']';
    if (tag && tagLen > 0) {
        line += '[';
        line.append(tag, tagLen);
        line += ']';
    }
    line += '[';
    line += ShortNameOf(function);
    line += "] ";
    line += message;
    return line;
}

void Emit(const char* file, int line, const std::string& plain) {
    // Scrambled, encoded glog record.
    if (g_glogLive.load(std::memory_order_acquire)) {
        const int r = Rotation();
        std::string scrambled(plain);
        for (char& c : scrambled) {
            const auto b = static_cast<unsigned char>(c);
            c = static_cast<char>(static_cast<unsigned char>((b << r) | (b >> (8 - r))));
        }
        google::LogMessage(file ? file : "", line, google::GLOG_INFO).stream() << base::Base64EncodeLines(scrambled);
    }
    // Plain copy for the debugger, prefixed with the local time; made only when the debugger output reaches anyone.
    if (!win::DebugOutputTaken()) return;
    const int64_t wall = win::WallMs();
    const time_t seconds = static_cast<time_t>(wall / 1000);
    struct tm local {};
    localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, kTimeFormat, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(wall % 1000));
    win::OutputDebugStringW(base::Utf8ToWide(stamp + plain).c_str());
    win::OutputDebugStringW(L"\n");
}

}  // namespace

void WriteLog(int level, const char* file, int line, const char* function, const char*, const char* tag,
              const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string message = base::StrFormatV(format, args);
    va_end(args);
    Emit(file, line, PlainLine(level, function, tag, tag ? std::char_traits<char>::length(tag) : 0, message));
}

void WriteLogText(int level, const char* file, int line, const char* function, const char*, const std::string& tag,
                  const std::string& text) {
    Emit(file, line, PlainLine(level, function, tag.data(), tag.size(), text));
}

void SetLogThreadId(int name, uint32_t threadId) {
    if (name < 0 || name > 3) return;
    g_threadIds[name].store(threadId, std::memory_order_relaxed);
}

bool InitClientLog(const std::string& logDir) {
    std::lock_guard<std::mutex> lock(g_glogMutex);
    if (g_glogStarted) return false;
    g_glogStarted = true;
    g_logDir = logDir;
    std::string prefix = logDir;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    google::SetLogDestination(google::GLOG_INFO, prefix.c_str());
    // Every record is in the INFO files; no separate files per higher severity outside the log folder.
    google::SetLogDestination(google::GLOG_WARNING, "");
    google::SetLogDestination(google::GLOG_ERROR, "");
    google::SetLogDestination(google::GLOG_FATAL, "");
    if (!google::IsGoogleLoggingInitialized()) google::InitGoogleLogging(kProgramName);
    FLAGS_logbufsecs = 0;
    g_glogLive.store(true, std::memory_order_release);
    return true;
}

std::string ClientLogDir() {
    std::lock_guard<std::mutex> lock(g_glogMutex);
    return g_logDir;
}

void ShutdownClientLog() {
    std::lock_guard<std::mutex> lock(g_glogMutex);
    if (!g_glogStarted || g_glogEnded) return;
    g_glogEnded = true;
    g_glogLive.store(false, std::memory_order_release);
    if (google::IsGoogleLoggingInitialized()) google::ShutdownGoogleLogging();
}
