// The IsWow64Process stand-in: a scripted answer for every process.
#include "win/Wow64.h"

#include <atomic>

namespace win {
namespace {

std::atomic<test::Wow64Script> gScript{test::Wow64Script::Native64};

BOOL IsWow64Process(uint32_t, BOOL* wow64) {
    const test::Wow64Script script = gScript.load();
    if (script == test::Wow64Script::CallFails || wow64 == nullptr) return 0;
    *wow64 = script == test::Wow64Script::Wow64 ? 1 : 0;
    return 1;
}

}  // namespace

IsWow64ProcessFn FindIsWow64Process() {
    return gScript.load() == test::Wow64Script::Missing ? nullptr : &IsWow64Process;
}

namespace test {
void ScriptWow64(Wow64Script script) { gScript.store(script); }
}  // namespace test

}  // namespace win
