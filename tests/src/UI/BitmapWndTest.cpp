// The video and whiteboard canvas: its content area and frame placement (bars or cut), the pixels a frame or page
// leaves, clearing, refused source sizes, painting, whiteboard input with the text tool, and floating views.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "UI/BitmapWnd.h"
#include "UI/EditTool.h"
#include "UiTestEnv.h"
#include "src/LogCapture.h"
#include "toolkit/SBitmap.h"
#include "toolkit/TestDriver.h"
#include "whiteboard/IDoc.h"
#include "win/WindowState.h"

namespace {

// A whiteboard document that records the input it is handed and answers a display rectangle, tool and scale.
class RecordingDoc : public VKLiveWbss::IDoc {
public:
    // One recorded OnMouse call, with the position unpacked from its LPARAM; the tests read it as
    // canvas coordinates.
    struct Mouse {
        win::UINT msg;
        int x, y;
    };
    struct Text {
        int x, y;
        std::string text;
    };
    std::vector<Mouse> mice;
    std::vector<Text> texts;
    // Grows by one entry per SetViewSize call, so back() is the size the canvas reported last.
    std::vector<std::pair<int, int>> viewSizes;
    int tool = 1;
    float scale = 1.0f;
    // The board's place inside the canvas, handed out by DisplayRect; the text tool test depends
    // on these being canvas and not window coordinates.
    int left = 0, top = 0, right = 0, bottom = 0;
    // The answer OnMouse gives its caller; the call is recorded either way.
    bool takesMouse = true;

    VKLiveWbss::IDocNetwork* GetNetwork() override { return nullptr; }
    void OpenDoc(const std::string&, bool, WbssResultCallback) override {}
    void OpenDocById(const std::string&, bool, WbssResultCallback) override {}
    void Close() override {}
    void OpenBoard(WbssResultCallback) override {}
    bool IsOpen() override { return true; }
    void GetDocList(WbssDocListCallback) override {}
    std::string CurrentDocId() override { return {}; }
    void AddBoardPage() override {}
    bool SetViewSize(int width, int height) override {
        viewSizes.emplace_back(width, height);
        return true;
    }
    void Render() override {}
    void Next() override {}
    void Prev() override {}
    void Goto(int) override {}
    void Undo() override {}
    void Redo() override {}
    int PageCount() override { return 1; }
    int CurrentIndex() override { return 0; }
    bool OnMouse(win::UINT msg, win::WPARAM, win::LPARAM lp, win::LPARAM) override {
        mice.push_back({msg, win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp)});
        return takesMouse;
    }
    void AddFrameCallback(WbssFrameCallback) override {}
    void RemoveFrameCallback(WbssFrameCallback) override {}
    bool ClearPage() override { return true; }
    void SetTool(int t) override { tool = t; }
    void AddText(int x, int y, const std::string& text) override { texts.push_back({x, y, text}); }
    int GetTool() override { return tool; }
    void DisplayRect(int& l, int& t, int& r, int& b) override {
        l = left;
        t = top;
        r = right;
        b = bottom;
    }
    float Scale() override { return scale; }
    bool SetLoadingImage(const std::string&) override { return true; }
};

// Each channel within 2 of the other's.
bool Near(uint32_t a, uint32_t b) {
    // Both bytes become int before the subtraction, since an unsigned difference below zero would
    // wrap to a huge value and fail the range check.
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d < -2 || d > 2) return false;
    }
    return true;
}

// One packed 32-bit value per pixel, rows without padding. Width is widened to size_t first so
// that the product is not computed in int.
std::vector<uint32_t> Page(int width, int height, uint32_t bgra) {
    return std::vector<uint32_t>(static_cast<size_t>(width) * height, bgra);
}

class BitmapWndTest : public uitest::UiFixture {
protected:
    // Creates the 600x400 host on first use and puts a new canvas at its corner. The host owns the
    // canvas, so the returned pointer is good until DestroyChild or the host's end. The size is
    // set here, before the caller runs Init.
    BitmapWnd* Canvas(int w, int h) {
        if (!host_.IsWindow()) EXPECT_NE(host_.Create(nullptr, 0, 0, 600, 400), nullptr);
        auto* canvas = static_cast<BitmapWnd*>(host_.InsertChild(std::make_unique<BitmapWnd>()));
        canvas->Move(toolkit::CRect(0, 0, w, h));
        return canvas;
    }
    // host_ is a member and outlives TearDown, so its window is destroyed by hand while the base
    // fixture is still up.
    void TearDown() override {
        if (host_.IsWindow()) host_.DestroyWindow();
        UiFixture::TearDown();
    }
    toolkit::SHostWnd host_;
};

