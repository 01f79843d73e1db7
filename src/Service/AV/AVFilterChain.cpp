// The camera filter chain: its settings and its run over one frame.
#include "Service/AV/AVFilterChain.h"

#include <algorithm>
#include <cstring>

using NS_VelkanliveSdk::VideoFrame;

AVFilterChain::AVFilterChain() = default;
AVFilterChain::~AVFilterChain() = default;

void AVFilterChain::Process(VideoFrame* frame) {
    // Checked before the lock is taken, so a malformed frame never waits for the chain. Passing
    // also guarantees a positive size and enough bytes for the whole picture, which the steps
    // below rely on.
    if (!AcceptFrame(frame, malformedLog_, "CameraPreTreatmentCallback")) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (m_filterChain.empty()) return;
    auto next = m_filterChain.begin();
    // Looking at the first two places is enough because Add keeps the chain sorted. For vflip_,
    // hflip_, live_ the turn replaces two steps and the loop starts at live_; with only one flip
    // on, that filter runs in the loop as usual.
    if (m_filterChain.size() >= 2 && m_filterChain[0] == &vflip_ && m_filterChain[1] == &hflip_) {
        // Both flips (always the first two) are half a turn: made in place, in one pass.
        TurnHalfInPlace(frame, &turnRow_);
        next += 2;
        if (next == m_filterChain.end()) return;
    }
    // The scratch frame is written under the lock: another camera's capture thread may run the chain at once. Every
    // filter writes the picture of the frame it hands on before anything reads it: only the bytes past the picture
    // are copied.
    AVI420Layout layout;
    // The result needs no test: it is false only for a width or height below 1, which AcceptFrame
    // has ruled out.
    I420LayoutOf(frame->width, frame->height, &layout);
    scratch_.CopyFrom(*frame, static_cast<size_t>(layout.total));
    VideoFrame* scratch = scratch_.Get();
    VideoFrame* current = frame;
    for (; next != m_filterChain.end(); ++next) {
        // The two frames swap roles whenever a filter returns the one it was given as other. Two
        // such filters go frame to scratch to frame and need no copy at the end; one or three
        // leave the picture in scratch. A filter that works in place changes nothing here.
        VideoFrame* other = current == frame ? scratch : frame;
        current = (*next)->Process(current, other);
    }
    if (current != frame) {
        // The smaller size bounds the copy, so it neither reads past the scratch data nor writes
        // past the camera's buffer.
        std::memcpy(frame->data, current->data, static_cast<size_t>(std::min(current->size, frame->size)));
    }
}

bool AVFilterChain::Contains(const AVFilterBase* filter) const {
    return std::find(m_filterChain.begin(), m_filterChain.end(), filter) != m_filterChain.end();
}

// Callers hold the lock. A filter already present is left alone, and the stable sort keeps filters
// of equal order in the sequence in which they were added.
void AVFilterChain::Add(AVFilterBase* filter) {
    if (Contains(filter)) return;
    m_filterChain.push_back(filter);
    std::stable_sort(m_filterChain.begin(), m_filterChain.end(),
                     [](const AVFilterBase* a, const AVFilterBase* b) { return a->GetOrder() < b->GetOrder(); });
}

void AVFilterChain::Remove(const AVFilterBase* filter) {
    m_filterChain.erase(std::remove(m_filterChain.begin(), m_filterChain.end(), filter), m_filterChain.end());
}

// Beauty, white and the green screen share one filter, so a single setting going to 0 must not
// remove it by itself. Each setter changes live_ first and then lets IsActive decide.
void AVFilterChain::AddOrRemoveLive() {
    if (live_.IsActive()) {
        Add(&live_);
    } else {
        Remove(&live_);
    }
}

void AVFilterChain::SetVFlip(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (on) {
        Add(&vflip_);
    } else {
        Remove(&vflip_);
    }
}

void AVFilterChain::SetHFlip(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (on) {
        Add(&hflip_);
    } else {
        Remove(&hflip_);
    }
}

void AVFilterChain::SetBeauty(int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.SetBeauty(level);
    AddOrRemoveLive();
}

void AVFilterChain::SetWhite(int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.SetWhite(level);
    AddOrRemoveLive();
}

// copy_ and mirrorDiff_ enter and leave together, so testing for one is enough. From an empty
// chain, 30 adds both, a following 50 changes only the percentage, and 0 removes both.
void AVFilterChain::SetMirrorDiff(int percent) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (percent < 1) {
        Remove(&copy_);
        Remove(&mirrorDiff_);
        return;
    }
    mirrorDiff_.SetPercent(percent);
    if (Contains(&mirrorDiff_)) return;
    Add(&copy_);
    Add(&mirrorDiff_);
}

void AVFilterChain::ClearGreenScreen() {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.ClearGreenScreen();
    AddOrRemoveLive();
}

// Clearing, setting and updating the chain happen under one lock, so no frame is filtered between
// the old green screen and the new one.
void AVFilterChain::SetGreenScreen(const std::string& file, bool flag) {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.ClearGreenScreen();
    live_.SetGreenScreen(file, flag);
    AddOrRemoveLive();
}

// Without live_ in the chain, file keeps the caller's value. Otherwise it is written even when the
// answer is false.
bool AVFilterChain::GetGreenScreen(std::string& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Contains(&live_)) return false;
    file = live_.GreenScreenFile();
    return live_.GreenScreenOn();
}

// Being in the chain is itself the setting; no separate flag has to be kept in step.
bool AVFilterChain::GetVFlip() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Contains(&vflip_);
}

bool AVFilterChain::GetHFlip() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Contains(&hflip_);
}

// Answers 0 while the filter is out of the chain, whatever level it still stores. GetWhite and
// GetMirrorDiff follow the same rule.
int AVFilterChain::GetBeauty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Contains(&live_) ? live_.Beauty() : 0;
}

int AVFilterChain::GetWhite() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Contains(&live_) ? live_.White() : 0;
}

int AVFilterChain::GetMirrorDiff() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Contains(&mirrorDiff_) ? mirrorDiff_.Percent() : 0;
}
