// Shared set-up of the tests of the program's own controls: a toolkit application with the layer's render factory
// over a temporary resources folder (pictures written by the tests), the program's control and skin classes
// registered, text draws logged, and helpers to build a host window from a fragment and read its pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UI/Controls/GifPlayerTimes.h"
#include "UI/Controls/MotionImageWnd.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/Controls/SCircle.h"
#include "UI/Controls/SClockProgress.h"
#include "UI/Controls/SComRect.h"
#include "UI/Controls/SImage2.h"
#include "UI/Controls/SImageFuzzyWnd.h"
#include "UI/Controls/SPlaceStatic.h"
#include "UI/Controls/SRoundProgress.h"
#include "UI/Controls/SScrollText2.h"
#include "UI/Controls/SSkinImgListEx.h"
#include "UI/Controls/SStaticEx.h"
#include "UI/Controls/STruncStatic.h"
#include "base/TextConv.h"
#include "support/SourcePaths.h"
#include "toolkit/SApplication.h"
#include "toolkit/SBitmap.h"
#include "toolkit/SGifPlayer.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SRenderFactory.h"
#include "toolkit/SRenderTarget.h"
#include "toolkit/SResProviderFiles.h"
#include "toolkit/SSkinAni.h"
#include "toolkit/SSkinPool.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"

namespace ctrltest {

// BGRA bytes of one pixel.
struct Px {
    // The order matches the bitmap buffer, so PixelAt can fill a Px from four consecutive bytes.
    // Literals follow it too: Px{0, 0, 255, 255} is opaque red, not blue.
    uint8_t b = 0, g = 0, r = 0, a = 0;
    // Compares alpha as well as the colours, so an expected value has to name the exact alpha.
    bool operator==(const Px&) const = default;
};

// This folder belongs to the source tree. CopyFixture only reads from it and puts its copy under
// dir_.
inline std::string ToolkitFixtures() {
    return std::filesystem::path(vktest::SourceRoot()) / "tests/platform/toolkit/fixtures";
}

// A test writes its pictures first, then calls UseResources, then Host. The windows belong to
// hosts_ until TearDown, so a pointer returned by Host can be used for the whole test body.
class ControlsFixture : public ::testing::Test {
protected:
    // Work still pending from an earlier test is drained before the new application exists.
    void SetUp() override {
        toolkit::test::RunUntilIdle();
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vk_ctrls_XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy
        // instead of the string itself.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        // On failure SetUp returns early with dir_ empty and app_ null; GoogleTest then skips the
        // test body but still runs TearDown.
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
        app_ =
            std::make_unique<toolkit::SApplication>(std::make_shared<toolkit::SRenderFactory>(), nullptr, "SOUIHOST");
        // Skin and window classes are registered before UseResources and Host, because both build
        // their objects from XML tags that must already be known.
        app_->RegisterSkinClass<toolkit::SSkinGif>();
        app_->RegisterSkinClass<toolkit::SSkinAPNG>();
        app_->RegisterSkinClass<toolkit::SSkinImgListEx>();
        app_->RegisterWindowClass<toolkit::SGifPlayer>();
        app_->RegisterWindowClass<toolkit::MyImageMaskWnd>();
        app_->RegisterWindowClass<toolkit::MotionImageWnd>();
        app_->RegisterWindowClass<toolkit::SImageFuzzyWnd>();
        app_->RegisterWindowClass<SStaticEx>();
        app_->RegisterWindowClass<SImage2>();
        app_->RegisterWindowClass<toolkit::STruncStatic>();
        app_->RegisterWindowClass<toolkit::SPlaceStatic>();
        app_->RegisterWindowClass<SRoundProgress>();
        app_->RegisterWindowClass<GifPlayerTimes>();
        app_->RegisterWindowClass<SCircle>();
        app_->RegisterWindowClass<SClockProgress>();
        app_->RegisterWindowClass<SComRect>();
        app_->RegisterWindowClass<SScrollText2>();
        // The log is static and outlives a test, so it is emptied before logging starts; a test
        // then sees only its own draws.
        toolkit::SRenderTarget::ClearTextLog();
        toolkit::SRenderTarget::SetTextLogging(true);
    }
    void TearDown() override {
        toolkit::SRenderTarget::SetTextLogging(false);
        toolkit::SRenderTarget::ClearTextLog();
        // Windows go before the application they were created under, and the idle run in between
        // lets work posted by their destruction finish while app_ still exists.
        hosts_.clear();
        toolkit::test::RunUntilIdle();
        app_.reset();
        // With an error code the removal reports trouble instead of throwing; the result is
        // ignored, so a leftover folder does not fail a test.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Only joins text and does not look at the disk, so tests also use it to name a file that does
    // not exist.
    std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }

