// The counted animation player.
#include "UI/Controls/GifPlayerTimes.h"

#include <memory>

#include "UI/Controls/ControlAttr.h"
#include "UI/Controls/EventGifPlayFinished.h"
#include "base/TextConv.h"
#include "toolkit/SApplication.h"
#include "toolkit/SSkinPool.h"

using namespace toolkit;

namespace {
// Counts passes through an animation's frames and ends the show after the set number. PlayFile
// puts a skin into the built-in pool and shows the control, and OnShowWindow resets the counters.
// OnNextFrame counts each arrival at the last frame; after the final one it hides the control,
// raises the event and calls ReleaseSkin.
const char kAttrTimes[] = "times";
const wchar_t kAttrName[] = L"name";
const wchar_t kAttrSrc[] = L"src";
const wchar_t kAttrSkin[] = L"skin";
const char kSkinGif[] = "gif";
const char kSkinApng[] = "apng";
}  // namespace

GifPlayerTimes::GifPlayerTimes() {
    GetEventSet()->addEvent(EventGifPlayFinished::EventID);
    // The control wraps by itself after counting a play.
    SetWrap(false);
}

HRESULT GifPlayerTimes::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    if (ctrlattr::Name(wname) == kAttrTimes) {
        times_ = ctrlattr::ReadDecimal(wvalue);
        return AfterAttribute(S_OK, loading);
    }
    return SGifPlayer::SetAttribute(wname, wvalue, loading);
}

void GifPlayerTimes::OnNextFrame() {
    if (!IsVisible(false)) return;
    SGifPlayer::OnNextFrame();
    const int count = GetFrameCount();
    if (count == 0 || GetCurFrame() != count - 1) return;
    played_++;
    // With times_ at 2, the first pass makes played_ 1 and rewinds, and the second makes it 2 and
    // finishes. Counting up from 0 does not meet a times_ of 0 or less, so the animation then
    // keeps repeating.
    if (played_ != times_) {
        // The last frame itself is not shown: the repaint asked for shows the first.
        SetCurFrame(0);
        return;
    }
    played_ = 0;
    SetCurFrame(0);
    SetVisible(false, true);
    UnregisterTimelineHandler(this);
    playing_ = false;
    EventGifPlayFinished evt(this);
    FireEvent(evt);
    // Comes after the event, so handlers can still read the skin name and flags of the play that
    // ended.
    ReleaseSkin();
}

void GifPlayerTimes::OnShowWindow(bool show, unsigned status) {
    // Every showing plays "times" times from the start.
    curFrame_ = 0;
    played_ = 0;
    SGifPlayer::OnShowWindow(show, status);
}

bool GifPlayerTimes::PlayFile(const std::wstring& file, const std::wstring& skinName, bool gif) {
    if (file.empty() || skinName.empty()) return false;
    SApplication* app = SApplication::getSingletonPtr();
    SSkinPool* pool = app ? app->GetBuiltinSkinPool() : nullptr;
    if (!pool) return false;
    const std::string name = base::WideToUtf8(skinName);
    std::shared_ptr<ISkinObj> skin = pool->GetSkin(name);
    bool created = false;
    if (!skin) {
        skin = app->CreateSkinByName(gif ? kSkinGif : kSkinApng);
        created = skin != nullptr;
    }
    if (!skin) return false;
    skin->SetAttribute(kAttrName, skinName, false);
    skin->SetAttribute(kAttrSrc, file, false);
    // A newly made skin without frames is dropped here, before it reaches the pool.
    if (skin->GetStates() <= 0) return false;
    // Set but not cleared here: a replay under the same name finds this control's own skin in the
    // pool, and it must still be removed at the end.
    if (created) createdSkin_ = true;
    pool->AddSkin(skin);
    if (!SUCCEEDED(SGifPlayer::SetAttribute(kAttrSkin, skinName, false))) return false;
    playingFile_ = true;
    skinName_ = skinName;
    SetVisible(true, true);
    return true;
}

void GifPlayerTimes::ReleaseSkin() {
    // A skin set by attribute leaves playingFile_ false and so stays for the next showing.
    if (!playingFile_) return;
    SetAniSkin(nullptr);
    playingFile_ = false;
    if (createdSkin_) {
        SApplication* app = SApplication::getSingletonPtr();
        if (SSkinPool* pool = app ? app->GetBuiltinSkinPool() : nullptr) pool->RemoveSkin(base::WideToUtf8(skinName_));
    }
    createdSkin_ = false;
    skinName_.clear();
}
