// "gifplayertimes": plays an animated skin a set number of times, then hides itself, leaves the timeline, raises
// EventGifPlayFinished and releases a skin it created (the live room's gift effects and count-down).
// UI thread only: timeline steps arrive through the host window's message loop.
#pragma once

#include <string>

#include "toolkit/SGifPlayer.h"

class GifPlayerTimes : public toolkit::SGifPlayer {
    TK_CLASS_NAME(GifPlayerTimes, toolkit::SGifPlayer, "gifplayertimes")
public:
    GifPlayerTimes();

    toolkit::HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnNextFrame() override;
    void OnShowWindow(bool show, unsigned status) override;

    // Plays `file` (a picture resource) through the built-in skin pool's skin `skinName`, made as "gif" or "apng"
    // when the pool has none. False for empty arguments, a skin that cannot be made or a file without frames; the
    // control then stays hidden.
    bool PlayFile(const std::wstring& file, const std::wstring& skinName, bool gif);
    bool PlayAPNG(const std::wstring& file, const std::wstring& skinName) { return PlayFile(file, skinName, false); }
    // After the last play: forgets the skin and removes it from the pool when this control created it.
    void ReleaseSkin();

    int GetTimes() const { return times_; }
    int GetPlayed() const { return played_; }
    bool IsPlayingFile() const { return playingFile_; }
    bool IsCreatedSkin() const { return createdSkin_; }
    const std::wstring& GetSkinName() const { return skinName_; }

private:
    int times_ = 1;
    int played_ = 0;
    bool playingFile_ = false;
    bool createdSkin_ = false;
    std::wstring skinName_;
};
