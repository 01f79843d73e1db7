// The cursor display counter.
#include "win/Cursor.h"

#include <atomic>

namespace win {

namespace {
std::atomic<int> g_displayCount{0};
}

int ShowCursor(bool show) { return show ? ++g_displayCount : --g_displayCount; }
int CursorDisplayCount() { return g_displayCount.load(); }
bool CursorVisible() { return g_displayCount.load() >= 0; }
void ResetCursorDisplayCount() { g_displayCount = 0; }

}  // namespace win
