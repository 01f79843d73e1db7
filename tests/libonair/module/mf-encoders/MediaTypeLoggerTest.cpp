// The media-type listing: one line per attribute with known names, pairs, areas and each value type, the empty type,
// unknown keys under their registry text, and lines too long to log.
#include <gtest/gtest.h>
#include <obs.h>

#include <cstring>
#include <string>

#include "libonair/LogCapture.h"
#include "mf/AttributeStore.h"
#include "mf/MfApi.h"
#include "module/mf-encoders/MediaTypeLogger.h"

using onair_modules::MediaTypeLogger;
using onair_test::LogCapture;

namespace {

// The tests build media types attribute by attribute, pass them to MediaTypeLogger::LogMediaType
// and compare the captured log text with the expected listing. NewType supplies the empty type,
// and Lines reduces the captured entries to their text so that a whole listing can be compared,
// order included. A LogCapture has to exist before the listing runs. The return value is checked
// apart from the text, because a line left out and a listing cut short differ there. The last test
// calls the name lookup directly and frees what it returns.
constexpr char kPrefix[] = "[Media Foundation encoder]: ";

mf::ComPtr<mf::IMFMediaType> NewType() {
    mf::ComPtr<mf::IMFMediaType> type;
    mf::MFCreateMediaType(type.Put());
    return type;
}

std::vector<std::string> Lines(const LogCapture& log) {
    std::vector<std::string> lines;
    for (const auto& line : log.Lines()) {
        lines.push_back(line.text);
    }
    return lines;
}

TEST(MediaTypeLoggerTest, EmptyTypeIsOneLine) {
    LogCapture log;
    // The temporary ComPtr lives until the end of the full expression, so the type stays valid for
    // the whole call.
    EXPECT_TRUE(MediaTypeLogger::LogMediaType(NewType().Get()));
    EXPECT_EQ(Lines(log), std::vector<std::string>{std::string(kPrefix) + "Empty media type."});
}

TEST(MediaTypeLoggerTest, EachValueKindHasItsForm) {
    auto type = NewType();
    type->SetGUID(mf::MF_MT_MAJOR_TYPE, mf::MFMediaType_Video);
    // A size is one 64-bit value with the width in the upper half and the height in the lower:
    // 1280 << 32 | 720. The ratio below is packed the same way, and both are expected back as "a x
    // b".
    mf::MFSetAttributeSize(type.Get(), mf::MF_MT_FRAME_SIZE, 1280, 720);
    mf::MFSetAttributeRatio(type.Get(), mf::MF_MT_FRAME_RATE, 30000, 1001);
    type->SetUINT32(mf::MF_MT_AVG_BITRATE, 2500000);
    // 2 to the power of 40 does not fit 32 bits, so 1099511627776 in the listing shows that a
    // plain 64-bit value is neither cut off nor split into a pair.
    type->SetUINT64(mf::MF_MT_MPEG_START_TIME_CODE, 1ULL << 40);
    type->SetDouble(mf::MF_MT_AUDIO_FLOAT_SAMPLES_PER_SECOND, 44100.5);
    type->SetString(mf::MF_MT_USER_DATA, L"note");
    const uint8_t blob[] = {1, 2};
    type->SetBlob(mf::MF_MT_MPEG_SEQUENCE_HEADER, blob, 2);
    type->SetUnknown(mf::MF_MT_WRAPPED_TYPE, NewType().Get());
    // The same unlisted GUID serves as key and as value, so one line covers the fallback to
    // registry text on both sides of the colon.
    constexpr mf::GUID unknown = win::GuidOf("01234567-89AB-CDEF-0123-456789ABCDEF");
    type->SetGUID(unknown, unknown);
    // Stores an item whose type tag is none of the kinds set above, to reach the fallback line
    // that prints the tag's number.
    ASSERT_TRUE(mf::test::SetOtherTypeItem(type.Get(), mf::MF_MT_PALETTE, 65));
    LogCapture log;
    EXPECT_TRUE(MediaTypeLogger::LogMediaType(type.Get()));
    const std::string p = kPrefix;
    // Comparing whole vectors also fails on an extra, missing or reordered line; the expected
    // order is the order in which the attributes were set.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{
                              p + "    MF_MT_MAJOR_TYPE: MFMediaType_Video",
                              p + "    MF_MT_FRAME_SIZE: 1280 x 720",
                              p + "    MF_MT_FRAME_RATE: 30000 x 1001",
                              p + "    MF_MT_AVG_BITRATE: 2500000",
                              p + "    MF_MT_MPEG_START_TIME_CODE: 1099511627776",
                              p + "    MF_MT_AUDIO_FLOAT_SAMPLES_PER_SECOND: 44100.500000",
                              p + "    MF_MT_USER_DATA: note",
                              p + "    MF_MT_MPEG_SEQUENCE_HEADER: <<byte array>>",
                              p + "    MF_MT_WRAPPED_TYPE: IUnknown",
                              p + "    {01234567-89AB-CDEF-0123-456789ABCDEF}: {01234567-89AB-CDEF-0123-456789ABCDEF}",
                              p + "    MF_MT_PALETTE: Unexpected attribute type (vt = 65)",
                          }));
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.level, LOG_INFO);
    }
}

