// The drawing tools driven by mouse messages: shapes kept or dropped, renders posted, saves written, geometry and
// pixels of each shape, the view mapping, the laser's cursor and the drawing history.
#include <gtest/gtest.h>

#include <filesystem>

#include "CArrow.h"
#include "CCircle.h"
#include "CLaser.h"
#include "CLine.h"
#include "CText.h"
#include "ShapeProcess.h"
#include "WbssDocFixture.h"

using namespace VKLiveWbss;
using namespace wbss_test;
namespace fs = std::filesystem;

namespace {

// One scripted mouse message; x and y are view pixels, as a window would deliver them, not picture
// pixels.
struct Msg {
    win::UINT id;
    int x;
    int y;
};

constexpr win::UINT kDown = win::WM_LBUTTONDOWN;
constexpr win::UINT kMove = win::WM_MOUSEMOVE;
constexpr win::UINT kUp = win::WM_LBUTTONUP;
constexpr win::UINT kDbl = win::WM_LBUTTONDBLCLK;

// Drives the document through OnMouse directly, so no window or message loop is involved. The
// tests differ mainly in which page they open: a picture page when saves or the view mapping
// matter, the board when only geometry and pixels do.
class ToolTest : public DocFixture {
protected:
    // A courseware document whose 720 × 576 page maps view pixels 1:1, keeping drawings.
    void OpenPlainDoc() {
        // Two pages are made so that a test can leave the first one with Goto(1).
        std::vector<std::string> paths = {Picture("page.png", 720, 576, 0xFFFFFFFF),
                                          Picture("page2.png", 720, 576, 0xFFFFFFFF)};
        fs::create_directories(Root() + "/doc");
        InitWith({MakeRecord("doc", paths)});
        OpenOk("doc", true);
        savePath_ = Root() + "/doc/serialize.dat";
    }
    // An ASSERT here returns from this helper only, so a test that calls it goes on after a failed
    // open.
    void OpenBoard() {
        InitWith({});
        Result r;
        doc_->OpenBoard(Capture(r));
        ASSERT_EQ(r.code, 0);
    }
    // Collects what OnMouse answers for each message, in order, so a table row can state which
    // messages the tool takes. MAKELPARAM packs x into the low and y into the high 16 bits.
    std::vector<bool> Send(const std::vector<Msg>& msgs) {
        std::vector<bool> answers;
        for (const Msg& m : msgs) answers.push_back(doc_->OnMouse(m.id, 0, win::MAKELPARAM(m.x, m.y), 0));
        return answers;
    }
    // Takes the last frame right after Render() returns, so it relies on Render() having delivered
    // its frame by then.
    FrameRecorder::Frame Rendered() {
        doc_->Render();
        return frames_.Last();
    }
    // Set by OpenPlainDoc() alone; tests on the board must not check for a save through it.
    std::string savePath_;
};

TEST_F(ToolTest, PressMoveReleaseTable) {
    OpenPlainDoc();
    // jobs counts the renders posted by the messages. A drawing tool's press posts none, while
    // each move and a release that keeps the shape post one: the pen stroke has two moves and a
    // release, so 3. The flat rectangle gets 1 from its move and none from its dropped release.
    // The laser posts for its press too, so its three messages give 3.
    struct Case {
        const char* name;
        int tool;
        std::vector<Msg> msgs;
        size_t shapes;
        int typeId;
        size_t jobs;
        bool saved;
        std::vector<bool> answers;
    } cases[] = {
        {"pen click keeps two equal points", 1, {{kDown, 10, 10}, {kUp, 10, 10}}, 1, 1, 1, true, {true, true}},
        {"pen stroke",
         1,
         {{kDown, 10, 10}, {kMove, 20, 20}, {kMove, 30, 25}, {kUp, 40, 30}},
         1,
         1,
         3,
         true,
         {true, true, true, true}},
        {"marker stroke", 2, {{kDown, 10, 10}, {kMove, 50, 10}, {kUp, 60, 10}}, 1, 2, 2, true, {true, true, true}},
        {"circle released in place is dropped", 4, {{kDown, 100, 100}, {kUp, 100, 100}}, 0, 0, 0, false, {true, true}},
        {"circle", 4, {{kDown, 100, 100}, {kMove, 150, 150}, {kUp, 160, 180}}, 1, 4, 2, true, {true, true, true}},
        {"flat rectangle is dropped",
         5,
         {{kDown, 10, 10}, {kMove, 50, 10}, {kUp, 50, 10}},
         0,
         0,
         1,
         false,
         {true, true, true}},
        {"rectangle", 5, {{kDown, 10, 10}, {kUp, 50, 40}}, 1, 5, 1, true, {true, true}},
        {"arrow released in place is dropped", 7, {{kDown, 0, 0}, {kUp, 0, 0}}, 0, 0, 0, false, {true, true}},
        {"arrow", 7, {{kDown, 0, 0}, {kUp, 100, 0}}, 1, 7, 1, true, {true, true}},
        {"tool 0 takes nothing", 0, {{kDown, 1, 1}, {kUp, 2, 2}}, 0, 0, 0, false, {false, false}},
        {"text tool takes nothing",
         6,
         {{kDown, 1, 1}, {kMove, 2, 2}, {kUp, 2, 2}},
         0,
         0,
         0,
         false,
         {false, false, false}},
        {"move and release without a press", 1, {{kMove, 5, 5}, {kUp, 6, 6}}, 0, 0, 0, false, {true, true}},
        {"double click only for the laser", 1, {{kDbl, 5, 5}}, 0, 0, 0, false, {false}},
        {"laser double click", 3, {{kDbl, 5, 5}}, 0, 0, 0, false, {true}},
        {"laser leaves nothing",
         3,
         {{kDown, 50, 50}, {kMove, 60, 60}, {kUp, 70, 70}},
         0,
         0,
         3,
         false,
         {true, true, true}},
        {"other messages", 1, {{0x0204, 5, 5}}, 0, 0, 0, false, {false}},
    };
    // All rows share one document, so each starts by clearing the page, the save file and the
    // queue. The counts are per row: nothing left by the row before or by ClearPage() may still be
    // waiting when the messages are sent.
    for (const auto& c : cases) {
        doc_->ClearPage();
        doc_->Writer().Flush();  // the clear's own save lands before the file is removed
        fs::remove(savePath_);
        worker_.Stop();  // keep posted renders waiting, to count them
        doc_->SetTool(c.tool);
        EXPECT_EQ(Send(c.msgs), c.answers) << c.name;
        CPage* page = doc_->CurrentPage();
        EXPECT_EQ(page->ShapeCount(), c.shapes) << c.name;
        // In rows without a shape the typeId of 0 is only a filler and is not compared. The page
        // mutex is held while the shape list is read.
        if (c.shapes == 1) {
            std::lock_guard<std::mutex> lock(page->Mutex());
            EXPECT_EQ(page->Shapes()[0]->TypeId(), c.typeId) << c.name;
        }
        EXPECT_EQ(worker_.WaitingCount(), c.jobs) << c.name;
        // The save is written in the background, so the flush must come before the check;
        // otherwise a missing file could just mean a late write.
        doc_->Writer().Flush();
        EXPECT_EQ(fs::exists(savePath_), c.saved) << c.name;
        // Matters for the laser rows, where the press hides the cursor: after the release the
        // count must be back at 0, or the next row would start with a hidden cursor.
        EXPECT_EQ(win::CursorDisplayCount(), 0) << c.name;
    }
    // The last table row leaves the page empty, so this click becomes shape 0. Press and release
    // each add their point even when they are equal, which gives a click a two-point line.
    doc_->SetTool(1);
    Send({{kDown, 10, 10}, {kUp, 10, 10}});
    std::lock_guard<std::mutex> lock(doc_->CurrentPage()->Mutex());
    auto* line = dynamic_cast<CLine*>(doc_->CurrentPage()->Shapes()[0].get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Points(), (std::vector<std::pair<int, int>>{{10, 10}, {10, 10}}));
}

TEST_F(ToolTest, CircleGeometryAndOutline) {
    OpenBoard();
    doc_->SetTool(4);
    // The press and release points are the ends of a diameter; the move between them has no effect
    // on the result. From (100,100) to (160,180) the distance is √(60² + 80²) = 100 and the middle
    // is (130,140), so the box starts at (130 − 50, 140 − 50) = (80, 90).
    Send({{kDown, 100, 100}, {kMove, 130, 130}, {kUp, 160, 180}});
    std::unique_ptr<CShape> shape;
    {
        // The lock ends with this block, before Rendered() runs on the same thread; a std::mutex
        // cannot be taken twice by one thread.
        std::lock_guard<std::mutex> lock(doc_->CurrentPage()->Mutex());
        auto* circle = dynamic_cast<CCircle*>(doc_->CurrentPage()->Shapes()[0].get());
        ASSERT_NE(circle, nullptr);
        int x, y, d;
        circle->Box(x, y, d);
        EXPECT_EQ(x, 80);
        EXPECT_EQ(y, 90);
        EXPECT_EQ(d, 100);
    }
    auto f = Rendered();
    EXPECT_EQ(f.Pixel(130, 90), 0xFFFA0000u);   // top
    EXPECT_EQ(f.Pixel(130, 190), 0xFFFA0000u);  // bottom
    EXPECT_EQ(f.Pixel(80, 140), 0xFFFA0000u);   // left
    EXPECT_EQ(f.Pixel(180, 140), 0xFFFA0000u);  // right
    // The board's own colour shows through, so the circle is an outline and not a filled disc.
    EXPECT_EQ(f.Pixel(130, 140), 0xFFFAFAFAu);  // centre
}

TEST_F(ToolTest, ArrowTrianglesAndPixels) {
    CArrow arrow;
    arrow.SetStart(0, 0);
    arrow.SetEnd(100, 0);
    Gdiplus::Point head[3], shaft[3];
    arrow.Triangles(head, shaft);
    // The head reaches 20 px back from the tip and 14 px to each side. The shaft is a wedge that
    // starts as a point at the tail and is 7 px to each side at x 90, so it runs 10 px into the
    // head and leaves no gap. The corner order is compared too.
    const int expectHead[3][2] = {{80, -14}, {100, 0}, {80, 14}};
    const int expectShaft[3][2] = {{0, 0}, {90, -7}, {90, 7}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(head[i].X, expectHead[i][0]);
        EXPECT_EQ(head[i].Y, expectHead[i][1]);
        EXPECT_EQ(shaft[i].X, expectShaft[i][0]);
        EXPECT_EQ(shaft[i].Y, expectShaft[i][1]);
    }
    OpenBoard();
    doc_->SetTool(7);
    Send({{kDown, 100, 100}, {kUp, 200, 100}});
    auto f = Rendered();
    EXPECT_EQ(f.Pixel(186, 100), 0xFFFA0000u);  // head
    // Only the head can colour this pixel. The head's base is at x 180, so at x 184 it still spans
    // 14 × 16 / 20 = 11.2 px to each side, while the shaft spans about 6.5, less than the 8 px
    // needed.
    EXPECT_EQ(f.Pixel(184, 108), 0xFFFA0000u);
    EXPECT_EQ(f.Pixel(150, 100), 0xFFFA0000u);  // shaft
    EXPECT_EQ(f.Pixel(150, 110), 0xFFFAFAFAu);
    EXPECT_EQ(f.Pixel(205, 100), 0xFFFAFAFAu);
}

TEST_F(ToolTest, PenDrawsFourPixelsOfRed) {
    OpenBoard();
    doc_->SetTool(1);
    Send({{kDown, 50, 100}, {kMove, 100, 100}, {kUp, 150, 100}});
    auto f = Rendered();
    int full = 0, touched = 0;
    // Walks one column across the horizontal stroke. Smoothed edges make the count depend on how
    // the 4 px fall on the pixel grid: four full rows, or three full rows with a partly covered
    // one on each side, hence 3 to 4 full and at most 5 touched.
    for (int y = 90; y < 110; ++y) {
        const uint32_t p = f.Pixel(100, y);
        if (p == 0xFFFA0000u) ++full;
        if (p != 0xFFFAFAFAu) ++touched;
    }
    EXPECT_GE(full, 3);
    EXPECT_LE(full, 4);
    EXPECT_LE(touched, 5);
    EXPECT_EQ(f.Pixel(100, 100), 0xFFFA0000u);
}

TEST_F(ToolTest, MarkerBlendsAtAlpha60) {
    OpenBoard();
    doc_->SetTool(2);
    Send({{kDown, 50, 100}, {kMove, 100, 100}, {kUp, 150, 100}});
    auto f = Rendered();
    // This is the point where the two segments meet. The stroke must be blended once as a whole:
    // green and blue become 250 × (1 − 60/255) ≈ 191, whereas blending the joint twice would give
    // about 146. Red stays at 250 because pen and board agree there.
    const uint32_t p = f.Pixel(100, 100);
    const double a = 60.0 / 255.0;
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 250, 1);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 250 * (1 - a), 2);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 250 * (1 - a), 2);
    // 20 px across.
    int marked = 0;
    for (int y = 80; y < 120; ++y) marked += f.Pixel(100, y) != 0xFFFAFAFAu;
    EXPECT_GE(marked, 20);
    EXPECT_LE(marked, 21);
}

