// The moving picture control.
#include "UI/Controls/MotionImageWnd.h"

#include "UI/Controls/ControlAttr.h"
#include "base/TextConv.h"
#include "toolkit/ISkinObj.h"
#include "toolkit/SApplication.h"

namespace toolkit {

namespace {
// Moves a picture by looking up one offset per timer tick in precomputed tables. SetAttribute
// stores the settings, Start turns distance, duration and curve into tables, OnTimer advances the
// frame index both axes share, and OnPaint draws where PicturePos puts the picture. KeepTimer sets
// or kills the timer from running_ and the visibility, so a change to either has to be followed by
// a call to it.
const char kAttrDistanceY[] = "distance-y";
const char kAttrDistanceX[] = "distance-x";
const char kAttrDuration[] = "duration";
const char kAttrTimes[] = "times";
const char kAttrInternalTime[] = "internaltime";
const char kAttrCurveType[] = "curvetype";
const char kAttrOrigin[] = "originalposiiton";
const char kAttrAutoStart[] = "autostart";
const char kAttrSkin[] = "skin";
const char kCurveOutCubic[] = "OutCubic";

// Offsets f(0) .. f(n - 1) rising, then back down to f(0).
std::vector<int> BuildTable(int distance, int n, bool cubic) {
    std::vector<int> rise;
    for (int i = 0; i < n; ++i) {
        if (cubic) {
            // The cast comes first so that the cubes are computed in double; as int they would
            // overflow from n = 1291 on.
            const double i3 = static_cast<double>(i) * i * i, n3 = static_cast<double>(n) * n * n;
            rise.push_back(static_cast<int>(i3 * 1.0 / n3 * distance));
        } else {
            // With distance 4 and n = 20, i = 5 gives 1 and i = 19 gives 3.8, cut to 3, so the
            // rise stops just short of the full distance.
            rise.push_back(
                static_cast<int>(static_cast<float>(i) * 1.0f / static_cast<float>(n) * static_cast<float>(distance)));
        }
    }
    std::vector<int> table = rise;
    // The duration covers one direction only: 400 ms gives 20 rising entries and 40 in all, so a
    // full cycle takes 800 ms.
    table.insert(table.end(), rise.rbegin(), rise.rend());
    return table;
}

// An axis with distance 0 has an empty table and gets offset 0 here, which lets one index serve
// both axes.
int At(const std::vector<int>& table, int index) {
    return index >= 0 && index < static_cast<int>(table.size()) ? table[index] : 0;
}
}  // namespace

MotionImageWnd::~MotionImageWnd() {
    // The host's timers of this control end with its destruction; only the motion is cleared here.
    ClearMotion();
}

HRESULT MotionImageWnd::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    const std::string name = ctrlattr::Name(wname);
    if (name == kAttrSkin) {
        SApplication* app = SApplication::getSingletonPtr();
        std::shared_ptr<ISkinObj> skin = app ? app->GetSkin(ctrlattr::Value(wvalue)) : nullptr;
        IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
        if (!skin || !factory) return S_FALSE;
        const CSize size = skin->GetSkinSize();
        std::unique_ptr<IRenderTarget> rt = factory->CreateRenderTarget(size.cx, size.cy);
        if (!rt) return S_FALSE;
        // The skin is drawn once off-screen and only the snapshot is kept, so later paints do not
        // need the skin.
        skin->Draw(rt.get(), CRect(CPoint(0, 0), size), 0);
        picture_ = rt->Snapshot();
        return AfterAttribute(S_OK, loading);
    }
    if (name == kAttrDistanceY) {
        distY_ = ctrlattr::ReadInt(wvalue);
    } else if (name == kAttrDistanceX) {
        distX_ = ctrlattr::ReadInt(wvalue);
    } else if (name == kAttrDuration) {
        duration_ = ctrlattr::ReadInt(wvalue);
    } else if (name == kAttrTimes) {
        times_ = ctrlattr::ReadInt(wvalue);
    } else if (name == kAttrInternalTime) {
        pause_ = ctrlattr::ReadInt(wvalue);
    } else if (name == kAttrCurveType) {
        curve_ = base::WideToAnsi(ctrlattr::ReadString(wvalue));
    } else if (name == kAttrOrigin) {
        origin_ = base::WideToAnsi(ctrlattr::ReadString(wvalue));
    } else if (name == kAttrAutoStart) {
        autoStart_ = ctrlattr::ReadInt(wvalue) != 0;
    }
    // Stored above; the base's answer is the result.
    return SWindow::SetAttribute(wname, wvalue, loading);
}

