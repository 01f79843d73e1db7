// The camera half of the device self-test: a plain DirectShow graph that previews one camera, through a sample
// grabber taking RGB24, in a video window placed inside the caller's window.
//
// Threads: one thread, the one that made the object (its COM initialisation belongs to that thread).
#pragma once

#include <cstdint>
#include <string>

#include "dshow/IBaseFilter.h"
#include "dshow/ICaptureGraphBuilder2.h"
#include "dshow/IGraphBuilder.h"
#include "dshow/IMediaControl.h"
#include "dshow/ISampleGrabber.h"
#include "dshow/IVideoWindow.h"
#include "win/HResult.h"

namespace device_test {

class VideoDeviceTest {
public:
    VideoDeviceTest();
    ~VideoDeviceTest();
    VideoDeviceTest(const VideoDeviceTest&) = delete;
    VideoDeviceTest& operator=(const VideoDeviceTest&) = delete;

    // Previews the camera named by `text` (a device path, or "name:path" with "#3A" for ":" and "#22" for "#") in
    // `window`: true once the graph runs. A failure keeps the partly built graph until Close. A graph still open
    // from an earlier Open is closed first.
    bool Open(const std::string& text, uintptr_t window);
    // Stops the graph, hides the video window, detaches it from its owner and releases the graph.
    void Close();

private:
    bool FindCamera();
    bool BuildGraph();
    bool Preview();
    void PlaceVideo();

    win::HRESULT com_;
    std::string text_;
    uintptr_t window_ = 0;
    dshow::ComPtr<dshow::IGraphBuilder> graph_;
    dshow::ComPtr<dshow::ICaptureGraphBuilder2> builder_;
    dshow::ComPtr<dshow::IMediaControl> control_;
    dshow::ComPtr<dshow::IVideoWindow> videoWindow_;
    dshow::ComPtr<dshow::IBaseFilter> capture_;
    dshow::ComPtr<dshow::IBaseFilter> grabberFilter_;
    dshow::ComPtr<dshow::ISampleGrabber> grabber_;
};

}  // namespace device_test
