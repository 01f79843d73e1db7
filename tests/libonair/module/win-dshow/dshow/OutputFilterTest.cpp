// The library's source filter: connecting with an allocator, flushing on stop, and frames pushed with SendFrame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DShowFixture.h"
#include "dshow/ComObject.h"
#include "dshow/Guids.h"
#include "dshow/IAMFilterMiscFlags.h"
#include "dshow/IMediaSample.h"
#include "dshow/IMemAllocator.h"
#include "dshow/IMemInputPin.h"
#include "dshow/MediaType.h"
#include "module/win-dshow/dshow/GraphUtil.h"
#include "module/win-dshow/dshow/OutputFilter.h"

namespace dshow_test {
namespace {

using namespace dshow;
using DShow::OutputFilter;
using DShow::OutputPinInfo;

// A downstream input pin that records what the output pin does to it.
class RecordingInput : public ComObject<IPin, IMemInputPin> {
public:
    // Together with `receive`, the answer a test sets beforehand to make this pin refuse: one is
    // returned to a connection attempt, the other for a delivered sample. Both accept by default.
    HRESULT receiveConnection = S_OK;
    HRESULT receive = S_OK;
    int beginFlushes = 0;
    int endFlushes = 0;
    ComPtr<IMemAllocator> notified;
    struct Received {
        std::vector<uint8_t> data;
        // Capacity of the sample's buffer, kept apart from `data`, which holds only the bytes the
        // sender declared as used.
        long bufferSize;
        REFERENCE_TIME start, stop;
        LONGLONG mediaStart, mediaStop;
    };
    std::vector<Received> samples;

    HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return receiveConnection; }
    HRESULT Disconnect() override { return S_OK; }
    HRESULT ConnectedTo(IPin**) override { return VFW_E_NOT_CONNECTED; }
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
    HRESULT QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
    HRESULT QueryDirection(PIN_DIRECTION* direction) override {
        *direction = PINDIR_INPUT;
        return S_OK;
    }
    HRESULT QueryId(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    HRESULT QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override {
        ++beginFlushes;
        return S_OK;
    }
    HRESULT EndFlush() override {
        ++endFlushes;
        return S_OK;
    }
    HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // Offers no allocator, and GetAllocatorRequirements below states no wishes, so the allocator
    // recorded in `notified` has to come from the output side with properties of its own choosing.
    HRESULT GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL) override {
        notified = ComPtr<IMemAllocator>(allocator);
        return S_OK;
    }
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    // Copies the bytes and both time pairs instead of keeping the sample, because its buffer
    // belongs to the allocator and may be filled again once the sample is released. The record is
    // stored before `receive` is returned, so a refused sample would still show up in `samples`.
    HRESULT Receive(IMediaSample* sample) override {
        Received record;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        record.data.assign(data, data + sample->GetActualDataLength());
        record.bufferSize = sample->GetSize();
        sample->GetTime(&record.start, &record.stop);
        sample->GetMediaTime(&record.mediaStart, &record.mediaStop);
        samples.push_back(std::move(record));
        return receive;
    }
    HRESULT ReceiveMultiple(IMediaSample**, long, long*) override { return E_NOTIMPL; }
    HRESULT ReceiveCanBlock() override { return S_FALSE; }
};

constexpr int kWidth = 64;
constexpr int kHeight = 32;
// NV12 holds a full-size luma plane and a half-size interleaved chroma plane: 64 * 32 = 2048 bytes
// plus 1024 gives 3072.
constexpr size_t kFrame = kWidth * kHeight * 3 / 2;

class OutputFilterTest : public DShowFixture {
protected:
    // Leaves the two pins unconnected, so that a test can change the answers of `input` before it
    // calls Connect itself.
    void SetUp() override {
        DShowFixture::SetUp();
        OutputPinInfo info;
        type = MakeVideoType(PixelFormat::NV12, kWidth, kHeight, 333333);
        info.mediaType = type.Get();
        info.expectedMajorType = MEDIATYPE_Video;
        info.expectedSubtype = MEDIASUBTYPE_NV12;
        info.width = kWidth;
        info.height = kHeight;
        filter = ComPtr<OutputFilter>(new OutputFilter(info));
        input = MakeCom<RecordingInput>();
    }
    // Disconnects for tests that left the pins joined. The result is ignored because a pin that is
    // not connected answers S_FALSE, as the last test shows.
    void TearDown() override {
        filter->Pin()->Disconnect();
        DShowFixture::TearDown();
    }

