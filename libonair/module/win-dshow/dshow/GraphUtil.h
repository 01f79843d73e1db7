// Graph utilities of the DirectShow library: creating the graph objects, finding pins by major type, category,
// direction, name or medium, connecting filters pin by pin without intelligent connection, listing a graph's filters
// in the log, reading a pin's media types, copying and freeing media types, and the system text of a result code.
// Every interface pointer handed out carries one reference the caller owns.
//
// Threads: every function is safe from any thread; the objects passed in are used by the calling thread only.
#pragma once

#include <string>

#include "dshow/IBaseFilter.h"
#include "dshow/ICaptureGraphBuilder2.h"
#include "dshow/IGraphBuilder.h"
#include "dshow/IMediaControl.h"
#include "dshow/IPin.h"
#include "dshow/MediaType.h"

namespace DShow {

using dshow::AM_MEDIA_TYPE;
using dshow::ComPtr;
using dshow::GUID;
using dshow::HRESULT;
using dshow::IBaseFilter;
using dshow::ICaptureGraphBuilder2;
using dshow::IGraphBuilder;
using dshow::IMediaControl;
using dshow::IPin;
using dshow::PIN_DIRECTION;
using dshow::REGPINMEDIUM;

bool CreateGraphObjects(ComPtr<IGraphBuilder>& graph, ComPtr<ICaptureGraphBuilder2>& builder,
                        ComPtr<IMediaControl>& control);

// The first pin of the filter that offers the major type, has the direction and the category.
bool FindFilterPin(IBaseFilter* filter, const GUID& majorType, const GUID& category, PIN_DIRECTION direction,
                   ComPtr<IPin>& pin);
// The first pin with the direction whose name is `name` (any name when null).
bool FindPinByName(IBaseFilter* filter, PIN_DIRECTION direction, const wchar_t* name, ComPtr<IPin>& pin);
// The first pin whose medium (ReadPinMedium) equals `medium`.
bool FindPinByMedium(IBaseFilter* filter, const REGPINMEDIUM& medium, ComPtr<IPin>& pin);

// Some capability of the pin's stream configuration has the major type; else the first enumerated type has it.
bool PinOffersMajorType(IPin* pin, const GUID& majorType);
// A pin without a property set matches every category; a failing read matches none.
bool PinCategoryIs(IPin* pin, const GUID& category);
HRESULT ReadPinCategory(IPin* pin, GUID& category);
// True when no name is asked; else the pin's name equals `name` exactly.
bool PinNameIs(IPin* pin, const wchar_t* name);
bool IsPinConnected(IPin* pin);
// The pin's first medium outside the standard set and not empty; none: `medium` zeroed, false.
bool ReadPinMedium(IPin* pin, REGPINMEDIUM& medium);
bool MediumsEqual(const REGPINMEDIUM& a, const REGPINMEDIUM& b);

// Connects every unconnected output pin of `from` to a free input pin of `to`; true when at least one connected.
bool ConnectFiltersDirect(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to);
// Tries the unconnected input pins of `to` in order; true at the first that answers S_OK.
bool ConnectPinToFilter(IGraphBuilder* graph, IPin* pin, IBaseFilter* to);

// Removes every filter from the graph (none: nothing).
void RemoveAllFilters(IGraphBuilder* graph);
// "Loaded filters:" and "\t<name>" for each filter of the graph, at the debug level.
void LogGraphFilters(IGraphBuilder* graph);

// The first enumerated media type with a VideoInfo block (copied into `type`, freed with FreeMediaType).
bool FirstVideoInfoType(IPin* pin, AM_MEDIA_TYPE& type);
// The first enumerated media type, with a warning when there is none.
bool FirstPinMediaType(IPin* pin, AM_MEDIA_TYPE& type);

// Deep copy: the fixed part, a new format block (none, with E_OUTOFMEMORY, when memory runs out) and a reference on
// the holder. Does nothing (E_POINTER) when either is missing.
HRESULT CopyMediaType(AM_MEDIA_TYPE* destination, const AM_MEDIA_TYPE* source);
// Frees the format block (size 0 afterwards) and releases the holder. (A task-allocator record handed out by an
// interface goes with dshow::DeleteMediaType.)
void FreeMediaType(AM_MEDIA_TYPE& type);

// The system message for the code in US English; empty when the system has none.
std::wstring HResultText(HRESULT hr);

}  // namespace DShow
