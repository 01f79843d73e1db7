/*
 * Checks a pool that keeps returned memory blocks for later requests of the same size. A block
 * goes back when its handle is destroyed or reset; Free counts the blocks waiting in the pool, and
 * Made counts the allocations so far. Comparing the two shows whether a Take reused a block or
 * made a new one.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/BlockPool.h"

namespace {

TEST(BlockPoolTest, ABlockGivenBackIsTakenAgainForTheSameSize) {
    auto pool = base::BlockPool::Create(4);
    uint8_t* first = nullptr;
    {
        // The handle lives in this inner scope, so the block is back in the pool before Free is
        // read.
        base::BlockPool::Block block = pool->Take(1000);
        ASSERT_NE(block, nullptr);
        first = block.get();
        block[999] = 7;
    }
    EXPECT_EQ(pool->Free(), 1u);
    base::BlockPool::Block again = pool->Take(1000);
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(again[999], 7);  // handed out as it was left
    base::BlockPool::Block other = pool->Take(2000);
    EXPECT_NE(other.get(), first);
    EXPECT_EQ(pool->Made(), 2u);
}

TEST(BlockPoolTest, AStreamOfFramesAllocatesOnlyWhatIsInFlight) {
    auto pool = base::BlockPool::Create(4);
    for (int frame = 0; frame < 100; ++frame) {
        base::BlockPool::Block copy = pool->Take(1280 * 720 * 2);
        base::BlockPool::Block converted = pool->Take(1280 * 720 * 3 / 2);
        base::BlockPool::Block scaled = pool->Take(640 * 360 * 3 / 2);
        ASSERT_TRUE(copy && converted && scaled);
    }
    // The three blocks return at the end of each turn and fit within the limit of 4, so the 99
    // later frames allocate nothing.
    EXPECT_EQ(pool->Made(), 3u);
}

TEST(BlockPoolTest, ItKeepsAtMostItsLimitAndTheOldestGoesFirst) {
    auto pool = base::BlockPool::Create(2);
    std::vector<base::BlockPool::Block> blocks;
    for (size_t bytes : {10u, 20u, 30u}) blocks.push_back(pool->Take(bytes));
    blocks.clear();  // given back in order: 10, 20, 30; the block of 10 is freed
    EXPECT_EQ(pool->Free(), 2u);
    base::BlockPool::Block ten = pool->Take(10);
    // Three were made at first and the block of 10 was dropped, so asking for 10 again makes a
    // fourth. The 30 is still kept and adds none.
    EXPECT_EQ(pool->Made(), 4u);
    base::BlockPool::Block thirty = pool->Take(30);
    EXPECT_EQ(pool->Made(), 4u);
}

TEST(BlockPoolTest, ABlockMayOutliveItsPoolAndGoBackFromAnotherThread) {
    auto pool = base::BlockPool::Create(2);
    base::BlockPool::Block kept = pool->Take(64);
    base::BlockPool::Block moved = pool->Take(64);
    // The join makes sure the other thread has given its block back before Free is read.
    std::thread([block = std::move(moved)]() mutable { block.reset(); }).join();
    EXPECT_EQ(pool->Free(), 1u);
    pool.reset();
    kept.reset();  // freed, no pool to go back to (AddressSanitizer sees a leak or a bad free otherwise)
}

TEST(BlockPoolTest, APoolThatKeepsNothingFreesEachBlock) {
    auto pool = base::BlockPool::Create(0);
    pool->Take(16).reset();
    pool->Take(16).reset();
    // With a limit of 0 the second Take finds nothing to reuse, hence two allocations.
    EXPECT_EQ(pool->Free(), 0u);
    EXPECT_EQ(pool->Made(), 2u);
}

}  // namespace
