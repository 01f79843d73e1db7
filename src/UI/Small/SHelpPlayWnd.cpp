// Help-video window: playback of the default video, the video window kept in place, close and give-back steps.
#include "UI/Small/SHelpPlayWnd.h"

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/UserSession/IUserSession.h"
#include "toolkit/Events.h"
#include "toolkit/SRealWnd.h"
#include "win/WindowState.h"

namespace {

constexpr char kLayout[] = "layout:url_player";
constexpr char kVideo[] = "vlcwnd";
constexpr char kUrlClass[] = "cwnd_url";
constexpr char kBtnClose[] = "btn_close";
constexpr int kVideoInset = 25;
constexpr int kVideoWidth = 360;
constexpr int kVideoHeight = 640;

}  // namespace

SHelpPlayWnd::SHelpPlayWnd() : WndBase(kLayout) {}

SHelpPlayWnd* SHelpPlayWnd::CreateWnd() { return new SHelpPlayWnd(); }

SHelpPlayWnd* SHelpPlayWnd::Open(IWndManager* registry, win::HWND owner) {
    SHelpPlayWnd* wnd = IWndManager::GetOrCreate<SHelpPlayWnd>(registry);
    if (!wnd || wnd->IsWindow()) return wnd;
    // Kept for CloseHelp, which makes this window active again.
    wnd->owner_ = owner;
    if (!wnd->Create(owner, win::WS_CHILD, 0, 0, 0, 0, 0)) return nullptr;
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    wnd->ShowWindow(win::SW_SHOWNORMAL);
    // Centred after WM_INITDIALOG, when the video element and player are set up: the WM_MOVE this
    // causes lets PlaceVideo bring the video window along.
    wnd->CenterWindow();
    return wnd;
}

toolkit::SRealWnd* SHelpPlayWnd::VideoElement() { return FindChildByName2<toolkit::SRealWnd>(kVideo); }

bool SHelpPlayWnd::OnInitDialog(win::HWND, win::LPARAM) {
    toolkit::SRealWnd* video = VideoElement();
    player_ = std::make_unique<HelpVideoPlayer>();
    player_->InstallHooks();
    IUserSession* session = Get<IUserSession>();
    // Without a session the address is empty; Play then answers false and the window opens with no
    // video running.
    const std::string url = session ? session->GetDefaultVideoUrl() : std::string();
    if (video) player_->Play(url, video->GetRealHwnd());
    return true;
}

// The native video window is placed in screen coordinates, so it has to be moved again on each
// WM_MOVE. With the client area's corner at (400, 200) it goes to (425, 225), always 360 x 640.
// Moves that arrive while the element or its native window is missing are ignored.
void SHelpPlayWnd::PlaceVideo() {
    toolkit::SRealWnd* video = VideoElement();
    if (!video || video->GetWndClass() != kUrlClass || !video->GetRealHwnd()) return;
    toolkit::CPoint origin(0, 0);
    ClientToScreen(&origin);
    win::SetWindowPos(video->GetRealHwnd(), nullptr, origin.x + kVideoInset, origin.y + kVideoInset, kVideoWidth,
                      kVideoHeight, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

// The native video window is destroyed at once, this window only when the posted WM_CLOSE is
// handled. The player lasts until WM_DESTROY.
void SHelpPlayWnd::CloseHelp() {
    if (toolkit::SRealWnd* video = VideoElement()) {
        if (win::HWND real = video->GetRealHwnd(); real && win::IsWindow(real)) win::DestroyWindow(real);
    }
    // Posted: the clicked button is still on the stack of this event.
    PostMessage(win::WM_CLOSE, 0, 0);
    // The owner may have been destroyed while the video was open, so the stored handle is checked
    // first.
    if (owner_ && win::IsWindow(owner_)) win::SetActiveWindow(owner_);
}

bool SHelpPlayWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD && evt->nameFrom == kBtnClose) {
        CloseHelp();
        return true;
    }
    return WndBase::_HandleEvent(evt);
}

bool SHelpPlayWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                        win::LRESULT& result) {
    switch (msg) {
        // Nothing to do when playback starts, but the message is claimed so that the base does not
        // see this private number.
        case HelpVideoPlayer::kMsgPlaying:
            result = 0;
            return true;
        case HelpVideoPlayer::kMsgFinished:
            // player_ is null before WM_INITDIALOG and again after WM_DESTROY. Stopping keeps the
            // player object, which is released only on destruction.
            if (player_) player_->Stop();
            result = 0;
            return true;
        case win::WM_MOVE:
            PlaceVideo();
            break;
        case win::WM_DESTROY:
            // Stops playback and gives the SDK player back to the adapter's factory.
            player_.reset();
            break;
        default:
            break;
    }
    return WndBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
