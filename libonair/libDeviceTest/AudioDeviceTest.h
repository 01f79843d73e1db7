// The microphone half of the device self-test: a plain DirectShow graph that plays one microphone back through the
// audio renderer.
//
// Threads: one thread, the one that made the object (its COM initialisation belongs to that thread).
#pragma once

#include <string>

#include "dshow/IBaseFilter.h"
#include "dshow/ICaptureGraphBuilder2.h"
#include "dshow/IGraphBuilder.h"
#include "dshow/IMediaControl.h"
#include "win/HResult.h"

namespace device_test {

class AudioDeviceTest {
public:
    AudioDeviceTest();
    ~AudioDeviceTest();
    AudioDeviceTest(const AudioDeviceTest&) = delete;
    AudioDeviceTest& operator=(const AudioDeviceTest&) = delete;

    // Plays back the last microphone whose friendly name begins `name` (a name the client extended with a suffix
    // still finds its device): true once the graph is built. A failure keeps the partly built graph until Close.
    // A graph still open from an earlier Open is closed first.
    bool Open(const std::string& name);
    // Stops the graph and releases it.
    void Close();

private:
    bool FindMicrophone();
    bool BuildGraph();

    win::HRESULT com_;
    std::string name_;
    dshow::ComPtr<dshow::IGraphBuilder> graph_;
    dshow::ComPtr<dshow::ICaptureGraphBuilder2> builder_;
    dshow::ComPtr<dshow::IMediaControl> control_;
    dshow::ComPtr<dshow::IBaseFilter> capture_;
    dshow::ComPtr<dshow::IBaseFilter> renderer_;
};

}  // namespace device_test
