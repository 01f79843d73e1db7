// The ZEGO::EXTERNAL_RENDER and ZEGO::MEDIASIDEINFO functions, served by the process's own client.
#include "zego/ExternalRender.h"

#include "zego/MediaSideInfo.h"
#include "zego/ZegoHub.h"

namespace {

zego::ZegoClient& Client() { return zego::ZegoHub::Instance().Client(); }

}  // namespace

namespace ZEGO {
namespace EXTERNAL_RENDER {

void SetVideoRenderType(int type) { Client().SetVideoRenderType(type); }
void SetVideoRenderCallback(IZegoVideoRenderCallback* callback) { Client().SetVideoRenderCallback(callback); }
bool EnableVideoRender(bool enable, const char* streamId) { return Client().EnableVideoRender(enable, streamId); }
bool EnableVideoPreview(bool enable, int channel) { return Client().EnableVideoPreview(enable, channel); }

}  // namespace EXTERNAL_RENDER

namespace MEDIASIDEINFO {

void SetMediaSideFlags(bool start, bool onlyAudioPublish, int mediaInfoType, int seiSendType, int channel) {
    Client().SetMediaSideFlags(start, onlyAudioPublish, mediaInfoType, seiSendType, channel);
}
bool SendMediaSideInfo(const unsigned char* data, int length, bool packet, int channel) {
    return Client().SendMediaSideInfo(data, length, packet, channel);
}
void SetMediaSideCallback(IZegoMediaSideCallback* callback) { Client().SetMediaSideCallback(callback); }

}  // namespace MEDIASIDEINFO
}  // namespace ZEGO
