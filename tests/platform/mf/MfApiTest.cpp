// The Media Foundation layer's basics: attribute stores and their listing, samples and buffers, the image and
// frame-time helpers, the registry texts of ids, and the listing and creation of transforms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mf/MfApi.h"
#include "mf/MfTestControl.h"

using namespace mf;

namespace {

// Registered transforms and their scripted results are shared by the process, so they are cleared
// before and after each test.
class MfApiTest : public ::testing::Test {
protected:
    void SetUp() override { test::ResetTransforms(); }
    void TearDown() override { test::ResetTransforms(); }
};

TEST_F(MfApiTest, AttributesKeepEachTypeAndAnswerMissingAndMistypedKeys) {
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(MFCreateMediaType(type.Put()), S_OK);
    const UINT8 blob[] = {1, 2, 3};
    EXPECT_EQ(type->SetUINT32(MF_MT_AVG_BITRATE, 7), S_OK);
    EXPECT_EQ(type->SetUINT64(MF_MT_FRAME_SIZE, 9), S_OK);
    EXPECT_EQ(type->SetDouble(MF_MT_AUDIO_FLOAT_SAMPLES_PER_SECOND, 1.5), S_OK);
    EXPECT_EQ(type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12), S_OK);
    EXPECT_EQ(type->SetString(MF_MT_USER_DATA, L"text"), S_OK);
    EXPECT_EQ(type->SetBlob(MF_MT_MPEG_SEQUENCE_HEADER, blob, 3), S_OK);
    ComPtr<IMFSample> sample;
    MFCreateSample(sample.Put());
    // The store can hold an interface pointer as well; reading it back below must give the same
    // object, not a copy.
    EXPECT_EQ(type->SetUnknown(MF_MT_WRAPPED_TYPE, sample.Get()), S_OK);

    UINT32 u32 = 0;
    UINT64 u64 = 0;
    double real = 0;
    GUID guid;
    EXPECT_EQ(type->GetUINT32(MF_MT_AVG_BITRATE, &u32), S_OK);
    EXPECT_EQ(u32, 7u);
    EXPECT_EQ(type->GetUINT64(MF_MT_FRAME_SIZE, &u64), S_OK);
    EXPECT_EQ(u64, 9u);
    EXPECT_EQ(type->GetDouble(MF_MT_AUDIO_FLOAT_SAMPLES_PER_SECOND, &real), S_OK);
    EXPECT_EQ(real, 1.5);
    EXPECT_EQ(type->GetGUID(MF_MT_SUBTYPE, &guid), S_OK);
    EXPECT_EQ(guid, MFVideoFormat_NV12);
    wchar_t* text = nullptr;
    UINT32 length = 0;
    // The store allocates the text and the caller frees it with CoTaskMemFree. The length leaves
    // out the terminator, so "text" gives 4.
    EXPECT_EQ(type->GetAllocatedString(MF_MT_USER_DATA, &text, &length), S_OK);
    EXPECT_EQ(std::wstring(text), L"text");
    EXPECT_EQ(length, 4u);
    CoTaskMemFree(text);
    UINT32 size = 0;
    EXPECT_EQ(type->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &size), S_OK);
    EXPECT_EQ(size, 3u);
    UINT8 small[2];
    // Two bytes cannot take the 3-byte blob, and the call fails rather than cutting it short.
    // GetBlobSize is how a caller learns the size first.
    EXPECT_EQ(type->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, small, 2, nullptr), MF_E_BUFFERTOOSMALL);
    ComPtr<IMFSample> back;
    EXPECT_EQ(type->GetUnknown(MF_MT_WRAPPED_TYPE, IMFSample::Iid(), back.PutVoid()), S_OK);
    EXPECT_EQ(back, sample);

    // A missing key and a key of another type have different answers. The frame size is present
    // but stored as 64 bits, so reading it as 32 bits is a type error, not a narrowing.
    EXPECT_EQ(type->GetUINT32(MF_MT_COMPRESSED, &u32), MF_E_ATTRIBUTENOTFOUND);
    EXPECT_EQ(type->GetUINT32(MF_MT_FRAME_SIZE, &u32), MF_E_INVALIDTYPE);
}

