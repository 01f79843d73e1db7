// Deferred positions, window longs and the recorded foreground, top and update-lock requests.
#include "toolkit/HostWindowCalls.h"

#include <mutex>

#include "win/Window.h"

namespace toolkit {

// An HDWP points to one of these and owns it until DeferWindowPos fails or EndDeferWindowPos runs;
// either one deletes it.
struct DeferBatch {
    std::vector<DeferredPos> positions;
};

namespace {

struct Records {
    std::mutex mutex;
    std::vector<test::WindowCall> calls;
    std::vector<std::vector<DeferredPos>> batches;
    // Outlives its window: destroying the window does not reset this, so LockWindowUpdate checks
    // it again with IsWindow.
    win::HWND locked = nullptr;
};

Records& TheRecords() {
    // Allocated once and not deleted, so the records stay usable while other statics are destroyed
    // at exit.
    static Records* records = new Records;
    return *records;
}

// Takes the mutex itself, and std::mutex is not recursive, so callers must not hold it.
void Record(const char* name, win::HWND hwnd) {
    Records& r = TheRecords();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.calls.push_back(test::WindowCall{name, hwnd});
}

}  // namespace

long GetWindowLong(win::HWND hwnd, int index) {
    if (index == GWL_STYLE) return static_cast<long>(win::GetWindowStyle(hwnd));
    if (index == GWL_EXSTYLE) return static_cast<long>(win::GetWindowExStyle(hwnd));
    return 0;
}

long SetWindowLong(win::HWND hwnd, int index, long value) {
    if (!win::IsWindow(hwnd)) return 0;
    if (index == GWL_STYLE) return static_cast<long>(win::SetWindowStyle(hwnd, static_cast<win::DWORD>(value)));
    if (index == GWL_EXSTYLE) return static_cast<long>(win::SetWindowExStyle(hwnd, static_cast<win::DWORD>(value)));
    return 0;
}

bool SetForegroundWindow(win::HWND hwnd) {
    if (!win::IsWindow(hwnd)) return false;
    Record("SetForegroundWindow", hwnd);
    win::SetActiveWindow(hwnd);
    return true;
}

bool BringWindowToTop(win::HWND hwnd) {
    if (!win::IsWindow(hwnd)) return false;
    Record("BringWindowToTop", hwnd);
    return win::SetWindowPos(hwnd, win::HWND_TOP, 0, 0, 0, 0,
                             win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE) != 0;
}

// A live locked window refuses every new lock, even one for itself; null always passes and clears
// the lock. Refused requests are not recorded.
bool LockWindowUpdate(win::HWND hwnd) {
    if (hwnd != nullptr && !win::IsWindow(hwnd)) return false;
    {
        Records& r = TheRecords();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (hwnd != nullptr && r.locked != nullptr && win::IsWindow(r.locked)) return false;
        r.locked = hwnd;
    }
    // Has to stay outside the block above, because Record locks the same mutex.
    Record("LockWindowUpdate", hwnd);
    return true;
}

HDWP BeginDeferWindowPos(int count) {
    if (count < 0) return nullptr;
    auto* batch = new DeferBatch;
    // The count only reserves space; a batch begun with 2 still takes a third position.
    batch->positions.reserve(static_cast<size_t>(count));
    return batch;
}

HDWP DeferWindowPos(HDWP batch, win::HWND hwnd, win::HWND insertAfter, int x, int y, int cx, int cy, unsigned flags) {
    if (batch == nullptr) return nullptr;
    if (!win::IsWindow(hwnd)) {
        // The positions gathered so far are dropped with the batch, so the caller must continue
        // with the returned null, not its old handle. Later calls given that null fail harmlessly.
        delete batch;
        return nullptr;
    }
    batch->positions.push_back(DeferredPos{hwnd, insertAfter, x, y, cx, cy, flags});
    return batch;
}

bool EndDeferWindowPos(HDWP batch) {
    if (batch == nullptr) return false;
    std::vector<DeferredPos> positions = std::move(batch->positions);
    delete batch;
    bool ok = true;
    for (const DeferredPos& p : positions) {
        // A failure does not stop the rest: if the second of three fails, the first and third are
        // still applied and the answer is false.
        if (!win::SetWindowPos(p.hwnd, p.insertAfter, p.x, p.y, p.cx, p.cy, p.flags)) ok = false;
    }
    // Locked only after the windows have moved, so code run by SetWindowPos can use these records
    // without deadlock. The batch is stored even when a position failed.
    Records& r = TheRecords();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.batches.push_back(std::move(positions));
    return ok;
}

namespace test {

std::vector<WindowCall> WindowCalls() {
    Records& r = TheRecords();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.calls;
}

void ClearWindowCalls() {
    Records& r = TheRecords();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.calls.clear();
}

std::vector<std::vector<DeferredPos>> AppliedBatches() {
    Records& r = TheRecords();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.batches;
}

void ClearAppliedBatches() {
    Records& r = TheRecords();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.batches.clear();
}

// Clearing the recorded calls does not release this lock.
win::HWND LockedWindow() {
    Records& r = TheRecords();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.locked;
}

}  // namespace test

}  // namespace toolkit
