// The help window's media player: plays one location into a native window through the SDK's media player and
// turns two of the player's status notices into messages posted to the owner of that window, with the player as
// wParam: "playing" (status 6) posts WM_USER + 1, "finished" (status 9) posts WM_USER + 3. Takes the SDK player
// from the SDK adapter's factory and gives it back when destroyed.
//
// Threads: made, used and destroyed on the UI thread; the status notices arrive on the SDK player's thread and
// only post (the window handle they read is atomic).
#pragma once

#include <atomic>

#include "win/Window.h"

namespace NS_VelkanliveSdk {
class IVKLivePlayer;
}

class HelpVideoPlayer {
public:
    static constexpr win::UINT kMsgPlaying = win::WM_USER + 1;
    static constexpr win::UINT kMsgFinished = win::WM_USER + 3;
    static constexpr int kStatusPlaying = 6;
    static constexpr int kStatusFinished = 9;

    HelpVideoPlayer();
    ~HelpVideoPlayer();
    HelpVideoPlayer(const HelpVideoPlayer&) = delete;
    HelpVideoPlayer& operator=(const HelpVideoPlayer&) = delete;

    // Installs the two notice hooks on the SDK player.
    void InstallHooks();
    // Stops any playback, then plays `location` into `window` and remembers the window. An empty location or no
    // SDK player plays nothing and answers false.
    bool Play(const std::string& location, win::HWND window);
    void Stop();

    win::HWND Window() const { return window_.load(); }
    int Volume() const { return volume_; }
    bool HasPlayer() const { return player_ != nullptr; }

private:
    static void OnStatus(int code, const char* text, void* userData);
    void Post(win::UINT msg);

    std::atomic<win::HWND> window_{nullptr};
    int volume_ = 50;
    NS_VelkanliveSdk::IVKLivePlayer* player_ = nullptr;  // owned by the adapter's factory until given back
};
