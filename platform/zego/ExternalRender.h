// The LiveRoom SDK's external rendering: with the render type kVideoRenderTypeExternalI420 and a render callback,
// the SDK hands the I420 planes of the main channel's local preview (when its external preview is on and the
// preview runs) and of every played stream whose rendering is on, instead of drawing them.
//
// Threads: calls from any thread. The render callback runs on the SDK's render thread, in frame order per stream;
// never on the caller's thread. Planes are valid during the call; strides may be larger than the widths.
#pragma once

#include "zego/ZegoTypes.h"

namespace ZEGO {
namespace EXTERNAL_RENDER {

class IZegoVideoRenderCallback {
public:
    virtual ~IZegoVideoRenderCallback() = default;

    // planes and lengths: Y, U, V (three entries); strides: four entries, the fourth 0.
    virtual void OnVideoRenderCallback(unsigned char** /*planes*/, int* /*lengths*/, const char* /*streamId*/,
                                       int /*width*/, int /*height*/, int* /*strides*/, AV::PixelFormat /*format*/) {}
};

// Declared for receivers that derive from it; the stand-in never calls it.
class IZegoExternalRenderCallback2 {
public:
    virtual ~IZegoExternalRenderCallback2() = default;
};

void SetVideoRenderType(int type);
// null unregisters.
void SetVideoRenderCallback(IZegoVideoRenderCallback* callback);
// Rendering of a played stream (also before it plays). True when taken.
bool EnableVideoRender(bool enable, const char* streamId);
// Rendering of a channel's local preview.
bool EnableVideoPreview(bool enable, int channel);

}  // namespace EXTERNAL_RENDER
}  // namespace ZEGO
