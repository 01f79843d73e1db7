// The process's own client of the Zego stand-in behind the ZEGO:: functions: start and stop, the room, its two
// publish channels, plays, external render, side information and the callbacks. It is a party of the hub core's
// router (a room login signs it in under its user id and joins the room) and a sink of the cloud (the streams it
// plays).
//
// The microphone of the main channel's publish and the sound of the streams played are the client's sound
// (zego/ZegoSound.h); the pictures of a stream whose sound is heard are rendered with it (zego/PictureSync.h).
//
// Calls that have an answer run through the hub core's test controls (records, scripted returns and answers, holds):
// InitSDK, LoginRoom, LogoutRoom, StartPublishing(2) and StartPlayingStream. Every answer and event is posted to the
// event thread and reads the registered callback when it runs; render frames go to the render thread, in order, at
// most kRenderQueueFrames waiting per stream: a render callback that does not keep up loses the oldest whole frames
// (counted), never the newest, and holds up nothing else.
//
// Threads: every method is safe from any thread. One lock serialises the calls and guards the state; posted tasks
// take it only to read what they hand on, never while calling a callback. The channels' frame paths take no lock of
// the client.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hub/Party.h"
#include "zego/AVCallbacks.h"
#include "zego/CallRecorder.h"
#include "zego/CallbackSlot.h"
#include "zego/ExternalRender.h"
#include "zego/FrameTicker.h"
#include "zego/LiveRoomCallbacks.h"
#include "zego/MediaSideInfo.h"
#include "zego/PictureSync.h"
#include "zego/StreamSink.h"
#include "zego/VideoCapture.h"
#include "zego/ZegoChannel.h"
#include "zego/ZegoCloud.h"
#include "zego/ZegoDevices.h"
#include "zego/ZegoSound.h"
#include "zego/ZegoTypes.h"

namespace hub {
class CallbackThread;
class Hub;
}  // namespace hub

namespace zego {

class ZegoClient : public hub::Party, public StreamSink, private ZegoChannel::Output {
public:
    ZegoClient(hub::Hub& hub, hub::CallbackThread& render, ICloud& cloud, CallRecorder& recorder);
    ~ZegoClient() override;
    ZegoClient(const ZegoClient&) = delete;
    ZegoClient& operator=(const ZegoClient&) = delete;

    ZegoDevices& Devices() { return devices_; }
    ZegoSound& Sound() { return sound_; }

    // ---- start and stop ----
    void SetBusinessType(int type);
    bool SetUser(const char* userId, const char* userName);
    void SetUseTestEnv(bool useTestEnv);
    bool SetRoomCallback(ZEGO::LIVEROOM::IRoomCallback* callback);
    bool SetLivePublisherCallback(ZEGO::LIVEROOM::ILivePublisherCallback* callback);
    bool SetLivePlayerCallback(ZEGO::LIVEROOM::ILivePlayerCallback* callback);
    bool SetLiveEventCallback(ZEGO::AV::IZegoLiveEventCallback* callback);
    void SetAudioDeviceMode(int mode);
    bool SetConfig(const char* config);
    bool InitSDK(unsigned int appId, const unsigned char* sign, int signLength);
    bool UnInitSDK();
    bool EnableAGC(bool enable);
    bool SetRoomConfig(bool audienceCreateRoom, bool userStateUpdate);
    bool SetLogDirAndSize(const char* folder, unsigned long long maxSize, const char* subFolder);
    void SetAuxAudioSource(int source);

    // ---- rooms ----
    bool LoginRoom(const char* roomId, int role, const char* roomName);
    bool LogoutRoom();

    // ---- capture and preview ----
    bool SetVideoDevice(const char* deviceId, int channel);
    bool EnableCamera(bool enable, int channel);
    bool SetPreviewView(void* view, int channel);
    bool StartPreview(int channel);
    bool StopPreview(int channel);
    void SetVideoCaptureFactory(AVE::VideoCaptureFactory* factory, int channel);
    void SetVideoFilterFactory(AVE::VideoFilterFactory* factory, int channel);

    // ---- publishing ----
    bool SetVideoFPS(int fps, int channel);
    bool SetVideoBitrate(int bitrate, int channel);
    bool SetVideoCaptureResolution(int width, int height, int channel);
    bool SetVideoEncodeResolution(int width, int height, int channel);
    bool SetCustomPublishTarget(const char* url, int channel);
    bool StartPublishing(const char* name, const char* title, const char* streamId, int flag, const char* params,
                         int channel);
    bool StopPublishing(int flag, const char* message, int channel);