    void WriteFile(const std::string& rel, const std::string& content) {
        std::filesystem::path p = std::filesystem::path(dir_) / rel;
        // An output stream does not create folders, so the parents of a name such as "imgx/a.png"
        // must exist before it is opened.
        std::filesystem::create_directories(p.parent_path());
        // Binary mode keeps picture bytes unchanged, and the temporary stream is closed at the end
        // of the statement, so the file is complete on return.
        std::ofstream(p, std::ios::binary) << content;
    }
    void CopyFixture(const std::string& name, const std::string& rel) {
        std::ifstream in(ToolkitFixtures() + "/" + name, std::ios::binary);
        // A fatal assertion in a helper leaves only the helper; the calling test goes on unless it
        // checks for the failure itself.
        ASSERT_TRUE(in) << name;
        WriteFile(rel, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    // A picture of w x h whose pixels come from `f(x, y)`.
    void WritePng(const std::string& rel, int w, int h, const std::function<Px(int, int)>& f) {
        std::filesystem::path p = std::filesystem::path(dir_) / rel;
        std::filesystem::create_directories(p.parent_path());
        // The cast makes the whole product a size_t computation instead of an int one.
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Px v = f(x, y);
                // Rows are stored top down without padding: for w = 20, pixel (5, 1) starts at
                // byte (1 * 20 + 5) * 4 = 100.
                uint8_t* d = &px[(static_cast<size_t>(y) * w + x) * 4];
                d[0] = v.b, d[1] = v.g, d[2] = v.r, d[3] = v.a;
            }
        }
        toolkit::SBitmap bmp;
        ASSERT_TRUE(bmp.Init(w, h, px.data()));
        ASSERT_TRUE(bmp.SaveToPng(p.string()));
    }
    void WriteSolidPng(const std::string& rel, int w, int h, Px v) {
        WritePng(rel, w, h, [v](int, int) { return v; });
    }
    // Adds the folder as the application's resources, with a UI definition holding `skins` (XML of <skin> children).
    void UseResources(const std::string& skins = "") {
        // The definition has to be on disk before the provider is opened on the folder. With no
        // skins given, pictures are still reachable by names such as "imgx:mask".
        WriteFile("uidef/xml_init.xml",
                  "<uidef><font face=\"微软雅黑\" size=\"12\"/><skin>" + skins + "</skin></uidef>");
        auto provider = std::make_shared<toolkit::SResProviderFiles>();
        ASSERT_TRUE(provider->Init(dir_));
        app_->AddResProvider(provider);
    }
    // A host window of w x h holding the controls of `xml`.
    toolkit::SHostWnd* Host(int w, int h, const std::string& xml) {
        auto host = std::make_unique<toolkit::SHostWnd>();
        // A window that fails here or below is destroyed with the local pointer and never enters
        // hosts_; the test sees nullptr.
        if (!host->Create(nullptr, 0, 0, w, h)) return nullptr;
        if (!xml.empty() && !host->CreateChildren(xml)) return nullptr;
        // Lets work posted during creation finish, so the test looks at a settled window.
        toolkit::test::RunUntilIdle();
        hosts_.push_back(std::move(host));
        // The caller must not delete the window. Later calls may grow the vector, but that moves
        // only the owning pointers, so earlier results remain valid.
        return hosts_.back().get();
    }
    // The bitmap must not be null and the point must lie inside it; neither is checked.
    static Px PixelAt(const std::shared_ptr<toolkit::IBitmap>& bmp, int x, int y) {
        const uint8_t* p = bmp->GetPixelBits() + (static_cast<size_t>(y) * bmp->Width() + x) * 4;
        return Px{p[0], p[1], p[2], p[3]};
    }
    static int VisiblePixels(const std::shared_ptr<toolkit::IBitmap>& bmp) {
        int n = 0;
        // A null bitmap counts as 0, so a zero result alone does not prove that something was
        // rendered. Any alpha above 0 counts as visible.
        for (int i = 0; bmp && i < bmp->Width() * bmp->Height(); ++i) n += bmp->GetPixelBits()[i * 4 + 3] != 0;
        return n;
    }

    std::string dir_;
    // Members are destroyed in reverse order, so hosts_, declared after app_, goes first even
    // where TearDown has not emptied it.
    std::unique_ptr<toolkit::SApplication> app_;
    std::vector<std::unique_ptr<toolkit::SHostWnd>> hosts_;
};

}  // namespace ctrltest