TEST_F(BitmapWndTest, FramesAreFittedWithBarsOrCutToTheContentArea) {
    // Without fixed the content area is the whole control: 400x100 in 200x100 is halved to 200x50,
    // with 25 rows left above and below. With fixed the area is the largest rw:rh box at the top
    // left, 100x100 for 1:1 in 200x100. With crop the source is cut to that ratio: 160x90 loses
    // (160 - 90) / 2 = 35 columns on either side.
    const struct {
        bool fixed, crop;
        int rw, rh, vw, vh, sw, sh;
        toolkit::CRect src, dst;
    } cases[] = {
        {false, false, 4, 3, 200, 100, 100, 100, {0, 0, 100, 100}, {50, 0, 150, 100}},
        {false, false, 4, 3, 200, 100, 400, 100, {0, 0, 400, 100}, {0, 25, 200, 75}},
        {true, true, 1, 1, 200, 100, 160, 90, {35, 0, 125, 90}, {0, 0, 100, 100}},
        {true, true, 1, 1, 100, 200, 90, 160, {0, 35, 90, 125}, {0, 0, 100, 100}},
        {true, false, 4, 3, 400, 300, 400, 300, {0, 0, 400, 300}, {0, 0, 400, 300}},
        {true, false, 1, 1, 300, 100, 50, 100, {0, 0, 50, 100}, {25, 0, 75, 100}},
    };
    for (const auto& c : cases) {
        BitmapWnd* canvas = Canvas(c.vw, c.vh);
        canvas->Init(c.fixed, c.crop, c.rw, c.rh);
        // The view size is the whole control, even when a fixed ratio makes the content area
        // smaller.
        EXPECT_EQ(canvas->GetViewSize(), toolkit::CSize(c.vw, c.vh));
        canvas->ResizeSrc(c.sw, c.sh);
        EXPECT_EQ(canvas->GetSrcRect(), c.src) << c.vw << "x" << c.vh << " " << c.sw << "x" << c.sh;
        EXPECT_EQ(canvas->GetDstRect(), c.dst) << c.vw << "x" << c.vh << " " << c.sw << "x" << c.sh;
        // Removed so that the next case starts with a single fresh canvas in the host.
        host_.DestroyChild(canvas);
    }
}

TEST_F(BitmapWndTest, AFrameFillsItsPlaceAndLeavesBarsAndSpareInTheEmptyColour) {
    BitmapWnd* canvas = Canvas(200, 100);
    canvas->Init(false, false, 4, 3);
    EXPECT_EQ(canvas->CanvasPixel(0, 0), BitmapWnd::kBackground);
    // Nothing is drawn before the source size is known.
    std::vector<uint32_t> frame(100 * 100, 0xFFCC0000u);
    // DrawBits takes a bare pointer, so the size from ResizeSrc has to match the buffer behind it;
    // with no size set the call must leave the canvas alone.
    canvas->DrawBits(reinterpret_cast<const uint8_t*>(frame.data()));
    EXPECT_EQ(canvas->CanvasPixel(100, 50), BitmapWnd::kBackground);
    canvas->ResizeSrc(100, 100);
    canvas->DrawBits(reinterpret_cast<const uint8_t*>(frame.data()));
    // A 100x100 source in a 200x100 canvas lies at columns 50 to 149, so column 100 is frame while
    // 10 and 190 are bars.
    EXPECT_EQ(canvas->CanvasPixel(100, 50), 0xFFCC0000u);
    EXPECT_EQ(canvas->CanvasPixel(10, 50), BitmapWnd::kBackground);
    EXPECT_EQ(canvas->CanvasPixel(190, 50), BitmapWnd::kBackground);
    // A scaled frame keeps its colours.
    std::vector<uint32_t> wide(400 * 100, 0xFF00AA11u);
    canvas->ResizeSrc(400, 100);
    canvas->DrawBits(reinterpret_cast<const uint8_t*>(wide.data()));
    EXPECT_EQ(canvas->CanvasPixel(100, 50), 0xFF00AA11u);
    // The 400x100 source is now scaled to rows 25 to 74. Row 5 held the earlier frame's height, so
    // this also shows that old pixels do not stay in the bars.
    EXPECT_EQ(canvas->CanvasPixel(100, 5), BitmapWnd::kBackground);
    // A size with a zero is refused; the last one stays.
    canvas->ResizeSrc(0, 10);
    EXPECT_EQ(canvas->GetSrcWidth(), 400);
    // Blue differs from both frames and from the background, so the hidden draw below would show
    // if it left anything.
    canvas->Clear(0xFF0000FFu);
    EXPECT_EQ(canvas->CanvasPixel(100, 50), 0xFF0000FFu);
    // A hidden canvas draws nothing.
    canvas->SetVisible(false);
    canvas->DrawBits(reinterpret_cast<const uint8_t*>(wide.data()));
    EXPECT_EQ(canvas->CanvasPixel(100, 50), 0xFF0000FFu);
    // A new control size makes a new canvas of that size, cleared.
    canvas->SetVisible(true);
    canvas->Move(toolkit::CRect(0, 0, 120, 90));
    EXPECT_EQ(canvas->GetViewSize(), toolkit::CSize(120, 90));
    EXPECT_EQ(canvas->CanvasPixel(60, 45), BitmapWnd::kBackground);
}

