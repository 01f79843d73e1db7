// Beauty, whitening and green screen through the beauty-filter SDK.
#include "Service/AV/AVLiveFilter.h"

#include "beauty/TILFilter.h"

using NS_VelkanliveSdk::VideoFrame;

namespace {
constexpr int kBeautyStyle = 1;
constexpr int kFormatI420 = 1;
}  // namespace

// Runs whenever filter_ lets go of an instance, so the SDK ends it through destroyFilter instead
// of a plain delete.
void AVLiveFilter::Destroyer::operator()(TILFilter* filter) const { filter->destroyFilter(); }

AVLiveFilter::AVLiveFilter() = default;

AVLiveFilter::~AVLiveFilter() {
    beauty_ = 0;
    white_ = 0;
    greenScreen_ = false;
    filter_.reset();
}

void AVLiveFilter::SetBeauty(int level) {
    beauty_ = level;
    ApplyBeauty();
}

void AVLiveFilter::SetWhite(int level) {
    white_ = level;
    ApplyWhite();
}

void AVLiveFilter::SetGreenScreen(const std::string& file, bool flag) {
    // The settings are stored even while no instance exists; Recreate hands them over once there
    // is one.
    greenScreen_ = true;
    greenScreenFile_ = file;
    greenScreenFlag_ = flag;
    ApplyGreenScreen();
}

void AVLiveFilter::ClearGreenScreen() {
    greenScreen_ = false;
    greenScreenFlag_ = false;
    // Without an instance the cleared flag is enough, because the next Recreate then skips
    // ApplyGreenScreen.
    if (!filter_) return;
    filter_->setGreenScreenFile("", 0, false);
    Recreate();
}

VideoFrame* AVLiveFilter::Process(VideoFrame* current, VideoFrame*) {
    // The last size starts at 0 x 0, so the first frame with a real size also creates the
    // instance.
    if (current->width != lastWidth_ || current->height != lastHeight_) {
        lastWidth_ = current->width;
        lastHeight_ = current->height;
        Recreate();
    }
    if (filter_) filter_->processData(current->data, current->size, current->width, current->height, kFormatI420);
    return current;
}

void AVLiveFilter::ApplyBeauty() {
    if (!filter_) return;
    filter_->setBeauty(beauty_);
    // Sharpness follows the beauty level: level 5 gives 2, level 6 gives 3, level 9 gives 6.
    filter_->setSharpness(SharpnessFor(beauty_));
}

void AVLiveFilter::ApplyWhite() {
    if (filter_) filter_->setWhite(white_);
}

void AVLiveFilter::ApplyGreenScreen() {
    if (!filter_) return;
    filter_->setGreenScreenFile(greenScreenFile_.c_str(), static_cast<int>(greenScreenFile_.size()), greenScreenFlag_);
}

void AVLiveFilter::Recreate() {
    // Ends the old instance before asking for the next. With the line below alone, getInstance
    // would run first and destroyFilter after it.
    filter_.reset();
    filter_.reset(TILFilter::getInstance());
    if (!filter_) return;  // frames pass unchanged until a later re-create succeeds
    ApplyBeauty();
    ApplyWhite();
    if (greenScreen_) ApplyGreenScreen();
    filter_->setBeautyStyle(kBeautyStyle);
}
