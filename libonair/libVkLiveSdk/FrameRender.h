// Takes a decoded frame of a played stream to the client: draws it into the stream's window through the player
// library's renderer, or converts it to the format the client asked for and hands it to the data callback.
//
// Threads: the decoding threads of the core library and the player library; the handle's lock serialises
// drawing and window changes of one stream. The data callback runs on the calling thread without that lock.
#pragma once

#include <string>

#include "libVkLiveSdk/tRenderHandle.h"
#include "player/PlayerTypes.h"

namespace NS_VelkanliveSdk {

class FrameRender {
public:
    // A frame of the player library (CDN pulls).
    static void renderPlayFrame(const std::string& userId, const std::string& streamName, const tRenderHandle& handle,
                                const playersdk::Bitmap* bitmap);
    // A frame of the core library (pulls through a room).
    static void renderCoreFrame(const std::string& userId, const std::string& streamName, const tRenderHandle& handle,
                                VideoFrame* frame);
    // Converts to the requested format where it can and calls the data callback; a frame whose conversion fails is
    // dropped.
    static void deliverFrame(const std::string& userId, const std::string& streamName, VideoFrame* frame,
                             const tRenderHandle& handle);
    // The VideoFrame format of a renderer format; 0 for none.
    static int videoFormatOf(int rendererFormat);
};

}  // namespace NS_VelkanliveSdk
