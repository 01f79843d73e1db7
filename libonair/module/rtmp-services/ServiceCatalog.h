// The streaming-service catalogue "services.json": a JSON object with "format_version" 1 and a "services" array of
// named services with their servers and recommended encoder settings. Files with duplicate keys are refused. Its path
// is the library's setting "vksdk.rtmpServicesFile" (empty by default: no catalogue, so "rtmp_common" lists nothing).
//
// Threads: any thread; a catalogue is a value of its own.
#pragma once

#include <jansson.h>
#include <obs.h>

#include <memory>
#include <string>

#include "base/JsonRead.h"

namespace rtmp_services {

extern const char* const kServicesFileKey;  // "vksdk.rtmpServicesFile"

using JsonRelease = base::JanssonFree;
using JsonPtr = base::JanssonPtr;

class ServiceCatalog {
public:
    // The "services" array of the file the setting names; none (logged) when it cannot be read or is not valid.
    static JsonPtr Load();
    static JsonPtr LoadFile(const std::string& path);

    // Fills the "service" list: the common services, or every service with `showAll`; the current service is listed
    // even when it is not common.
    static void FillServices(obs_property_t* list, json_t* services, bool showAll, const char* current);
    // The service with that exact name (first match), or null.
    static json_t* FindService(json_t* services, const char* name);
    // Fills the "server" list from a service's "servers": only rtmp:// addresses are listed.
    static void FillServers(obs_property_t* list, json_t* service, const char* name);
    // Applies a service's "recommended" values to the encoder settings (either may be null). A value outside its range
    // is ignored: a key-frame interval of 1-20 seconds, bit rates above 0 (they only ever lower the current ones).
    static void ApplyRecommended(json_t* service, obs_data_t* video, obs_data_t* audio);
};

}  // namespace rtmp_services
