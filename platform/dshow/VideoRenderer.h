// The default video renderer (class CLSID_VideoRenderer): one input taking uncompressed VideoInfo video, and its video
// window. The window keeps its owner, style, placement and visibility and the last frame it received, and draws
// nothing of its own (there is no screen); tests read it through test::VideoWindows (dshow/TestDevices.h).
//
// Not provided: auto-show on Run, full-screen mode, messages to the owner, source and destination rectangles.
//
// Threads: as FilterBase; the window's calls from any thread; Receive on the upstream streaming thread.
#pragma once

#include <memory>

#include "dshow/FilterBase.h"
#include "dshow/IBasicVideo.h"
#include "dshow/IVideoWindow.h"
#include "dshow/MediaType.h"
#include "dshow/TestDevices.h"

namespace dshow {

class IMediaSample;
class SinkPin;

class VideoRenderer : public FilterBase, public IVideoWindow, public IBasicVideo {
public:
    VideoRenderer();
    ~VideoRenderer() override;

    // IUnknown of every face: the filter's.
    HRESULT QueryInterface(const IID& iid, void** out) override { return FilterBase::QueryInterface(iid, out); }
    ULONG AddRef() override { return FilterBase::AddRef(); }
    ULONG Release() override { return FilterBase::Release(); }

    // IVideoWindow
    HRESULT put_Owner(OAHWND owner) override;
    HRESULT get_Owner(OAHWND* owner) override;
    HRESULT put_WindowStyle(long style) override;
    HRESULT get_WindowStyle(long* style) override;
    HRESULT put_Visible(long visible) override;
    HRESULT get_Visible(long* visible) override;
    HRESULT SetWindowPosition(long left, long top, long width, long height) override;
    HRESULT GetWindowPosition(long* left, long* top, long* width, long* height) override;

    // IBasicVideo
    HRESULT GetVideoSize(long* width, long* height) override;

    struct Window;

protected:
    void* ExtraInterface(const IID& iid) override;

private:
    static bool Accepts(const AM_MEDIA_TYPE& type);
    void OnConnected(const MediaType& type);
    HRESULT OnSample(IMediaSample* sample);

    SinkPin* input_ = nullptr;
    const std::shared_ptr<Window> window_;
};

// Forgets the windows of the renderers made so far (test::ResetAll).
void ForgetVideoWindows();

}  // namespace dshow
