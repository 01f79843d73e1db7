// The picked window's event watch: no hook to install here.
#include "UI/CWinEventManager.h"

#include <utility>

#include "Util/Log.h"

namespace {
constexpr const char* kTag = "CWinEventManager";
constexpr char kLogInstance[] = "instance = 0x%p";
constexpr char kLogHook[] = "m_hWinEventHook = 0x%p";
}  // namespace

std::unique_ptr<CWinEventManager> CWinEventManager::get() {
    std::unique_ptr<CWinEventManager> manager(new CWinEventManager);
    VKLOG_INFO(kTag, kLogInstance, static_cast<void*>(manager.get()));
    return manager;
}

CWinEventManager::~CWinEventManager() = default;

bool CWinEventManager::Start(const std::vector<uint32_t>& events, win::HWND window, EventHandler handler) {
    events_ = events;
    window_ = window;
    handler_ = std::move(handler);
    return true;
}

void CWinEventManager::Stop() {
    VKLOG_INFO(kTag, kLogHook, m_hWinEventHook);
    if (m_hWinEventHook == nullptr) return;
    m_hWinEventHook = nullptr;
    handler_ = nullptr;
    window_ = nullptr;
}
