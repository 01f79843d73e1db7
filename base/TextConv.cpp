// The client's conversions: the repairing policy over the text converter, with the process-wide ANSI code page.
#include "base/TextConv.h"

#include <atomic>
#include <mutex>

#include "base/TextCodec.h"

namespace base {

namespace {

constexpr char kDefaultCodePage[] = "CP936";

std::mutex g_codePageMutex;
std::string* g_codePage = nullptr;           // guarded by g_codePageMutex; null means the default
std::atomic<unsigned> g_codePageVersion{0};  // bumped at every change, so threads read the name again

// This thread's copy of the code page name, read again only after a change.
const std::string& CodePage() {
    thread_local unsigned seen = ~0u;
    thread_local std::string name;
    const unsigned now = g_codePageVersion.load(std::memory_order_acquire);
    if (now != seen) {
        name = GetAnsiCodePage();
        seen = now;
    }
    return name;
}

}  // namespace

void SetAnsiCodePage(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(g_codePageMutex);
        if (g_codePage == nullptr) {
            g_codePage = new std::string;  // lives for the process, so threads converting at exit never see it go
        }
        *g_codePage = name;
    }
    g_codePageVersion.fetch_add(1, std::memory_order_release);
}

std::string GetAnsiCodePage() {
    std::lock_guard<std::mutex> lock(g_codePageMutex);
    return g_codePage ? *g_codePage : std::string(kDefaultCodePage);
}

std::wstring Utf8ToWide(const std::string& text) { return Utf8ToWide(std::string_view(text), kRepairText); }

std::string WideToUtf8(const std::wstring& text) { return WideToUtf8(std::wstring_view(text), kRepairText); }

std::wstring AnsiToWide(const std::string& text) { return CodePageToWide(text, CodePage(), kRepairText); }

std::string WideToAnsi(const std::wstring& text) { return WideToCodePage(text, CodePage(), kRepairText); }

std::string Utf8ToAnsi(const std::string& text) { return Utf8ToCodePage(text, CodePage(), kRepairText); }

std::string AnsiToUtf8(const std::string& text) { return CodePageToUtf8(text, CodePage(), kRepairText); }

std::string WcharToUtf8(const wchar_t* text) {
    if (text == nullptr) {
        return std::string();
    }
    return WideToUtf8(std::wstring_view(text), kRepairText);
}

}  // namespace base
