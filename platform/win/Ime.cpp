// Recorded input-method contexts.
#include "Ime.h"

#include <map>
#include <mutex>

namespace win {

namespace {
std::mutex g_mutex;
// A window absent from the map has its default context.
std::map<HWND, HIMC> g_contexts;
}  // namespace

HIMC ImmAssociateContext(HWND hwnd, HIMC context) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_contexts.find(hwnd);
    HIMC previous = it == g_contexts.end() ? reinterpret_cast<HIMC>(hwnd) : it->second;
    g_contexts[hwnd] = context;
    return previous;
}

bool ImmIsDetached(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_contexts.find(hwnd);
    return it != g_contexts.end() && it->second == nullptr;
}

}  // namespace win
