// The library's sink filter and its pin: accepted types, connection rules, format changes, flushing, enumerators and
// the COM answers.
#include <gtest/gtest.h>

#include <atomic>

#include "DShowFixture.h"
#include "dshow/ComClasses.h"
#include "dshow/Guids.h"
#include "dshow/IAMFilterMiscFlags.h"
#include "dshow/IEnumMediaTypes.h"
#include "dshow/IEnumPins.h"
#include "dshow/IMediaSample.h"
#include "dshow/IMemAllocator.h"
#include "dshow/IMemInputPin.h"
#include "dshow/IPersist.h"
#include "dshow/MediaType.h"
#include "module/win-dshow/dshow/CaptureFilter.h"
#include "module/win-dshow/dshow/DeviceWalk.h"
#include "module/win-dshow/dshow/GraphUtil.h"

namespace dshow_test {
namespace {

using namespace dshow;
using DShow::CaptureFilter;
using DShow::CapturePinInfo;

// Exercises the capture filter and its single input pin by calling their COM methods directly,
// without a filter graph. Sink builds a filter for one expected stream type and counts the samples
// that reach its callback. The fixture supplies what would normally come from upstream: an output
// pin to connect from and samples from a memory allocator. Tests ask about types first, then
// connect, change the type or deliver samples, with the filter's state and flushing deciding what
// is let through.
struct Sink {
    ComPtr<CaptureFilter> filter;
    // Shared with the callback, so the counter stays valid for as long as the filter holds that
    // callback, even if it outlives the Sink.
    std::shared_ptr<std::atomic<int>> received = std::make_shared<std::atomic<int>>(0);

    Sink(const GUID& major, const GUID& subtype) {
        CapturePinInfo info;
        info.expectedMajorType = major;
        info.expectedSubtype = subtype;
        info.callback = [count = received](IMediaSample*) { ++*count; };
        filter = ComPtr<CaptureFilter>(new CaptureFilter(info));
    }
    // The pointer is borrowed. Tests release just those references that they added or that a call
    // handed to them.
    IPin* Pin() const { return filter->Pin(); }
};

// Leaves the format block out, so there is no size to check.
MediaType WithoutBlock(const GUID& major, const GUID& subtype) {
    MediaType type;
    type.Mutable().majortype = major;
    type.Mutable().subtype = subtype;
    return type;
}

// Relabels a video type of size 0x0 as PCM audio and keeps its video block. A video pin refuses a
// zero size, so acceptance shows that an audio pin doesn't examine the block.
MediaType AudioWithVideoBlock() {
    MediaType type = MakeVideoType(PixelFormat::YUY2, 0, 0, 0);
    type.Mutable().majortype = MEDIATYPE_Audio;
    type.Mutable().subtype = MEDIASUBTYPE_PCM;
    return type;
}

struct AcceptCase {
    const char* name;
    GUID expectedMajor;
    GUID expectedSubtype;
    MediaType type;
    HRESULT answer;
};

// The expected subtype counts when a format block is present: a YUY2 pin takes MJPG without a
// block but refuses NV12 with one.
std::vector<AcceptCase> AcceptCases() {
    // The case with another major type expects a PCM subtype on a video pin, so that the subtype
    // agrees with the offered audio and the major type alone causes the refusal.
    return {
        {"no block takes any subtype", MEDIATYPE_Video, MEDIASUBTYPE_YUY2,
         WithoutBlock(MEDIATYPE_Video, MEDIASUBTYPE_MJPG), S_OK},
        {"expected subtype with a size", MEDIATYPE_Video, MEDIASUBTYPE_YUY2,
         MakeVideoType(PixelFormat::YUY2, 640, 480, 333333), S_OK},
        {"VideoInfo2 block", MEDIATYPE_Video, MEDIASUBTYPE_NV12,
         MakeVideoType(PixelFormat::NV12, 640, 480, 333333, true), S_OK},
        {"width 0", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, MakeVideoType(PixelFormat::YUY2, 0, 480, 333333), S_FALSE},
        {"height 0", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, MakeVideoType(PixelFormat::YUY2, 640, 0, 333333), S_FALSE},
        {"other subtype with a block", MEDIATYPE_Video, MEDIASUBTYPE_YUY2,
         MakeVideoType(PixelFormat::NV12, 640, 480, 333333), S_FALSE},
        {"other major type", MEDIATYPE_Video, MEDIASUBTYPE_PCM, MakeAudioType(16, false, 48000, 2), S_FALSE},
        {"audio by type only", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, AudioWithVideoBlock(), S_OK},
        {"audio of another subtype", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, MakeAudioType(32, true, 48000, 2), S_FALSE},
    };
}

class CaptureFilterTest : public DShowFixture {
protected:
    // An upstream output pin to connect from: a synthetic camera's capture pin.
    ComPtr<IPin> Upstream() {
        dshow::test::AddCamera(Camera(L"Upstream", L"", {VideoType(PixelFormat::YUY2, 640, 480)}));
        // The filter is kept in the fixture so that it stays alive while the test uses its pin.
        DShow::FindDeviceFilter(CLSID_VideoInputDeviceCategory, L"Upstream", nullptr, camera_);
        ComPtr<IPin> pin;
        camera_->FindPin(L"Capture", pin.Put());
        return pin;
    }

