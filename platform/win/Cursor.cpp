// The cursor display counter, the system cursor handles and the current cursor.
#include "win/Cursor.h"

#include <atomic>

namespace win {

namespace {

// Keeps the process's cursor state without a real cursor: an atomic display count and an atomic
// current handle. Handles are addresses of cells in a fixed array parallel to the id table, so
// LoadCursor and CursorId convert by index and nothing is allocated or freed.
std::atomic<int> g_displayCount{0};

constexpr uintptr_t kSystemCursors[] = {IDC_ARROW,    IDC_IBEAM,  IDC_WAIT,   IDC_CROSS,   IDC_UPARROW, IDC_SIZENWSE,
                                        IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL, IDC_NO,      IDC_HAND};
constexpr size_t kCursorCount = sizeof(kSystemCursors) / sizeof(kSystemCursors[0]);

// One byte per system cursor: its address is the cursor's handle.
char g_cursorCells[kCursorCount];

HCURSOR HandleOf(size_t index) { return reinterpret_cast<HCURSOR>(&g_cursorCells[index]); }

// Index 0 is the arrow, so IDC_ARROW must stay first in the table.
std::atomic<HCURSOR> g_current{HandleOf(0)};

}  // namespace

HCURSOR LoadCursor(void* instance, uintptr_t id) {
    if (instance) return nullptr;
    for (size_t i = 0; i < kCursorCount; ++i) {
        if (kSystemCursors[i] == id) return HandleOf(i);
    }
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) { return g_current.exchange(cursor); }

HCURSOR GetCursor() { return g_current.load(); }

uintptr_t CursorId(HCURSOR cursor) {
    for (size_t i = 0; i < kCursorCount; ++i) {
        if (HandleOf(i) == cursor) return kSystemCursors[i];
    }
    return 0;
}

void ResetCurrentCursor() { g_current = HandleOf(0); }

// The prefix operators answer the count after the change. Two hides from 0 give -1 and -2, so two
// shows are needed before the cursor is visible again.
int ShowCursor(bool show) { return show ? ++g_displayCount : --g_displayCount; }
int CursorDisplayCount() { return g_displayCount.load(); }
bool CursorVisible() { return g_displayCount.load() >= 0; }
void ResetCursorDisplayCount() { g_displayCount = 0; }

}  // namespace win
