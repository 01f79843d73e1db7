// Lists the machine's active audio endpoints of one flow (microphones or speakers) with their friendly names.
//
// Threads: any thread; COM is initialised on the calling thread and never uninitialised here.
#pragma once

#include <string>
#include <vector>

#include "audio/MMDevice.h"

namespace win_wasapi {

struct AudioDeviceEntry {
    std::string name;  // friendly name, UTF-8
    std::string id;    // endpoint id, UTF-8
};

// Appends the active capture (`input`) or render endpoints in enumeration order; endpoints whose item or id cannot
// be read are skipped. Throws HRError when the enumerator, the enumeration or its count fails.
void EnumWASAPIEndpoints(std::vector<AudioDeviceEntry>& devices, bool input);

// The endpoint's friendly name in UTF-8, or empty when the property store or the name cannot be read.
std::string ReadEndpointName(const audio::MMDevice& device);

}  // namespace win_wasapi
