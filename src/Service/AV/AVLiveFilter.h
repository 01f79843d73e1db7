// Beauty, whitening and green screen of the camera picture through the beauty-filter SDK (TILFilter), in place. The
// settings are kept here and handed to the SDK's instance, which the filter makes at its first frame and makes anew
// at every change of frame size and when the green screen goes off.
//
// Threads: the capture thread, and the settings under the filter-chain lock.
#pragma once

#include <memory>
#include <string>

#include "Service/AV/AVFilterBase.h"

class TILFilter;

class AVLiveFilter : public AVFilterBase {
public:
    static constexpr int kOrder = 3;

    AVLiveFilter();
    // Levels to 0, green screen off, the instance ended.
    ~AVLiveFilter() override;
    AVLiveFilter(const AVLiveFilter&) = delete;
    AVLiveFilter& operator=(const AVLiveFilter&) = delete;

    int GetOrder() const override { return kOrder; }
    // Re-creates the instance when the frame size changed, then filters the current frame in place (nothing while
    // there is no instance); the result is the current frame.
    NS_VelkanliveSdk::VideoFrame* Process(NS_VelkanliveSdk::VideoFrame* current,
                                          NS_VelkanliveSdk::VideoFrame* other) override;

    void SetBeauty(int level);
    void SetWhite(int level);
    void SetGreenScreen(const std::string& file, bool flag);
    // Green screen off, and a new instance.
    void ClearGreenScreen();
    // Whether any effect is on (beauty or whitening above 0, or the green screen).
    bool IsActive() const { return beauty_ > 0 || white_ > 0 || greenScreen_; }

    int Beauty() const { return beauty_; }
    int White() const { return white_; }
    bool GreenScreenOn() const { return greenScreen_; }
    const std::string& GreenScreenFile() const { return greenScreenFile_; }

    // The sharpness handed to the SDK with a beauty level.
    static int SharpnessFor(int level) { return level < 6 ? 2 : level - 3; }

private:
    struct Destroyer {
        void operator()(TILFilter* filter) const;
    };

    void ApplyBeauty();
    void ApplyWhite();
    void ApplyGreenScreen();
    void Recreate();

    std::unique_ptr<TILFilter, Destroyer> filter_;
    int beauty_ = 0;
    int white_ = 0;
    bool greenScreen_ = false;
    std::string greenScreenFile_;
    bool greenScreenFlag_ = false;
    int lastWidth_ = 0;
    int lastHeight_ = 0;
};
