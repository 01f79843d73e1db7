// Help-video player: SDK player from the adapter's factory, playback into a window, status notices as messages.
#include "UI/Small/HelpVideoPlayer.h"

#include <string>

#include "libVkLiveSdk/IVKLivePlayer.h"
#include "vk_sdk/AvSdkByVK.h"
#include "win/Message.h"
#include "win/WindowState.h"

HelpVideoPlayer::HelpVideoPlayer() {
    if (NS_VelkanliveSdk::AvSdkByVK* sdk = NS_VelkanliveSdk::GetAvSdkByVK()) player_ = sdk->CreateMediaPlayer();
}

HelpVideoPlayer::~HelpVideoPlayer() {
    if (!player_) return;
    player_->setStatusCallback(nullptr, nullptr);
    player_->stop();
    if (NS_VelkanliveSdk::AvSdkByVK* sdk = NS_VelkanliveSdk::GetAvSdkByVK()) sdk->DestroyMediaPlayer(player_);
    player_ = nullptr;
}

void HelpVideoPlayer::InstallHooks() {
    if (player_) player_->setStatusCallback(&HelpVideoPlayer::OnStatus, this);
}

bool HelpVideoPlayer::Play(const std::string& location, win::HWND window) {
    Stop();
    if (location.empty() || !player_) return false;
    window_.store(window);
    return player_->play(location.c_str(), window);
}

void HelpVideoPlayer::Stop() {
    if (player_) player_->stop();
}

void HelpVideoPlayer::OnStatus(int code, const char*, void* userData) {
    auto* self = static_cast<HelpVideoPlayer*>(userData);
    if (!self) return;
    // The player's "playing" notice is the first hook, its "finished" notice the second; others are not used.
    if (code == kStatusPlaying) self->Post(kMsgPlaying);
    if (code == kStatusFinished) self->Post(kMsgFinished);
}

void HelpVideoPlayer::Post(win::UINT msg) {
    win::HWND window = window_.load();
    if (!window || !win::IsWindow(window)) return;
    win::HWND owner = win::GetWindowOwner(window);
    if (!owner || !win::IsWindow(owner)) return;
    win::PostMessage(owner, msg, reinterpret_cast<win::WPARAM>(this), 0);
}
