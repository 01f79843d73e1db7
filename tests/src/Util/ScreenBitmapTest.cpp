/*
 * Checks screen capture, the BMP file saved from a capture, and the conversion of a bitmap to
 * GDI+, all against a simulated display. The capture tests paint a pattern in which a pixel's
 * colour tells its position, so a shifted, flipped or swapped result shows up as a wrong value.
 * Saved files are read back as raw bytes and compared at fixed header and pixel offsets. The
 * display is shared state, so the fixture resets it after each test and then expects that no GDI
 * object is left; a test must therefore delete every bitmap it obtains.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Util/ScreenBitmap.h"
#include "win/Display.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies the value out because BMP fields such as those at offsets 2 and 10 are not aligned for a
// direct 4-byte read. There is no bounds check: offset + sizeof(T) must lie within the bytes.
template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
    T v{};
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}

class ScreenBitmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps test processes running at the same time out of each
        // other's folders.
        dir_ = fs::temp_directory_path() / ("vk_bmp_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        win::test::ResetDisplay();
        EXPECT_EQ(win::test::LiveGdiObjects(), 0);
    }
    // A display of w x h whose pixel (x, y) is 0x00RRGGBB with R = x, G = y, B = 0x80.
    static void PatternDisplay(int w, int h, int bits) {
        win::test::SetPrimaryDisplay({w, h, bits, 1});
        // Widened before multiplying, so the product is computed in size_t rather than int. Pixels
        // are stored row by row from the top: (x, y) is at y * w + x.
        std::vector<uint32_t> px(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = (x << 16) | (y << 8) | 0x80;
        win::test::SetDisplayPixels(px);
    }
    fs::path dir_;
};

TEST_F(ScreenBitmapTest, BmpLayoutFollowsTheDisplayDepth) {
    // rowBytes includes the padding of BMP rows to a multiple of 4: three pixels take 9 bytes at
    // 24 bits, padded to 12, and 3 bytes at 8 bits, padded to 4. The 16-bit display also expects
    // 12, where 16-bit rows would take 8, so its picture is not stored at the display's depth.
    struct Case {
        int displayBits;
        size_t tableBytes;
        size_t rowBytes;
    };
    // A 3 x 2 picture: 32 bits -> 78 bytes, offset 54; 24 bits -> rows of 12; 8/4/1 bits -> tables of 1024/64/8.
    for (const Case& c :
         {Case{32, 0, 12}, Case{24, 0, 12}, Case{16, 0, 12}, Case{8, 1024, 4}, Case{4, 64, 4}, Case{1, 8, 4}}) {
        SCOPED_TRACE(c.displayBits);
        PatternDisplay(3, 2, c.displayBits);
        win::HBITMAP bmp = CaptureScreenBitmap();
        ASSERT_NE(bmp, nullptr);
        fs::path file = dir_ / "shot.bmp";
        ASSERT_TRUE(SaveBitmapToBmpFile(bmp, file.string()));
        win::DeleteObject(bmp);
        auto bytes = ReadAll(file);
        // 54 is the 14-byte file header plus the 40-byte info header. For the 8-bit case: 54 +
        // 1024 + 4 * 2 = 1086.
        const size_t expected = 54 + c.tableBytes + c.rowBytes * 2;
        ASSERT_EQ(bytes.size(), expected);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(At<uint32_t>(bytes, 2), expected);
        EXPECT_EQ(At<uint32_t>(bytes, 6), 0u);
        // The pixels start right after the colour table, which has 4 bytes per entry: 256, 16 or 2
        // entries.
        EXPECT_EQ(At<uint32_t>(bytes, 10), 54 + c.tableBytes);
        EXPECT_EQ(At<uint32_t>(bytes, 14), 40u);
        EXPECT_EQ(At<int32_t>(bytes, 18), 3);
        EXPECT_EQ(At<int32_t>(bytes, 22), 2);  // positive: rows bottom-up
        EXPECT_EQ(At<uint16_t>(bytes, 26), 1);
        EXPECT_EQ(At<uint32_t>(bytes, 30), 0u);
    }
    EXPECT_FALSE(SaveBitmapToBmpFile(nullptr, (dir_ / "none.bmp").string()));
    EXPECT_FALSE(fs::exists(dir_ / "none.bmp"));
}

TEST_F(ScreenBitmapTest, CaptureReadsBackPixelForPixel) {
    PatternDisplay(40, 30, 32);
    // Right and bottom are exclusive: 15 - 5 gives 10 columns and 10 - 7 gives 3 rows.
    win::RECT area{5, 7, 15, 10};
    win::HBITMAP bmp = CaptureScreenBitmap(&area);
    ASSERT_NE(bmp, nullptr);
    fs::path file = dir_ / "part.bmp";
    ASSERT_TRUE(SaveBitmapToBmpFile(bmp, file.string()));
    win::DeleteObject(bmp);
    auto bytes = ReadAll(file);
    ASSERT_EQ(At<int32_t>(bytes, 18), 10);
    ASSERT_EQ(At<int32_t>(bytes, 22), 3);
    for (int row = 0; row < 3; ++row) {  // file rows, bottom-up
        const int y = 7 + (2 - row);     // screen row
        for (int x = 0; x < 10; ++x) {
            // A row is 10 pixels of 4 bytes, so 40 bytes without padding, and at 32 bits no colour
            // table follows the 54 header bytes. File row 0 is screen row 9.
            const size_t p = 54 + static_cast<size_t>(row) * 40 + static_cast<size_t>(x) * 4;
            EXPECT_EQ(bytes[p + 0], 0x80);   // blue
            EXPECT_EQ(bytes[p + 1], y);      // green
            EXPECT_EQ(bytes[p + 2], 5 + x);  // red
        }
    }
}

TEST_F(ScreenBitmapTest, RectanglesAreClampedOrRefused) {
    PatternDisplay(40, 30, 32);
    struct Case {
        win::RECT rect;
        long width;
        long height;  // 0: no bitmap
    };
    // The first two rectangles overlap the 40 x 30 display and are cut to it: -10..20 becomes
    // 0..20, and 30..100 becomes 30..40. The others are empty, fully outside, or have right and
    // bottom before left and top.
    for (const Case& c : {Case{{-10, -5, 20, 10}, 20, 10}, Case{{30, 20, 100, 100}, 10, 10}, Case{{5, 5, 5, 10}, 0, 0},
                          Case{{50, 50, 60, 60}, 0, 0}, Case{{10, 10, 5, 5}, 0, 0}}) {
        win::HBITMAP bmp = CaptureScreenBitmap(&c.rect);
        if (c.height == 0) {
            EXPECT_EQ(bmp, nullptr);
            continue;
        }
        ASSERT_NE(bmp, nullptr);
        win::BITMAP info{};
        win::GetObject(bmp, sizeof(info), &info);
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        win::DeleteObject(bmp);
    }
}

TEST_F(ScreenBitmapTest, BitmapToGdiplusCopiesRowsUnchanged) {
    win::BITMAPINFO bi{};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = 2;
    // A negative height makes the rows top-down, so the first 8 bytes in memory are the top row,
    // the same order in which the locked bitmap is compared below.
    bi.bmiHeader.biHeight = -2;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    win::HBITMAP dib = win::CreateDIBSection(nullptr, &bi, win::DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    // With alpha 255 the colour values are the same whether or not they are premultiplied.
    const uint8_t pixels[16] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    std::memcpy(bits, pixels, sizeof(pixels));
    auto bitmap = BitmapToGdiplus(dib);
    ASSERT_NE(bitmap, nullptr);
    Gdiplus::Rect all(0, 0, 2, 2);
    Gdiplus::BitmapData data{};
    ASSERT_EQ(bitmap->LockBits(&all, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data), Gdiplus::Ok);
    // Rows are compared one at a time because Stride, not the 8 bytes of pixels, gives the
    // distance between them.
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(data.Scan0) + y * data.Stride, pixels + y * 8, 8), 0);
    bitmap->UnlockBits(&data);
    win::DeleteObject(dib);

    win::HDC screen = win::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    win::HBITMAP ddb = win::CreateCompatibleBitmap(screen, 2, 2);
    EXPECT_EQ(BitmapToGdiplus(ddb), nullptr);  // pixels not addressable
    EXPECT_EQ(BitmapToGdiplus(nullptr), nullptr);
    win::DeleteObject(ddb);
    win::DeleteDC(screen);
}

}  // namespace
