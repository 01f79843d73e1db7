// The AAC layer's call record and scripted refusals.
#include "aac/AacTestControl.h"

#include <algorithm>
#include <mutex>

#include "win/LibraryUnload.h"

namespace aac_test {

namespace {

// The record keeps the first calls only: an encoder that runs for hours must not grow with it.
constexpr size_t kMaxCalls = 10000;

struct Scripted {
    Call call;
    AACENC_PARAM param;
    AACENC_ERROR result;
};

struct State {
    std::mutex mutex;
    std::vector<CallRecord> calls;
    std::vector<Scripted> script;
};

// Kept to the end of the process, as the handles are: encodes record their calls during static destruction too.
State& TheState() { return win::LibraryObject<State>(); }

}  // namespace

std::vector<CallRecord> AacTestControl::Calls() {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.calls;
}

void AacTestControl::ClearCalls() {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.calls.clear();
}

void AacTestControl::FailNext(Call call, AACENC_ERROR result, AACENC_PARAM param) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.script.push_back({call, param, result});
}

void AacTestControl::ClearScript() {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.script.clear();
}

bool AacTestControl::TakeScripted(Call call, AACENC_PARAM param, AACENC_ERROR* result) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = std::find_if(state.script.begin(), state.script.end(), [&](const Scripted& s) {
        return s.call == call && (call != Call::SetParam || s.param == param);
    });
    if (it == state.script.end()) return false;
    *result = it->result;
    state.script.erase(it);
    return true;
}

AACENC_ERROR AacTestControl::Record(Call call, AACENC_PARAM param, unsigned value, AACENC_ERROR result) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.calls.size() < kMaxCalls) state.calls.push_back({call, param, value, result});
    return result;
}

}  // namespace aac_test
