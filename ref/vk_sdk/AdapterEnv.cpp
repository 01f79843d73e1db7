// What the SDK adapter needs of the program around it.
#include "vk_sdk/AdapterEnv.h"

#include <cstdarg>
#include <memory>
#include <mutex>

#include "base/StrUtil.h"

namespace NS_VelkanliveSdk {

namespace {

// Keeps the program's hooks as a constant snapshot behind a shared pointer that is replaced whole.
// Callers copy the pointer under the mutex and call the hooks after releasing it, so a hook may
// itself call SetAdapterEnv, and a replaced snapshot lives until its last user is done.
struct Shared {
    std::mutex mutex;
    std::shared_ptr<const AdapterEnv> env;
};

Shared& State() {
    static Shared* state = new Shared;  // used from SDK threads until the process ends
    return *state;
}

std::shared_ptr<const AdapterEnv> Current() {
    Shared& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.env;
}

}  // namespace

void SetAdapterEnv(AdapterEnv env) {
    auto next = std::make_shared<const AdapterEnv>(std::move(env));
    Shared& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.env = std::move(next);
}

void RunOnAvThread(std::function<void()> task) {
    const auto env = Current();
    // The task is handed over as a copy, so it can still be run here when the post returns false.
    if (env && env->postToAvThread && env->postToAvThread(task)) return;
    task();
}

void AdapterLog(int level, const char* file, int line, const char* function, const char* tag, const char* format, ...) {
    const auto env = Current();
    if (!env || !env->log) return;
    va_list args;
    va_start(args, format);
    std::string text = base::StrFormatV(format, args);
    va_end(args);
    env->log(level, file, line, function, tag, text);
}

}  // namespace NS_VelkanliveSdk
