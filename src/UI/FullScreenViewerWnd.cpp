// The full-screen viewer.
#include "UI/FullScreenViewerWnd.h"

#include <algorithm>

#include "Module/ModuleManager.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "UI/BitmapWnd.h"
#include "toolkit/LayoutPos.h"
#include "win/Display.h"
#include "win/InputState.h"

namespace {

constexpr char kLayout[] = "layout:full_screen_viewer";
constexpr char kAppNameText[] = "txt_app_name";
constexpr char kRoomIdText[] = "txt_room_id";
// The order fixes the view numbers: entry i becomes views_[i], which callers address as view i +
// 1, so reordering the names would send frames to other canvases.
constexpr const char* kViewNames[FullScreenViewerWnd::kViewCount] = {"video_view_big", "video_view_small1",
                                                                     "video_view_small2", "video_view_small3"};
constexpr char kNameSuffix[] = ":";
// The room id follows the application name on its line, this far after the name's text.
constexpr int kCaptionGap = 4;

}  // namespace

FullScreenViewerWnd::FullScreenViewerWnd() : RoomWnd(kLayout) {}

FullScreenViewerWnd* FullScreenViewerWnd::CreateWnd() {
    auto* wnd = new FullScreenViewerWnd();
    if (!wnd->Create(nullptr, 0, 0, 0, 0)) return nullptr;  // the final message deleted the object
    // Initialisation is sent by hand while the window still has zero size and before
    // SWP_SHOWWINDOW, so the controls are looked up and the views set up before anything appears
    // on screen.
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    wnd->SetWindowPos(win::HWND_TOPMOST, 0, 0, win::GetSystemMetrics(win::SM_CXSCREEN),
                      win::GetSystemMetrics(win::SM_CYSCREEN), win::SWP_SHOWWINDOW);
    return wnd;
}

bool FullScreenViewerWnd::OnInitDialog(win::HWND, win::LPARAM) {
    chatRoom_ = Get<IChatRoom>();
    appNameText_ = FindChildByName(kAppNameText);
    roomIdText_ = FindChildByName(kRoomIdText);
    // A control the layout lacks leaves a null entry, which is why each later use of views_ tests
    // the pointer first.
    for (int i = 0; i < kViewCount; ++i) views_[i] = FindCtl<BitmapWnd>(kViewNames[i]);
    for (int i = 1; i < kViewCount; ++i) {
        if (views_[i]) views_[i]->SetVisible(false, true);
    }
    // The big view keeps 4:3 with bars; the small views show a square cut to fill.
    if (views_[0]) views_[0]->Init(false, false, 4, 3);
    for (int i = 1; i < kViewCount; ++i) {
        if (views_[i]) views_[i]->Init(true, true, 1, 1);
    }
    IChatRoom::VideoSeqs* seats = chatRoom_ ? chatRoom_->GetVideoSeqs(false) : nullptr;
    // The second list is asked for only when the first is null or empty. If that gives nothing
    // either, an empty list goes to UpdateVideoViews, which leaves just the cleared big view
    // showing.
    if ((!seats || seats->empty()) && chatRoom_) seats = chatRoom_->GetVideoSeqs(true);
    UpdateVideoViews(seats ? *seats : IChatRoom::VideoSeqs());
    return false;
}

BitmapWnd* FullScreenViewerWnd::GetView(int view) const {
    // View numbers start at 1 and the array at 0: view 4 gives views_[3], while 0 and 5 give null.
    if (view < 1 || view > kViewCount) return nullptr;
    return views_[view - 1];
}

void FullScreenViewerWnd::DrawFrame(int view, int width, int height, const uint8_t* pixels) {
    BitmapWnd* canvas = GetView(view);
    if (!canvas || !pixels) return;
    // The source is resized only when the frame size changes, so a run of equally sized frames
    // goes straight to drawing.
    if (canvas->GetSrcWidth() != width || canvas->GetSrcHeight() != height) canvas->ResizeSrc(width, height);
    // A size the view refused leaves the old source size: the pixels are not of that size.
    if (canvas->GetSrcWidth() != width || canvas->GetSrcHeight() != height) return;
    canvas->DrawBits(pixels);
}

// The list is taken as the whole state, not a change to it: the small views are hidden first, so a
// seat that is absent from `seats` ends up hidden.
void FullScreenViewerWnd::UpdateVideoViews(const std::vector<VideoShowSeq>& seats) {
    if (views_[0]) views_[0]->Clear(kEmptyColour);
    for (int i = 1; i < kViewCount; ++i) {
        if (!views_[i]) continue;
        views_[i]->Clear(kEmptyColour);
        views_[i]->SetVisible(false, true);
    }
    for (const VideoShowSeq& seat : seats) {
        // Seat 3 gives n = 2, the canvas "video_view_small2". Seat 1 gives n = 0 and is skipped,
        // as the big view is not switched here.
        const int n = seat.index - 1;
        if (n < 1 || n > 3 || seat.hide || !views_[n]) continue;
        views_[n]->SetVisible(true, true);
    }
}

void FullScreenViewerWnd::SetAppInfo(const std::string& appName, const std::string& roomId) {
    if (appNameText_) appNameText_->SetWindowText(appName + kNameSuffix);
    if (roomIdText_) roomIdText_->SetWindowText(roomId);
    if (!appNameText_ || !roomIdText_) return;
    // The room id follows the name on the same line.
    toolkit::PosItem left;
    toolkit::PosItem nameLeft;
    if (!appNameText_->GetLayoutPos(0, &nameLeft) || !roomIdText_->GetLayoutPos(0, &left)) return;
    // Measured after SetWindowText above, so that the width belongs to the new name with its
    // colon.
    const toolkit::CSize name = appNameText_->GetDesiredSize(-1, -1);
    toolkit::PosItem nameWidth;
    if (appNameText_->GetLayoutPos(2, &nameWidth) && name.cx >= 0) {
        nameWidth.value = static_cast<float>(name.cx);
        appNameText_->SetLayoutPos(2, nameWidth);
    }
    // With the name at 10 and 80 wide, the room id starts at 10 + 80 + 4 = 94. A negative measured
    // width counts as 0, giving 14.
    left.value = nameLeft.value + static_cast<float>(std::max<int>(name.cx, 0) + kCaptionGap);
    roomIdText_->SetLayoutPos(0, left);
    roomIdText_->RequestRelayout();  // lays out the caption's parent again
}

void FullScreenViewerWnd::ClearViews() {
    for (BitmapWnd* view : views_) {
        if (view) view->Clear(kEmptyColour);
    }
}

bool FullScreenViewerWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                               win::LRESULT& result) {
    // Escape is taken before the base class sees it, and returning true marks it handled. After
    // Close() only the caller's `result` is written, no member of the window.
    if (msg == win::WM_KEYDOWN && wp == static_cast<win::WPARAM>(win::VK_ESCAPE)) {
        Close();
        result = 0;
        return true;
    }
    return RoomWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
