// Reference-counted records: release, copies and counts across threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/RefObj.h"

namespace {

struct Record : base::RefObj {
    explicit Record(int* deaths) : deaths(deaths) {}
    ~Record() override { ++*deaths; }
    int* deaths;
};

TEST(RefObj, ReleaseOfTheLastReferenceDeletesAndAnswersZero) {
    int deaths = 0;
    auto* r = new Record(&deaths);
    EXPECT_EQ(r->RefCount(), 1);
    EXPECT_EQ(r->AddRef(), 2);
    EXPECT_EQ(r->Release(), 1);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(r->Release(), 0);
    EXPECT_EQ(deaths, 1);
    base::SafeRelease(nullptr);
}

TEST(RefObj, CopyStartsWithItsOwnCountOfOne) {
    int deaths = 0;
    auto* original = new Record(&deaths);
    original->AddRef();
    original->AddRef();
    auto* copy = new Record(*original);
    EXPECT_EQ(copy->RefCount(), 1);
    EXPECT_EQ(copy->Release(), 0);
    EXPECT_EQ(deaths, 1);
    *original = *original;  // assignment keeps the count
    EXPECT_EQ(original->RefCount(), 3);
    original->Release();
    original->Release();
    original->Release();
    EXPECT_EQ(deaths, 2);
}

TEST(RefObj, CountsStayExactAcrossThreads) {
    int deaths = 0;
    auto* r = new Record(&deaths);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([r] {
            for (int i = 0; i < 10000; ++i) {
                r->AddRef();
                r->Release();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(r->RefCount(), 1);
    r->Release();
    EXPECT_EQ(deaths, 1);
}

}  // namespace
