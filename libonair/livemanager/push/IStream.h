// One push of a set of open devices to one RTMP address, as the engine facade drives it.
//
// Threads: the facade's callers (fill, start, stop, figures) and the message thread (onConnMessage).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "avmanager/AVDeviceEntry.h"
#include "livemanager/push/ConnMessage.h"
#include "obs.h"

namespace livemanager {

class IStream {
public:
    // The push's completion: (0, "connect success") once connected, or an error code and its text.
    using Completion = std::function<void(int code, const std::string& text)>;

    virtual void addSource(std::shared_ptr<avmanager::AVDeviceEntry> device) = 0;
    virtual void removeSource(const std::shared_ptr<avmanager::AVDeviceEntry>& device) = 0;
    virtual void clearSources() = 0;
    virtual void setOutputs(audio_t* audio, video_t* video) = 0;
    virtual void setMessageThread(uint32_t threadId) = 0;
    virtual void onConnMessage(win::WPARAM wParam, const ConnMessage& record) = 0;
    virtual bool StartStreaming(std::string url, Completion completion) = 0;
    virtual bool isActive() = 0;
    virtual void StopStreaming() = 0;
    virtual void CloseStreaming() = 0;
    virtual int getVideoEncodeMs() = 0;
    virtual int getAudioEncodeMs() = 0;
    virtual double getBitrate() = 0;
    virtual double getDroppedFramesPercent() = 0;
    virtual uint64_t getVideoSentCount() = 0;
    virtual int getVideoSentFps() = 0;
    virtual void sendUserData(const uint8_t* identifier, const uint8_t* data, size_t length) = 0;

protected:
    ~IStream() = default;
};

}  // namespace livemanager