TEST_F(MfApiTest, ItemsListInOrderWithTheirVariantTypes) {
    ComPtr<IMFMediaType> type;
    MFCreateMediaType(type.Put());
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetUINT32(MF_MT_AVG_BITRATE, 1);
    type->SetUINT64(MF_MT_FRAME_SIZE, 2);
    const UINT8 blob[] = {9};
    type->SetBlob(MF_MT_USER_DATA, blob, 1);
    type->SetUINT32(MF_MT_MAJOR_TYPE, 5);  // replacing keeps the place
    // None of the setters used here writes variant type 3, so the test control plants the item
    // directly.
    ASSERT_TRUE(test::SetOtherTypeItem(type.Get(), MF_MT_PALETTE, 3));

    UINT32 count = 0;
    ASSERT_EQ(type->GetCount(&count), S_OK);
    // Six writes give five items, because the second write to the major type replaces the first.
    // Its entry stays at index 0 but now lists as VT_UI4 instead of a GUID.
    ASSERT_EQ(count, 5u);
    const std::vector<std::pair<GUID, uint16_t>> expected = {{MF_MT_MAJOR_TYPE, VT_UI4},
                                                             {MF_MT_AVG_BITRATE, VT_UI4},
                                                             {MF_MT_FRAME_SIZE, VT_UI8},
                                                             {MF_MT_USER_DATA, VT_VECTOR | VT_UI1},
                                                             {MF_MT_PALETTE, 3}};
    for (UINT32 i = 0; i < count; ++i) {
        GUID key;
        PROPVARIANT value;
        ASSERT_EQ(type->GetItemByIndex(i, &key, &value), S_OK);
        EXPECT_EQ(key, expected[i].first) << i;
        EXPECT_EQ(value.vt, expected[i].second) << i;
        // Frees what the value owns, such as the copied blob, before the next round makes a new
        // one.
        PropVariantClear(&value);
    }
    GUID key;
    PROPVARIANT value;
    // Valid indexes run from 0 to count - 1, so count itself is the first one refused.
    EXPECT_EQ(type->GetItemByIndex(count, &key, &value), E_INVALIDARG);
}

TEST_F(MfApiTest, SizesAndRatiosPackTheFirstValueHigh) {
    ComPtr<IMFMediaType> type;
    MFCreateMediaType(type.Put());
    ASSERT_EQ(MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, 1280, 720), S_OK);
    UINT64 packed = 0;
    type->GetUINT64(MF_MT_FRAME_SIZE, &packed);
    // The width fills the upper 32 bits and the height the lower: 1280 and 720 give 5497558139600.
    // Swapping them would still read back as a plausible size, so the packed number itself is
    // checked.
    EXPECT_EQ(packed, (UINT64{1280} << 32) | 720);
    UINT32 num = 0;
    UINT32 den = 0;
    MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, 30000, 1001);
    // A ratio is packed the same way, numerator first, and comes back unreduced and unrounded.
    ASSERT_EQ(MFGetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, &num, &den), S_OK);
    EXPECT_EQ(num, 30000u);
    EXPECT_EQ(den, 1001u);
}

TEST_F(MfApiTest, SamplesHoldBuffersTimesAndLengths) {
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    MFCreateSample(sample.Put());
    MFCreateMemoryBuffer(16, buffer.Put());
    EXPECT_EQ(sample->AddBuffer(buffer.Get()), S_OK);
    LONGLONG time = 0;
    // A time that was never set is an error and not zero, since zero is a valid time.
    EXPECT_EQ(sample->GetSampleTime(&time), MF_E_NO_SAMPLE_TIMESTAMP);
    EXPECT_EQ(sample->GetSampleDuration(&time), MF_E_NO_SAMPLE_DURATION);
    sample->SetSampleTime(42);
    sample->SetSampleDuration(7);
    EXPECT_EQ(sample->GetSampleTime(&time), S_OK);
    EXPECT_EQ(time, 42);
    sample->SetUINT32(MFSampleExtension_CleanPoint, 1);

    BYTE* data = nullptr;
    DWORD max = 0;
    // Starts at 9 so that the 0 expected below must have been written by Lock.
    DWORD current = 9;
    ASSERT_EQ(buffer->Lock(&data, &max, &current), S_OK);
    EXPECT_EQ(max, 16u);
    // A new buffer has room for 16 bytes but holds none. The length is a separate value that the
    // writer sets with SetCurrentLength after filling the data.
    EXPECT_EQ(current, 0u);
    data[0] = 0xAB;
    buffer->Unlock();
    // The length may not pass the capacity: 17 is refused for 16 bytes, while 4 is accepted.
    EXPECT_EQ(buffer->SetCurrentLength(17), E_INVALIDARG);
    EXPECT_EQ(buffer->SetCurrentLength(4), S_OK);

    ComPtr<IMFMediaBuffer> first;
    ASSERT_EQ(sample->GetBufferByIndex(0, first.Put()), S_OK);
    EXPECT_EQ(first, buffer);
    // The sample holds one buffer, so index 1 is already past the end.
    EXPECT_EQ(sample->GetBufferByIndex(1, first.Put()), E_INVALIDARG);
    sample->RemoveAllBuffers();
    // Preset to 5 so that the 0 has to come from the call.
    DWORD count = 5;
    sample->GetBufferCount(&count);
    EXPECT_EQ(count, 0u);
}