TEST(MediaTypeLoggerTest, AperturesPrintFixedPointOffsetsAndSize) {
    auto type = NewType();
    // x = 1.5 (fraction 0x8000, value 1), y = -2.0, size 1280 x 720.
    const uint8_t area[16] = {0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF,
                              0x00, 0x05, 0x00, 0x00, 0xD0, 0x02, 0x00, 0x00};
    // Each offset is a little-endian 16-bit fraction followed by a signed 16-bit whole part: 00 80
    // 01 00 is 0x8000 / 65536 + 1 = 1.5, and 00 00 FE FF is 0 - 2. The sizes are 32-bit: 00 05 00
    // 00 is 0x500 = 1280 and D0 02 00 00 is 0x2D0 = 720.
    type->SetBlob(mf::MF_MT_MINIMUM_DISPLAY_APERTURE, area, 16);
    LogCapture log;
    EXPECT_TRUE(MediaTypeLogger::LogMediaType(type.Get()));
    EXPECT_TRUE(log.Contains("    MF_MT_MINIMUM_DISPLAY_APERTURE: (1.500000,-2.000000) (1280,720)"));

    auto shortArea = NewType();
    // One attribute comes before the short area and one after it, so a single logged line shows
    // that the listing stopped at the area.
    shortArea->SetUINT32(mf::MF_MT_AVG_BITRATE, 1);
    shortArea->SetBlob(mf::MF_MT_GEOMETRIC_APERTURE, area, 8);
    shortArea->SetUINT32(mf::MF_MT_COMPRESSED, 1);
    // Drops the first listing's line, which would otherwise be counted below.
    log.Clear();
    EXPECT_FALSE(MediaTypeLogger::LogMediaType(shortArea.Get())) << "an area shorter than 16 bytes ends the listing";
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(MediaTypeLoggerTest, LineOverTheLimitIsLeftOut) {
    auto type = NewType();
    // "    MF_MT_USER_DATA: " is 21 characters: 238 more make 259, one more makes 260.
    type->SetString(mf::MF_MT_USER_DATA, std::wstring(238, L'a').c_str());
    type->SetString(mf::MF_MT_ARBITRARY_HEADER, std::wstring(300, L'b').c_str());
    // Set after the two long strings: its line shows that a line over the limit is skipped while
    // the listing goes on and still answers true, unlike the short area above.
    type->SetUINT32(mf::MF_MT_AVG_BITRATE, 5);
    LogCapture log;
    EXPECT_TRUE(MediaTypeLogger::LogMediaType(type.Get()));
    EXPECT_TRUE(log.Contains(std::string(238, 'a')));
    EXPECT_FALSE(log.Contains("bbbb"));
    EXPECT_TRUE(log.Contains("MF_MT_AVG_BITRATE: 5"));
}

TEST(MediaTypeLoggerTest, GuidNamesAreTaskAllocatorCopies) {
    wchar_t* name = MediaTypeLogger::GetGuidName(mf::MFVideoFormat_H264);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::wstring(name), L"MFVideoFormat_H264");
    // The caller owns the string, so it is freed before the pointer is reused for the next lookup.
    mf::CoTaskMemFree(name);
    // This GUID comes back as braced registry text instead of a name, and that text has to be
    // freed the same way.
    name = MediaTypeLogger::GetGuidName(mf::CLSID_AACMFTEncoder);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::wstring(name), L"{93AF0C51-2275-45D2-A35B-F2BA21CAED00}");
    mf::CoTaskMemFree(name);
}

}  // namespace
