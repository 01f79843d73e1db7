// The room's toolbar and status bar as the room's controllers see them: the network and machine figures, the trial
// bar, the treasure box, hand raising and sign-in, presenting buttons, the live duration, group discussion and
// speech, the lecturer list and the buttons of the room's extras.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>

class SPswLiveUserInfo;

class IToolbarView {
public:
    virtual void SetNetworkLatency(int ms) = 0;
    virtual void SetUploadSpeed(int kbps) = 0;
    virtual void SetCpuUsage(int percent) = 0;
    virtual void ShowTrialBar(bool show) = 0;
    virtual void SetTrialInfo(int freeMinutes, int points) = 0;
    virtual void ShowGoldBox(bool show) = 0;
    virtual void SetGoldBoxImage(int boxType) = 0;
    virtual void SetGoldBoxCountdown(int seconds) = 0;
    virtual void SetRaiseHandState(bool enabled, bool raised) = 0;
    virtual void ShowRaiseHandRedDot(bool show, bool tip) = 0;
    virtual void ShowRaiseHandTip(const std::string& text, bool warning) = 0;
    virtual void ShowSignInTip(const std::string& text, bool warning) = 0;
    virtual void SetMicTipVisible(bool visible) = 0;
    virtual void OnRoomEntered() = 0;
    virtual void EnableStreamQualityButton(bool enable) = 0;
    virtual void SetStreamQualityParams(int offered, int inUse) = 0;
    virtual void SetShareScreenActive(bool active) = 0;
    virtual void SetShareMediaActive(bool active) = 0;
    virtual void EnableCoursewareButton(bool enable) = 0;
    virtual void UpdateDocPageButtons(int page, int presentedPage, int count) = 0;
    virtual void StartDurationTimer() = 0;
    virtual void OnGroupDiscussStatus(int status) = 0;
    virtual void SetDiscussTitle(int groups, int members) = 0;
    virtual void SetGroupSpeakingCount(int n) = 0;
    virtual void ShowSpeechButton(bool show) = 0;
    virtual void SetSpeechCount(int n) = 0;
    virtual void ShowGuestMiscBar(bool show) = 0;
    virtual void ShowVolumeControl(bool show) = 0;
    virtual void ShowAudioAnchorOnLive(bool show) = 0;
    virtual void SetLecturerState(const std::string& userId, int status) = 0;
    virtual void UpdateLecturerList(SPswLiveUserInfo* record, int action) = 0;
    virtual void ShowQueAnchorButton(bool show) = 0;
    virtual void SetLuckDrawCountdown(bool show, int64_t seconds) = 0;
    virtual void ShowLuckDrawButton(bool show) = 0;

protected:
    ~IToolbarView() = default;
};