    // Declared before `filter` and so destroyed after it: the media type handed over in SetUp
    // outlives the fixture's own reference to the filter.
    MediaType type;
    ComPtr<OutputFilter> filter;
    ComPtr<RecordingInput> input;
};

TEST_F(OutputFilterTest, ConnectWithoutRequirementsMakesFourAlignedFrameBuffers) {
    ASSERT_EQ(filter->Pin()->Connect(input.Get(), nullptr), S_OK);
    ASSERT_TRUE(input->notified);
    ALLOCATOR_PROPERTIES properties;
    input->notified->GetProperties(&properties);
    EXPECT_EQ(properties.cBuffers, 4);
    EXPECT_EQ(properties.cbBuffer, static_cast<LONG>(kFrame));
    EXPECT_EQ(properties.cbAlign, 32);
    EXPECT_EQ(properties.cbPrefix, 0);
    // The pin holds one connection at a time, so a second Connect is refused even for the same
    // partner.
    EXPECT_EQ(filter->Pin()->Connect(input.Get(), nullptr), VFW_E_ALREADY_CONNECTED);

    AM_MEDIA_TYPE connected;
    ASSERT_EQ(filter->Pin()->ConnectionMediaType(&connected), S_OK);
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_NV12);
    // The caller owns what ConnectionMediaType fills in, including the separately allocated format
    // block, and has to free it.
    DShow::FreeMediaType(connected);
}

// The downstream pin's own error code is not passed on: VFW_E_TYPE_NOT_ACCEPTED comes back from
// Connect as E_FAIL.
TEST_F(OutputFilterTest, ConnectFailsWhenTheDownstreamPinRefuses) {
    input->receiveConnection = VFW_E_TYPE_NOT_ACCEPTED;
    EXPECT_EQ(filter->Pin()->Connect(input.Get(), nullptr), E_FAIL);
    filter->Run(0);
    // `input` would still refuse, yet the answer is now VFW_E_NOT_STOPPED, so the running state is
    // checked ahead of the downstream pin's reply.
    EXPECT_EQ(filter->Pin()->Connect(input.Get(), nullptr), VFW_E_NOT_STOPPED);
    filter->Stop();
}

TEST_F(OutputFilterTest, StoppingARunningFilterFlushesDownstreamOnce) {
    ASSERT_EQ(filter->Pin()->Connect(input.Get(), nullptr), S_OK);
    // The filter has not run yet, so this Stop must not flush. Only the change from running to
    // stopped does, which is why the third Stop below leaves the count at 1.
    filter->Stop();
    EXPECT_EQ(input->beginFlushes, 0);
    filter->Run(0);
    filter->Stop();
    EXPECT_EQ(input->beginFlushes, 1);
    EXPECT_EQ(input->endFlushes, 1);
    filter->Stop();
    EXPECT_EQ(input->beginFlushes, 1);
}

