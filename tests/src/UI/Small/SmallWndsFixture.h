// Shared set-up of the small windows' tests: the real toolkit loader over the program's resources, the timer double
// as ITimer on the manual clock, a window registry, and helpers that render a window and count its visible pixels.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../UiTestEnv.h"
#include "Manager/WndManager.h"
#include "UI/SoUILoader.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/SBitmap.h"
#include "toolkit/SComponents.h"
#include "win/Clock.h"
#include "win/Message.h"

namespace smalltest {

class SmallWndsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        toolkit::test::RunUntilIdle();
        uitest::RegisterTimerDouble(&timer_);
        loader_.Load();
        loader_.SetUiResDir(uitest::ResourcesDir());
        ASSERT_TRUE(loader_.LoadApp(nullptr));
        registry_ = std::make_unique<WndManager>();
    }
    void TearDown() override {
        toolkit::test::RunUntilIdle();
        registry_.reset();
        loader_.UnLoad();
        toolkit::SComponents::Reset();
        toolkit::test::RunUntilIdle();
        uitest::ThreadTimerDouble::Current() = nullptr;
    }

    // Lets the timers of 0 ms run (the thread timers under the timer double wait at least USER_TIMER_MINIMUM).
    void RunZeroTimers() {
        clock_->Advance(win::USER_TIMER_MINIMUM);
        toolkit::test::RunUntilIdle();
    }

    // Renders the window to a PNG under the test's temporary folder; answers the number of pixels with alpha.
    static int VisiblePixels(toolkit::SHostWnd* wnd, const std::string& file, toolkit::CSize* size) {
        std::shared_ptr<toolkit::IBitmap> bmp = wnd->Render();
        if (!bmp) return 0;
        *size = bmp->Size();
        const std::string path = (std::filesystem::path(::testing::TempDir()) / file).string();
        EXPECT_TRUE(wnd->RenderToPng(path));
        EXPECT_TRUE(std::filesystem::file_size(path) > 0);
        int visible = 0;
        const uint8_t* px = bmp->GetPixelBits();
        for (int i = 0; i < bmp->Width() * bmp->Height(); ++i) visible += px[i * 4 + 3] != 0;
        return visible;
    }

    // The colour at the centre of frame `frame` of a resource picture made of `frames` frames side by side.
    static toolkit::COLORREF PictureCentre(const std::string& file, int frames = 1, int frame = 0) {
        toolkit::SBitmap picture;
        EXPECT_EQ(picture.LoadFromFile(uitest::ResourcesDir() + "/imgx/" + file), 0) << file;
        if (picture.Width() == 0) return 0;
        const int w = picture.Width() / frames;
        return uitest::PixelAt(picture, toolkit::CPoint(w * frame + w / 2, picture.Height() / 2));
    }

    ModuleManager::TestScope scope_;
    win::ScopedManualClock clock_;
    uitest::ThreadTimerDouble timer_;
    SoUILoader loader_;
    std::unique_ptr<WndManager> registry_;
};

}  // namespace smalltest