TEST_F(BitmapWndTest, TheCanvasLayoutsOfTheRoomsViews) {
    // With 4:3 and crop, a 1280x720 source is cut to 960 columns, 160 off either side. Without
    // crop, a fixed 4:3 area in 500x360 is 480x360 and leaves 20 spare columns on the right; in
    // 400x400 it is 400x300 and leaves 100 spare rows below. The spare is not shared between the
    // sides as bars are.
    const struct {
        const char* what;
        bool fixed, crop;
        int rw, rh, vw, vh, sw, sh;
        toolkit::CRect src, dst;
        toolkit::CPoint background;  // a canvas pixel outside the frame (bar or spare), or (-1, -1)
    } cases[] = {
        {"fit: bars above and below",
         false,
         false,
         4,
         3,
         500,
         360,
         1280,
         720,
         {0, 0, 1280, 720},
         {0, 39, 500, 321},
         {250, 38}},
        {"crop on 4:3 cuts left and right alike",
         true,
         true,
         4,
         3,
         480,
         360,
         1280,
         720,
         {160, 0, 1120, 720},
         {0, 0, 480, 360},
         {-1, -1}},
        {"fixed ratio on a wider canvas",
         true,
         false,
         4,
         3,
         500,
         360,
         640,
         480,
         {0, 0, 640, 480},
         {0, 0, 480, 360},
         {490, 100}},
        {"fixed ratio on a taller canvas",
         true,
         false,
         4,
         3,
         400,
         400,
         640,
         480,
         {0, 0, 640, 480},
         {0, 0, 400, 300},
         {200, 350}},
    };
    for (const auto& c : cases) {
        BitmapWnd* canvas = Canvas(c.vw, c.vh);
        canvas->Init(c.fixed, c.crop, c.rw, c.rh);
        canvas->ResizeSrc(c.sw, c.sh);
        EXPECT_EQ(canvas->GetSrcRect(), c.src) << c.what;
        EXPECT_EQ(canvas->GetDstRect(), c.dst) << c.what;
        const std::vector<uint32_t> frame = Page(c.sw, c.sh, 0xFF3366CCu);
        canvas->DrawBits(reinterpret_cast<const uint8_t*>(frame.data()));
        EXPECT_EQ(canvas->CanvasPixel(c.dst.left, c.dst.top), 0xFF3366CCu) << c.what;
        // right and bottom lie just outside the rectangle, so the last frame pixel is one less;
        // checking both corners catches a placement that is off by one.
        EXPECT_EQ(canvas->CanvasPixel(c.dst.right - 1, c.dst.bottom - 1), 0xFF3366CCu) << c.what;
        if (c.background.x >= 0)
            EXPECT_EQ(canvas->CanvasPixel(c.background.x, c.background.y), BitmapWnd::kBackground) << c.what;
        host_.DestroyChild(canvas);
    }
    // The fit case's bars by their pixels: rows 0 to 38 and 321 to 359.
    BitmapWnd* canvas = Canvas(500, 360);
    canvas->Init(false, false, 4, 3);
    // Starts before the refused size, so the log line of that call is caught.
    LogCapture log;
    canvas->ResizeSrc(0, 720);
    EXPECT_EQ(log.Count("New WxH:0x720"), 1u) << log.All();
    // On a fresh canvas there is no earlier size to keep, so the width stays 0.
    EXPECT_EQ(canvas->GetSrcWidth(), 0);
    canvas->ResizeSrc(1280, 720);
    const std::vector<uint32_t> frame = Page(1280, 720, 0xFF102030u);
    canvas->DrawBits(reinterpret_cast<const uint8_t*>(frame.data()));
    // The frame takes 282 rows, from 39 to 320, which leaves 39 above and 39 below; the rows
    // tested are those next to either edge and the canvas's own first and last.
    for (int y : {0, 38, 321, 359}) EXPECT_EQ(canvas->CanvasPixel(10, y), BitmapWnd::kBackground) << y;
    for (int y : {39, 180, 320}) EXPECT_EQ(canvas->CanvasPixel(10, y), 0xFF102030u) << y;
}