TEST_F(ToolTest, LaserDotHidesCursorAndLeavesNothing) {
    OpenPlainDoc();
    doc_->SetTool(3);
    // Only the press is sent, since the dot exists just while the button is down. The display
    // count works like ShowCursor's: below 0 the cursor is hidden.
    Send({{kDown, 200, 200}});
    EXPECT_EQ(win::CursorDisplayCount(), -1);
    EXPECT_FALSE(win::CursorVisible());
    auto f = Rendered();
    EXPECT_EQ(f.Pixel(200, 200), 0xFFFA0000u);
    // The dot covers 12 px to either side of the pointer, and by 16 px the white page is back.
    EXPECT_EQ(f.Pixel(188, 200), 0xFFFA0000u);
    EXPECT_EQ(f.Pixel(212, 200), 0xFFFA0000u);
    EXPECT_EQ(f.Pixel(184, 200), 0xFFFFFFFFu);
    EXPECT_EQ(f.Pixel(216, 200), 0xFFFFFFFFu);
    Send({{kMove, 300, 300}, {kUp, 300, 300}});
    EXPECT_EQ(win::CursorDisplayCount(), 0);
    EXPECT_EQ(doc_->CurrentPage()->ShapeCount(), 0u);
    doc_->Writer().Flush();
    EXPECT_FALSE(fs::exists(savePath_));
}

