// A DirectShow capture device as the camera source uses it: one camera or capture card and optionally one audio
// capture device, turned into two streams of timed buffers handed to the callbacks of the configurations. Expected
// order: construct (or ResetGraph), SetVideoConfig, SetAudioConfig, ConnectFilters, Start; to change anything, Stop
// (or ResetGraph) first: every configuring operation refuses while running. Also lists the machine's devices.
//
// Threads: the controlling operations on one thread at a time (the source's device thread); the callbacks run on
// the device's streaming threads and never after Stop, ResetGraph, ClearGraph or destruction has returned. The
// enumerations are safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CaptureTypes.h"

namespace DShow {

class HDevice;

class Device {
public:
    // With buildGraph the graph is built at once.
    explicit Device(bool buildGraph = true);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool IsValid() const;
    // Destroys the graph context and builds a new one; answers the build's result.
    bool ResetGraph();
    // Destroys the graph context and makes a new one without a graph.
    void ClearGraph();

    // Null removes the stream. On success the record holds the values actually set (width, height, interval,
    // formats; audio in Capture mode: rate, channels, format).
    bool SetVideoConfig(VideoConfig* config);
    bool SetAudioConfig(AudioConfig* config);
    bool ConnectFilters();
    StartResult Start();
    void Stop();

    bool GetVideoConfig(VideoConfig& config) const;
    bool GetAudioConfig(AudioConfig& config) const;
    bool GetVideoDeviceId(DeviceId& id) const;
    bool GetAudioDeviceId(DeviceId& id) const;

    // Shows the property pages of the video device, the audio device, or a crossbar in front of the video device,
    // owned by `window` (a pointer-sized window value).
    void OpenDialog(uintptr_t window, DialogType type) const;

    static bool EnumVideoDevices(std::vector<VideoDevice>& devices);
    static bool EnumAudioDevices(std::vector<AudioDevice>& devices);

private:
    std::unique_ptr<HDevice> context_;
};

}  // namespace DShow
