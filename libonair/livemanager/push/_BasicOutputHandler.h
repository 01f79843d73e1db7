// The sending side of one push: builds the libobs output and encoders, starts and stops them and reports figures.
//
// Threads: start, stop and the figures on the engine's callers under the facade's lock.
#pragma once

#include <obs.h>
#include <util/config-file.h>

#include <cstddef>
#include <cstdint>

namespace livemanager {

class _BasicOutputHandler {
public:
    virtual ~_BasicOutputHandler() = default;
    virtual bool startStreaming(obs_service_t* service, config_t* config) = 0;
    virtual void stopStreaming(bool force) = 0;
    virtual bool streamingActive() const = 0;
    virtual void update(obs_service_t* service) = 0;
    virtual void setSourceType(int kindIndex) = 0;
    virtual int audioEncodeMs() = 0;
    virtual int videoEncodeMs() = 0;
    virtual double bitrate() = 0;
    virtual double droppedPercent() = 0;
    virtual void setRecord(bool record) = 0;
    virtual uint64_t videoSentCount() = 0;
    virtual int videoSentFps() = 0;
    virtual void disableReconnect() = 0;
    virtual void sendUserData(const uint8_t* identifier, const uint8_t* data, size_t length) = 0;
};

}  // namespace livemanager