TEST_F(MfApiTest, ImageAndFrameTimeHelpers) {
    UINT32 size = 0;
    EXPECT_EQ(MFCalculateImageSize(MFVideoFormat_NV12, 1280, 720, &size), S_OK);
    // NV12 has one byte of brightness per pixel and half as much again for colour: 1280 * 720 * 3
    // / 2 is 1382400 bytes.
    EXPECT_EQ(size, 1280u * 720 * 3 / 2);
    EXPECT_EQ(MFCalculateImageSize(MFVideoFormat_RGB32, 2, 2, &size), E_INVALIDARG);

    // Units are 100 ns, so a frame lasts 10000000 * den / num, rounded to the nearest: 30000/1001
    // gives 333666.67 and so 333667, while 30/1 gives 333333.33 and so 333333. A rate of 0 answers
    // 0 instead of dividing by it.
    const struct {
        UINT32 num, den;
        UINT64 units;
    } rates[] = {{30, 1, 333333}, {30000, 1001, 333667}, {25, 1, 400000}, {60, 1, 166667}, {0, 1, 0}};
    for (const auto& rate : rates) {
        // Starts at 1 so that the zero rate is seen to write its 0.
        UINT64 units = 1;
        MFFrameRateToAverageTimePerFrame(rate.num, rate.den, &units);
        EXPECT_EQ(units, rate.units) << rate.num << "/" << rate.den;
    }

    // Each source row is 3 bytes apart but only 2 wide, and the 9s are padding. The destination
    // rows are 2 apart, so the copy comes out packed with no 9 in it.
    const BYTE source[] = {1, 2, 9, 3, 4, 9};
    BYTE destination[4] = {};
    ASSERT_EQ(MFCopyImage(destination, 2, source, 3, 2, 2), S_OK);
    EXPECT_EQ(std::vector<BYTE>(destination, destination + 4), (std::vector<BYTE>{1, 2, 3, 4}));
}

TEST_F(MfApiTest, RegistryTextsAreBracedUpperCase) {
    wchar_t* text = nullptr;
    ASSERT_EQ(win::StringFromCLSID(CLSID_AACMFTEncoder, &text), S_OK);
    EXPECT_EQ(std::wstring(text), L"{93AF0C51-2275-45D2-A35B-F2BA21CAED00}");
    win::CoTaskMemFree(text);
    // Interface ids and class ids share one text form; each call allocates its own text, which the
    // caller frees.
    ASSERT_EQ(win::StringFromIID(CLSID_NVIDIAH264EncoderMFT, &text), S_OK);
    EXPECT_EQ(std::wstring(text), L"{60F44560-5A20-4857-BFEF-D29773CB8040}");
    win::CoTaskMemFree(text);
}

