// Reused byte blocks.
#include "base/BlockPool.h"

#include <new>

namespace base {

// Hands out byte blocks whose deleter holds a weak reference to the pool and the block's size, so
// a released block rejoins the free list while the pool lives and is deleted once it is gone. Take
// looks for a kept block of equal size before it allocates. One mutex guards the free list and the
// allocation count.
void BlockPool::Return::operator()(uint8_t* block) const {
    if (block == nullptr) return;
    if (std::shared_ptr<BlockPool> owner = pool.lock()) {
        owner->GiveBack(block, bytes);
        return;
    }
    delete[] block;
}

std::shared_ptr<BlockPool> BlockPool::Create(size_t keep) { return std::shared_ptr<BlockPool>(new BlockPool(keep)); }

BlockPool::~BlockPool() {
    for (const Kept& kept : free_) delete[] kept.block;
}

BlockPool::Block BlockPool::Take(size_t bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = free_.rbegin(); it != free_.rend(); ++it) {
            if (it->bytes != bytes) continue;
            uint8_t* block = it->block;
            // base() of a reverse iterator points one element past it, so the iterator is advanced
            // first to erase the matched entry itself.
            free_.erase(std::next(it).base());
            return Block(block, Return{weak_from_this(), bytes});
        }
    }
    // Not value-initialised: the kernel's fresh pages are left uncleared until written.
    Block made(new (std::nothrow) uint8_t[bytes], Return{weak_from_this(), bytes});
    if (made != nullptr) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++made_;
    }
    return made;
}

size_t BlockPool::Made() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_;
}

size_t BlockPool::Free() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return free_.size();
}

void BlockPool::GiveBack(uint8_t* block, size_t bytes) {
    uint8_t* dropped = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (keep_ == 0) {
            dropped = block;
        } else {
            if (free_.size() >= keep_) {
                dropped = free_.front().block;
                free_.erase(free_.begin());
            }
            free_.push_back(Kept{block, bytes});
        }
    }
    // Runs after the lock is released, so other threads do not wait for the deallocation; deleting
    // null does nothing.
    delete[] dropped;
}

}  // namespace base
