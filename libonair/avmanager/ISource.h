// The one capture source of an open device, as the device record and the raw-frame handles see it.
#pragma once

#include <cstdint>
#include <string>

#include "common/ObsSource.h"

namespace avmanager {

class ISource {
public:
    virtual ~ISource() = default;
    // Makes the source of a kind index (1 camera, 2 window, 3 screen, 4 microphone, 5 speaker, 6 media file).
    virtual obs_func::obs_source_t* create(int kindIndex) = 0;
    virtual obs_func::obs_source_t* obsSource() const = 0;
    virtual int type() const = 0;
    virtual void release() = 0;
    virtual bool setScale(int left, int top, int right, int bottom) = 0;
    virtual bool setWindow(intptr_t window, int fps, int captureStyle) = 0;
    virtual bool setMediaFile(const std::string& path, bool looping) = 0;
    virtual bool setDevice(const std::string& deviceId) = 0;
    virtual int getType() const = 0;
};

}  // namespace avmanager
