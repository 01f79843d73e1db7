// Small helpers of the DirectShow stand-in's tests: a graph, the devices of a category, pins by name.
#pragma once

#include <string>
#include <vector>

#include "dshow/ComClasses.h"
#include "dshow/IBaseFilter.h"
#include "dshow/IGraphBuilder.h"
#include "dshow/IMediaControl.h"
#include "dshow/IMoniker.h"
#include "dshow/IPin.h"
#include "dshow/PixelFormat.h"

namespace dshow::testing {

struct Graph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;

    Graph();
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
};

// The monikers of a category, in order (empty when the enumerator answers S_FALSE).
std::vector<ComPtr<IMoniker>> Monikers(const GUID& category);
// A new filter of the category's device at `index`.
ComPtr<IBaseFilter> BindDevice(const GUID& category, size_t index = 0);
ComPtr<IPin> PinNamed(IBaseFilter* filter, const wchar_t* name);
// A text of a device's property bag ("FriendlyName", "DevicePath"); empty when it cannot be read.
std::wstring ReadBag(IMoniker* moniker, const wchar_t* name);
// Adds a camera of one type to the layer and a new filter of it to the graph under `name`.
ComPtr<IBaseFilter> AddCameraFilter(IGraphBuilder* graph, PixelFormat format, int width, int height,
                                    const wchar_t* name);
// The names of the graph's filters, in order.
std::vector<std::wstring> FilterNames(IGraphBuilder* graph);

}  // namespace dshow::testing
