// The main window's part over its big view: paid effects, the placement of the effects and of the small views, the
// two lanes of lottery-winner announcements, the red-packet animation and the reward card after a questionnaire or
// an exam.
#include "UI/MainWndEffects.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "Manager/IWndManager.h"
#include "Service/Timer/ITimer.h"
#include "UI/Controls/GifPlayerTimes.h"
#include "UI/Controls/SScrollText2.h"
#include "UI/ExamMainWnd.h"
#include "UI/MainWnd.h"
#include "UI/PopupTip.h"
#include "UI/QueMainWnd.h"
#include "UI/RecvRedPacketWnd.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/SGifPlayer.h"

namespace {

// Drives what appears over the big view, through the main window's controls, timer service and
// window registry. One table of effects serves playing, hiding, the playing test and placement, so
// these stay in step with each other. Winners wait in two lanes, and the front entry of a lane is
// the one on screen until its control reports completion, which pops it and starts the next.
// Placement and the red-packet animation finish in timer callbacks that use this object, so
// KillTimers has to run before the object goes away.
const char kNoMemory[] = "可用内存不足，加载特效资源失败";
const char kQueReward[] = "已完成问卷，获得红包奖励";
const char kExamReward[] = "考试分数：%s分，获得红包奖励！";
// Filled in the order lane, top offset, winner, prize. Both names land inside quoted attributes,
// so they have to pass through Escape first.
const char kAnnouncement[] =
    "<scrolltext2 font=\"size:14\" inset=\"10, 3, 10, 3\" skin=\"skin_scrolltext2\" line=\"%d\" movetop=\"%d\" "
    "text2=\"%s\" text4=\"%s\" ></scrolltext2>";
constexpr int kToastMs = 1500;
constexpr int kPlaceDelayMs = 200;
constexpr int kRedPacketMs = 3000;

// One row ties the code given to PlayEffect to the control that plays it and to the image and skin
// handed to that control.
struct EffectRow {
    const char* code;
    const char* control;
    const char* image;
    const char* skin;
};
constexpr EffectRow kEffects[] = {
    {"1001", "effect_light", "imgx:effect_lightx5", "skin_effect_lightx5"},
    {"1002", "effect_ring", "imgx:effect_ringx6", "skin_effect_ringx6"},
    {"1003", "effect_congratulation", "imgx:effect_congratulationx3", "skin_effect_congratulationx3"},
    {"1004", "effect_heart", "imgx:effect_heartx3", "skin_effect_heartx3"},
    {"1005", "effect_hand", "imgx:effect_handx3", "skin_effect_handx3"},
};

// Markup attribute text: the characters that would end or open markup are written as entities.
std::string Escape(const std::wstring& text) {
    // Works byte by byte on UTF-8. The bytes of a multi-byte character are all above 0x7F, so none
    // is mistaken for one of the four ASCII characters and Chinese names pass unchanged.
    std::string out;
    for (char c : base::WideToUtf8(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The size an image of nominal w x h takes to cover a view of aspect `aspect` (single precision throughout).
toolkit::CSize Cover(const toolkit::CRect& view, float w, float h) {
    // One side equals the view's and the other is at least as long, cut to whole pixels. For a 960
    // x 540 image, a 1000 x 400 view gives 1000 x 562 and an 800 x 600 view gives 1066 x 600. The
    // view's height must not be zero.
    const float width = static_cast<float>(view.Width());
    const float height = static_cast<float>(view.Height());
    const float aspect = width / height;
    const float r = w / h;
    if (aspect > r) return {static_cast<int>(width), static_cast<int>(width / r)};
    return {static_cast<int>(height * r), static_cast<int>(height)};
}

}  // namespace

// ---- Effects ----

void MainWndEffects::PlayEffect(const std::string& code) {
    // A code that is not in the table ends the loop without playing or reporting anything.
    for (const EffectRow& row : kEffects) {
        if (code != row.code) continue;
        auto* control = dynamic_cast<GifPlayerTimes*>(wnd_.Ctl(row.control));
        if (!control || !control->PlayAPNG(base::Utf8ToWide(row.image), base::Utf8ToWide(row.skin)))
            PopupTip::Show(std::string(kNoMemory), PopupTip::kWarning, kToastMs, wnd_.GetHwnd());
        return;
    }
}

// Visibility stands for playing: one shown effect control is enough, and a missing control does
// not count.
bool MainWndEffects::IsEffectPlaying() const {
    for (const EffectRow& row : kEffects) {
        if (toolkit::SWindow* w = wnd_.Ctl(row.control); w && w->IsVisible()) return true;
    }
    return false;
}

void MainWndEffects::HideEffects() {
    for (const EffectRow& row : kEffects) wnd_.Show(row.control, false);
}

void MainWndEffects::PlaceEffects() {
    if (!wnd_.timer_) return;
    // Each resize asks for one more placement; those still pending are killed with the window.
    placeTimers_.push_back(wnd_.timer_->SetOnceTimer(kPlaceDelayMs, [this](uint64_t id) {
        placeTimers_.erase(std::remove(placeTimers_.begin(), placeTimers_.end(), id), placeTimers_.end());
        PlaceEffectsNow();
    }));
}

void MainWndEffects::PlaceEffectsNow() {
    toolkit::SWindow* big = wnd_.Ctl("big_view");
    if (!big) return;
    const toolkit::CRect view = big->GetWindowRect();
    // An empty view has no aspect to cover, and a zero height would be a divisor in Cover.
    if (view.Width() <= 0 || view.Height() <= 0) return;
    for (const EffectRow& row : kEffects) {
        toolkit::SWindow* control = wnd_.Ctl(row.control);
        if (!control) continue;
        // The light image is 2:1 and the others are 16:9, so each is scaled from its own nominal
        // size.
        const bool light = std::string(row.control) == "effect_light";
        const toolkit::CSize size = light ? Cover(view, 720.0f, 360.0f) : Cover(view, 960.0f, 540.0f);
        control->SetAttributeUtf8("pos", base::StrFormat("|0,0,@%d,@%d", size.cx, size.cy));
    }
    big->RequestRelayout();
}

void MainWndEffects::CentreSmallViews() {
    // Slot 5 gives the size for the whole row, even when it is hidden itself; without it nothing
    // is placed.
    toolkit::SWindow* first = wnd_.slots_[5];
    if (!first) return;
    int count = 0;
    for (int slot = 5; slot <= 7; ++slot) count += wnd_.slots_[slot] && wnd_.slots_[slot]->IsVisible();
    const toolkit::CRect rc = first->GetWindowRect();
    const int width = rc.Width();
    const int height = rc.Height();
    // The visible views form a row that is symmetric about offset zero. Three views of width 200
    // start at -300, -100 and 100, and two start at -200 and 0, so a hidden slot leaves no gap.
    int x = -width * count / 2;
    for (int slot = 5; slot <= 7; ++slot) {
        toolkit::SWindow* container = wnd_.slots_[slot];
        if (!container || !container->IsVisible()) continue;
        container->SetAttributeUtf8("pos", base::StrFormat("|%d,17,@%d,@%d", x, width, height));
        x += width;
    }
    if (toolkit::SWindow* list = wnd_.Ctl("small_view_list")) list->RequestRelayout();
}

// ---- Announcements ----

void MainWndEffects::EnqueueBroadcast(const BroadcastData& data) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(wnd_.thread_);
    BroadcastData copy;
    copy.winnerName = data.winnerName;
    copy.prizeName = data.prizeName;
    // The shorter lane takes the entry and a tie goes to lane 1, so three winners arriving
    // together go to lanes 1, 2 and 1. The entry on screen still counts, hence a size of 1 after
    // the push means the lane was idle and has to be started here.
    if (lane2_.size() < lane1_.size()) {
        lane2_.push_back(std::move(copy));
        if (lane2_.size() == 1) ShowLane(2);
        return;
    }
    lane1_.push_back(std::move(copy));
    if (lane1_.size() == 1) ShowLane(1);
}

void MainWndEffects::ShowLane(int lane) {
    std::deque<BroadcastData>& queue = lane == 1 ? lane1_ : lane2_;
    if (queue.empty() || !laneReady_[lane]) return;
    toolkit::SWindow* big = wnd_.Ctl("big_view");
    if (!big) return;
    const BroadcastData& front = queue.front();
    // Lane 1 gets a top offset of 190 and lane 2 one of 220.
    const std::string markup = base::StrFormat(kAnnouncement, lane, lane * 30 + 160, Escape(front.winnerName).c_str(),
                                               Escape(front.prizeName).c_str());
    // The new control is taken to be the last child, so the count must have grown; otherwise an
    // older child would be picked up.
    const size_t before = big->GetChildrenCount();
    if (!big->CreateChildren(markup) || big->GetChildrenCount() == before) return;
    auto* scroll = dynamic_cast<SScrollText2*>(big->GetChild(big->GetChildrenCount() - 1));
    if (!scroll) return;
    // The lane is marked busy only once a scroll control exists whose completion can free it
    // again.
    laneReady_[lane] = false;
    announcements_.push_back(scroll);
    // The lane moves on from the control's own completion, never inside this step.
    scroll->LineFreed += [this, lane](int) { OnLaneFinished(lane); };
}

void MainWndEffects::OnLaneFinished(int lane) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(wnd_.thread_);
    std::deque<BroadcastData>& queue = lane == 1 ? lane1_ : lane2_;
    // The queue may have been cleared while the control was scrolling; then there is no entry to
    // pop.
    if (!queue.empty()) {
        queue.pop_front();
        laneReady_[lane] = true;
    }
    ShowLane(lane);
}

void MainWndEffects::ClearRoomExtras() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(wnd_.thread_);
    // The queues are emptied before the controls are destroyed, so a completion arriving meanwhile
    // finds nothing to show next.
    lane1_.clear();
    lane2_.clear();
    toolkit::SWindow* big = wnd_.Ctl("big_view");
    for (toolkit::SWindow* control : announcements_) {
        if (big) big->DestroyChild(control);
    }
    announcements_.clear();
    laneReady_[1] = laneReady_[2] = true;
}

