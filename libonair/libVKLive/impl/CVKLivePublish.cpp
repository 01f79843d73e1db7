// The room engine's publishing on the vendor road: pausing and resuming the sound or the picture of a pushing stream.
#include <string>

#include "libVKLive/impl/CVKLive.h"
#include "util/OnairLog.h"

namespace VKLIVE_COMMON {
namespace {

constexpr int kErrNotPushing = -3001;
constexpr int kWhatSound = 1;
constexpr int kWhatPicture = 2;
constexpr int kVendorSound = 1;
constexpr int kVendorPicture = 4;

const char* Text(const char* text) { return text != nullptr ? text : ""; }

// The vendor's kind of what the caller pauses: 1 the sound, 4 the picture, else 0.
int VendorKind(int what) {
    if (what == kWhatSound) return kVendorSound;
    if (what == kWhatPicture) return kVendorPicture;
    return 0;
}

}  // namespace

int CVKLive::pauseOrResumePublish(bool pause, const char* streamId, int what) {
    const VKLIVE_INTER::CInternalStore::StreamPtr stream = m_pStore->findStream(Text(streamId), true);
    if (!isPushingStream(stream)) {
        ONAIR_LOGE("sdk:stopPushStream not start push stream. sId:'%s'", Text(streamId));
        return kErrNotPushing;
    }
    const std::string vendorId = stream->streamName();
    if (pause) {
        m_pMergeApi->pausePublish(vendorId.c_str(), VendorKind(what));
    } else {
        m_pMergeApi->resumePublish(vendorId.c_str(), VendorKind(what));
    }
    return 0;
}

int CVKLive::pausePublish(const char* streamId, int what) { return pauseOrResumePublish(true, streamId, what); }

int CVKLive::resumePublish(const char* streamId, int what) { return pauseOrResumePublish(false, streamId, what); }

}  // namespace VKLIVE_COMMON
