// The device settings window.
#include "UI/MainSettingWnd.h"

#include "Service/UserSession/GreenScreenInfo.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace {

constexpr char kLayout[] = "layout:settings";

}  // namespace

bool MainSettingWnd::closed_ = true;
bool MainSettingWnd::cameraReleased_ = true;

MainSettingWnd::MainSettingWnd() : RoomPopup(kLayout) {}

MainSettingWnd::~MainSettingWnd() = default;

MainSettingWnd* MainSettingWnd::CreateWnd(win::HWND owner) {
    auto* wnd = new MainSettingWnd();
    if (!wnd->CreateOwned(owner)) return nullptr;
    wnd->ShowWindow(win::SW_SHOWNORMAL);
    return wnd;
}

bool MainSettingWnd::IsCameraReleased() { return cameraReleased_; }

bool MainSettingWnd::OnInitDialog(win::HWND, win::LPARAM) { return true; }

bool MainSettingWnd::_HandleEvent(toolkit::EventArgs* evt) { return RoomPopup::_HandleEvent(evt); }

bool MainSettingWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                          win::LRESULT& result) {
    return RoomPopup::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void MainSettingWnd::Close() { RoomPopup::Close(); }

void MainSettingWnd::CloseWithCallback(Done done) {
    RoomPopup::Close();
    if (done) done(0, std::string());
}

void MainSettingWnd::DrawPreviewFrame(const NS_VelkanliveSdk::VideoFrame&) {}

void MainSettingWnd::OnCameraRemoved(const std::string&, int, bool) {}

void MainSettingWnd::OnMicRemoved(const std::string&, int, bool) {}
