// Picture files into toolkit bitmaps through the render factory: PNG, JPEG and BMP files the test writes, and the
// files it refuses (missing, not a picture, beyond the decoder's limit).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CountingDecoder.h"
#include "TempDir.h"
#include "Util/ImageFile.h"
#include "gdi/ImageCodec.h"
#include "toolkit/SApplication.h"
#include "toolkit/SComponents.h"
#include "toolkit/SRenderFactory.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// RGB rows of a picture: red on the left half, blue on the right.
std::vector<uint8_t> TwoColours(int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = x < width / 2 ? 255 : 0;
            p[2] = x < width / 2 ? 0 : 255;
        }
    }
    return rgb;
}

class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory_->SetImgDecoderFactory(decoder_);
        app_ = std::make_unique<toolkit::SApplication>(factory_, nullptr, "SOUIHOST");
    }
    // Blue, green, red and alpha of the bitmap's pixel at (x, y).
    static std::vector<int> Bgra(const toolkit::IBitmap& bmp, int x, int y) {
        const uint8_t* p = bmp.GetPixelBits() + (static_cast<size_t>(y) * bmp.Width() + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    TempDir dir_;
    std::shared_ptr<CountingDecoder> decoder_ = std::make_shared<CountingDecoder>();
    std::shared_ptr<toolkit::SRenderFactory> factory_ = std::make_shared<toolkit::SRenderFactory>();
    std::unique_ptr<toolkit::SApplication> app_;
};

TEST_F(ImageFileTest, PngJpegAndBmpFilesDecodeThroughTheRenderFactory) {
    const int w = 16, h = 8;
    const std::vector<uint8_t> rgb = TwoColours(w, h);
    const std::string png = dir_.Path() + "/a.png";
    const std::string jpg = dir_.Path() + "/a.jpg";
    const std::string bmp = dir_.Path() + "/a.bmp";
    ASSERT_NE(stbi_write_png(png.c_str(), w, h, 3, rgb.data(), w * 3), 0);
    ASSERT_NE(stbi_write_jpg(jpg.c_str(), w, h, 3, rgb.data(), 95), 0);
    ASSERT_NE(stbi_write_bmp(bmp.c_str(), w, h, 3, rgb.data()), 0);
    int expectedDecodes = 0;
    for (const std::string& path : {png, jpg, bmp}) {
        SCOPED_TRACE(path);
        std::shared_ptr<toolkit::IBitmap> image = LoadImageFile(path);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(decoder_->decoded, ++expectedDecodes) << "decoded by the render factory's decoder";
        EXPECT_EQ(image->Width(), w);
        EXPECT_EQ(image->Height(), h);
        const std::vector<int> left = Bgra(*image, 2, 4);
        const std::vector<int> right = Bgra(*image, w - 3, 4);
        EXPECT_NEAR(left[2], 255, 8);  // red
        EXPECT_NEAR(left[0], 0, 8);
        EXPECT_NEAR(right[0], 255, 8);  // blue
        EXPECT_NEAR(right[2], 0, 8);
        EXPECT_EQ(left[3], 255);
    }
    // Each call makes a bitmap of its own.
    EXPECT_NE(LoadImageFile(png), LoadImageFile(png));
}

TEST_F(ImageFileTest, MissingFilesNonPicturesAndPicturesBeyondTheLimitGiveNone) {
    EXPECT_EQ(LoadImageFile(dir_.Path() + "/missing.png"), nullptr);
    EXPECT_EQ(LoadImageFile(dir_.Path()), nullptr) << "a folder";
    const std::string text = dir_.Path() + "/notes.png";
    std::ofstream(text) << "not a picture at all";
    EXPECT_EQ(LoadImageFile(text), nullptr);

    // One pixel wider than the decoder takes, and the widest it takes.
    const int limit = gdi::MaxImageWidth();
    const std::vector<uint8_t> wide(static_cast<size_t>(limit + 1) * 3, 0x80);
    const std::string tooWide = dir_.Path() + "/wide.png";
    const std::string widest = dir_.Path() + "/widest.png";
    ASSERT_NE(stbi_write_png(tooWide.c_str(), limit + 1, 1, 3, wide.data(), (limit + 1) * 3), 0);
    ASSERT_NE(stbi_write_png(widest.c_str(), limit, 1, 3, wide.data(), limit * 3), 0);
    EXPECT_EQ(LoadImageFile(tooWide), nullptr);
    std::shared_ptr<toolkit::IBitmap> ok = LoadImageFile(widest);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->Width(), limit);

    // A small file whose header claims 60000 x 60000 pixels is refused from its header, before any decoding.
    const std::string small = dir_.Path() + "/small.png";
    ASSERT_NE(stbi_write_png(small.c_str(), 2, 2, 3, wide.data(), 6), 0);
    std::string bytes;
    {
        std::ifstream in(small, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 24u);
    const char huge[4] = {0, 0, static_cast<char>(0xEA), 0x60};  // 60000, big-endian
    bytes.replace(16, 4, huge, 4);                               // IHDR width
    bytes.replace(20, 4, huge, 4);                               // IHDR height
    const std::string claims = dir_.Path() + "/claims.png";
    std::ofstream(claims, std::ios::binary) << bytes;
    EXPECT_EQ(LoadImageFile(claims), nullptr);
}

TEST_F(ImageFileTest, WithoutAToolkitApplicationThereIsNone) {
    const std::vector<uint8_t> rgb = TwoColours(4, 4);
    const std::string png = dir_.Path() + "/a.png";
    ASSERT_NE(stbi_write_png(png.c_str(), 4, 4, 3, rgb.data(), 12), 0);
    app_.reset();
    EXPECT_EQ(LoadImageFile(png), nullptr);
}

}  // namespace