TEST_F(ToolTest, PageChangeOrCloseDuringALaserPressBringsTheCursorBack) {
    OpenPlainDoc();
    doc_->SetTool(3);
    Send({{kDown, 200, 200}});
    // Kept because CurrentPage() gives another page after Goto(1); the page that was left must not
    // have gained a shape.
    CPage* first = doc_->CurrentPage();
    doc_->Goto(1);
    EXPECT_EQ(win::CursorDisplayCount(), 0);
    EXPECT_EQ(first->ShapeCount(), 0u);
    Send({{kUp, 200, 200}});  // the release after the page change is ignored
    // A second restore would raise the count to 1, and the next hide would then no longer hide the
    // cursor.
    EXPECT_EQ(win::CursorDisplayCount(), 0);

    doc_->SetTool(3);
    Send({{kDown, 100, 100}});
    EXPECT_EQ(win::CursorDisplayCount(), -1);
    doc_->Close();
    EXPECT_EQ(win::CursorDisplayCount(), 0);
    doc_->Writer().Flush();
    EXPECT_FALSE(fs::exists(savePath_));
}

TEST_F(ToolTest, TextIsDrawnAt20PixelsWithTheWhiteboardFont) {
    OpenBoard();
    doc_->SetTool(1);
    doc_->AddText(100, 100, "中");  // only with tool 6
    EXPECT_EQ(doc_->CurrentPage()->ShapeCount(), 0u);
    doc_->SetTool(6);
    doc_->AddText(100, 100, "中");
    ASSERT_EQ(doc_->CurrentPage()->ShapeCount(), 1u);
    {
        std::lock_guard<std::mutex> lock(doc_->CurrentPage()->Mutex());
        auto* text = dynamic_cast<CText*>(doc_->CurrentPage()->Shapes()[0].get());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->FontSize(), 20);
        EXPECT_EQ(text->Text(), L"中");
    }
    // No Render() is called here, so the frame has to come from AddText() itself.
    auto f = frames_.Last();
    int red = 0, stray = 0;
    for (int y = 80; y < 140; ++y)
        for (int x = 80; x < 140; ++x) {
            const uint32_t p = f.Pixel(x, y);
            if (p == 0xFFFAFAFAu) continue;
            // The glyph must stay within 21 × 27 px from the given point, which is thus the text's
            // top left corner. Partly covered edge pixels count as well, and the scan begins 20 px
            // further left and up to catch strays.
            const bool inside = x >= 100 && x < 121 && y >= 100 && y < 127;
            (inside ? red : stray)++;
        }
    EXPECT_GT(red, 40);
    EXPECT_EQ(stray, 0);
}

