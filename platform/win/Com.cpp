// The per-thread COM initialisation count and the task allocator.
#include "Com.h"

#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace win {

namespace {

// Keeps a COM initialisation count per thread and a malloc-backed task allocator, both with
// failures that tests can script. The scripted failures are process-wide, so whichever thread
// calls next consumes them. StringFromCLSID allocates through CoTaskMemAlloc, so a scripted
// failure surfaces there as E_OUTOFMEMORY.
thread_local int t_initCount = 0;
std::atomic<int> g_failNextAllocs{0};
std::atomic<HRESULT> g_nextInitFailure{S_OK};

bool ClaimAllocFailure() {
    int left = g_failNextAllocs.load();
    while (left > 0) {
        // A failed exchange reloads `left`: with 1 remaining and two threads racing, one claims it
        // and the other reads 0 and allocates normally.
        if (g_failNextAllocs.compare_exchange_weak(left, left - 1)) {
            return true;
        }
    }
    return false;
}

}  // namespace

HRESULT CoInitialize(void*) {
    // The exchange restores S_OK, so one scripted failure hits exactly one call.
    const HRESULT failure = g_nextInitFailure.exchange(S_OK);
    if (FAILED(failure)) {
        return failure;
    }
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (t_initCount > 0) {
        --t_initCount;
    }
}

int ComInitCount() { return t_initCount; }

void* CoTaskMemAlloc(size_t size) {
    if (ClaimAllocFailure()) {
        return nullptr;
    }
    // Zero bytes becomes one, so null always means failure.
    return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(void* block) { std::free(block); }

HRESULT StringFromCLSID(const CLSID& clsid, wchar_t** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    const std::string text = "{" + base::GuidToText(clsid, base::GuidForm::kDashed8_4_4_4_12) + "}";
    // 36 characters plus two braces and the terminator make 39 wide characters.
    auto* block = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (block == nullptr) {
        return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        block[i] = static_cast<wchar_t>(text[i]);
    }
    block[text.size()] = L'\0';
    *out = block;
    return S_OK;
}

HRESULT StringFromIID(const IID& iid, wchar_t** out) { return StringFromCLSID(iid, out); }

namespace test {
void FailNextCoTaskMemAllocs(int count) { g_failNextAllocs.store(count); }
void FailNextCoInitialize(HRESULT code) { g_nextInitFailure.store(code); }
}  // namespace test

}  // namespace win
