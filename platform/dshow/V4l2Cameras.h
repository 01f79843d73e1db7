// The machine's cameras: every Video4Linux2 capture node, listed in the video input category after the synthetic
// devices. A camera's friendly name is its card name, its device path (its id on every media road) the stable
// /dev/v4l/by-id link where there is one, else the node. Its filter's capture pin offers the node's formats and
// streams from the node (dshow/V4l2Producer.h).
//
// Behaviour relied on: a listing never waits longer than the probe limit (3000 ms of the clock layer) on a node; a
// node that has not answered by then is left out with one WARN line and is not asked again while its probe is still
// running. A node the user may not open is listed (its filter cannot be made: E_ACCESSDENIED) with one WARN line, and
// is not opened again until it is made anew or its access rights change. A node's answer is kept until then too.
// Without machine devices (win/MachineDevices.h) no camera is listed unless a test installs its own V4l2Io.
//
// Threads: every function is safe from any thread; probes run on threads of their own, joined when the library is
// unloaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dshow/DeviceRecord.h"
#include "dshow/V4l2Io.h"

namespace dshow {

struct MachineCamera {
    std::string id;
    std::string name;  // UTF-8
};

class V4l2Cameras {
public:
    // The plugged cameras, in node order.
    static std::vector<std::shared_ptr<DeviceRecord>> Listed();
    // The same cameras by id and name (for the vendor road's device list).
    static std::vector<MachineCamera> Cameras();
};

namespace test {
// Lists the cameras of `io` (null: the machine's, when machine devices are on), with this probe limit; forgets what
// was listed before. ResetAll restores the machine's.
void SetV4l2Io(std::shared_ptr<V4l2Io> io, uint64_t probeLimitMs = 3000);
}  // namespace test

}  // namespace dshow
