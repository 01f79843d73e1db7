// The room's screen and media shares as the windows and the sibling features reach them: the desktop, a window or a
// region of the screen, a media file or address and its playback, a player program's sound, the microphone and
// speaker volumes, and the question before a new share replaces a running one.
//
// Threads: UI thread only; completions run there, each once when its operation ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class IRoomShares {
public:
    // (code, text): code 0 is success.
    using ResultCallback = std::function<void(int, const std::string&)>;

    virtual void ShareDesktop() = 0;
    virtual void ShareDesktopOff(ResultCallback done) = 0;
    virtual void ShareWnd() = 0;
    virtual void ShareWndOff(ResultCallback done) = 0;
    virtual void ShareRegion() = 0;
    virtual void ShareRegionOff(ResultCallback done) = 0;
    virtual void ShareOff(ResultCallback done) = 0;
    virtual void ShareMediaFile(const std::string& path) = 0;
    virtual void ShareMediaFileOff(ResultCallback done) = 0;
    // Command 0 play, 1 pause, 2 seek to `seconds`; false when the command was refused in the media share's state.
    virtual bool ShareMediaControl(int command, int64_t seconds) = 0;
    virtual void ShareMediaProcess(const std::string& exePath) = 0;
    virtual void ShareMediaProcessOff(ResultCallback done) = 0;
    // False stops the media position updates (while the user holds the slider's thumb).
    virtual void SetMediaProgressUpdate(bool update) = 0;
    // Asks before a share of kind `kind` (32 media file, 64 program) replaces another; code 0 means go on.
    virtual void ConfirmStopShare(int kind, ResultCallback done) = 0;
    virtual int GetMicVolume() = 0;
    virtual void SetMicVolume(int value, bool save) = 0;
    virtual int GetSpeakerVolume() = 0;
    virtual void SetSpeakerVolume(int value) = 0;
    // The audio/video service's share state (its bits name the running shares).
    virtual int GetShareState() = 0;
    // Whether a media-file share started, and whether its file is being pushed.
    virtual void SetMediaSharing(bool sharing) = 0;
    virtual bool IsMediaSharing() = 0;
    virtual void SetPushMedia(bool push) = 0;
    virtual bool IsPushMedia() = 0;
    // Closes the room's web-file flow, repeating a failed close (see RoomShares::kFlowCloseRetryDelayKey) while
    // `roomId` is the current room; `done` runs once: the platform's answer, the last failure at the limit, or (1, "")
    // when the room ended first.
    virtual void CloseWebFileFlowRetry(const std::string& roomId, ResultCallback done) = 0;
    // The one-button box and the warning toast of the share operations.
    virtual void ShowShareBox(const wchar_t* text) = 0;
    virtual void ToastReply(const std::string& text) = 0;

protected:
    ~IRoomShares() = default;
};
