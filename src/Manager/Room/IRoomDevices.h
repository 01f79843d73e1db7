// The user's own devices and the network checks as windows and sibling features reach them: the device-list check,
// opening and closing camera, microphone, shares and accompaniment, the failure box that names a device, and the
// speed test whose results the pre-live preview reads.
//
// Threads: UI thread only; completions run there, each once.
#pragma once

#include <functional>
#include <string>

class IRoomDevices {
public:
    // (code, text): code 0 is success.
    using ResultCallback = std::function<void(int, const std::string&)>;

    // Open flags: 0x40 microphone (without it nothing opens), 0x01 camera shown, 0x100 camera hidden (only without
    // 0x01). Close flags: 0x04 share, 0x10 media file, 0x20 accompaniment (and then not the web-file flow), 0x40
    // microphone.
    // Answers 0, -2 (no microphone list) or -1 (no camera list); `what` 1 also checks the cameras.
    virtual void CheckDevicesList(int what, ResultCallback done) = 0;
    // Opens camera, then microphone, then starts the camera push; answers 0, 21 (camera), 84 (microphone), 50 (push),
    // or (50, "not open device") at once without 0x40.
    virtual void OpenDevices(int flags, ResultCallback done) = 0;
    // Closes what the flags name side by side; answers the first failing code (or 0) once all answered.
    virtual void CloseDevices(int flags, ResultCallback done) = 0;
    // Shows `text` in a one-button box from a posted task, then calls `followUp` with (0, ""); an empty text shows
    // no box but still calls it (posted too).
    virtual void ShowFailureBox(const std::wstring& text, ResultCallback followUp) = 0;
    // The failure box's text of an open of the own devices (21 camera, 84 microphone, 50 push, else a general one).
    virtual const wchar_t* DeviceFailureText(int code) const = 0;
    // Whether an open of the own devices waits for its microphone.
    virtual bool IsOpeningDevices() const = 0;

    // Stops the running speed test, if any.
    virtual void StopSpeedTest() = 0;
    virtual bool IsSpeedTesting() const = 0;
    // The preview's device flags: test running, preview flag, tested, good network.
    virtual unsigned PreviewFlags() const = 0;
    // The preview's network answer: 1 (switch networks) keeps asking after a poor result, 0 stops asking.
    virtual std::function<void(int)> PreviewNetworkChoice() = 0;
    // A left room's network results forgotten: not tested, not good, the preview asking again.
    virtual void ResetNetworkChecks() = 0;

protected:
    ~IRoomDevices() = default;
};