TEST_F(ToolTest, StrokeKeepsItsPlaceOnThePictureWhenTheViewChanges) {
    const std::string pic = Picture("small.png", 360, 288, 0xFFFFFFFF);
    InitWith({MakeRecord("d", {pic})});
    OpenOk("d", false);  // view 720 × 576: twice the picture
    // Scale is picture pixels per view pixel, 360 / 720. The rectangle drawn from (200,200) to
    // (300,260) is therefore kept as (100,100) to (150,130).
    EXPECT_FLOAT_EQ(doc_->Scale(), 0.5f);
    doc_->SetTool(5);
    Send({{kDown, 200, 200}, {kUp, 300, 260}});
    auto before = Rendered();
    EXPECT_EQ(before.Pixel(100, 115), 0xFFFA0000u);  // left edge at picture x 100
    // Doubling the view halves the scale, but shapes are stored in picture pixels, so the frame
    // must stay identical byte for byte.
    doc_->SetViewSize(1440, 1152);
    auto after = Rendered();
    EXPECT_EQ(after.width, 360);
    EXPECT_EQ(after.bytes, before.bytes);
    // With offsets: a 1024 × 768 picture in 1280 × 720 (left 160, scale 1024/960).
    doc_->Close();
    const std::string wide = Picture("wide.png", 1024, 768, 0xFFFFFFFF);
    InitWith({});
    doc_->Uninit();
    InitWith({MakeRecord("w", {wide})});
    doc_->SetViewSize(1280, 720);
    OpenOk("w", false);
    doc_->SetTool(4);
    // The 160 px offset is taken off before scaling. 192 × 1.0667 = 204.8 becomes 204, which tells
    // truncation from rounding.
    Send({{kDown, 160 + 96, 96}, {kUp, 160 + 192, 192}});
    std::lock_guard<std::mutex> lock(doc_->CurrentPage()->Mutex());
    auto* circle = dynamic_cast<CCircle*>(doc_->CurrentPage()->Shapes()[0].get());
    ASSERT_NE(circle, nullptr);
    int x1, y1, x2, y2;
    circle->GetPoints(x1, y1, x2, y2);
    EXPECT_EQ(x1, 102);  // 96 × 1.0667 truncated
    EXPECT_EQ(y1, 102);
    EXPECT_EQ(x2, 204);
    EXPECT_EQ(y2, 204);
}

