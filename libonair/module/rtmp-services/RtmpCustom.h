// The "rtmp_custom" streaming service: a server URL and stream key given directly, with optional authentication.
// The engine's pushes use it; the engine registers it with obs_register_service_s from FillInfo's record.
//
// Threads: libobs's service calls; update runs on the engine's control thread before the output reads the fields.
#pragma once

#include <obs.h>

namespace rtmp_services {

class RtmpCustom {
public:
    static obs_service_info FillInfo();
};

}  // namespace rtmp_services
