// "motionImageWnd": a picture that moves out and back along a precomputed linear or cubic curve on window timer 1
// (the treasure box that bobs up and down), optionally pausing between cycles and stopping after a number of them.
// The timer runs only while the control can be seen: hidden (itself or a parent), the motion rests where it is and
// goes on from there when it is shown again, so a hidden box costs no wake-ups.
// UI thread only: timer messages arrive through the host window's message loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/IRenderTarget.h"
#include "toolkit/SWindow.h"

namespace toolkit {

class MotionImageWnd : public SWindow {
    TK_CLASS_NAME(MotionImageWnd, SWindow, "motionImageWnd")
public:
    static constexpr int kTimerId = 1;
    static constexpr int kPeriodMs = 20;

    ~MotionImageWnd() override;

    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnInitFinished(const pugi::xml_node& node) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnTimer(char id) override;
    void OnShowWindow(bool show, unsigned status) override;
    void OnDestroy() override;

    // Loads a picture resource; an empty name answers true and changes nothing.
    bool SetImage(const std::wstring& resName);
    // Builds the offset tables and starts the motion (timer 1 while the control can be seen); false when the duration
    // is shorter than one period.
    bool Start();
    // Kills timer 1 and clears the tables, the frame index, the cycle count and the pause count-down.
    void Stop();

    const std::vector<int>& GetYTable() const { return yTable_; }
    const std::vector<int>& GetXTable() const { return xTable_; }
    int GetFrameIndex() const { return frame_; }
    int GetCycles() const { return cycles_; }
    int GetPauseCount() const { return pauseCount_; }
    const std::shared_ptr<IBitmap>& GetImage() const { return picture_; }
    // Where the picture is drawn now, in host coordinates.
    CPoint PicturePos() const;

private:
    void ClearMotion();
    // Sets timer 1 while the motion runs and the control can be seen, and kills it otherwise.
    void KeepTimer();

    std::shared_ptr<IBitmap> picture_;
    int distY_ = 4;
    int distX_ = 0;
    int duration_ = 400;
    int pause_ = 0;
    int pauseCount_ = 0;
    int times_ = 0;
    int cycles_ = 0;
    bool autoStart_ = true;
    bool running_ = false;  // started, and neither stopped nor through its times
    bool ticking_ = false;  // timer 1 is set
    int frame_ = 0;
    std::string curve_ = "Linear";
    std::string origin_ = "bottom";
    std::vector<int> yTable_;
    std::vector<int> xTable_;
};

}  // namespace toolkit