    // ---- playing and rendering ----
    bool StartPlayingStream(const char* streamId, void* view, const char* params);
    bool StopPlayingStream(const char* streamId);
    bool ActivateAudioPlayStream(const char* streamId, bool active);
    bool ActivateVideoPlayStream(const char* streamId, bool active, int layer);
    void SetVideoRenderType(int type);
    void SetVideoRenderCallback(ZEGO::EXTERNAL_RENDER::IZegoVideoRenderCallback* callback);
    bool EnableVideoRender(bool enable, const char* streamId);
    bool EnableVideoPreview(bool enable, int channel);

    // ---- side information ----
    void SetMediaSideFlags(bool start, bool onlyAudioPublish, int mediaInfoType, int seiSendType, int channel);
    bool SendMediaSideInfo(const unsigned char* data, int length, bool packet, int channel);
    void SetMediaSideCallback(ZEGO::MEDIASIDEINFO::IZegoMediaSideCallback* callback);

    // Frames of one stream that may wait for the render thread.
    static constexpr size_t kRenderQueueFrames = 3;

    // ---- test controls ----
    // Stopped, out of the room, every callback unregistered, every setting back to its start.
    void Reset();
    // InitSDK answers 0 only for this app id and sign (none set: any).
    void SetAcceptedApp(unsigned int appId, const std::vector<uint8_t>& sign);
    // The packet loss (percent) and round trip (ms) the quality reports carry.
    void SetNetworkQuality(int packetLossPercent, int rttMs);
    void InjectTempBroken(int code);
    void InjectReconnect(int code);
    void InjectDisconnect(int code);
    void InjectKickOut(int reason);
    void InjectAVKitEvent(int event);
    void InjectRelayState(const std::string& streamId, const std::string& url, int state);
    void InjectPublishState(const std::string& streamId, int code);
    void InjectPublishQuality(const std::string& streamId, const ZEGO::AV::ZegoPublishQuality& quality);
    void InjectPlayState(const std::string& streamId, int code);
    bool Initialised() const;
    std::string Room() const;
    std::string UserId() const;
    // The stream published on a channel ("" when none), and the streams played.
    std::string Published(int channel) const;
    std::vector<std::string> Played() const;
    // Whether a channel's source (camera or external device) runs and delivers.
    bool Capturing(int channel) const;
    // The format and size the channel's camera delivers in ("YUY2 640x480"), empty without a camera.
    std::string CameraFormat(int channel) const;
    // Frames of a played stream (or of the local preview, kZegoVideoDataMainPublishingStream) the render thread lost
    // because the render callback did not keep up.
    uint64_t RenderDropped(const std::string& streamId) const;
    // The frames of a played stream handed to the render callback, and the sum of their delays from capture (the
    // frame's time) to that hand-over, in ms.
    struct RenderFigures {
        uint64_t frames = 0;
        uint64_t delayMsSum = 0;
    };
    RenderFigures Rendered(const std::string& streamId) const;
    std::string Config() const;
    int AuxAudioSource() const;
    // Posts a task to the event thread, after every answer and event posted before.
    void PostEvent(std::function<void()> task);

private:
    // One publish channel's settings and state.
    struct Channel {
        ChannelState state;
        int captureWidth = 0;  // SetVideoCaptureResolution; 0: the camera's own size
        int captureHeight = 0;
        int encodeWidth = 0;
        int encodeHeight = 0;
        int fps = 15;
        int bitrate = 0;  // bit/s
        std::string customTarget;
        bool sideInfo = false;
        void* view = nullptr;
        std::unique_ptr<ZegoChannel> pipe;
    };
    // One stream the client plays.
    struct Play {
        void* view = nullptr;
        bool audio = true;
        bool video = true;
    };
    // hub::Party: what the router routes here (router lock held: post only).
    void OnMessage(const hub::Message& message) override;
    void OnRoomEvent(const hub::RoomEvent& event) override;
    void OnKicked() override;
    // StreamSink: frames and side information of played streams (cloud lock held: post only).
    void OnStreamFrame(const std::string& streamId, const std::shared_ptr<const I420Frame>& frame) override;
    void OnStreamSideInfo(const std::string& streamId, const std::string& bytes) override;
    void OnStreamSound(const std::string& streamId, const sound::Packet& packet) override;
    // ZegoChannel::Output (a channel's frame path: no lock of the client).
    void OnLocalPreview(int channel, const std::shared_ptr<const I420Frame>& frame) override;
    void OnPublishedFrame(int channel, const std::string& streamId,
                          const std::shared_ptr<const I420Frame>& frame) override;
    void OnCaptureError(int channel, const std::string& deviceId, int code) override;

