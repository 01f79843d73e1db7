// The record-task block of cloud recording.
#include "liveapi/RecordTable.h"

#include <cstring>

#include "common/JsonUtil.h"
#include "liveapi/FixedText.h"

namespace liveapi {

using VKLIVE_COMMON::JsonGetString;

// Keeps the latest list of recording tasks in one fixed block of kMaxEntries entries, zeroed from
// the start. Fill replaces the block from a JSON array, Copy hands it out and Clear empties it,
// each under lock_ so that entries and count_ agree.
RecordTable::RecordTable() : entries_(new RecordInfo[kMaxEntries]()) {}

void RecordTable::Fill(const json_t* data) {
    // Anything but an array leaves the earlier entries and count in place.
    if (!json_is_array(data)) {
        return;
    }
    const size_t size = json_array_size(data);
    const size_t count = size < static_cast<size_t>(kMaxEntries) ? size : kMaxEntries;
    std::lock_guard<std::mutex> lock(lock_);
    // Wipes leftovers when the new list is shorter than the last.
    std::memset(static_cast<void*>(entries_.get()), 0, sizeof(RecordInfo) * kMaxEntries);
    for (size_t i = 0; i < count; ++i) {
        const json_t* item = json_array_get(data, i);
        RecordInfo& entry = entries_[i];
        CopyCut(entry.appName, JsonGetString(item, "appName"));
        CopyCut(entry.domainName, JsonGetString(item, "domainName"));
        CopyCut(entry.startTime, JsonGetString(item, "startTime"));
        CopyCut(entry.streamName, JsonGetString(item, "streamName"));
        CopyCut(entry.taskId, JsonGetString(item, "taskId"));
    }
    count_ = static_cast<int>(count);
}

int RecordTable::Copy(RecordInfo* dest) const {
    std::lock_guard<std::mutex> lock(lock_);
    if (dest != nullptr) {
        // Copies the whole block whatever count_ is, so `dest` needs room for kMaxEntries; null
        // just asks for the count.
        std::memcpy(static_cast<void*>(dest), entries_.get(), sizeof(RecordInfo) * kMaxEntries);
    }
    return count_;
}

void RecordTable::Clear() {
    std::lock_guard<std::mutex> lock(lock_);
    std::memset(static_cast<void*>(entries_.get()), 0, sizeof(RecordInfo) * kMaxEntries);
    count_ = 0;
}

}  // namespace liveapi