TEST_F(OutputFilterTest, SendFrameCopiesThePlanesIntoOneTimedSample) {
    ASSERT_EQ(filter->Pin()->Connect(input.Get(), nullptr), S_OK);
    std::vector<uint8_t> luma(kWidth * kHeight, 0x10);
    std::vector<uint8_t> chroma(kWidth * kHeight / 2, 0x80);
    // The entries after the first two are value-initialised to null here and to 0 in `sizes`, so
    // the unused planes add nothing to the frame.
    const uint8_t* planes[8] = {luma.data(), chroma.data()};
    const size_t sizes[8] = {luma.size(), chroma.size()};
    filter->Pin()->SendFrame(planes, sizes, 1000, 2000);
    ASSERT_EQ(input->samples.size(), 1u);
    const auto& sample = input->samples[0];
    ASSERT_EQ(sample.data.size(), kFrame);
    EXPECT_EQ(sample.data[0], 0x10);
    // Planes are packed without a gap: the luma takes bytes 0 to 2047, so the first chroma byte
    // sits at index 2048.
    EXPECT_EQ(sample.data[luma.size()], 0x80);
    EXPECT_EQ(sample.start, 1000);
    EXPECT_EQ(sample.stop, 2000);
    EXPECT_EQ(sample.mediaStart, 1000);
    EXPECT_EQ(sample.mediaStop, 2000);
    EXPECT_FALSE(LoggedProblems());
}

TEST_F(OutputFilterTest, AFrameLargerThanTheBufferIsRefusedWithAWarning) {
    ASSERT_EQ(filter->Pin()->Connect(input.Get(), nullptr), S_OK);
    // One byte too many: 3073 against a buffer of 3072. The frame must be dropped whole, not cut
    // to fit, so no sample reaches `input`.
    std::vector<uint8_t> big(kFrame + 1, 1);
    const uint8_t* planes[8] = {big.data()};
    const size_t sizes[8] = {big.size()};
    filter->Pin()->SendFrame(planes, sizes, 0, 1);
    EXPECT_TRUE(input->samples.empty());
    EXPECT_TRUE(Logged(DShow::LogLevel::Warning, L"exceeds the sample buffer"));
}

TEST_F(OutputFilterTest, ARefusedFrameIsLoggedAtInfoLevel) {
    ASSERT_EQ(filter->Pin()->Connect(input.Get(), nullptr), S_OK);
    input->receive = E_FAIL;
    std::vector<uint8_t> frame(kFrame, 1);
    // The whole frame travels as a single plane. Its 3072 bytes just fit the buffer, so the
    // failure under test comes from Receive and not from the size check.
    const uint8_t* planes[8] = {frame.data()};
    const size_t sizes[8] = {frame.size()};
    filter->Pin()->SendFrame(planes, sizes, 0, 1);
    EXPECT_TRUE(Logged(DShow::LogLevel::Info, L"test (0x80004005): Unspecified error"));
}

TEST_F(OutputFilterTest, ComAnswersAndNames) {
    ComPtr<IAMFilterMiscFlags> flags;
    ASSERT_EQ(ComPtr<IBaseFilter>(filter.Get()).As(&flags), S_OK);
    EXPECT_EQ(flags->GetMiscFlags(), 2u);
    FILTER_INFO info;
    filter->QueryFilterInfo(&info);
    EXPECT_STREQ(info.achName, L"Output Filter");
    PIN_INFO pinInfo;
    filter->Pin()->QueryPinInfo(&pinInfo);
    EXPECT_STREQ(pinInfo.achName, L"Video Output");
    EXPECT_EQ(pinInfo.dir, PINDIR_OUTPUT);
    // QueryPinInfo hands out the owning filter with a reference added; without this Release the
    // filter would never be destroyed.
    pinInfo.pFilter->Release();
    void* face = nullptr;
    // IMemInputPin belongs to the receiving side of a connection, so the output pin must not
    // answer to it.
    EXPECT_EQ(filter->Pin()->QueryInterface(IMemInputPin::Iid(), &face), E_NOINTERFACE);
    EXPECT_EQ(filter->Pin()->QueryAccept(nullptr), S_OK);
    EXPECT_EQ(filter->Pin()->Disconnect(), S_FALSE);
}

}  // namespace
}  // namespace dshow_test
