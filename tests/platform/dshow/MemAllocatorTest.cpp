// The standard memory allocator: properties, commit, blocking GetBuffer and decommit.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "dshow/IMediaSample.h"
#include "dshow/MediaType.h"
#include "dshow/MemAllocator.h"

namespace dshow {
namespace {

// Exercises the allocator through its COM interface: Committed sets the properties and commits,
// Take fetches one sample, and the tests then watch what happens as samples are released or the
// allocator is decommitted. Take adopts the reference GetBuffer hands out without adding one, so
// dropping the returned pointer gives the buffer back; on failure the pointer is empty and only
// the optional result tells why. Small pools are deliberate, as a pool of one makes the next
// GetBuffer depend on the sample still held.
ComPtr<IMediaSample> Take(IMemAllocator* allocator, HRESULT* result = nullptr) {
    IMediaSample* sample = nullptr;
    const HRESULT hr = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    if (result != nullptr) {
        *result = hr;
    }
    return ComPtr<IMediaSample>::Adopt(sample);
}

ComPtr<IMemAllocator> Committed(LONG buffers, LONG size, LONG align = 1, LONG prefix = 0) {
    auto allocator = ComPtr<IMemAllocator>(MakeCom<MemAllocator>().Get());
    ALLOCATOR_PROPERTIES request{buffers, size, align, prefix};
    ALLOCATOR_PROPERTIES actual;
    EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(allocator->Commit(), S_OK);
    return allocator;
}

TEST(MemAllocatorTest, RefusesWhatTheSystemRefuses) {
    auto allocator = ComPtr<IMemAllocator>(MakeCom<MemAllocator>().Get());
    // No SetProperties call has been made yet, so there is no size to commit.
    EXPECT_EQ(allocator->Commit(), VFW_E_SIZENOTSET);
    ALLOCATOR_PROPERTIES actual;
    // An alignment must be a power of two, which 3 is not.
    ALLOCATOR_PROPERTIES badAlign{2, 100, 3, 0};
    EXPECT_EQ(allocator->SetProperties(&badAlign, &actual), VFW_E_BADALIGN);
    ALLOCATOR_PROPERTIES good{2, 100, 16, 0};
    ASSERT_EQ(allocator->SetProperties(&good, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    // The very request accepted above is refused now, because the properties are fixed while the
    // allocator is committed.
    EXPECT_EQ(allocator->SetProperties(&good, &actual), VFW_E_ALREADY_COMMITTED);
}

TEST(MemAllocatorTest, BuffersHonourSizeAlignmentAndPrefix) {
    auto allocator = Committed(3, 1000, 32, 8);
    for (int i = 0; i < 3; ++i) {
        // The sample is released at the end of each pass, so only one is out at a time.
        ComPtr<IMediaSample> sample = Take(allocator.Get());
        ASSERT_TRUE(sample);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The alignment holds for the data pointer itself, after the 8 prefix bytes, and the size
        // below is the 1000 asked for, without prefix or padding.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 32, 0u);
        EXPECT_EQ(sample->GetSize(), 1000);
    }
}

TEST(MemAllocatorTest, GetBufferWaitsForTheReleasedBuffer) {
    auto allocator = Committed(1, 64);
    ComPtr<IMediaSample> first = Take(allocator.Get());
    IMediaSample* firstRaw = first.Get();
    IMediaSample* second = nullptr;
    // Detach passes the reference on to the raw pointer, which is why the test must release it by
    // hand at the end. The outcome is the same whether the thread calls GetBuffer before or after
    // the release below.
    std::thread taker([&] { second = Take(allocator.Get()).Detach(); });
    first = nullptr;  // back to the pool: the waiting taker gets this very buffer
    taker.join();
    EXPECT_EQ(second, firstRaw);
    second->Release();
}

TEST(MemAllocatorTest, DecommitWakesWaitersAndFreesOnceAllAreBack) {
    auto allocator = Committed(1, 64);
    ComPtr<IMediaSample> held = Take(allocator.Get());
    HRESULT waiterResult = S_OK;
    std::thread waiter([&] { Take(allocator.Get(), &waiterResult); });
    // The only buffer is still held, so the waiter can't get one; it fails whether it was already
    // blocked or calls GetBuffer after this.
    allocator->Decommit();
    waiter.join();
    EXPECT_EQ(waiterResult, VFW_E_NOT_COMMITTED);
    EXPECT_EQ(static_cast<MemAllocator*>(allocator.Get())->Outstanding(), 1u);
    held = nullptr;
    EXPECT_EQ(static_cast<MemAllocator*>(allocator.Get())->Outstanding(), 0u);
    HRESULT again = S_OK;
    // The buffer is back, but a decommitted allocator still hands out none.
    Take(allocator.Get(), &again);
    EXPECT_EQ(again, VFW_E_NOT_COMMITTED);
}

TEST(MemAllocatorTest, OutstandingSampleKeepsTheAllocator) {
    // Declared outside the block so that it outlives the test's own reference to the allocator.
    ComPtr<IMediaSample> sample;
    {
        auto allocator = Committed(2, 64);
        sample = Take(allocator.Get());
    }
    BYTE* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), S_OK);
    data[0] = 1;  // still valid: the sample holds its allocator
    sample = nullptr;
}

TEST(MediaSampleTest, TimesFlagsAndTypeFollowWhatWasSet) {
    // With a single buffer, the second Take below must return the same sample, which is what makes
    // the reset check meaningful.
    auto allocator = Committed(1, 64);
    ComPtr<IMediaSample> sample = Take(allocator.Get());
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    REFERENCE_TIME s = 100;
    sample->SetTime(&s, nullptr);
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(start, 100);
    REFERENCE_TIME e = 300;
    sample->SetTime(&s, &e);
    EXPECT_EQ(sample->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(stop, 300);
    // One byte more than the 64 the buffer holds.
    EXPECT_EQ(sample->SetActualDataLength(65), VFW_E_BUFFER_OVERFLOW);

    AM_MEDIA_TYPE* type = nullptr;
    EXPECT_EQ(sample->GetMediaType(&type), S_FALSE);
    EXPECT_EQ(type, nullptr);
    AM_MEDIA_TYPE announced;
    announced.majortype = GuidOf("73646976-0000-0010-8000-00AA00389B71");
    sample->SetMediaType(&announced);
    ASSERT_EQ(sample->GetMediaType(&type), S_OK);
    EXPECT_EQ(type->majortype, announced.majortype);
    DeleteMediaType(type);

    // The sample must go back before the next Take. Assigning the new one straight over it would
    // call GetBuffer while the only buffer was still held, and wait forever.
    IMediaSample* raw = sample.Detach();
    raw->Release();
    sample = Take(allocator.Get());
    // Neither the type nor the times of the previous use may show up on a reused sample.
    EXPECT_EQ(sample->GetMediaType(&type), S_FALSE);
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
}

}  // namespace
}  // namespace dshow