void MotionImageWnd::OnInitFinished(const pugi::xml_node& node) {
    SWindow::OnInitFinished(node);
    if (autoStart_) Start();
}

bool MotionImageWnd::SetImage(const std::wstring& resName) {
    if (resName.empty()) return true;
    SApplication* app = SApplication::getSingletonPtr();
    std::shared_ptr<IBitmap> picture = app ? app->LoadImage(base::WideToUtf8(resName)) : nullptr;
    if (!picture) return false;
    picture_ = std::move(picture);
    Invalidate();
    return true;
}

bool MotionImageWnd::Start() {
    // Ensures at least one table step below. It stands before Stop, so a refused start leaves a
    // motion already running untouched.
    if (duration_ < kPeriodMs) return false;
    // Also empties the old tables; an axis whose distance is now 0 gets no new one and would
    // otherwise go on moving.
    Stop();
    const int n = duration_ / kPeriodMs;
    const bool cubic = curve_ == kCurveOutCubic;
    if (distY_ != 0) yTable_ = BuildTable(distY_, n, cubic);
    if (distX_ != 0) xTable_ = BuildTable(distX_, n, cubic);
    running_ = true;
    KeepTimer();
    return true;
}

void MotionImageWnd::KeepTimer() {
    if (running_ && IsVisible(true)) {
        if (!ticking_) ticking_ = SetTimer(kTimerId, kPeriodMs);
    } else if (ticking_) {
        KillTimer(kTimerId);
        ticking_ = false;
    }
}

void MotionImageWnd::OnShowWindow(bool show, unsigned status) {
    SWindow::OnShowWindow(show, status);
    KeepTimer();
}

void MotionImageWnd::ClearMotion() {
    yTable_.clear();
    xTable_.clear();
    frame_ = 0;
    cycles_ = 0;
    pauseCount_ = 0;
}

void MotionImageWnd::Stop() {
    // Cleared before KeepTimer, which then takes its kill branch.
    running_ = false;
    KeepTimer();
    ClearMotion();
}

void MotionImageWnd::OnDestroy() {
    Stop();
    SWindow::OnDestroy();
}

void MotionImageWnd::OnTimer(char id) {
    if (id != kTimerId) return SWindow::OnTimer(id);
    // The tick that ends a cycle sets the count to 20. With a pause of 100, the next five ticks
    // raise it to 120, which exceeds 100 and resets it to 0; the sixth moves the picture again.
    if (pause_ > 0 && pauseCount_ > 0) {
        pauseCount_ += kPeriodMs;
        if (pauseCount_ > pause_) pauseCount_ = 0;
    } else {
        frame_++;
    }
    if (frame_ >= static_cast<int>(yTable_.size()) && frame_ >= static_cast<int>(xTable_.size())) {
        frame_ = 0;
        cycles_++;
        // A times_ of 0 means no limit. The timer is stopped before the command fires, so a
        // handler that calls Start keeps its new motion.
        if (times_ > 0 && cycles_ >= times_) {
            running_ = false;
            KeepTimer();
            FireCommand();
        }
        // The pause count-down starts only when a pause is set.
        if (pause_ > 0) pauseCount_ += kPeriodMs;
    }
    Invalidate();
}

CPoint MotionImageWnd::PicturePos() const {
    if (!picture_) return {};
    const CRect rc = GetClientRect();
    const int pw = picture_->Width(), ph = picture_->Height();
    int x = (rc.Width() - pw) / 2 + rc.left;
    // The origin is searched for words, so one text can name a side for each axis; an axis without
    // a word is centred, and "right" and "bottom" win over their opposites.
    if (origin_.find("left") != std::string::npos) x = rc.left;
    if (origin_.find("right") != std::string::npos) x = rc.left + rc.Width() - pw;
    int y = (rc.Height() - ph) / 2 + rc.top;
    if (origin_.find("top") != std::string::npos) y = rc.top;
    if (origin_.find("bottom") != std::string::npos) y = rc.top + rc.Height() - ph;
    // Client y grows downwards, so subtracting makes a positive distance move the picture up,
    // while a positive x distance moves it right.
    return CPoint(x + At(xTable_, frame_), y - At(yTable_, frame_));
}

void MotionImageWnd::OnPaint(IRenderTarget* rt) {
    if (!picture_) return;
    const CPoint pt = PicturePos();
    rt->DrawBitmap(CRect(pt, picture_->Size()), picture_.get(), CRect(CPoint(0, 0), picture_->Size()));
}

}  // namespace toolkit