void MainWndEffects::KillTimers() {
    if (wnd_.timer_) {
        wnd_.timer_->KillTimer(redPacketTimer_);
        for (uint64_t id : placeTimers_) wnd_.timer_->KillTimer(id);
    }
    redPacketTimer_ = 0;
    placeTimers_.clear();
}

// ---- Red packet and reward card ----

void MainWndEffects::PlayRedPacketAnimation() {
    // A pending timer means the animation is still on screen, and a second request does not
    // restart it.
    if (redPacketTimer_) return;
    auto* ani = dynamic_cast<toolkit::SGifPlayer*>(wnd_.Ctl("ani_red_packet"));
    if (!ani) return;
    ani->SetCurFrame(0);
    ani->SetVisible(true, true);
    if (!wnd_.timer_) return;
    redPacketTimer_ = wnd_.timer_->SetOnceTimer(kRedPacketMs, [this](uint64_t) {
        redPacketTimer_ = 0;
        // A hidden player stops playing.
        wnd_.Show("ani_red_packet", false);
    });
}

std::string MainWndEffects::ScoreText(float score) {
    char rounded[64];
    // Rounding happens in the text, and the stream's default format then drops a trailing zero:
    // 85.04 becomes "85.0" and then "85". Even the largest float needs about 40 characters here,
    // well within the buffer.
    std::snprintf(rounded, sizeof(rounded), "%.1f", score);
    std::ostringstream out;
    out << std::stod(rounded);
    return out.str();
}

