// The room's seats and big view as the room's controllers see them: the video views and their frames, the shared
// document or whiteboard on the big view and the media-share controls under it.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <vector>

class BitmapWnd;
struct VideoShowSeq;

class ISeatsView {
public:
    // The big view's canvas (whiteboard mode and page frames).
    virtual BitmapWnd* GetBigView() const = 0;
    virtual void ClearVideoViews() = 0;
    // View 1 is the big view, 2 to 4 the small slots; other numbers are ignored. `pixels` holds width x height
    // 32-bit pixels, top-down.
    virtual void DrawVideoFrame(int view, int width, int height, const uint8_t* pixels) = 0;
    virtual void ShowAnchorNotIn(bool show) = 0;
    virtual void UpdateVideoViews(const std::vector<VideoShowSeq>& seats) = 0;
    // Kind 0 a document (docShareType 0 push-stream demonstration, else picture sharing), 1 the whiteboard.
    virtual void SetShareWndless(bool share, int kind, int docShareType = 0) = 0;
    virtual void ShowShareOffButton(bool show) = 0;
    virtual void ShowMediaControls(bool on, bool audioOnly) = 0;
    virtual void SetPlayState(bool playing) = 0;
    virtual void SetMediaDuration(int seconds) = 0;
    virtual void SetMediaPlayPos(int seconds) = 0;
    virtual void SetMediaProgress(int seconds) = 0;
    virtual void EnableMediaSeek(bool enable) = 0;
    virtual void ResetToolScroll() = 0;

protected:
    ~ISeatsView() = default;
};
