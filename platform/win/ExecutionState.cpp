// The thread execution state, recorded only.
#include "win/ExecutionState.h"

#include <mutex>
#include <optional>

#include "win/LibraryUnload.h"

namespace win {

namespace {

struct Record {
    std::mutex mutex;
    std::vector<uint32_t> calls;
    uint32_t state = ES_CONTINUOUS;
    std::optional<uint32_t> scripted;
};

// Never destroyed at exit: a capture thread that starts while the process exits still records its call; freed when
// the library unloads.
Record& TheRecord() { return win::LibraryObject<Record>(); }

}  // namespace

uint32_t SetThreadExecutionState(uint32_t flags) {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.calls.push_back(flags);
    if (record.scripted) {
        const uint32_t answer = *record.scripted;
        record.scripted.reset();
        if (answer == 0) return 0;
        record.state = flags;
        return answer;
    }
    const uint32_t previous = record.state;
    record.state = flags;
    return previous;
}

std::vector<uint32_t> ExecutionStateCalls() {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    return record.calls;
}

void ClearExecutionStateCalls() {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.calls.clear();
    record.state = ES_CONTINUOUS;
    record.scripted.reset();
}

void ScriptNextExecutionState(uint32_t answer) {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.scripted = answer;
}

}  // namespace win
