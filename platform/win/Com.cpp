// The per-thread COM initialisation count and the task allocator.
#include "Com.h"

#include <atomic>
#include <cstdlib>

namespace win {

namespace {

thread_local int t_initCount = 0;
std::atomic<int> g_failNextAllocs{0};

bool ClaimAllocFailure() {
    int left = g_failNextAllocs.load();
    while (left > 0) {
        if (g_failNextAllocs.compare_exchange_weak(left, left - 1)) {
            return true;
        }
    }
    return false;
}

}  // namespace

HRESULT CoInitialize(void*) { return t_initCount++ == 0 ? S_OK : S_FALSE; }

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
    return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(void* block) { std::free(block); }

namespace test {
void FailNextCoTaskMemAllocs(int count) { g_failNextAllocs.store(count); }
}  // namespace test

}  // namespace win
