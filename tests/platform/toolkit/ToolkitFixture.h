// Shared fixture of the toolkit tests: an application with the layer's render factory over a temporary resources
// folder that each test fills with its own layouts and pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "toolkit/SApplication.h"
#include "toolkit/SBitmap.h"
#include "toolkit/SRenderFactory.h"
#include "toolkit/SResProviderFiles.h"
#include "toolkit/TestDriver.h"

namespace toolkit {

class ToolkitFixture : public ::testing::Test {
protected:
    void SetUp() override {
        test::RunUntilIdle();
        char tmpl[] = "/tmp/vk_toolkit_XXXXXX";
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vk_toolkit_XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        char* made = mkdtemp(buf.data());
        (void)tmpl;
        ASSERT_NE(made, nullptr);
        dir_ = made;
        app_ = std::make_unique<SApplication>(std::make_shared<SRenderFactory>(), nullptr, "SOUIHOST");
    }
    void TearDown() override {
        test::RunUntilIdle();
        app_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void Write(const std::string& rel, const std::string& content) {
        std::filesystem::path p = std::filesystem::path(dir_) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    // A picture of `w` x `h` filled with one straight-alpha colour (B, G, R, A).
    void WritePng(const std::string& rel, int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255) {
        std::filesystem::path p = std::filesystem::path(dir_) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = b;
            px[i + 1] = g;
            px[i + 2] = r;
            px[i + 3] = a;
        }
        SBitmap bmp;
        ASSERT_TRUE(bmp.Init(w, h, px.data()));
        ASSERT_TRUE(bmp.SaveToPng(p.string()));
    }
    // Adds the folder as the application's resources (reads "uidef:xml_init" when present).
    void UseResources() {
        auto provider = std::make_shared<SResProviderFiles>();
        ASSERT_TRUE(provider->Init(dir_));
        app_->AddResProvider(provider);
    }
    static int VisiblePixels(const std::shared_ptr<IBitmap>& bmp) {
        if (!bmp) return 0;
        int n = 0;
        const uint8_t* p = bmp->GetPixelBits();
        for (int i = 0; i < bmp->Width() * bmp->Height(); ++i) {
            if (p[i * 4 + 3] != 0) n++;
        }
        return n;
    }

    std::string dir_;
    std::unique_ptr<SApplication> app_;
};

}  // namespace toolkit
