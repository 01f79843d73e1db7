// The "rtmp_common" streaming service: a named service chosen from the catalogue (ServiceCatalog.h), one of its
// servers and a stream key; it also applies the service's recommended encoder settings. Without a catalogue its
// lists are empty and it changes no encoder setting.
//
// Threads: libobs's service calls, on the engine's control thread.
#pragma once

#include <obs.h>

namespace rtmp_services {

class RtmpCommon {
public:
    static obs_service_info FillInfo();
};

}  // namespace rtmp_services
