// The room's screen and media shares: each share announced to the platform as a web-file flow of the room before its
// capture or player opens, stopped again (the flow closed, repeated after a failure), the media share's playback,
// progress timer and status, a player program's sound as accompaniment, and the microphone and speaker volumes, with
// the microphone muted while a media file or the accompaniment plays.
//
// Threads: UI thread only (checked in debug builds).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/IRoomShares.h"
#include "UI/View/IRoomView.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class RoomShares final : public IRoomShares {
public:
    // A failed close of a share's web-file flow is repeated this long after the failure (ms), at most the limit's
    // times, and only while the room it closes is still the current room.
    static constexpr const char* kFlowCloseRetryDelayKey = "room.flowCloseRetryDelayMs";
    static constexpr int kDefaultFlowCloseRetryDelayMs = 1000;
    static constexpr const char* kFlowCloseRetryLimitKey = "room.flowCloseRetryLimit";
    static constexpr int kDefaultFlowCloseRetryLimit = 10;
    // Set: an "https" media address is played over "http" (for servers that need it); default: played as given.
    static constexpr const char* kPlayHttpsAsHttpKey = "media.playHttpsAsHttp";
    // What the media probe read from a file: code 0 when it could be read (the numbers are -1 otherwise), whether it
    // has no video, its video bitrate in kbit/s and its picture size.
    struct MediaProbeResult {
        int code = 1;
        std::string text;
        bool audioOnly = false;
        int bitrate = -1;
        int width = -1;
        int height = -1;
    };
    // Reads the description of the local media file `path` with the media library's player and hands it to `done`
    // before returning.
    static void ProbeMediaFile(const std::string& path, const std::function<void(const MediaProbeResult&)>& done);
    // The box text that refuses sharing a probed file above the limits (720p, 2000 kbit/s for video), or "".
    static std::wstring MediaLimitText(const MediaProbeResult& probe);

    explicit RoomShares(IRoomHost& host);
    RoomShares(const RoomShares&) = delete;
    RoomShares& operator=(const RoomShares&) = delete;

    // Kills the media share's progress timer (the controller's UnLoad).
    void UnLoad();

    // IRoomShares.
    void ShareDesktop() override;
    void ShareDesktopOff(ResultCallback done) override;
    void ShareWnd() override;
    void ShareWndOff(ResultCallback done) override;
    void ShareRegion() override;
    void ShareRegionOff(ResultCallback done) override;
    void ShareOff(ResultCallback done) override;
    void ShareMediaFile(const std::string& path) override;
    void ShareMediaFileOff(ResultCallback done) override;
    bool ShareMediaControl(int command, int64_t seconds) override;
    void ShareMediaProcess(const std::string& exePath) override;
    void ShareMediaProcessOff(ResultCallback done) override;
    void SetMediaProgressUpdate(bool update) override;
    void ConfirmStopShare(int kind, ResultCallback done) override;
    int GetMicVolume() override;
    void SetMicVolume(int value, bool save) override;
    int GetSpeakerVolume() override;
    void SetSpeakerVolume(int value) override;
    int GetShareState() override;
    void SetMediaSharing(bool sharing) override;
    bool IsMediaSharing() override;
    void SetPushMedia(bool push) override;
    bool IsPushMedia() override;
    void CloseWebFileFlowRetry(const std::string& roomId, ResultCallback done) override;
    void ShowShareBox(const wchar_t* text) override;
    void ToastReply(const std::string& text) override;

    // Whether the media position reaches the slider (false while the user holds its thumb).
    bool IsMediaProgressUpdate() const { return m_bMediaProgressUpdate; }
    // The media share or accompaniment ended, or the user's own play: the microphone gets its saved volume back
    // unless the user set one (the second form writes no log line).
    void RestoreMicVolume();
    void RestoreMicVolumeUnlogged();
    // The media share's 500 ms progress timer: position and slider of the main window.
    void StartMediaTimer();
    void StopMediaTimer();

    // Handlers bound by the controller: a share whose push broke (the first running share that matches is stopped
    // with its box), and the media share's playback status.
    void OnSharePushStopped();
    void OnMediaShareStatus(int status);

private:
    friend class LiveRoomManagerTestPeer;

    void CloseWebFileFlowAttempt(const std::string& roomId, ResultCallback done, int retries);
    // Announces the media flow and opens the file or address `path` as the media share.
    void StartMediaShare(const std::string& path, bool isAddress);
    // One tick of the media share's progress timer, for a file of `duration` seconds.
    void OnMediaProgressTick(uint64_t timerId, int64_t duration);
    void OnMediaTimerTick();
    // Tells the platform that a share started in the room (a failure is only logged).
    void ReportShare(const std::string& roomId, const std::string& roomName);
    // The common end of the three screen-share stops: the flow closes, then the capture.
    void StopScreenShare(ResultCallback done);
    // Closes the picker window of class W when it is open.
    template <class W>
    void ClosePicker();

    IRoomHost& host_;
    base::ThreadChecker thread_;
    bool m_bPushMedia = false;
    bool m_bMediaSharing = false;
    int m_mediaShareState = -1;
    uint64_t m_mediaProgressTimer = 0;
    bool m_bMediaProgressUpdate = false;
    int m_lastMicVol = 100;
    bool m_bControlByUI = false;
    base::WeakToken alive_;  // last: completions check it before touching the shares
};