    ComPtr<IMediaSample> NewSample() {
        // The allocator is created on first use and then shared by later samples of the same test.
        if (!allocator_) {
            CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IMemAllocator::Iid(),
                             allocator_.PutVoid());
            // Asks for two buffers of 16 bytes with an alignment of 1 and no prefix. The contents
            // don't matter, since the callback just counts.
            ALLOCATOR_PROPERTIES request{2, 16, 1, 0};
            ALLOCATOR_PROPERTIES actual;
            allocator_->SetProperties(&request, &actual);
            // GetBuffer hands out samples only from a committed allocator, and the properties must
            // be set before that.
            allocator_->Commit();
        }
        IMediaSample* sample = nullptr;
        allocator_->GetBuffer(&sample, nullptr, nullptr, 0);
        // GetBuffer already returns a counted reference. Adopt takes it over; adding another would
        // keep the sample from going back to the allocator.
        return ComPtr<IMediaSample>::Adopt(sample);
    }

    ComPtr<IBaseFilter> camera_;
    ComPtr<IMemAllocator> allocator_;
};

TEST_F(CaptureFilterTest, AcceptsTheExpectedStreamOnly) {
    for (const AcceptCase& c : AcceptCases()) {
        // A fresh, unconnected sink per case matters, because a connected pin stores a type that
        // it accepts.
        Sink sink(c.expectedMajor, c.expectedSubtype);
        EXPECT_EQ(sink.Pin()->QueryAccept(&c.type.Get()), c.answer) << c.name;
    }
}

TEST_F(CaptureFilterTest, ConnectOnlyTestsATypeAndChecksTheStateForRunningOnly) {
    Sink sink(MEDIATYPE_Video, MEDIASUBTYPE_YUY2);
    const MediaType good = MakeVideoType(PixelFormat::YUY2, 640, 480, 333333);
    const MediaType zero = MakeVideoType(PixelFormat::YUY2, 0, 480, 333333);
    const MediaType audio = MakeAudioType(16, false, 48000, 2);
    // An empty major type and no block act as a wildcard, which Connect accepts.
    const MediaType anyMajor = WithoutBlock(GUID_NULL, GUID_NULL);
    EXPECT_EQ(sink.Pin()->Connect(nullptr, nullptr), S_OK);
    EXPECT_EQ(sink.Pin()->Connect(nullptr, &good.Get()), S_OK);
    // S_FALSE is a success code, so a caller has to compare with S_OK; a plain success test would
    // take this refusal for a yes.
    EXPECT_EQ(sink.Pin()->Connect(nullptr, &zero.Get()), S_FALSE);
    EXPECT_EQ(sink.Pin()->Connect(nullptr, &audio.Get()), S_FALSE);
    EXPECT_EQ(sink.Pin()->Connect(nullptr, &anyMajor.Get()), S_OK);
    // Pausing doesn't get in the way of Connect, unlike ReceiveConnection, which needs a stopped
    // filter.
    sink.filter->Pause();
    EXPECT_EQ(sink.Pin()->Connect(nullptr, &good.Get()), S_OK);
    sink.filter->Run(0);
    EXPECT_EQ(sink.Pin()->Connect(nullptr, &good.Get()), VFW_E_NOT_STOPPED);
    ComPtr<IPin> pin;
    EXPECT_EQ(sink.Pin()->ConnectedTo(pin.Put()), VFW_E_NOT_CONNECTED);  // it never connects
}

TEST_F(CaptureFilterTest, ReceiveConnectionNeedsAStoppedFilterAndAnAcceptedType) {
    Sink sink(MEDIATYPE_Video, MEDIASUBTYPE_YUY2);
    ComPtr<IPin> upstream = Upstream();
    const MediaType good = MakeVideoType(PixelFormat::YUY2, 640, 480, 333333);
    const MediaType other = MakeVideoType(PixelFormat::NV12, 640, 480, 333333);
    sink.filter->Pause();
    EXPECT_EQ(sink.Pin()->ReceiveConnection(upstream.Get(), &good.Get()), VFW_E_NOT_STOPPED);
    // The filter must be stopped before the remaining checks, or the state error would hide the
    // answers they look for.
    sink.filter->Stop();
    EXPECT_EQ(sink.Pin()->ReceiveConnection(nullptr, &good.Get()), E_POINTER);
    // A refused type leaves the pin unconnected, so the attempt right after it can succeed.
    EXPECT_EQ(sink.Pin()->ReceiveConnection(upstream.Get(), &other.Get()), VFW_E_TYPE_NOT_ACCEPTED);
    ASSERT_EQ(sink.Pin()->ReceiveConnection(upstream.Get(), &good.Get()), S_OK);
    EXPECT_EQ(sink.Pin()->ReceiveConnection(upstream.Get(), &good.Get()), VFW_E_ALREADY_CONNECTED);
    // The same call with two nulls answers S_OK on an unconnected pin; the existing connection is
    // what changes the answer.
    EXPECT_EQ(sink.Pin()->Connect(nullptr, nullptr), VFW_E_ALREADY_CONNECTED);

    ComPtr<IPin> peer;
    ASSERT_EQ(sink.Pin()->ConnectedTo(peer.Put()), S_OK);
    EXPECT_EQ(peer.Get(), upstream.Get());
    EXPECT_EQ(sink.Pin()->Disconnect(), S_OK);
    // A second Disconnect is harmless and reports S_FALSE, as there was nothing left to undo.
    EXPECT_EQ(sink.Pin()->Disconnect(), S_FALSE);
}

TEST_F(CaptureFilterTest, QueryAcceptOnAConnectedPinChangesItsType) {
    Sink sink(MEDIATYPE_Video, MEDIASUBTYPE_YUY2);
    ComPtr<IPin> upstream = Upstream();
    const MediaType first = MakeVideoType(PixelFormat::YUY2, 640, 480, 333333);
    const MediaType second = MakeVideoType(PixelFormat::YUY2, 320, 240, 333333);
    AM_MEDIA_TYPE connected;
    EXPECT_EQ(sink.Pin()->ConnectionMediaType(&connected), VFW_E_NOT_CONNECTED);
    ASSERT_EQ(sink.Pin()->ReceiveConnection(upstream.Get(), &first.Get()), S_OK);
    // On a connected pin this is more than a question: the accepted type replaces the stored one,
    // so the width read back is 320 and no longer 640.
    ASSERT_EQ(sink.Pin()->QueryAccept(&second.Get()), S_OK);
    ASSERT_EQ(sink.Pin()->ConnectionMediaType(&connected), S_OK);
    EXPECT_EQ(BitmapHeaderOfType(connected)->biWidth, 320);
    // ConnectionMediaType fills a structure owned by the test, so just its format block has to be
    // freed.
    DShow::FreeMediaType(connected);

    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(sink.Pin()->EnumMediaTypes(types.Put()), S_OK);
    AM_MEDIA_TYPE* listed = nullptr;
    ASSERT_EQ(types->Next(1, &listed, nullptr), S_OK);
    EXPECT_EQ(BitmapHeaderOfType(*listed)->biWidth, 320);
    // The enumerator allocates the structure as well as its block, which is why this needs
    // DeleteMediaType where the type above needed FreeMediaType.
    DeleteMediaType(listed);
    sink.Pin()->Disconnect();
}

TEST_F(CaptureFilterTest, SamplesBetweenBeginAndEndFlushNeverReachTheCallback) {
    Sink sink(MEDIATYPE_Video, MEDIASUBTYPE_YUY2);
    ComPtr<IMemInputPin> input;
    // The pin offers sample delivery through a second interface, reached by querying the pin
    // itself.
    ASSERT_EQ(ComPtr<IPin>(sink.Pin()).As(&input), S_OK);
    ComPtr<IMediaSample> sample = NewSample();
    EXPECT_EQ(input->Receive(sample.Get()), S_OK);
    // A null sample is answered with S_OK but isn't passed to the callback, as the final count
    // shows.
    EXPECT_EQ(input->Receive(nullptr), S_OK);
    sink.Pin()->BeginFlush();
    EXPECT_EQ(input->Receive(sample.Get()), S_FALSE);
    // The null in the middle checks that a gap doesn't end the batch.
    IMediaSample* batch[] = {sample.Get(), nullptr, sample.Get()};
    long processed = 0;
    EXPECT_EQ(input->ReceiveMultiple(batch, 3, &processed), S_FALSE);
    sink.Pin()->EndFlush();
    EXPECT_EQ(input->ReceiveMultiple(batch, 3, &processed), S_OK);
    // Processed counts all three entries, the null one included.
    EXPECT_EQ(processed, 3);
    // One sample came before the flush and two from the batch after it, which makes 3. Neither the
    // null samples nor anything sent during the flush was counted.
    EXPECT_EQ(*sink.received, 3);
    EXPECT_EQ(input->ReceiveCanBlock(), S_FALSE);
    IMemAllocator* none = nullptr;
    // The pin offers no allocator of its own, so the upstream side has to provide one.
    EXPECT_EQ(input->GetAllocator(&none), VFW_E_NO_ALLOCATOR);
    ALLOCATOR_PROPERTIES properties;
    EXPECT_EQ(input->GetAllocatorRequirements(&properties), E_NOTIMPL);
}

TEST_F(CaptureFilterTest, EnumeratorsHandOutTheOneItemOnce) {
    Sink sink(MEDIATYPE_Video, MEDIASUBTYPE_YUY2);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(sink.filter->EnumPins(pins.Put()), S_OK);
    IPin* out[2] = {};
    ULONG fetched = 0;
    // Two pins are requested but one exists, so the answer is S_FALSE with one item fetched.
    // Callers must look at the count, not just the result code.
    EXPECT_EQ(pins->Next(2, out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(out[0], sink.Pin());
    // Next hands out a counted reference, which the test has to give back.
    out[0]->Release();

    ComPtr<IEnumPins> clone;
    ASSERT_EQ(pins->Clone(clone.Put()), S_OK);
    EXPECT_EQ(clone->Next(1, out, &fetched), S_FALSE);  // the clone continues after the item
    EXPECT_EQ(fetched, 0u);

    pins->Reset();
    // Skipping exactly to the end still succeeds; skipping one further, as below, gives S_FALSE.
    EXPECT_EQ(pins->Skip(1), S_OK);
    pins->Reset();
    EXPECT_EQ(pins->Skip(2), S_FALSE);
}

TEST_F(CaptureFilterTest, ComAnswersNamesAndState) {
    Sink video(MEDIATYPE_Video, MEDIASUBTYPE_YUY2);
    Sink audio(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    void* face = nullptr;
    for (const IID& iid : {IUnknown::Iid(), IPersist::Iid(), IMediaFilter::Iid(), IBaseFilter::Iid()}) {
        ASSERT_EQ(video.filter->QueryInterface(iid, &face), S_OK);
        // These four interfaces form one inheritance chain, so they must share one address; face
        // is an untyped pointer and no cast could correct a difference.
        EXPECT_EQ(face, static_cast<IBaseFilter*>(video.filter.Get()));
        // Balances the reference added by each successful query.
        video.filter->Release();
    }
    ComPtr<IAMFilterMiscFlags> flags;
    ASSERT_EQ(ComPtr<IBaseFilter>(video.filter.Get()).As(&flags), S_OK);
    EXPECT_EQ(flags->GetMiscFlags(), 1u);
    // The pin is an object of its own and can't be reached by querying the filter. The output must
    // also be cleared, since face still holds the pointer from the loop above.
    EXPECT_EQ(video.filter->QueryInterface(IPin::Iid(), &face), E_NOINTERFACE);
    EXPECT_EQ(face, nullptr);
    CLSID classId;
    EXPECT_EQ(video.filter->GetClassID(&classId), E_NOTIMPL);

    FILTER_INFO info;
    ASSERT_EQ(video.filter->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Capture Filter");
    // The filter never joined a graph, so there is no graph reference to release here.
    EXPECT_EQ(info.pGraph, nullptr);
    PIN_INFO pinInfo;
    video.Pin()->QueryPinInfo(&pinInfo);
    EXPECT_STREQ(pinInfo.achName, L"Video Capture");
    EXPECT_EQ(pinInfo.dir, PINDIR_INPUT);
    // The pin info carries a counted reference to the filter, which the caller must release before
    // the structure is reused for the audio pin.
    pinInfo.pFilter->Release();
    audio.Pin()->QueryPinInfo(&pinInfo);
    EXPECT_STREQ(pinInfo.achName, L"Audio Capture");
    pinInfo.pFilter->Release();
    LPWSTR id = nullptr;
    ASSERT_EQ(video.Pin()->QueryId(&id), S_OK);
    EXPECT_STREQ(id, L"Capture Pin");
    // The id string is allocated for the caller with the COM task allocator and has to be freed
    // the same way.
    CoTaskMemFree(id);

    // Both faces of the pin count on one count.
    ComPtr<IMemInputPin> input;
    ASSERT_EQ(ComPtr<IPin>(video.Pin()).As(&input), S_OK);
    // AddRef returns the new count, so the next one through the other interface must return
    // exactly one more. The two releases afterwards restore the balance.
    const ULONG before = video.Pin()->AddRef();
    EXPECT_EQ(input->AddRef(), before + 1);
    input->Release();
    video.Pin()->Release();

    FILTER_STATE state;
    // Run is called on a stopped filter without a Pause in between, and the state must read as
    // running at once.
    video.filter->Run(0);
    video.filter->GetState(0, &state);
    EXPECT_EQ(state, State_Running);
    video.filter->Stop();
    video.filter->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
}

}  // namespace
}  // namespace dshow_test
