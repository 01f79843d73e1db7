// Walks over the devices of a DirectShow category, with the library's per-device rules: Decklink audio devices only
// when a Decklink camera is present, and the Elgato pseudo device (class {39F50F4C-99E1-464A-B6F9-D605B4FB5918})
// after every complete walk of the video input category. Also finds a device's filter by name and path, and a
// filter by the medium of one of its pins.
//
// Threads: every function is safe from any thread. All walks are serialised by one recursive lock of the library,
// held while the callbacks run; a callback must not wait for another thread that walks.
#pragma once

#include <functional>

#include "dshow/IBaseFilter.h"
#include "dshow/IMoniker.h"
#include "dshow/Structs.h"

namespace DShow {

// Called per device with its filter, "FriendlyName" and "DevicePath" (null when the device has none); answers
// whether to go on.
using DeviceCallback = std::function<bool(dshow::IBaseFilter* filter, const wchar_t* name, const wchar_t* path)>;

// False when the device enumerator or the category's enumerator cannot be made.
bool EnumDevicesOfCategory(const dshow::GUID& category, const DeviceCallback& callback);
// The device of the category with this name (any when empty) and path: a path match wins at once, else the last
// device of the name.
bool FindDeviceFilter(const dshow::GUID& category, const wchar_t* name, const wchar_t* path,
                      dshow::ComPtr<dshow::IBaseFilter>& filter);
// The first device of the category one of whose pins has the medium.
bool GetFilterByMedium(const dshow::CLSID& category, const dshow::REGPINMEDIUM& medium,
                       dshow::ComPtr<dshow::IBaseFilter>& filter);
bool GetFilterByMediumFromMoniker(dshow::IMoniker* moniker, const dshow::REGPINMEDIUM& medium,
                                  dshow::ComPtr<dshow::IBaseFilter>& filter);

}  // namespace DShow
