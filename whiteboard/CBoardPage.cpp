// Board pages and the process-wide board size.
#include "CBoardPage.h"

#include "CShape.h"
#include "gdi/Gdiplus.h"

namespace VKLiveWbss {

namespace {
// Guards the two sizes below. SetViewSize takes it while holding the page's mutex_, so code that
// needs both must lock in that order to avoid a deadlock.
std::mutex g_boardMutex;
int g_boardWidth = 0;
int g_boardHeight = 0;
}  // namespace

CBoardPage::~CBoardPage() = default;

void CBoardPage::BoardSize(int& width, int& height) {
    std::lock_guard<std::mutex> lock(g_boardMutex);
    width = g_boardWidth;
    height = g_boardHeight;
}

void CBoardPage::ResetBoardSizeForTest() {
    std::lock_guard<std::mutex> lock(g_boardMutex);
    g_boardWidth = 0;
    g_boardHeight = 0;
}

void CBoardPage::SetViewSize(int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    viewWidth_ = width;
    viewHeight_ = height;
    if (width <= 0 || height <= 0) return;  // only a positive size fixes the board size
    {
        std::lock_guard<std::mutex> boardLock(g_boardMutex);
        // The first positive size wins for all pages: after 800x600, a later 1024x768 changes the
        // view size but the picture stays 800x600.
        if (g_boardWidth == 0 && g_boardHeight == 0) {
            g_boardWidth = width;
            g_boardHeight = height;
        }
        pictureWidth_ = g_boardWidth;
        pictureHeight_ = g_boardHeight;
    }
    // Runs with mutex_ held, so UpdateLayout must not lock it again.
    UpdateLayout();
}

bool CBoardPage::Load() {
    std::lock_guard<std::mutex> lock(mutex_);
    CreateCanvas();
    loaded_ = true;
    return true;
}

void CBoardPage::Render() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a canvas, which Load creates, there is nothing to draw on.
    if (!canvas_) return;
    Gdiplus::Graphics graphics(canvas_.get());
    graphics.Clear(Gdiplus::Color(kBackground));
    DrawShapes(graphics);
}

}  // namespace VKLiveWbss
