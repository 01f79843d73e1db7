// Picture decoding from outside files: the formats decode to the right pixels, and hostile headers and tables (a
// Huffman table whose counts overflow, sizes of gigabytes, rows the file does not hold) are refused before any
// pixel is decoded. The hostile files are made here, a few bytes each.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/GifReader.h"
#include "gdi/ImageCodec.h"
#include "support/GifOfDots.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void PutBe16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

std::unique_ptr<gdi::Surface> Decode(const Bytes& b) { return gdi::DecodeImageMemory(b.data(), b.size()); }

// A BMP: file and 40-byte info header, an optional palette, then `pixels` as given.
Bytes Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& palette, const Bytes& pixels,
          uint32_t colorsUsed = 0) {
    Bytes b = {'B', 'M'};
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
    Put32(b, offset + static_cast<uint32_t>(pixels.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, static_cast<uint32_t>(height));
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    Put32(b, static_cast<uint32_t>(pixels.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, colorsUsed);
    Put32(b, 0);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// A small real JPEG of `width` x `height` in one colour, through libjpeg's own encoder.
Bytes Jpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        row[x * 3] = r;
        row[x * 3 + 1] = g;
        row[x * 3 + 2] = b;
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&info);
    free(out);
    return bytes;
}

Bytes Gif(int width, int height, int frames, int disposal = 0) {
    return vktest::GifOfDots(width, height, frames, disposal);
}

class ImageCodecTest : public ::testing::Test {
protected:
    void TearDown() override { gdi::SetMaxImageSize(0, 0); }
};

TEST_F(ImageCodecTest, EachFormatDecodesToItsPixels) {
    auto jpeg = Decode(Jpeg(16, 8, 200, 40, 30));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->Width(), 16);
    EXPECT_EQ(jpeg->Height(), 8);
    const gdi::Argb c = jpeg->PixelAt(5, 5);
    EXPECT_EQ(c >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 200, 4);
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 40, 4);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 30, 4);

    // 8-bit BMP, top-down, two palette entries; 32-bit BMP with alpha; 32-bit without alpha bytes reads opaque.
    auto indexed = Decode(Bmp(3, -1, 8, 0, {255, 0, 0, 0, 0, 0, 255, 0}, {1, 0, 1, 0}, 2));
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->PixelAt(0, 0), 0xFFFF0000u);
    EXPECT_EQ(indexed->PixelAt(1, 0), 0xFF0000FFu);
    auto alpha = Decode(Bmp(1, 1, 32, 0, {}, {10, 20, 30, 255}));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->PixelAt(0, 0), 0xFF1E140Au);
    auto opaque = Decode(Bmp(1, 1, 32, 0, {}, {10, 20, 30, 0}));
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->PixelAt(0, 0), 0xFF1E140Au);

    auto gif = Decode(Gif(4, 2, 3));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->PixelAt(0, 0), 0xFFFF0000u);
    EXPECT_EQ(gif->PixelAt(1, 0), 0u);  // only the first frame
    EXPECT_FALSE(Decode(Bytes{'n', 'o', 'p', 'e'}));
}

TEST_F(ImageCodecTest, AHuffmanTableWhoseCountsOverflowIsRefused) {
    // SOI, then a DHT whose sixteen counts sum to 4080 (a table holds 256 values): 23 bytes.
    Bytes b = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00};
    for (int i = 0; i < 16; ++i) b.push_back(0xFF);
    ASSERT_EQ(b.size(), 23u);
    EXPECT_FALSE(Decode(b));
    // The same table after a full header.
    Bytes full = Jpeg(8, 8, 1, 2, 3);
    Bytes hostile(full.begin(), full.begin() + 2);
    hostile.insert(hostile.end(), b.begin() + 2, b.end());
    hostile.insert(hostile.end(), full.begin() + 2, full.end());
    EXPECT_FALSE(Decode(hostile));
}