    // Records a channel's call (the channel its last argument), applies `change` to the channel with mutex_ held and
    // the channel's new state to its pipe. False for a refused call, a bad channel or a change that answers false.
    bool ChangeChannel(const char* name, std::vector<std::string> args, int channel,
                       const std::function<bool(Channel&)>& change);
    // With mutex_ held: a channel by index (null for a bad index); applies a channel's state to its pipe.
    Channel* ChannelAt(int channel);
    void ApplyChannel(Channel& channel);
    void ApplyAll();
    // With mutex_ held: leaves the room's streams and plays (and the room at the router when `leaveRouter`).
    void LeaveRoomLocked(bool leaveRouter);
    void StopPublishingLocked(Channel& channel);
    // The quality reports of the published streams (on the event thread, every 3000 ms on the clock layer).
    void ReportQuality();
    // Queues a frame for the render thread (any thread; no lock of the client held).
    void QueueRender(const std::string& streamId, std::shared_ptr<const I420Frame> frame, bool preview);
    // On the render thread: renders a stream's queued frames in order until none waits.
    void RenderQueued(const std::string& key);
    // Renders a frame on the render thread when the stream (or the local preview) is rendered.
    void Render(const std::string& streamId, const std::shared_ptr<const I420Frame>& frame, bool preview);
    // A stream update of the room, on the event thread.
    void OnStreamUpdate(const StreamUpdate& update);

    hub::Hub& hub_;
    hub::CallbackThread& render_;
    ICloud& cloud_;
    CallRecorder& recorder_;
    ZegoDevices devices_;
    ZegoSound sound_;
    // Frames waiting for the render thread, by stream (the local preview under its own key); before pictureSync_,
    // whose thread queues frames here until it ends.
    struct RenderQueue {
        std::deque<std::shared_ptr<const I420Frame>> frames;
        bool posted = false;  // a task that renders them is on the render thread's queue
        uint64_t dropped = 0;
    };
    mutable std::mutex renderMutex_;  // guards renderQueues_; never held around a callback
    std::map<std::string, RenderQueue> renderQueues_;
    PictureSync pictureSync_;  // played pictures held back to their sound

    // Registered callbacks (set without mutex_ held: see zego/CallbackSlot.h).
    CallbackSlot<ZEGO::LIVEROOM::IRoomCallback*> roomCallback_;
    CallbackSlot<ZEGO::LIVEROOM::ILivePublisherCallback*> publisherCallback_;
    CallbackSlot<ZEGO::LIVEROOM::ILivePlayerCallback*> playerCallback_;
    CallbackSlot<ZEGO::AV::IZegoLiveEventCallback*> eventCallback_;
    CallbackSlot<ZEGO::EXTERNAL_RENDER::IZegoVideoRenderCallback*> renderCallback_;
    CallbackSlot<ZEGO::MEDIASIDEINFO::IZegoMediaSideCallback*> sideCallback_;

    mutable std::mutex mutex_;
    int renderType_ = 0;
    std::string userId_;
    std::string userName_;
    std::string config_;
    int auxAudioSource_ = 0;
    bool initialised_ = false;
    std::optional<unsigned int> acceptedAppId_;
    std::vector<uint8_t> acceptedSign_;
    std::string room_;  // the room the client is logged into; empty when none
    std::array<Channel, ZEGO::AV::kPublishChannels> channels_;
    std::map<std::string, Play> plays_;
    std::set<std::string> renderedStreams_;  // EnableVideoRender, also before a play starts
    int packetLoss_ = 0;
    int rtt_ = 0;
    FrameTicker quality_;

    mutable std::mutex renderFiguresMutex_;  // a leaf: the render thread's figures
    std::map<std::string, RenderFigures> renderFigures_;
};

}  // namespace zego
