// Shared set-up of the own-control tests: a toolkit application over a temporary resources folder holding a UI
// definition with coloured multi-state skins, the own controls registered, the manual clock, and helpers that build
// a host window from a layout text, render it and read pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "UI/Controls/SBoxSelectWnd.h"
#include "UI/Controls/SBoxSelectWndEx.h"
#include "UI/Controls/SIconTextButton.h"
#include "UI/Controls/SMySliderBar.h"
#include "UI/Controls/SRadioBox3.h"
#include "UI/Controls/SSplitBar.h"
#include "UI/Controls/STextCheckBox.h"
#include "UI/Controls/STextRadioBox.h"
#include "UI/Controls/SpeechBtn.h"
#include "UI/Controls/VerifyEdit.h"
#include "toolkit/SApplication.h"
#include "toolkit/SBitmap.h"
#include "toolkit/SRenderFactory.h"
#include "toolkit/SRenderTarget.h"
#include "toolkit/SResProviderFiles.h"
#include "toolkit/TestDriver.h"
#include "win/Clock.h"
#include "win/Cursor.h"

namespace inputctl {

using toolkit::COLORREF;
using toolkit::CPoint;
using toolkit::CRect;
using toolkit::CSize;

// Frame colours of the test skins (opaque): frame i of every multi-state skin has colour kFrame[i].
inline const COLORREF kFrame[4] = {toolkit::RGBA(0x20, 0x40, 0xC0, 0xFF), toolkit::RGBA(0x20, 0xC0, 0x40, 0xFF),
                                   toolkit::RGBA(0xC0, 0x20, 0x40, 0xFF), toolkit::RGBA(0x80, 0x80, 0x20, 0xFF)};

// SetUp writes the skins, and Host writes one layout file per window and creates the window from
// it. Tests then drive the window through the mouse helpers and compare rendered pixels with
// kFrame.
class InputControlsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Old work is drained first, so that it cannot change the cursor or the throttle again
        // after they are reset. Both are state outside the fixture that would otherwise carry over
        // from an earlier test.
        toolkit::test::RunUntilIdle();
        win::ResetCurrentCursor();
        toolkit::SSplitBar::ResetThrottle();
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vk_ctrls_XXXXXX";
        // mkdtemp fills in the name in place and therefore needs a writable buffer with a
        // terminating null.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
        // Skins: a 24 x 16 icon and a 20 x 20 thumb in states, rail and position strips, a 4-state button face.
        WriteFrames("imgx/icon.png", 24, 16, 4);
        // The frame counts given here must match the states in the definition below: the thumb
        // strip is 60 pixels wide, and 60 / 3 gives back frames of 20, each in one colour.
        WriteFrames("imgx/thumb.png", 20, 20, 3);
        WriteFrames("imgx/face.png", 40, 40, 4);
        WriteFrames("imgx/rail.png", 10, 6, 1);
        // Same size as the rail, but in a colour that kFrame does not contain, so a pixel tells
        // the filled part from the bare rail.
        WriteSolid("imgx/pos.png", 10, 6, toolkit::RGBA(0xFF, 0x80, 0x00, 0xFF));
        Write("uidef/xml_init.xml", R"(<uidef>
  <font face="wqy" size="12"/>
  <string><ok value="确定"/></string>
  <skin>
    <imglist name="skin_icon" src="imgx:icon.png" states="4"/>
    <imglist name="skin_thumb" src="imgx:thumb.png" states="3"/>
    <imglist name="skin_face" src="imgx:face.png" states="4"/>
    <imglist name="skin_rail" src="imgx:rail.png" states="1"/>
    <imglist name="skin_pos" src="imgx:pos.png" states="1"/>
  </skin>
</uidef>)");
        app_ =
            std::make_unique<toolkit::SApplication>(std::make_shared<toolkit::SRenderFactory>(), nullptr, "SOUIHOST");
        // Registration has to precede the first Host call, since the layout names the controls by
        // their tags.
        app_->RegisterWindowClass<SBoxSelectWnd>();
        app_->RegisterWindowClass<SBoxSelectWndEx>();
        app_->RegisterWindowClass<toolkit::SIconTextButton>();
        app_->RegisterWindowClass<toolkit::STextCheckBox>();
        app_->RegisterWindowClass<toolkit::STextRadioBox>();
        app_->RegisterWindowClass<toolkit::SRadioBox3>();
        app_->RegisterWindowClass<VerifyEdit>();
        app_->RegisterWindowClass<toolkit::SMySliderBar>();
        app_->RegisterWindowClass<toolkit::SpeechBtn>();
        app_->RegisterWindowClass<toolkit::SSplitBar>();
        auto provider = std::make_shared<toolkit::SResProviderFiles>();
        // The provider is opened only after the pictures and the definition have been written to
        // the folder.
        ASSERT_TRUE(provider->Init(dir_));
        app_->AddResProvider(provider);
    }

    void TearDown() override {
        for (auto& h : hosts_) {
            // A test may have closed its window already, so only live ones are destroyed. The
            // objects themselves stay until after the idle run, so work posted by the destruction
            // still finds them.
            if (h->IsWindow()) h->DestroyWindow();
        }
        toolkit::test::RunUntilIdle();
        hosts_.clear();
        app_.reset();
        // SetUp does not turn text logging on, but a test may; turning it off here keeps that from
        // reaching the next test.
        toolkit::SRenderTarget::SetTextLogging(false);
        toolkit::SRenderTarget::ClearTextLog();
        std::error_code ec;
        // The error code overload does not throw, so a folder that cannot be removed does not
        // disturb the test result.
        std::filesystem::remove_all(dir_, ec);
    }

    void Write(const std::string& rel, const std::string& content) {
        std::filesystem::path p = std::filesystem::path(dir_) / rel;
        // The stream below does not create missing folders, so they are made first.
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }

    // A horizontal strip of `states` frames of w x h, frame i in kFrame[i].
    void WriteFrames(const std::string& rel, int w, int h, int states) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * states * h * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w * states; ++x) {
                // The column picks the frame: with w = 24, x = 50 lies in frame 2. kFrame has four
                // entries, so states must not exceed 4.
                COLORREF c = kFrame[x / w];
                // A row is the whole strip, w * states pixels, and not one frame; with w alone the
                // rows would overlap.
                uint8_t* p = &px[(static_cast<size_t>(y) * w * states + x) * 4];
                // The buffer is in BGRA order, so the colour is taken apart with the accessors
                // instead of being copied as one number.
                p[0] = toolkit::GetBValue(c);
                p[1] = toolkit::GetGValue(c);
                p[2] = toolkit::GetRValue(c);
                p[3] = toolkit::GetAValue(c);
            }
        }
        SavePng(rel, w * states, h, px);
    }
    void WriteSolid(const std::string& rel, int w, int h, COLORREF c) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = toolkit::GetBValue(c);
            px[i + 1] = toolkit::GetGValue(c);
            px[i + 2] = toolkit::GetRValue(c);
            px[i + 3] = toolkit::GetAValue(c);
        }
        SavePng(rel, w, h, px);
    }
    // px must hold w * h * 4 bytes, with w the width of the complete strip. A failed assertion
    // leaves only this helper, not the calling test.
    void SavePng(const std::string& rel, int w, int h, const std::vector<uint8_t>& px) {
        std::filesystem::path p = std::filesystem::path(dir_) / rel;
        std::filesystem::create_directories(p.parent_path());
        toolkit::SBitmap bmp;
        ASSERT_TRUE(bmp.Init(w, h, px.data()));
        ASSERT_TRUE(bmp.SaveToPng(p.string()));
    }

    // A host window of `size` at (x, y) built from the children XML `body`.
    toolkit::SHostWnd* Host(const std::string& body, CSize size = CSize(800, 600), int x = 0, int y = 0) {
        // The name comes from the number of windows so far, "t0", then "t1", so each live window
        // has its own layout file. After a failed creation the number is unchanged and the next
        // call overwrites that file.
        std::string name = "t" + std::to_string(hosts_.size());
        Write("layout/" + name + ".xml", "<SOUI size=\"" + std::to_string(size.cx) + "," + std::to_string(size.cy) +
                                             "\"><root>" + body + "</root></SOUI>");
        // The name stands for the file layout/t0.xml written just above, so the write must come
        // first. The provider was opened earlier and still has to find files added later.
        auto host = std::make_unique<toolkit::SHostWnd>("layout:" + name);
        if (!host->Create(nullptr, x, y, size.cx, size.cy)) return nullptr;
        // The message loop is not run here; a test that depends on posted work must run it itself.
        // The window stays owned by hosts_.
        hosts_.push_back(std::move(host));
        return hosts_.back().get();
    }

    template <class T>
    static T* Find(toolkit::SHostWnd* host, const std::string& name) {
        // Null means either that no control has this name or that it is of another type than T.
        return dynamic_cast<T*>(toolkit::test::Find(host, name));
    }

    // Pixel (x, y) of a rendering as a straight-alpha colour.
    static COLORREF Pixel(const std::shared_ptr<toolkit::IBitmap>& bmp, int x, int y) {
        const uint8_t* p = bmp->GetPixelBits() + (static_cast<size_t>(y) * bmp->Width() + x) * 4;
        // The bytes are stored as b, g, r, a and handed over as r, g, b, a, so the result compares
        // directly with kFrame.
        return toolkit::RGBA(p[2], p[1], p[0], p[3]);
    }
    // The bitmap must not be null. Every pixel with an alpha above 0 counts, however faint.
    static int VisiblePixels(const std::shared_ptr<toolkit::IBitmap>& bmp) {
        int n = 0;
        const uint8_t* p = bmp->GetPixelBits();
        for (int i = 0; i < bmp->Width() * bmp->Height(); ++i) n += p[i * 4 + 3] != 0;
        return n;
    }

    // Raw mouse messages (no queue), as the host's native window receives them.
    static void Down(toolkit::SHostWnd* h, CPoint pt) {
        // The pointer first moves there without a button, so the control is already under the
        // mouse when the press arrives, as with a real mouse.
        h->SendMessage(win::WM_MOUSEMOVE, 0, win::MAKELPARAM(pt.x, pt.y));
        h->SendMessage(win::WM_LBUTTONDOWN, 1, win::MAKELPARAM(pt.x, pt.y));
    }
    // The 1 is the flag for a held left button, which makes this a drag; it belongs between Down
    // and Up.
    static void MoveHeld(toolkit::SHostWnd* h, CPoint pt) {
        h->SendMessage(win::WM_MOUSEMOVE, 1, win::MAKELPARAM(pt.x, pt.y));
    }
    static void Move(toolkit::SHostWnd* h, CPoint pt) {
        h->SendMessage(win::WM_MOUSEMOVE, 0, win::MAKELPARAM(pt.x, pt.y));
    }
    // The flags are 0 because the button is no longer held when the release is reported.
    static void Up(toolkit::SHostWnd* h, CPoint pt) {
        h->SendMessage(win::WM_LBUTTONUP, 0, win::MAKELPARAM(pt.x, pt.y));
    }

    // As a member it is built before SetUp and destroyed after TearDown, so set-up, test and
    // clean-up all run on the manual clock.
    win::ScopedManualClock clock_;
    std::string dir_;
    std::unique_ptr<toolkit::SApplication> app_;
    std::vector<std::unique_ptr<toolkit::SHostWnd>> hosts_;
};

}  // namespace inputctl