TEST_F(BitmapWndTest, PagesFillTheBackgroundStayOpaqueAndVideoStaysOutOfWhiteboardMode) {
    BitmapWnd* canvas = Canvas(500, 360);
    canvas->Init(false, false, 16, 9);
    RecordingDoc doc;
    canvas->SetDoc(&doc);
    // A page of straight-alpha pixels with alpha 0 still shows opaque; the bars keep the empty colour.
    std::vector<uint32_t> page = Page(1920, 1080, 0x00336699u);
    // SetFrame brings its own size and sets the source size from it, so no ResizeSrc comes first
    // as it must for DrawBits.
    canvas->SetFrame(1920, 1080, page.data());
    EXPECT_EQ(canvas->GetSrcWidth(), 1920);
    EXPECT_EQ(canvas->GetPagesDrawn(), 1);
    // The box filter rounds each channel down a little where it averages fractions of pixels.
    EXPECT_TRUE(Near(canvas->CanvasPixel(250, 180), 0xFF336699u)) << std::hex << canvas->CanvasPixel(250, 180);
    EXPECT_EQ(canvas->CanvasPixel(250, 5), BitmapWnd::kBackground);
    // Every seventh pixel both ways covers frame and bars alike; one alpha below 0xFF ends the
    // test at once.
    for (int y = 0; y < 360; y += 7)
        for (int x = 0; x < 500; x += 7) ASSERT_EQ(canvas->CanvasPixel(x, y) >> 24, 0xFFu) << x << "," << y;
    // A page with the halftone filter averages what it covers: two-pixel stripes become their mean.
    std::vector<uint32_t> stripes(1000 * 720);
    // The width is even, so odd and even indexes form upright stripes. Shrinking 1000 to 500
    // columns puts one pair in each pixel: (0x64 + 0xC8) / 2 = 0x96.
    for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i % 2) ? 0xFF0000C8u : 0xFF000064u;
    canvas->SetFrame(1000, 720, stripes.data());
    EXPECT_EQ(canvas->CanvasPixel(250, 180), 0xFF000096u);
    // A null page is refused and not counted, so the number of drawn pages stays at 2.
    canvas->SetFrame(1000, 720, nullptr);
    EXPECT_EQ(canvas->GetPagesDrawn(), 2);

    // Whiteboard mode clears, and video frames then draw nothing.
    canvas->EnableInput(true);
    EXPECT_TRUE(canvas->IsInputEnabled());
    EXPECT_EQ(canvas->CanvasPixel(250, 180), BitmapWnd::kBackground);
    // The same size as the last page, so the buffer matches the source size still in force and
    // whiteboard mode is what keeps the frame out.
    const std::vector<uint32_t> video = Page(1000, 720, 0xFFAA0000u);
    canvas->DrawBits(reinterpret_cast<const uint8_t*>(video.data()));
    EXPECT_EQ(canvas->CanvasPixel(250, 180), BitmapWnd::kBackground);
    canvas->EnableInput(false);
    // Back in video mode the source size is set again before the draw, because this buffer is
    // larger than the last.
    canvas->ResizeSrc(1280, 720);
    const std::vector<uint32_t> wide = Page(1280, 720, 0xFFAA0000u);
    canvas->DrawBits(reinterpret_cast<const uint8_t*>(wide.data()));
    EXPECT_EQ(canvas->CanvasPixel(250, 180), 0xFFAA0000u);

    // Painting copies the canvas into the window; the canvas itself writes as a PNG.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bitmapwnd-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string canvasPng = (dir / "canvas.png").string();
    const std::string windowPng = (dir / "window.png").string();
    ASSERT_TRUE(canvas->SaveCanvasPng(canvasPng));
    ASSERT_TRUE(host_.RenderToPng(windowPng));
    toolkit::SBitmap saved;
    toolkit::SBitmap painted;
    ASSERT_EQ(saved.LoadFromFile(canvasPng), 0);
    ASSERT_EQ(painted.LoadFromFile(windowPng), 0);
    // Reads a packed pixel by row and column, which takes the bitmap to have 32 bits a pixel and
    // rows of exactly Width() pixels.
    auto pixel = [](const toolkit::SBitmap& b, int x, int y) {
        return reinterpret_cast<const uint32_t*>(b.GetPixelBits())[static_cast<size_t>(y) * b.Width() + x];
    };
    EXPECT_EQ(saved.Width(), 500);
    EXPECT_EQ(pixel(saved, 250, 180), 0xFFAA0000u);
    EXPECT_EQ(pixel(saved, 250, 5), BitmapWnd::kBackground);
    // The canvas sits at the host's corner, so the same coordinates name the same pixel in both
    // pictures.
    EXPECT_EQ(pixel(painted, 250, 180), 0xFFAA0000u);
    EXPECT_EQ(pixel(painted, 250, 5), BitmapWnd::kBackground);
    std::filesystem::remove_all(dir);
}

