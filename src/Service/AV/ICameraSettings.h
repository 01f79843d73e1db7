// The local camera's settings (flips, beauty, whitening, green screen, the before/after comparison) as the settings
// and preview windows use them; the audio/video service is the one implementation.
//
// Threads: UI thread. Each setter changes what the next camera frame gets (never a frame already in the filters),
// then posts the firing of OnSettingsChanged to the UI thread; getters answer the settings as they stand.
#pragma once

#include <string>

#include "Module/HandlerList.h"

class ICameraSettings {
public:
    virtual ~ICameraSettings() = default;

    virtual void SetVFlip(bool on) = 0;
    virtual void SetHFlip(bool on) = 0;
    // Levels above 0 switch the effect on; beauty, whitening and green screen share one filter.
    virtual void SetBeauty(int level) = 0;
    virtual void SetWhite(int level) = 0;
    // Below 1 ends the comparison; otherwise the percent of the width (at most 100) left of the line shows the
    // picture before beauty.
    virtual void SetMirrorDiff(int percent) = 0;
    virtual void ClearGreenScreen() = 0;
    // `file` is a UTF-8 path of the background picture; `flag` is handed to the filter with it.
    virtual void SetGreenScreen(std::string file, bool flag) = 0;
    // Whether the green screen is on, with its file; false and `file` untouched while no live filter runs.
    virtual bool GetGreenScreen(std::string& file) = 0;
    virtual bool GetVFlip() = 0;
    virtual bool GetHFlip() = 0;
    virtual int GetBeauty() = 0;
    virtual int GetWhite() = 0;
    virtual int GetMirrorDiff() = 0;

    // Fired on the UI thread after each change made through the setters.
    HandlerList<void()> OnSettingsChanged;
};