void MainWndEffects::ShowQueRewardPacket(const std::string& queId, int64_t amount) {
    // The finished questionnaire and any earlier reward card are closed first, so the new card
    // opens on its own.
    if (wnd_.registry_) {
        if (WndGroup* group = wnd_.registry_->FindGroup(IWndManager::KeyOf<QueMainWnd>())) {
            if (IWnd* wnd = group->Find(queId)) wnd->Close();
        }
        if (const WndEntry* entry = wnd_.registry_->FindWnd(IWndManager::KeyOf<RecvRedPacketWnd>()))
            entry->wnd->Close();
    }
    if (RecvRedPacketWnd* card = RecvRedPacketWnd::Open(wnd_.registry_, wnd_.GetLiveRoomMaster()))
        card->Show(amount, kQueReward);
}

void MainWndEffects::ShowExamRewardPacket(const std::string& examId, int64_t amount, float score) {
    // Same order as for a questionnaire, but the exam window is looked up by exam id and the text
    // carries the score.
    if (wnd_.registry_) {
        if (WndGroup* group = wnd_.registry_->FindGroup(IWndManager::KeyOf<ExamMainWnd>())) {
            if (IWnd* wnd = group->Find(examId)) wnd->Close();
        }
        if (const WndEntry* entry = wnd_.registry_->FindWnd(IWndManager::KeyOf<RecvRedPacketWnd>()))
            entry->wnd->Close();
    }
    if (RecvRedPacketWnd* card = RecvRedPacketWnd::Open(wnd_.registry_, wnd_.GetLiveRoomMaster()))
        card->Show(amount, base::StrFormat(kExamReward, ScoreText(score).c_str()));
}
