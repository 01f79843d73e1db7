// Blocks of bytes that come back when their user is done with them: the frame blocks of a video pipeline or a
// stream, so that a run of same-size frames neither allocates nor has the kernel clear fresh pages for each frame.
// A block is handed out as it was left (not cleared): its user writes every byte it reads.
//
// Threads: any thread. A block may go back from any thread, and may outlive its pool (it is then freed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace base {

class BlockPool : public std::enable_shared_from_this<BlockPool> {
public:
    // Gives a block back to its pool, or frees it when the pool is gone.
    struct Return {
        std::weak_ptr<BlockPool> pool;
        size_t bytes = 0;
        void operator()(uint8_t* block) const;
    };
    using Block = std::unique_ptr<uint8_t[], Return>;

    // A pool that keeps at most `keep` free blocks (the oldest given back goes first).
    static std::shared_ptr<BlockPool> Create(size_t keep);

    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A block of exactly `bytes` bytes, a kept one when there is one; null when the memory cannot be had.
    Block Take(size_t bytes);

    // Blocks allocated so far, and blocks kept free now.
    size_t Made() const;
    size_t Free() const;

private:
    explicit BlockPool(size_t keep) : keep_(keep) {}
    void GiveBack(uint8_t* block, size_t bytes);

    struct Kept {
        uint8_t* block;
        size_t bytes;
    };

    const size_t keep_;
    mutable std::mutex mutex_;
    std::vector<Kept> free_;  // oldest first
    size_t made_ = 0;
};

}  // namespace base
