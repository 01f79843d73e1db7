// The main window's part over its big view: paid effects, the placement of the effects and of the small views, the
// two lanes of lottery-winner announcements, the red-packet animation and the reward card after a questionnaire or
// an exam. The main window owns it and hands it its controls; it keeps the part's own timers and queues.
//
// Threads: UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "UI/View/BroadcastData.h"
#include "UI/View/IEffectsView.h"

class MainWnd;
namespace toolkit {
class SWindow;
}

class MainWndEffects : public IEffectsView {
public:
    explicit MainWndEffects(MainWnd& wnd) : wnd_(wnd) {}
    MainWndEffects(const MainWndEffects&) = delete;
    MainWndEffects& operator=(const MainWndEffects&) = delete;
    ~MainWndEffects() = default;

    void PlayEffect(const std::string& code) override;
    bool IsEffectPlaying() const override;
    void HideEffects() override;
    void EnqueueBroadcast(const BroadcastData& data) override;
    void ClearRoomExtras() override;
    void PlayRedPacketAnimation() override;
    void ShowQueRewardPacket(const std::string& queId, int64_t amount) override;
    void ShowExamRewardPacket(const std::string& examId, int64_t amount, float score) override;

    // Places the effect images over the big view again 200 ms from now.
    void PlaceEffects();
    void CentreSmallViews();
    // Kills the part's pending timers (the window is being destroyed).
    void KillTimers();
    // A score as the reward text shows it: one decimal, then the shortest form ("85", "92.1").
    static std::string ScoreText(float score);
    size_t LaneLength(int lane) const { return lane == 1 ? lane1_.size() : lane2_.size(); }
    size_t AnnouncementCount() const { return announcements_.size(); }

private:
    void PlaceEffectsNow();
    void ShowLane(int lane);
    void OnLaneFinished(int lane);

    MainWnd& wnd_;
    uint64_t redPacketTimer_ = 0;
    std::vector<uint64_t> placeTimers_;  // effect placements asked for and not yet run
    // Announcement lanes: UI-thread state, changed only by enqueueing, a finished scroll and the clearing.
    std::deque<BroadcastData> lane1_;
    std::deque<BroadcastData> lane2_;
    bool laneReady_[3] = {true, true, true};
    std::vector<toolkit::SWindow*> announcements_;  // inside big_view; destroyed with ClearRoomExtras
};
