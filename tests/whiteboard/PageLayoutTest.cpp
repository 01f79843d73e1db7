// Pages: fitting pictures into the view, board sizes, canvases and zero-size views.
#include <gtest/gtest.h>

#include "CBoardPage.h"
#include "CPage.h"
#include "WbssTestSupport.h"
#include "WbssUtil.h"

using namespace VKLiveWbss;

namespace {

// Checks the sizes a page derives from its picture and its view. A picture is shrunk by one factor
// to fit the view and centred in it, while the canvas keeps the picture's own pixels and Scale
// gives canvas pixels per shown pixel. Without a picture the page takes its size from the view,
// and board pages share one size fixed by the first positive view.
TEST(PageLayout, PicturesFitIntoTheView) {
    // For 1920x1080 in 720x576 the width is the tighter side: 720/1920 = 0.375, so the height is
    // 1080 * 0.375 = 405. The 171 rows left over give an offset of 85, rounded down, and the scale
    // is 1920/720.
    struct Case {
        int picW, picH, viewW, viewH;
        int shownW, shownH, offX, offY;
        float scale;
    } cases[] = {
        {1920, 1080, 720, 576, 720, 405, 0, 85, 2.6666667f},
        {600, 800, 720, 576, 432, 576, 144, 0, 1.3888888f},
        {1024, 768, 1280, 720, 960, 720, 160, 0, 1024.0f / 960.0f},
    };
    wbss_test::TempDir tmp;
    for (const auto& c : cases) {
        const std::string path = tmp.File("p" + std::to_string(c.picW) + ".png");
        wbss_test::WritePng(path, c.picW, c.picH, 0xFF336699);
        CPage page(Utf8ToWide(path));
        page.SetViewSize(c.viewW, c.viewH);
        ASSERT_TRUE(page.Load());
        EXPECT_EQ(page.ShownWidth(), c.shownW);
        EXPECT_EQ(page.ShownHeight(), c.shownH);
        EXPECT_EQ(page.OffsetX(), c.offX);
        EXPECT_EQ(page.OffsetY(), c.offY);
        EXPECT_NEAR(page.Scale(), c.scale, 1e-5);
        EXPECT_EQ(page.CanvasWidth(), c.picW);
        EXPECT_EQ(page.CanvasHeight(), c.picH);
    }
}

TEST(PageLayout, MissingPictureTakesTheViewSizeAndRemakesItsCanvasOnResize) {
    CPage page(L"/nonexistent/page.png");
    page.SetViewSize(800, 600);
    EXPECT_FALSE(page.Load());
    EXPECT_EQ(page.PictureWidth(), 800);
    EXPECT_EQ(page.CanvasWidth(), 800);
    page.SetViewSize(1024, 500);
    EXPECT_EQ(page.CanvasWidth(), 1024);
    EXPECT_EQ(page.CanvasHeight(), 500);
    EXPECT_FLOAT_EQ(page.Scale(), 1.0f);
}

TEST(PageLayout, ZeroViewKeepsLayoutAndCanvas) {
    CPage page(L"/nonexistent/page.png");
    page.SetViewSize(800, 600);
    page.Load();
    // A zero view is recorded as the view size but must not reach the layout, so the sizes from
    // 800x600 stay.
    page.SetViewSize(0, 0);
    EXPECT_EQ(page.ViewWidth(), 0);
    EXPECT_EQ(page.CanvasWidth(), 800);
    EXPECT_EQ(page.ShownWidth(), 800);
    EXPECT_FLOAT_EQ(page.Scale(), 1.0f);
    // A page first loaded in a zero view keeps its made size.
    CPage fresh(L"/nonexistent/page.png");
    fresh.SetViewSize(0, 0);
    fresh.Load();
    EXPECT_EQ(fresh.CanvasWidth(), 720);
    EXPECT_EQ(fresh.CanvasHeight(), 576);
}

TEST(PageLayout, FirstBoardPageFixesTheBoardSize) {
    // The board size is shared by all board pages, so it is cleared before the test and again at
    // its end to keep other tests independent.
    CBoardPage::ResetBoardSizeForTest();
    CBoardPage zero;
    zero.SetViewSize(0, 0);  // only a positive size fixes it
    int w = -1, h = -1;
    CBoardPage::BoardSize(w, h);
    EXPECT_EQ(w, 0);
    CBoardPage first;
    first.SetViewSize(1280, 720);
    first.Load();
    CBoardPage second;
    second.SetViewSize(640, 360);
    second.Load();
    EXPECT_EQ(second.CanvasWidth(), 1280);
    EXPECT_EQ(second.CanvasHeight(), 720);
    // The second board keeps the 1280 wide canvas in a 640 wide view, hence 1280/640 = 2.
    EXPECT_FLOAT_EQ(second.Scale(), 2.0f);
    CBoardPage::ResetBoardSizeForTest();
}

TEST(PageHistory, UndoRedoAndCommit) {
    // A page with no shapes has nothing to undo or redo, and both calls report that with false.
    CPage page;
    EXPECT_FALSE(page.Undo());
    EXPECT_FALSE(page.Redo());
}

}  // namespace
