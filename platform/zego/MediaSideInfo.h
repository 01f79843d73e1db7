// The LiveRoom SDK's side information: bytes a publisher sends inside a published stream. Every player of the stream
// receives kMediaSideInfoType (4 bytes, network order) followed by the bytes sent.
//
// Threads: calls from any thread; the callback runs on the SDK's event thread, never the caller's.
#pragma once

namespace ZEGO {
namespace MEDIASIDEINFO {

class IZegoMediaSideCallback {
public:
    virtual ~IZegoMediaSideCallback() = default;

    virtual void OnRecvMediaSideInfo(const char* /*streamId*/, const unsigned char* /*data*/, int /*length*/) {}
};

// Allows side information on a channel (start true) before it is sent.
void SetMediaSideFlags(bool start, bool onlyAudioPublish, int mediaInfoType, int seiSendType, int channel);
// Sends on the channel's published stream. True when taken: side information started on the channel, the channel
// publishing, data and a length above 0.
bool SendMediaSideInfo(const unsigned char* data, int length, bool packet, int channel);
// null unregisters.
void SetMediaSideCallback(IZegoMediaSideCallback* callback);

}  // namespace MEDIASIDEINFO
}  // namespace ZEGO
