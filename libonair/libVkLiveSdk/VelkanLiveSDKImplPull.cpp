// The pulled streams' client side of the core-library engine: the play-video and play-status callbacks, the window a
// stream draws into, the core library's frames and the media player's creation and release.
#include <new>

#include "libVkLiveSdk/FrameRender.h"
#include "libVkLiveSdk/IVKLivePlayer.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VKLivePlayer.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "util/OnairLog.h"

#define TXT_VIDEO_CB_MISSING "sdk:SetPlayVideoCallback sId:'%s' not exist cb is:%s"
#define TXT_VIDEO_CB "sdk:SetPlayVideoCallback sId:'%s' cb is:%s"
#define TXT_STATUS_CB "sdk:SetPlayVideoStatusCallback sId:'%s' cb is:%s"

namespace NS_VelkanliveSdk {

namespace {

// Log wording for a callback pointer; callers cast the function pointer to const void* first.
const char* NullText(const void* callback) { return callback != nullptr ? "NOT NULL" : "NULL"; }

}  // namespace

// The VideoFrame source kind of a back-end stream type.
int VelkanLiveSDKImpl::VideoKindOf(int streamType) {
    // Several types share a kind: 1001, 2001 and 5001 all give 1, while 7001 gives 5. An unlisted
    // type gives 0. onPlayFrame stamps the result on the handle of the frame it draws.
    switch (streamType) {
        case 1001:
        case 2001:
        case 5001:
            return 1;
        case 3001:
            return 2;
        case 6001:
            return 3;
        case 4001:
            return 4;
        case 7001:
            return 5;
        default:
            return 0;
    }
}

// The stream's record must already exist, otherwise this returns false and nothing is kept. A null
// callback is accepted and replaces the earlier one.
bool VelkanLiveSDKImpl::SetPlayVideoCallback(const char* streamId, int format, PlayVideoCallback callback,
                                             void* userData) {
    const std::string name = streamId != nullptr ? streamId : "";
    std::shared_ptr<PushStreamInfo> info = m_liveRequest ? m_liveRequest->streamInfoGet(name, false) : nullptr;
    const void* cb = reinterpret_cast<const void*>(callback);
    if (!info) {
        ONAIR_LOGE(TXT_VIDEO_CB_MISSING, name.c_str(), NullText(cb));
        return false;
    }
    ONAIR_LOGI(TXT_VIDEO_CB, name.c_str(), NullText(cb));
    // Read, change and write back: the handle also carries the window and the renderer, which a
    // freshly built handle would lose.
    tRenderHandle handle = info->getRenderHandle();
    handle.format = format;
    handle.dataCallback = callback;
    handle.userData = userData;
    info->setRenderHandle(handle);
    return true;
}

// Stores the callback and its user data together on the record; PlayerStatusFn fetches the pair
// when the player reports a status that has a client value.
bool VelkanLiveSDKImpl::SetPlayVideoStatusCallback(const char* streamId, PlayVideoStatusCallback callback,
                                                   void* userData) {
    const std::string name = streamId != nullptr ? streamId : "";
    std::shared_ptr<PushStreamInfo> info = m_liveRequest ? m_liveRequest->streamInfoGet(name, false) : nullptr;
    const void* cb = reinterpret_cast<const void*>(callback);
    if (!info) {
        ONAIR_LOGE(TXT_STATUS_CB, name.c_str(), NullText(cb));
        return false;
    }
    ONAIR_LOGI(TXT_STATUS_CB, name.c_str(), NullText(cb));
    info->setStatusCallback(callback, userData);
    return true;
}

bool VelkanLiveSDKImpl::SetPullStreamRender(const char* streamId, WindowHandle window) {
    if (streamId == nullptr || !m_liveRequest) return false;
    std::shared_ptr<PushStreamInfo> info = m_liveRequest->streamInfoGet(streamId, false);
    if (!info) return false;
    // A window already used by another stream is refused; setting a stream's own window again
    // passes, since the names match. Window 0 skips the check, so several streams may be without a
    // window.
    if (window != 0) {
        std::shared_ptr<PushStreamInfo> user = m_liveRequest->streamInfoGetByWindow(window);
        if (user && user->sn != info->sn) return false;
    }
    // The copies share the renderer: the grey frame and the release happen once; the window goes back to the record.
    tRenderHandle handle = info->getRenderHandle();
    handle.setWindow(window);
    info->setRenderHandle(handle);
    return true;
}

// A failed allocation gives null instead of throwing bad_alloc.
IVKLivePlayer* VelkanLiveSDKImpl::CreateMediaPlayer() { return new (std::nothrow) VKLivePlayer(); }

// Takes a pointer from CreateMediaPlayer, so that new and delete meet in the same library. Null is
// harmless.
void VelkanLiveSDKImpl::DestroyMediaPlayer(IVKLivePlayer* player) { delete player; }

}  // namespace NS_VelkanliveSdk
