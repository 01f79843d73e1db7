/*
 * Exercises the drawing calls on a tiny made-up display: screen copies, reading bitmaps back at
 * several depths, stretching, brush fills and the picture kept for a window. Pixels mostly go from
 * a source through a device context into a bitmap or window, and are then read back and compared
 * with values worked out by hand. The fixture's tests must release the objects they create, as
 * live objects are counted after each of them. System metrics, rounding division and the
 * registration of an exception filter are checked here as well.
 */
#include <gtest/gtest.h>

#include <vector>

#include "win/Gdi.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace {

// A 4 x 3 display whose pixels count up row by row: pixel (x, y) is 0x010203 times (y * 4 + x +
// 1). So (1, 1) is 6 steps, 0x060C12. The largest factor is 12, so no colour byte carries into the
// next and each pixel can be told from the others.
class GdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::test::SetPrimaryDisplay({4, 3, 32, 1});
        std::vector<uint32_t> px(12);
        for (int i = 0; i < 12; ++i) px[i] = 0x010203u * static_cast<uint32_t>(i + 1);
        win::test::SetDisplayPixels(px);
    }
    void TearDown() override {
        win::test::ResetDisplay();
        // A bitmap, brush or device context that a test forgets to free fails that test here.
        EXPECT_EQ(win::test::LiveGdiObjects(), 0);
    }
};

TEST_F(GdiTest, ScreenCopyReadsBackBottomUpInBgrOrder) {
    win::HDC screen = win::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(win::GetDeviceCaps(screen, win::HORZRES), 4);
    EXPECT_EQ(win::GetDeviceCaps(screen, win::VERTRES), 3);
    win::HDC mem = win::CreateCompatibleDC(screen);
    win::HBITMAP bmp = win::CreateCompatibleBitmap(screen, 2, 2);
    win::HGDIOBJ old = win::SelectObject(mem, bmp);
    // Copies the 2 x 2 block that starts at screen pixel (1, 1), which holds steps 6, 7, 10 and
    // 11.
    ASSERT_TRUE(win::BitBlt(mem, 0, 0, 2, 2, screen, 1, 1, win::SRCCOPY));
    // Puts the first object back, so that the bitmap is no longer held by the device context when
    // it is read and deleted.
    win::SelectObject(mem, old);

    win::BITMAP info{};
    ASSERT_EQ(win::GetObject(bmp, sizeof(info), &info), static_cast<int>(sizeof(info)));
    EXPECT_EQ(info.bmWidth, 2);
    EXPECT_EQ(info.bmHeight, 2);
    EXPECT_EQ(info.bmBitsPixel, 32);

    win::BITMAPINFO bi{};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = 2;
    // A positive height asks for the bottom row first.
    bi.bmiHeader.biHeight = 2;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    // Rows are padded to a multiple of 4 bytes: 2 pixels of 3 bytes make 6, padded to 8, and two
    // rows make 16.
    std::vector<uint8_t> bits(16);
    ASSERT_EQ(win::GetDIBits(screen, bmp, 0, 2, bits.data(), &bi, win::DIB_RGB_COLORS), 2);
    // Bottom row first: screen pixels (1,2) and (2,2) are entries 10 and 11 -> values 0x010203 * 10 and * 11.
    uint32_t p10 = 0x010203u * 10, p11 = 0x010203u * 11, p6 = 0x010203u * 6;
    // 0x010203 * 10 is 0x0A141E, so the bytes come out as 1E, 14, 0A: blue, green, red.
    EXPECT_EQ(bits[0], p10 & 0xFF);
    EXPECT_EQ(bits[1], (p10 >> 8) & 0xFF);
    EXPECT_EQ(bits[2], (p10 >> 16) & 0xFF);
    EXPECT_EQ(bits[3], p11 & 0xFF);
    EXPECT_EQ(bits[8], p6 & 0xFF);  // second row starts at the padded offset 8
    win::DeleteObject(bmp);
    win::DeleteDC(mem);
    win::DeleteDC(screen);
}

