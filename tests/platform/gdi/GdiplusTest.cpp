// The GDI+ stand-in: start-up, bitmaps and their straight-alpha copy-out, pictures from files, shapes at GDI+'s
// pixel placement, fonts and text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gdi/Gdiplus.h"
#include "gdi/ImageCodec.h"

using namespace Gdiplus;
namespace fs = std::filesystem;

namespace {

// Uses the Gdiplus classes as a program would: a Bitmap or Image is made, a Graphics draws on it,
// and the pixels are read back. PixelOf reads one pixel and Lock copies the whole bitmap out, both
// checking the status of the calls they wrap. Tests that need files keep a TempDir alive for as
// long as the files are used, and WriteSamplePng fills it with a picture of known pixels. Failures
// are expected as Status values, returned by the call or kept for GetLastStatus, not as
// exceptions.
class TempDir {
public:
    TempDir() {
        // The process id separates test processes and the counter separates objects within one
        // process, so no two live folders collide.
        path_ =
            fs::temp_directory_path() / ("gdi_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code reports a failed removal there; a filesystem exception
        // leaving a destructor would end the program.
        fs::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

// Widens byte by byte, which is right for ASCII only: a multi-byte UTF-8 character would fall
// apart into several wide ones.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

ARGB PixelOf(Bitmap& bmp, int x, int y) {
    Color c;
    EXPECT_EQ(bmp.GetPixel(x, y, &c), Ok);
    return c.GetValue();
}

std::vector<uint8_t> Lock(Bitmap& bmp, BitmapData* data) {
    Rect r(0, 0, static_cast<INT>(bmp.GetWidth()), static_cast<INT>(bmp.GetHeight()));
    EXPECT_EQ(bmp.LockBits(&r, ImageLockModeRead, PixelFormat32bppARGB, data), Ok);
    // The bytes are copied while the lock is held, because Scan0 must not be used after
    // UnlockBits. Callers may still read Stride and the sizes from data. The size is Stride times
    // Height, so this relies on a positive stride.
    std::vector<uint8_t> copy(static_cast<uint8_t*>(data->Scan0),
                              static_cast<uint8_t*>(data->Scan0) + static_cast<size_t>(data->Stride) * data->Height);
    EXPECT_EQ(bmp.UnlockBits(data), Ok);
    return copy;
}

// A 3 x 2 picture: opaque red, green, blue; half-transparent white, transparent, opaque grey.
std::string WriteSamplePng(const TempDir& dir) {
    const uint8_t bgra[] = {0,   0,   255, 255, 0, 255, 0, 255, 255, 0,   0,   255,
                            255, 255, 255, 128, 0, 0,   0, 0,   100, 110, 120, 255};
    // The stride of 12 is three pixels of four bytes, with no padding.
    auto s = gdi::Surface::FromStraightBgra(bgra, 3, 2, 12);
    std::string path = dir.File("sample.png");
    EXPECT_TRUE(s->WritePng(path));
    return path;
}

TEST(GdiplusStartup, VersionOneStartsOthersAreRefused) {
    ULONG_PTR token = 0;
    GdiplusStartupInput in;
    // A default input asks for version 1; the same object is reused below with version 2.
    EXPECT_EQ(GdiplusStartup(&token, &in, nullptr), Ok);
    EXPECT_NE(token, 0u);
    GdiplusShutdown(token);
    in.GdiplusVersion = 2;
    EXPECT_EQ(GdiplusStartup(&token, &in, nullptr), UnsupportedGdiplusVersion);
}

TEST(GdiplusBitmap, NewBitmapIsTransparentAndLocksTopDownBgra) {
    Bitmap bmp(5, 3, PixelFormat32bppARGB);
    ASSERT_EQ(bmp.GetLastStatus(), Ok);
    EXPECT_EQ(bmp.GetWidth(), 5u);
    EXPECT_EQ(bmp.GetHeight(), 3u);
    BitmapData data;
    auto bytes = Lock(bmp, &data);
    // Five pixels of four bytes each, without padding.
    EXPECT_EQ(data.Stride, 20);
    EXPECT_EQ(data.Width, 5u);
    EXPECT_EQ(data.PixelFormat, PixelFormat32bppARGB);
    for (uint8_t b : bytes) ASSERT_EQ(b, 0);

    Graphics g(&bmp);
    SolidBrush brush(Color(255, 10, 20, 30));
    g.FillRectangle(&brush, 0, 2, 5, 1);  // bottom row only
    bytes = Lock(bmp, &data);
    // Only the last row was painted, so a zero first byte shows that the copy starts with the top
    // row.
    EXPECT_EQ(bytes[0], 0);
    const size_t row2 = 2 * 20;
    EXPECT_EQ(bytes[row2 + 0], 30);  // B
    EXPECT_EQ(bytes[row2 + 1], 20);  // G
    EXPECT_EQ(bytes[row2 + 2], 10);  // R
    EXPECT_EQ(bytes[row2 + 3], 255);
}

TEST(GdiplusBitmap, LockBitsGivesStraightAlpha) {
    Bitmap bmp(2, 1);
    Graphics g(&bmp);
    SolidBrush brush(Color(128, 200, 100, 50));
    g.FillRectangle(&brush, 0, 0, 2, 1);
    BitmapData data;
    auto bytes = Lock(bmp, &data);
    EXPECT_EQ(bytes[3], 128);
    // Colour held multiplied by alpha loses a little on the way back: 200 at alpha 128 becomes 100
    // and returns as 199. The tolerance allows for that, yet would catch the multiplied value
    // itself.
    EXPECT_NEAR(bytes[2], 200, 2);
    EXPECT_NEAR(bytes[1], 100, 2);
    EXPECT_NEAR(bytes[0], 50, 2);
}

TEST(GdiplusBitmap, LockRefusesOtherFormatsAndDoubleLocks) {
    Bitmap bmp(2, 2);
    BitmapData data;
    // The refused call must not leave a lock behind, as the next LockBits has to succeed.
    EXPECT_EQ(bmp.LockBits(nullptr, ImageLockModeRead, 0x21808, &data), InvalidParameter);
    ASSERT_EQ(bmp.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
    BitmapData second;
    // The refused second lock leaves the first one intact, so it can still be released through its
    // own data.
    EXPECT_EQ(bmp.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &second), WrongState);
    EXPECT_EQ(bmp.UnlockBits(&data), Ok);
}

TEST(GdiplusBitmap, FillRectangleCoversWholePixelsWithoutSmoothing) {
    Bitmap bmp(10, 10);
    Graphics g(&bmp);
    SolidBrush brush(Color(255, 0, 0, 255));
    // Position and size, not corners: columns 2 to 5 and rows 3 to 7 are painted, with no
    // half-covered edge pixels.
    g.FillRectangle(&brush, 2, 3, 4, 5);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            ASSERT_EQ(PixelOf(bmp, x, y), inside ? 0xFF0000FFu : 0u) << x << "," << y;
        }
}

TEST(GdiplusImage, SameSizeDrawAtOriginCopiesExactly) {
    TempDir dir;
    std::wstring path = Wide(WriteSamplePng(dir));
    Image img(path.c_str());
    ASSERT_EQ(img.GetLastStatus(), Ok);
    EXPECT_EQ(img.GetWidth(), 3u);
    EXPECT_EQ(img.GetHeight(), 2u);
    Bitmap bmp(3, 2);
    Graphics g(&bmp);
    ASSERT_EQ(g.DrawImage(&img, 0, 0, 3, 2), Ok);
    BitmapData data;
    auto bytes = Lock(bmp, &data);
    const uint8_t opaque[] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(bytes[i], opaque[i]) << i;
    // The second row starts at byte 12. Its alphas are at 12 + 3 and 12 + 7, and the grey pixel
    // starts at 12 + 8. Only the half-transparent pixel needs a tolerance; the opaque ones must
    // match exactly.
    EXPECT_EQ(bytes[12 + 3], 128);
    EXPECT_NEAR(bytes[12 + 0], 255, 2);
    EXPECT_EQ(bytes[12 + 7], 0);
    EXPECT_EQ(bytes[12 + 8], 100);
    EXPECT_EQ(bytes[12 + 9], 110);
    EXPECT_EQ(bytes[12 + 10], 120);
}

TEST(GdiplusImage, MissingOrBrokenFilesExistReportAndDrawNothing) {
    TempDir dir;
    std::string broken = dir.File("broken.png");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // picture is opened.
    std::ofstream(broken) << "not a picture";
    struct Case {
        std::string path;
        Status status;
    } cases[] = {{dir.File("missing.png"), FileNotFound}, {broken, UnknownImageFormat}, {dir.File(""), FileNotFound}};
    // The third case, an empty name, gives the path of the folder itself, which is reported like a
    // missing file.
    for (const auto& c : cases) {
        std::wstring w = Wide(c.path);
        Image img(w.c_str());
        EXPECT_EQ(img.GetLastStatus(), c.status) << c.path;
        EXPECT_EQ(img.GetWidth(), 0u);
        Bitmap bmp(4, 4);
        Graphics g(&bmp);
        EXPECT_NE(g.DrawImage(&img, 0, 0), Ok);
        // The failed draw is also kept in the Graphics. Reading it resets it to Ok, so the order
        // of these two checks matters.
        EXPECT_NE(g.GetLastStatus(), Ok);
        EXPECT_EQ(g.GetLastStatus(), Ok);  // reported once
        EXPECT_EQ(PixelOf(bmp, 1, 1), 0u);
    }
}

TEST(GdiplusImage, DecodesBmpAndFirstGifFrame) {
    TempDir dir;
    // 2 x 1 24-bit BMP: blue, red (bottom-up rows padded to 4 bytes).
    const uint8_t bmp[] = {'B', 'M', 62, 0, 0, 0, 0, 0,  0, 0, 54, 0, 0,   0, 40, 0, 0, 0,   2, 0, 0,
                           0,   1,   0,  0, 0, 1, 0, 24, 0, 0, 0,  0, 0,   8, 0,  0, 0, 0,   0, 0, 0,
                           0,   0,   0,  0, 0, 0, 0, 0,  0, 0, 0,  0, 255, 0, 0,  0, 0, 255, 0, 0};
    // 1 x 1 GIF with a two-colour table whose first colour is green.
    const uint8_t gif[] = {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0,    255,  0, 0,   0,
                           0,   0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0, 0x3B};
    std::string bmpPath = dir.File("a.bmp"), gifPath = dir.File("a.gif");
    std::ofstream(bmpPath, std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
    std::ofstream(gifPath, std::ios::binary).write(reinterpret_cast<const char*>(gif), sizeof gif);
    // Both streams above were temporaries and have closed, so the files are complete here.
    auto b = gdi::DecodeImageFile(bmpPath);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->PixelAt(0, 0), 0xFF0000FFu);
    EXPECT_EQ(b->PixelAt(1, 0), 0xFFFF0000u);
    auto g = gdi::DecodeImageFile(gifPath);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->PixelAt(0, 0), 0xFF00FF00u);
}

TEST(GdiplusGraphics, EllipsesRectanglesPathsAndPolygons) {
    Bitmap bmp(100, 100);
    Graphics g(&bmp);
    g.SetSmoothingMode(SmoothingModeHighQuality);
    Pen pen(Color(255, 250, 0, 0), 4.0f);
    g.DrawEllipse(&pen, 10, 10, 40, 40);  // centre (30, 30), radius 20
    // The pen is 4 wide and centred on the outline, so it covers 2 pixels to each side: the top
    // edge at y = 10 is painted from 8 to 12, while the centre stays empty.
    EXPECT_EQ(PixelOf(bmp, 30, 10), 0xFFFA0000u);
    EXPECT_EQ(PixelOf(bmp, 10, 30), 0xFFFA0000u);
    EXPECT_EQ(PixelOf(bmp, 50, 30), 0xFFFA0000u);
    EXPECT_EQ(PixelOf(bmp, 30, 30), 0u);

    SolidBrush blue(Color(255, 0, 0, 250));
    g.FillEllipse(&blue, 60, 60, 28, 28);
    EXPECT_EQ(PixelOf(bmp, 74, 74), 0xFF0000FAu);
    // Inside the bounding box but outside the circle: about 18 pixels from the centre (74, 74),
    // with a radius of 14.
    EXPECT_EQ(PixelOf(bmp, 61, 61), 0u);

    g.DrawRectangle(&pen, 60, 10, 30, 20);
    EXPECT_EQ(PixelOf(bmp, 75, 10), 0xFFFA0000u);
    EXPECT_EQ(PixelOf(bmp, 60, 20), 0xFFFA0000u);
    EXPECT_EQ(PixelOf(bmp, 75, 20), 0u);

    GraphicsPath path;
    path.AddLine(10, 70, 40, 70);
    path.AddLine(40, 70, 40, 95);
    // The second line starts where the first one ends, so the shared point (40, 70) is stored once
    // and four end points become three.
    EXPECT_EQ(path.GetPointCount(), 3);
    g.DrawPath(&pen, &path);
    EXPECT_EQ(PixelOf(bmp, 25, 70), 0xFFFA0000u);
    EXPECT_EQ(PixelOf(bmp, 40, 85), 0xFFFA0000u);
    // DrawPath only strokes: the corner between the two lines is not filled.
    EXPECT_EQ(PixelOf(bmp, 25, 85), 0u);

    Point tri[] = {Point(50, 40), Point(58, 55), Point(42, 55)};
    g.FillPolygon(&blue, tri, 3, FillModeAlternate);
    // At y = 50 the triangle reaches about 5 pixels to each side of x = 50. The next point lies
    // within its bounding box but beside the narrow tip.
    EXPECT_EQ(PixelOf(bmp, 50, 50), 0xFF0000FAu);
    EXPECT_EQ(PixelOf(bmp, 43, 41), 0u);
}

TEST(GdiplusGraphics, SaveAndRestoreSmoothing) {
    Bitmap bmp(4, 4);
    Graphics g(&bmp);
    GraphicsState s = g.Save();
    g.SetSmoothingMode(SmoothingModeHighQuality);
    EXPECT_EQ(g.GetSmoothingMode(), SmoothingModeHighQuality);
    // Restoring brings back the smoothing mode as it was at Save, before the change.
    EXPECT_EQ(g.Restore(s), Ok);
    EXPECT_EQ(g.GetSmoothingMode(), SmoothingModeDefault);
    EXPECT_EQ(g.Restore(0), InvalidParameter);
}

TEST(GdiplusGraphics, GraphicsOnBrokenImageReportsErrors) {
    std::wstring missing = L"/nonexistent/none.png";
    Image img(missing.c_str());
    Graphics g(&img);
    SolidBrush b(Color(255, 0, 0, 0));
    // Building a Graphics on an image that failed to load does not throw; the error comes back
    // from the drawing call and again from GetLastStatus.
    EXPECT_EQ(g.FillRectangle(&b, 0, 0, 1, 1), InvalidParameter);
    EXPECT_EQ(g.GetLastStatus(), InvalidParameter);
}

TEST(GdiplusFonts, AnyFamilyNameMapsToTheOneFont) {
    FontFamily arial(L"Arial");
    ASSERT_TRUE(arial.IsAvailable());
    // GetFamilyName takes no buffer size, so the array must hold LF_FACESIZE characters.
    WCHAR name[LF_FACESIZE];
    ASSERT_EQ(arial.GetFamilyName(name), Ok);
    EXPECT_EQ(std::wstring(name), L"WenQuanYi Micro Hei");

    PrivateFontCollection fonts;
    std::wstring file = Wide(gdi::FontFace::BuildFontFile());
    EXPECT_EQ(fonts.AddFontFile(file.c_str()), Ok);
    EXPECT_EQ(fonts.GetFamilyCount(), 1);
    FontFamily families[2];
    INT found = 0;
    // There is room for two families but only one exists; found tells how many entries were
    // filled.
    EXPECT_EQ(fonts.GetFamilies(2, families, &found), Ok);
    EXPECT_EQ(found, 1);
    // Clone returns a new object that the caller owns, hence the unique_ptr.
    std::unique_ptr<FontFamily> copy(families[0].Clone());
    ASSERT_EQ(copy->GetFamilyName(name), Ok);
    EXPECT_EQ(std::wstring(name), L"WenQuanYi Micro Hei");

    PrivateFontCollection none;
    EXPECT_EQ(none.AddFontFile(L"/nonexistent/font.ttf"), FileNotFound);
    // A file that could not be added leaves the collection empty.
    EXPECT_EQ(none.GetFamilyCount(), 0);
}

TEST(GdiplusFonts, PointsAreTakenAt96Dpi) {
    FontFamily family(L"Any");
    Font px(&family, 20.0f, FontStyleRegular, UnitPixel);
    Font pt(&family, 15.0f, FontStyleRegular, UnitPoint);
    EXPECT_DOUBLE_EQ(px.LayerFont().PixelSize(), 20.0);
    // A point is a 72nd of an inch, so 15 points at 96 dpi are 15 * 96 / 72 = 20 pixels.
    EXPECT_DOUBLE_EQ(pt.LayerFont().PixelSize(), 20.0);
    Font bad(&family, 0.0f, FontStyleRegular, UnitPixel);
    EXPECT_EQ(bad.GetLastStatus(), InvalidParameter);
}

TEST(GdiplusGraphics, DrawStringPutsTheLineTopLeftAtTheOrigin) {
    Bitmap bmp(200, 60);
    Graphics g(&bmp);
    FontFamily family(L"Arial");
    Font font(&family, 20.0f, FontStyleRegular, UnitPixel);
    SolidBrush black(Color(255, 0, 0, 0));
    const WCHAR* text = L"课件加载中";
    // A length of -1 means the text ends at its null character, and a zero width and height set no
    // bounds, so the rectangle only gives the origin.
    ASSERT_EQ(g.DrawString(text, -1, &font, RectF(20, 10, 0, 0), nullptr, &black), Ok);
    int inside = 0, outside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            Color c;
            bmp.GetPixel(x, y, &c);
            if (c.GetA() < 128) continue;
            // Five characters of 20 pixels, with one spare pixel each, give columns 20 to 124; the
            // line height is allowed 27 rows, 10 to 36.
            bool band = x >= 20 && x < 20 + 5 * 21 && y >= 10 && y < 10 + 27;
            (band ? inside : outside)++;
        }
    // Without this count an empty bitmap would pass, since it has no ink outside the band either.
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
}

}  // namespace
