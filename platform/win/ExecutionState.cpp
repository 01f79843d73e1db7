// The thread execution state, recorded only.
#include "win/ExecutionState.h"

#include <mutex>

namespace win {

namespace {

struct Record {
    std::mutex mutex;
    std::vector<uint32_t> calls;
};

Record& TheRecord() {
    static Record record;
    return record;
}

}  // namespace

uint32_t SetThreadExecutionState(uint32_t flags) {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    const uint32_t previous = record.calls.empty() ? 0 : record.calls.back();
    record.calls.push_back(flags);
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
}

}  // namespace win