TEST_F(GdiTest, LowDepthsGetThePaletteAsColourTable) {
    win::HDC screen = win::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    win::HBITMAP bmp = win::CreateCompatibleBitmap(screen, 3, 1);
    // The info structure is followed by its colour table, and 8 bits per pixel need 256 entries of
    // 4 bytes. The storage is sized by hand so that the table written by the call fits.
    std::vector<uint8_t> storage(sizeof(win::BITMAPINFOHEADER) + 256 * 4);
    auto* bi = reinterpret_cast<win::BITMAPINFO*>(storage.data());
    bi->bmiHeader.biSize = 40;
    bi->bmiHeader.biWidth = 3;
    bi->bmiHeader.biHeight = 1;
    bi->bmiHeader.biPlanes = 1;
    bi->bmiHeader.biBitCount = 8;
    // One row of 3 one-byte pixels, padded to 4. The filler 0xEE shows that the zero checked below
    // was really written.
    std::vector<uint8_t> bits(4, 0xEE);
    EXPECT_EQ(win::GetDIBits(screen, bmp, 0, 1, bits.data(), bi, win::DIB_RGB_COLORS), 1);
    EXPECT_EQ(bits[0], 0);                      // black is entry 0 of the default palette
    EXPECT_EQ(bi->bmiColors[13].rgbRed, 0xFF);  // entry 13 is pure red
    win::DeleteObject(bmp);
    win::DeleteDC(screen);
}

TEST_F(GdiTest, DibSectionIsAddressableAndTopDown) {
    win::BITMAPINFO bi{};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = 2;
    // A negative height makes the first row in memory the top one.
    bi.bmiHeader.biHeight = -2;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    win::HBITMAP dib = win::CreateDIBSection(nullptr, &bi, win::DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    win::BITMAP info{};
    win::GetObject(dib, sizeof(info), &info);
    // The address handed out at creation is the bitmap's own memory. It belongs to the bitmap and
    // goes with DeleteObject, so the test does not free it.
    EXPECT_EQ(info.bmBits, bits);
    EXPECT_EQ(info.bmWidthBytes, 8);
    win::DeleteObject(dib);
}

// Runs without the fixture, so it must reset the display itself. A metric set by hand wins over
// the display's value; the reset brings back a width of 1920 and a single primary monitor.
TEST(DisplayTest, MetricsFollowThePrimaryDisplayUnlessOverridden) {
    win::test::SetPrimaryDisplay({1280, 720, 32, 1});
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSCREEN), 1280);
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CYSCREEN), 720);
    win::test::SetSystemMetric(win::SM_CYFULLSCREEN, 1040);
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CYFULLSCREEN), 1040);
    win::test::ResetDisplay();
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSCREEN), 1920);
    ASSERT_EQ(win::GetMonitors().size(), 1u);
    EXPECT_TRUE(win::GetMonitors()[0].primary);
}

}  // namespace

#include "win/ExceptionFilter.h"

namespace {

// The test compares only the addresses of these two; no exception is raised to run them.
long FilterA(const win::ExceptionInfo&) { return 1; }
long FilterB(const win::ExceptionInfo&) { return 0; }

// Each registration answers the filter that was in place before it. Two calls follow the lock
// because one proves little: had the first installed FilterA, the second would answer FilterA
// instead of FilterB.
TEST(ExceptionFilterTest, RegistrationAnswersThePreviousFilterUntilLocked) {
    win::test::ResetExceptionFilter();
    EXPECT_EQ(win::SetUnhandledExceptionFilter(FilterA), nullptr);
    EXPECT_EQ(win::SetUnhandledExceptionFilter(FilterB), &FilterA);
    win::LockUnhandledExceptionFilter(FilterB);
    EXPECT_TRUE(win::IsUnhandledExceptionFilterLocked());
    EXPECT_EQ(win::SetUnhandledExceptionFilter(FilterA), &FilterB);  // installs nothing
    EXPECT_EQ(win::SetUnhandledExceptionFilter(nullptr), &FilterB);
    win::test::ResetExceptionFilter();
    EXPECT_FALSE(win::IsUnhandledExceptionFilterLocked());
    EXPECT_EQ(win::SetUnhandledExceptionFilter(nullptr), nullptr);
}

}  // namespace