TEST_F(ToolTest, HistoryMovesShapesAndEverySaves) {
    OpenPlainDoc();
    CPage* page = doc_->CurrentPage();
    doc_->SetTool(5);
    // Runs one operation and answers whether it saved. The first flush lets earlier writes land
    // before the file is removed; a late one, such as from the Undo() calls made outside step,
    // would otherwise look like this operation's save.
    auto step = [&](const std::function<void()>& op) {
        doc_->Writer().Flush();
        fs::remove(savePath_);
        op();
        doc_->Writer().Flush();
        return fs::exists(savePath_);
    };
    EXPECT_TRUE(step([&] { Send({{kDown, 10, 10}, {kUp, 50, 50}}); }));
    EXPECT_TRUE(step([&] { Send({{kDown, 20, 20}, {kUp, 60, 60}}); }));
    EXPECT_TRUE(step([&] { doc_->Undo(); }));
    EXPECT_EQ(page->ShapeCount(), 1u);
    EXPECT_EQ(page->RedoCount(), 1u);
    EXPECT_TRUE(step([&] { doc_->Redo(); }));
    EXPECT_EQ(page->ShapeCount(), 2u);
    EXPECT_EQ(page->RedoCount(), 0u);
    doc_->Undo();
    EXPECT_TRUE(step([&] { Send({{kDown, 30, 30}, {kUp, 70, 70}}); }));  // commit ends the redo history
    EXPECT_EQ(page->RedoCount(), 0u);
    EXPECT_FALSE(page->Redo());
    doc_->Undo();
    doc_->SetTool(6);
    EXPECT_TRUE(step([&] { doc_->AddText(5, 5, "abc"); }));
    EXPECT_EQ(page->RedoCount(), 0u);
    EXPECT_EQ(page->ShapeCount(), 2u);
    // Leaves one shape and one undone shape, so that ClearPage() has both lists to empty.
    doc_->Undo();
    EXPECT_TRUE(step([&] { EXPECT_TRUE(doc_->ClearPage()); }));
    EXPECT_EQ(page->ShapeCount(), 0u);
    EXPECT_EQ(page->RedoCount(), 0u);
    EXPECT_FALSE(step([&] { doc_->Undo(); }));  // nothing to undo: no save
    doc_->Close();
    EXPECT_FALSE(doc_->ClearPage());
}

TEST_F(ToolTest, MouseDrawingRendersOnTheWorker) {
    OpenBoard();
    doc_->SetTool(1);
    // Drops the frames from opening the board, so that what is counted below comes from the
    // strokes.
    frames_.Clear();
    // No release yet: the unfinished stroke must already appear in the worker's frame. Only a
    // minimum of one frame is required, not one for each move.
    Send({{kDown, 10, 10}, {kMove, 20, 20}, {kMove, 30, 30}});
    RunWorker();
    EXPECT_GE(frames_.Count(), 1u);
    EXPECT_EQ(frames_.Last().Pixel(20, 20), 0xFFFA0000u);
    Send({{kUp, 30, 30}});
}

}  // namespace
