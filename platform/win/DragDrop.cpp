// File drops: the accepting windows, the open drop handles with their paths, the message-filter record.
#include "win/DragDrop.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace win {
namespace {

struct State {
    std::mutex mutex;
    std::set<HWND> accepting;
    std::map<HDROP, std::vector<std::wstring>> drops;
    // Starts above 0, so that no handle equals null, and only counts up. ResetDragDrop does not
    // rewind it, so a handle from before a reset does not match a later drop.
    uintptr_t nextDrop = 0x1000;
    std::vector<std::pair<UINT, DWORD>> filterCalls;
};

State& Shared() {
    static State state;
    return state;
}

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (accept) {
        s.accepting.insert(hwnd);
    } else {
        s.accepting.erase(hwnd);
    }
}

UINT DragQueryFileW(HDROP drop, UINT index, wchar_t* buffer, UINT cch) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.drops.find(drop);
    if (it == s.drops.end()) return 0;
    const std::vector<std::wstring>& paths = it->second;
    // Must come before the range check, which would reject this index as too large.
    if (index == kDragQueryCount) return static_cast<UINT>(paths.size());
    if (index >= paths.size()) return 0;
    const std::wstring& path = paths[index];
    if (!buffer) return static_cast<UINT>(path.size());
    if (cch == 0) return 0;
    // `cch` is at least 1 here, so the subtraction cannot wrap. A 6-character path with `cch` 4
    // copies 3 characters plus the ending zero and answers 3.
    const size_t n = std::min<size_t>(path.size(), cch - 1);
    path.copy(buffer, n);
    buffer[n] = L'\0';
    return static_cast<UINT>(n);
}

void DragFinish(HDROP drop) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An unknown or already released handle erases nothing, so a second call does no harm.
    s.drops.erase(drop);
}

BOOL ChangeWindowMessageFilter(UINT message, DWORD flag) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.filterCalls.emplace_back(message, flag);
    return 1;
}

namespace test {

bool AcceptsFiles(HWND hwnd) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.accepting.count(hwnd) > 0;
}

bool DropFiles(HWND hwnd, const std::vector<std::wstring>& paths) {
    State& s = Shared();
    HDROP drop = nullptr;
    {
        // The drop is stored before the message is posted, so a receiver on another thread finds
        // its paths. The lock ends with this block because DragFinish below takes the same mutex.
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.accepting.count(hwnd)) return false;
        drop = reinterpret_cast<HDROP>(s.nextDrop++);
        s.drops[drop] = paths;
    }
    if (PostMessage(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) return true;
    // With no message posted nobody would release the handle, so it is taken back here.
    DragFinish(drop);
    return false;
}

size_t OpenDropCount() {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.drops.size();
}

std::vector<std::pair<UINT, DWORD>> MessageFilterCalls() {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.filterCalls;
}

void ResetDragDrop() {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.accepting.clear();
    s.drops.clear();
    s.filterCalls.clear();
}

}  // namespace test
}  // namespace win