namespace {

// The first row of a 32-bit bitmap as 0x00RRGGBB values.
std::vector<uint32_t> FirstRow(win::HDC dc, win::HBITMAP bitmap, int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    win::BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(win::BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    // Read top-down, so that the row kept by the resize below is the top one. Rows of 32-bit
    // pixels need no padding.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    win::GetDIBits(dc, bitmap, 0, static_cast<win::UINT>(height), pixels.data(), &bi, win::DIB_RGB_COLORS);
    pixels.resize(static_cast<size_t>(width));
    return pixels;
}

// The 4 x 2 source shrinks to 2 x 1, so each target pixel stands for a 2 x 2 block. The left block
// holds steps 1, 2, 5 and 6, whose mean is 3.5: the channels 3.5, 7 and 10.5 round to 04, 07 and
// 0B. Without averaging, the centres fall on source pixels (1, 1) and (3, 1).
TEST_F(GdiTest, StretchAveragesInHalftoneAndPicksPixelsOtherwiseClippedToTheTarget) {
    win::HDC screen = win::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    win::HDC src = win::CreateCompatibleDC(screen);
    win::HBITMAP srcBmp = win::CreateCompatibleBitmap(screen, 4, 3);
    win::HGDIOBJ oldSrc = win::SelectObject(src, srcBmp);
    ASSERT_TRUE(win::BitBlt(src, 0, 0, 4, 3, screen, 0, 0, win::SRCCOPY));  // rows of 0x010203 steps

    struct Case {
        int mode;
        int x;  // where the 2x1 picture lands in a 2x1 target
        std::vector<uint32_t> want;
    } cases[] = {
        {win::COLORONCOLOR, 0, {0x060C12, 0x081018}},  // the source pixels at the centres: 6 and 8 steps
        {win::HALFTONE, 0, {0x04070B, 0x060B11}},      // the means of each 2x2 block (3.5 and 5.5 steps, rounded)
        {win::COLORONCOLOR, 1, {0x000000, 0x060C12}},  // one pixel right: the second falls outside
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; x is below 10, so mode and position stay readable as
        // separate digits.
        SCOPED_TRACE(c.mode * 10 + c.x);
        win::HDC dst = win::CreateCompatibleDC(screen);
        win::HBITMAP dstBmp = win::CreateCompatibleBitmap(screen, 2, 1);
        win::HGDIOBJ oldDst = win::SelectObject(dst, dstBmp);
        // The call answers the mode it replaces. A device context made anew for each row therefore
        // reports the default.
        EXPECT_EQ(win::SetStretchBltMode(dst, c.mode), win::COLORONCOLOR);
        ASSERT_TRUE(win::StretchBlt(dst, c.x, 0, 2, 1, src, 0, 0, 4, 2, win::SRCCOPY));
        win::SelectObject(dst, oldDst);
        EXPECT_EQ(FirstRow(dst, dstBmp, 2, 1), c.want);
        win::DeleteObject(dstBmp);
        win::DeleteDC(dst);
    }
    EXPECT_FALSE(win::StretchBlt(src, 0, 0, 0, 0, src, 0, 0, 4, 3, win::SRCCOPY)) << "an empty target fails";
    win::SelectObject(src, oldSrc);
    win::DeleteObject(srcBmp);
    win::DeleteDC(src);
    win::DeleteDC(screen);
}

}  // namespace

namespace {

// A window needs a procedure; this one ignores what it is sent and answers 0.
win::LRESULT QuietProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM) { return 0; }

// Reads the 2 x 2 compatible bitmap's pixel (x, y) as 0x00RRGGBB.
uint32_t PixelOf(win::HDC dc, win::HBITMAP bmp, int width, int height, int x, int y) {
    win::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(win::BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> px(static_cast<size_t>(width) * height);
    // A failed read cannot be taken for a pixel: this value has a non-zero top byte, which the
    // mask below clears in real results.
    if (win::GetDIBits(dc, bmp, 0, height, px.data(), &info, win::DIB_RGB_COLORS) != height) return 0xDEADBEEF;
    return px[static_cast<size_t>(y) * width + x] & 0x00FFFFFF;
}

}  // namespace

// Halves round away from zero: 5 / 2 gives 3, -5 / 2 gives -3 and 7 / -2 gives -4. A zero
// denominator and a result beyond 32 bits, such as 0x7FFFFFFF * 2, both answer -1.
TEST_F(GdiTest, MulDivRoundsToTheNearestAndRefusesWhatDoesNotFit) {
    const struct {
        int number, numerator, denominator, want;
    } cases[] = {
        {23, 1440, 96, 345}, {10, 1, 3, 3}, {5, 1, 2, 3},           {-5, 1, 2, -3},
        {7, 1, -2, -4},      {1, 1, 0, -1}, {0x7FFFFFFF, 2, 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win::MulDiv(c.number, c.numerator, c.denominator), c.want)
            << c.number << "*" << c.numerator << "/" << c.denominator;
}

TEST_F(GdiTest, PixelsPerInchComeFromTheDisplayAndBrushesFillRectangles) {
    win::HDC screen = win::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(win::GetDeviceCaps(screen, win::LOGPIXELSY), 96);
    // The fifth value is the pixels per inch, 96 when left out. The device context made before the
    // change reports the new value.
    win::test::SetPrimaryDisplay({4, 3, 32, 1, 120});
    EXPECT_EQ(win::GetDeviceCaps(screen, win::LOGPIXELSY), 120);

    win::HDC mem = win::CreateCompatibleDC(screen);
    win::HBITMAP bmp = win::CreateCompatibleBitmap(screen, 4, 3);
    win::HGDIOBJ old = win::SelectObject(mem, bmp);
    win::HBRUSH red = win::CreateSolidBrush(0x0000FF);  // 0x00BBGGRR
    // Right and bottom are exclusive, so this covers only (1, 1) and (2, 1). The check that (3, 1)
    // stays black guards that edge.
    const win::RECT part{1, 1, 3, 2};
    EXPECT_EQ(win::FillRect(mem, &part, red), 1);
    const win::RECT beyond{3, 2, 9, 9};  // clipped to the bitmap
    EXPECT_EQ(win::FillRect(mem, &beyond, red), 1);
    // Without a brush the fill fails.
    EXPECT_EQ(win::FillRect(mem, &part, nullptr), 0);
    // The brush colour has red in its low byte, while the pixels read back have it in the high
    // one, so 0x0000FF turns into 0xFF0000.
    EXPECT_EQ(PixelOf(mem, bmp, 4, 3, 1, 1), 0xFF0000u);
    EXPECT_EQ(PixelOf(mem, bmp, 4, 3, 2, 1), 0xFF0000u);
    EXPECT_EQ(PixelOf(mem, bmp, 4, 3, 3, 2), 0xFF0000u);
    EXPECT_EQ(PixelOf(mem, bmp, 4, 3, 0, 0), 0u);
    EXPECT_EQ(PixelOf(mem, bmp, 4, 3, 3, 1), 0u);
    win::SelectObject(mem, old);
    win::DeleteObject(red);
    win::DeleteObject(bmp);
    win::DeleteDC(mem);
    win::DeleteDC(screen);
}

TEST_F(GdiTest, StretchDIBitsDrawsIntoAWindowsOwnPictureAtItsClientSize) {
    win::HWND hwnd = win::CreateWindowEx(nullptr, &QuietProc);
    ASSERT_NE(hwnd, nullptr);
    win::MoveWindow(hwnd, -4, -2, 4, 2, 0);
    // B, G, R, A bytes, rows top-down.
    const std::vector<uint32_t> page = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC,
                                        0x80000001, 0x80000002, 0x80000003, 0x80000004};
    win::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(win::BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // Counted after the window exists, so the comparison below covers just the device context that
    // is taken and released.
    const int before = win::test::LiveGdiObjects();
    win::HDC dc = win::GetDC(hwnd);
    // The answer is the number of rows drawn.
    EXPECT_EQ(win::StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 4, 2, page.data(), &info, win::DIB_RGB_COLORS, win::SRCCOPY), 2);
    win::ReleaseDC(hwnd, dc);
    EXPECT_EQ(win::test::LiveGdiObjects(), before);
    int width = 0, height = 0;
    std::vector<uint32_t> shown = win::test::WindowPixels(hwnd, &width, &height);
    ASSERT_EQ(width, 4);
    ASSERT_EQ(height, 2);
    // The window's picture keeps no alpha, so the top byte of the source is masked off before
    // comparing.
    for (size_t i = 0; i < page.size(); ++i) EXPECT_EQ(shown[i], page[i] & 0x00FFFFFF) << i;
    // Bottom-up rows land the other way round; a part outside the image is refused.
    info.bmiHeader.biHeight = 2;
    dc = win::GetDC(hwnd);
    EXPECT_EQ(win::StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 4, 2, page.data(), &info, win::DIB_RGB_COLORS, win::SRCCOPY), 2);
    // Columns 1 to 4 are asked for, but the image ends at column 3. The call answers 0, and the
    // checks below find the picture of the call before it.
    EXPECT_EQ(win::StretchDIBits(dc, 0, 0, 4, 2, 1, 0, 4, 2, page.data(), &info, win::DIB_RGB_COLORS, win::SRCCOPY), 0);
    win::ReleaseDC(hwnd, dc);
    shown = win::test::WindowPixels(hwnd, &width, &height);
    // With a positive height the second row of the buffer is the top of the picture: its first
    // pixel 0x80000001 shows as 0x000001, and the buffer's first row moves to index 4.
    EXPECT_EQ(shown[0], 0x000001u);
    EXPECT_EQ(shown[4], 0x112233u);
    // A new client size is a new picture.
    win::MoveWindow(hwnd, -2, -1, 2, 1, 0);
    // Nothing is drawn here: taking and releasing a device context is enough for the picture to
    // have the new size.
    dc = win::GetDC(hwnd);
    win::ReleaseDC(hwnd, dc);
    win::test::WindowPixels(hwnd, &width, &height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    win::DestroyWindow(hwnd);
}