TEST_F(BitmapWndTest, WhiteboardInputReachesTheDocumentAndTheTextToolOpensInsideTheBoard) {
    BitmapWnd* canvas = Canvas(300, 200);
    // Moved off the corner so that window and canvas coordinates differ by (50, 40); a mistake
    // between the two would show in the positions below.
    canvas->Move(toolkit::CRect(50, 40, 350, 240));
    canvas->Init(false, false, 16, 9);
    // A child of the canvas, which finds it there when the text tool needs an editor; the canvas
    // owns it.
    auto* editor = static_cast<EditTool*>(canvas->InsertChild(std::make_unique<EditTool>()));
    RecordingDoc doc;
    // In canvas coordinates; in the host's the board runs from (60, 50) to (260, 150).
    doc.left = 10;
    doc.top = 10;
    doc.right = 210;
    doc.bottom = 110;
    canvas->SetDoc(&doc);
    // Goes through the host in its own coordinates, so the host's routing of the message to the
    // canvas is part of what is tested.
    auto send = [&](win::UINT msg, int x, int y) { host_.SendMessage(msg, 1, win::MAKELPARAM(x, y)); };

    // Outside whiteboard mode the document sees nothing.
    send(win::WM_MOUSEMOVE, 60, 50);
    EXPECT_TRUE(doc.mice.empty());
    canvas->EnableInput(true);
    // Drawing tools: positions relative to the canvas.
    send(win::WM_LBUTTONDOWN, 60, 50);
    send(win::WM_MOUSEMOVE, 70, 55);
    send(win::WM_LBUTTONUP, 70, 55);
    ASSERT_EQ(doc.mice.size(), 3u);
    EXPECT_EQ(doc.mice[0].msg, win::WM_LBUTTONDOWN);
    // (70, 55) in the host less the canvas's corner (50, 40) gives (20, 15).
    EXPECT_EQ(doc.mice[1].x, 20);
    EXPECT_EQ(doc.mice[1].y, 15);
    doc.mice.clear();

    // The text tool at scale 2: a click outside the board is an ordinary click the document does not see.
    doc.tool = BitmapWnd::kTextTool;
    doc.scale = 2.0f;
    // (55, 45) is (5, 5) on the canvas, above and left of the board's corner at (10, 10).
    send(win::WM_LBUTTONDOWN, 55, 45);
    send(win::WM_LBUTTONUP, 55, 45);
    EXPECT_FALSE(editor->IsVisible());
    ASSERT_EQ(doc.mice.size(), 1u);  // only the release
    EXPECT_EQ(doc.mice[0].msg, win::WM_LBUTTONUP);
    doc.mice.clear();
    // Inside it the editor opens at the click, as wide as the board allows, and the document does not see the click.
    send(win::WM_LBUTTONDOWN, 100, 80);
    EXPECT_TRUE(doc.mice.empty());
    ASSERT_TRUE(editor->IsVisible());
    // The editor's place is in host coordinates, so it equals the click itself.
    EXPECT_EQ(editor->GetWindowRect().TopLeft(), toolkit::CPoint(100, 80));
    EXPECT_FLOAT_EQ(editor->GetScale(), 2.0f);
    // The mask leaves the top byte out of the comparison.
    EXPECT_EQ(editor->GetDefaultCharFormat().color & 0x00FFFFFF, 0x0000FFu);
    ASSERT_TRUE(toolkit::test::Type(editor, L"hi"));
    toolkit::test::RunUntilIdle();
    // A second click on the board commits: the text lands at the click less the canvas's corner, 6 / scale lower.
    send(win::WM_LBUTTONDOWN, 70, 130);
    // The commit is checked after the queued messages have run.
    toolkit::test::RunUntilIdle();
    ASSERT_EQ(doc.texts.size(), 1u);
    EXPECT_EQ(doc.texts[0].x, 50);
    // The first click, not the second, sets the place: 80 - 40 = 40, plus 6 / 2 = 3, gives 43.
    EXPECT_EQ(doc.texts[0].y, 43);
    EXPECT_EQ(doc.texts[0].text, "hi\n");
    EXPECT_FALSE(editor->IsVisible());
    // The handler must go with the commit, or the next text would be added twice.
    EXPECT_TRUE(editor->commitHandlers.empty());

    // Without a document the scale counts as 1.
    doc.scale = 0.0f;
    // A scale of 0 would make 6 / scale a division by zero, so 1 is used in its place; the text
    // then lands at 40 + 6 = 46.
    send(win::WM_LBUTTONDOWN, 100, 80);
    ASSERT_TRUE(editor->IsVisible());
    EXPECT_FLOAT_EQ(editor->GetScale(), 1.0f);
    send(win::WM_LBUTTONDOWN, 70, 130);
    toolkit::test::RunUntilIdle();
    ASSERT_EQ(doc.texts.size(), 2u);
    EXPECT_EQ(doc.texts[1].y, 46);

    // A new size in whiteboard mode reaches the document and closes the editor.
    send(win::WM_LBUTTONDOWN, 100, 80);
    ASSERT_TRUE(editor->IsVisible());
    // 50 to 450 by 40 to 300 is 400x260, the size the document must be told.
    canvas->Move(toolkit::CRect(50, 40, 450, 300));
    ASSERT_FALSE(doc.viewSizes.empty());
    EXPECT_EQ(doc.viewSizes.back(), std::make_pair(400, 260));
    EXPECT_FALSE(editor->IsVisible());
}

