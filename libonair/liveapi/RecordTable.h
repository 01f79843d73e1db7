// The record-task block of cloud recording, kept by both live back-end clients: 32 entries of five zero-terminated
// texts of 1024 bytes, filled from the recording replies' "data" array and copied out whole.
//
// Threads: any thread; the block and its count are guarded by the table's own lock.
#pragma once

#include <jansson.h>

#include <memory>
#include <mutex>

#include "liveapi/RecordInfo.h"

namespace liveapi {

class RecordTable {
public:
    static constexpr int kMaxEntries = 32;

    RecordTable();

    // With an array: clears the block and fills one entry per element (at most kMaxEntries; texts cut to fit; a
    // missing or non-text key gives ""), the count the entries filled. Anything else leaves the block.
    void Fill(const json_t* data);
    // Copies the whole block (kMaxEntries entries) into `dest` when given; answers the count.
    int Copy(RecordInfo* dest) const;
    // Zeroes the block and the count.
    void Clear();

private:
    mutable std::mutex lock_;
    std::unique_ptr<RecordInfo[]> entries_;
    int count_ = 0;
};

}  // namespace liveapi