TEST_F(MfApiTest, EnumerationListsRegisteredEncodersWithFlagsAndClassIds) {
    // The three registrations differ in one property each: an asynchronous one, one that is not
    // hardware, and one whose listing carries no flags.
    test::RegisterH264Transform({.clsid = CLSID_IntelH264EncoderMFT, .asynchronous = true});
    test::RegisterH264Transform({.clsid = CLSID_MSH264EncoderMFT, .hardware = false});
    test::RegisterH264Transform({.clsid = CLSID_NVIDIAH264EncoderMFT, .listFlags = false});
    const MFT_REGISTER_TYPE_INFO h264{MFMediaType_Video, MFVideoFormat_H264};
    IMFActivate** activates = nullptr;
    UINT32 count = 0;
    // The input type is left open and only the output is asked for. Entries come back in the order
    // of registration, which the indexes below depend on.
    ASSERT_EQ(MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, 0x77, nullptr, &h264, &activates, &count), S_OK);
    ASSERT_EQ(count, 3u);
    UINT32 flags = 0;
    GUID clsid;
    EXPECT_EQ(activates[0]->GetUINT32(MF_TRANSFORM_FLAGS_Attribute, &flags), S_OK);
    // Hardware was not set for this one, so it is the default; the second entry turns it off and
    // lists as synchronous only.
    EXPECT_EQ(flags, MFT_ENUM_FLAG_ASYNCMFT | MFT_ENUM_FLAG_HARDWARE);
    EXPECT_EQ(activates[0]->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_IntelH264EncoderMFT);
    EXPECT_EQ(activates[1]->GetUINT32(MF_TRANSFORM_FLAGS_Attribute, &flags), S_OK);
    EXPECT_EQ(flags, MFT_ENUM_FLAG_SYNCMFT);
    // Missing flags do not keep an encoder out of the list, so a reader of the list has to handle
    // this answer.
    EXPECT_EQ(activates[2]->GetUINT32(MF_TRANSFORM_FLAGS_Attribute, &flags), MF_E_ATTRIBUTENOTFOUND);
    ComPtr<IMFTransform> made;
    EXPECT_EQ(activates[1]->ActivateObject(IMFTransform::Iid(), made.PutVoid()), S_OK);
    // The caller owns both a reference to each entry and the array itself, so the entries are
    // released before the array is freed.
    for (UINT32 i = 0; i < count; ++i) {
        activates[i]->Release();
    }
    CoTaskMemFree(activates);

    test::FailNextEnum(E_FAIL);
    EXPECT_EQ(MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, 0x77, nullptr, &h264, &activates, &count), E_FAIL);
    // The failed call sets the count from 3 back to 0, so a loop over the entries does nothing
    // after a failure.
    EXPECT_EQ(count, 0u);
}

TEST_F(MfApiTest, CreationAnswersTheClassResult) {
    // The class is known but its creation fails, and that result is passed on unchanged. An
    // unregistered class gets its own code instead.
    test::RegisterH264Transform({.clsid = CLSID_NVIDIAH264EncoderMFT, .createResult = E_FAIL});
    ComPtr<IMFTransform> transform;
    EXPECT_EQ(CoCreateInstance(CLSID_NVIDIAH264EncoderMFT, nullptr, CLSCTX_INPROC_SERVER, IMFTransform::Iid(),
                               transform.PutVoid()),
              E_FAIL);
    // A failed creation leaves the pointer empty.
    EXPECT_FALSE(transform);
    EXPECT_EQ(CoCreateInstance(CLSID_AMDH264EncoderMFT, nullptr, CLSCTX_INPROC_SERVER, IMFTransform::Iid(),
                               transform.PutVoid()),
              win::REGDB_E_CLASSNOTREG);
    // The AAC encoder can be created without being registered by the test.
    EXPECT_EQ(
        CoCreateInstance(CLSID_AACMFTEncoder, nullptr, CLSCTX_INPROC_SERVER, IMFTransform::Iid(), transform.PutVoid()),
        S_OK);
    // The two pointers have different interface types, so the cast to the common base is needed to
    // compare the same address.
    EXPECT_EQ(test::LastTransform().Get(), static_cast<TransformBase*>(transform.Get()));
    // Changes the result of a class that could be created a moment ago, so a test can make a later
    // creation fail.
    test::SetCreateResult(CLSID_AACMFTEncoder, E_OUTOFMEMORY);
    EXPECT_EQ(
        CoCreateInstance(CLSID_AACMFTEncoder, nullptr, CLSCTX_INPROC_SERVER, IMFTransform::Iid(), transform.PutVoid()),
        E_OUTOFMEMORY);
}

TEST_F(MfApiTest, CodesHaveTheSystemTextOrTheGenericOne) {
    EXPECT_EQ(win::ComErrorMessage(MF_E_NOTACCEPTING), L"The callee is currently not accepting further input.");
    // A code without a text of its own falls back to the generic one, which shows it in upper-case
    // hexadecimal.
    EXPECT_EQ(win::ComErrorMessage(MakeHResult(0xC00D1234u)), L"Unknown error 0xC00D1234");
}

}  // namespace
