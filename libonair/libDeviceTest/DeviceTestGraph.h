// The graph helpers of the device self-test: the devices of one category of the system device enumerator with one
// property of each, as UTF-8, and a new capture graph.
//
// Threads: the caller's.
#pragma once

#include <functional>
#include <string>

#include "dshow/ICaptureGraphBuilder2.h"
#include "dshow/IGraphBuilder.h"
#include "dshow/IMediaControl.h"
#include "dshow/IMoniker.h"

namespace device_test {

// Called per device that has the property, with its moniker and the property as UTF-8 (at most 1023 bytes);
// answers whether to go on.
using DeviceVisitor = std::function<bool(dshow::IMoniker* moniker, const std::string& value)>;

// Visits the devices of `category` in order; devices whose property bag or property cannot be read are skipped.
void WalkDevices(const dshow::GUID& category, const wchar_t* property, const DeviceVisitor& visit);

// A capture graph builder over a new filter graph, with the graph's media control; false when one cannot be made.
bool MakeCaptureGraph(dshow::ComPtr<dshow::ICaptureGraphBuilder2>& builder, dshow::ComPtr<dshow::IGraphBuilder>& graph,
                      dshow::ComPtr<dshow::IMediaControl>& control);

}  // namespace device_test