TEST_F(BitmapWndTest, AFloatingViewDraggedLeftStopsAtTheLeftEdgeAndAnchorsThere) {
    // The bitmapwnd tag below can be created from the layout text only after its class is
    // registered with the application.
    ASSERT_TRUE(app_->RegisterWindowClass<BitmapWnd>());
    ASSERT_NE(host_.Create(nullptr, 0, 0, 600, 400), nullptr);
    ASSERT_TRUE(host_.CreateChildren(R"(<bitmapwnd name="fv" pos="-252,60,@232,@160" float="1"/>)"));
    toolkit::test::RunUntilIdle();
    auto* view = dynamic_cast<BitmapWnd*>(toolkit::test::Find(&host_, "fv"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->IsFloating());
    // A negative left counts from the host's right edge: 600 - 252 = 348. The @ values are sizes,
    // so the right edge is 348 + 232 = 580 and the bottom 60 + 160 = 220.
    EXPECT_EQ(view->GetWindowRect(), toolkit::CRect(348, 60, 580, 220));
    // The press at 464 is 116 into the view, so x = 339 puts its left edge at 223, kept as 223 -
    // 600 = -377 from the right. At 214 the edge is 98 and counts from the left. At 89 it would be
    // -27 and is held at 0.
    const struct {
        int x;
        int posX;  // after the move to x
    } steps[] = {{339, -377}, {214, 98}, {89, 0}, {20, 0}};
    host_.SendMessage(win::WM_LBUTTONDOWN, 1, win::MAKELPARAM(464, 140));
    for (const auto& step : steps) {
        host_.SendMessage(win::WM_MOUSEMOVE, 1, win::MAKELPARAM(step.x, 140));
        EXPECT_EQ(view->GetPosX(), step.posX) << step.x;
        EXPECT_EQ(view->GetPosY(), 60);
    }
    host_.SendMessage(win::WM_LBUTTONUP, 1, win::MAKELPARAM(20, 140));
    toolkit::test::RunUntilIdle();
    // The view keeps its 232x160 size at the edge; it is stopped there, not cut.
    EXPECT_EQ(view->GetWindowRect(), toolkit::CRect(0, 60, 232, 220));
    // Released: moves no longer drag it.
    host_.SendMessage(win::WM_MOUSEMOVE, 0, win::MAKELPARAM(300, 140));
    EXPECT_EQ(view->GetPosX(), 0);
}

}  // namespace