TEST_F(ImageCodecTest, SizesBeyondTheLimitAreRefusedFromTheHeader) {
    // A JPEG header declaring 65500 x 65500 (some 16 GB of pixels), and nothing behind it.
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08};
    PutBe16(jpeg, 65500);
    PutBe16(jpeg, 65500);
    jpeg.insert(jpeg.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x0C, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0});
    EXPECT_FALSE(Decode(jpeg));
    // A 54-byte BMP declaring 35000 x 35000 at 32 bits (4.9 GB), with no pixel at all.
    Bytes bmp = Bmp(35000, 35000, 32, 0, {}, {});
    ASSERT_EQ(bmp.size(), 54u);
    EXPECT_FALSE(Decode(bmp));
    // A GIF screen of 60000 x 60000.
    EXPECT_FALSE(Decode(Gif(60000, 60000, 1)));
    gdi::GifReader reader;
    const Bytes big = Gif(60000, 60000, 1);
    EXPECT_FALSE(reader.Open(big.data(), big.size()));

    // The limit is a setting: a 16 x 8 picture passes at 16 x 8 and not at 15 x 8.
    const Bytes small = Jpeg(16, 8, 9, 9, 9);
    gdi::SetMaxImageSize(15, 8);
    EXPECT_FALSE(Decode(small));
    gdi::SetMaxImageSize(16, 8);
    EXPECT_TRUE(Decode(small));
    gdi::SetMaxImageSize(0, 0);
    EXPECT_EQ(gdi::MaxImageWidth(), 8192);
    EXPECT_EQ(gdi::MaxImageHeight(), 8192);
}

TEST_F(ImageCodecTest, BmpHeadersMustAgreeWithTheFile) {
    const Bytes row24 = {1, 2, 3, 0};  // one 24-bit pixel, padded to 4 bytes
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"rows beyond the file", Bmp(2, 2, 24, 0, {}, row24)},
        {"run-length compression", Bmp(1, 1, 8, 1, {0, 0, 0, 0}, {0, 0, 0, 0})},
        {"index beyond the palette", Bmp(1, 1, 8, 0, {0, 0, 0, 0}, {5, 0, 0, 0}, 1)},
        {"more colours than the bits allow", Bmp(1, 1, 1, 0, Bytes(12, 0), {0, 0, 0, 0}, 3)},
        {"16 bits a pixel", Bmp(1, 1, 16, 0, {}, {0, 0, 0, 0})},
        {"zero width", Bmp(0, 1, 24, 0, {}, row24)},
        {"no header", Bytes{'B', 'M', 0, 0}},
    };
    for (const Case& c : cases) EXPECT_FALSE(Decode(c.bytes)) << c.name;
    EXPECT_TRUE(Decode(Bmp(1, 1, 24, 0, {}, row24)));
}

TEST_F(ImageCodecTest, GifFramesComeOneAtATimeOnOneCanvas) {
    // 40 frames on a 2000 x 2000 screen in under a kilobyte: one canvas, however many frames.
    const Bytes gif = Gif(2000, 2000, 40);
    ASSERT_LT(gif.size(), 1000u);
    gdi::GifReader reader;
    ASSERT_TRUE(reader.Open(gif.data(), gif.size()));
    int delay = 0;
    int frames = 0;
    while (reader.Next(&delay)) {
        ++frames;
        EXPECT_EQ(delay, 50);
    }
    EXPECT_EQ(frames, 40);
    const auto pixel = [&](int x) {
        const uint8_t* p = reader.Pixels() + static_cast<size_t>(x) * 4;
        return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    };
    EXPECT_EQ(pixel(0), 0xFFFF0000u);  // frames do not clear what came before
    EXPECT_EQ(pixel(39), 0xFFFF0000u);
    EXPECT_EQ(pixel(40), 0u);

    // "Restore to background" clears each frame's rectangle before the next one is drawn.
    const Bytes cleared = Gif(4, 1, 3, 2);
    gdi::GifReader second;
    ASSERT_TRUE(second.Open(cleared.data(), cleared.size()));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(second.Next(nullptr));
    EXPECT_EQ(second.Pixels()[3], 0);            // frame 0 cleared
    EXPECT_EQ(second.Pixels()[2 * 4 + 3], 255);  // frame 2 drawn
}

TEST_F(ImageCodecTest, FilesCutBeforeTheirPixelsDecodeNothing) {
    const Bytes jpeg = Jpeg(32, 32, 50, 60, 70);
    const Bytes gif = Gif(8, 8, 2);
    const Bytes bmp = Bmp(2, 2, 24, 0, {}, Bytes(16, 7));
    // A JPEG cut inside its tables, a GIF cut inside its first frame, a BMP cut inside its rows.
    const std::pair<const Bytes*, size_t> cases[] = {{&jpeg, 3}, {&jpeg, 40}, {&gif, 3},
                                                     {&gif, 30}, {&bmp, 3},   {&bmp, bmp.size() - 1}};
    for (const auto& [whole, length] : cases) {
        const Bytes cut(whole->begin(), whole->begin() + static_cast<long>(length));
        EXPECT_FALSE(Decode(cut)) << length;
    }
}

}  // namespace
