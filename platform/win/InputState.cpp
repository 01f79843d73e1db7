// Process-wide key and cursor state set by tests and display events.
#include "win/InputState.h"

#include <array>
#include <mutex>

namespace win {
namespace {

// One mutex-guarded record holds the key and cursor state of the whole process. Display events and
// tests share the same writers: NoteKeyState goes through test::SetKeyDown, and test::SetCursorPos
// goes through NoteCursorPos. Readers take the same lock, so GetCursorPos cannot pair a new x with
// an old y.
struct State {
    std::mutex mutex;
    std::array<bool, 256> down{};
    std::array<bool, 256> toggled{};
    POINT cursor;
};

State& Get() {
    static State state;
    return state;
}

}  // namespace

int16_t GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    State& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A key that is both down and toggled gives 0x8001, which becomes -32767 as int16_t, so a
    // negative result means down.
    int value = (s.down[vk] ? 0x8000 : 0) | (s.toggled[vk] ? 1 : 0);
    return static_cast<int16_t>(value);
}

BOOL GetCursorPos(POINT* pt) {
    if (!pt) return 0;
    State& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    *pt = s.cursor;
    return 1;
}

void NoteKeyState(int vk, bool down) { test::SetKeyDown(vk, down); }

void NoteCursorPos(long x, long y) {
    State& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.cursor.x = x;
    s.cursor.y = y;
}

namespace test {

void SetKeyDown(int vk, bool down) {
    if (vk < 0 || vk > 255) return;
    State& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The toggle flag stays as it was; only SetKeyToggled and ResetInputState change it.
    s.down[vk] = down;
}

void SetKeyToggled(int vk, bool toggled) {
    if (vk < 0 || vk > 255) return;
    State& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.toggled[vk] = toggled;
}

void SetCursorPos(int x, int y) { NoteCursorPos(x, y); }

void ResetInputState() {
    State& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.down.fill(false);
    s.toggled.fill(false);
    s.cursor = POINT{};
}

}  // namespace test
}  // namespace win
