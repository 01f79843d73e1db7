// The analytics switches of the live back end's analytics configuration, with the public IP and carrier of the IP
// lookup and the upload URL the diagnostics uploads go to. All zero or empty until the replies arrive.
//
// Threads: plain value; LiveRequest keeps its copy under its text lock and hands out copies.
#pragma once

#include <string>

namespace NS_VelkanliveSdk {

struct AnalyticsConfig {
    int id = 0;
    int cpuPercent = 0;
    int isUpload2 = 0;  // gates the error-code uploads and the monitor logs
    int isUploadFile = 0;
    int masterCollectTimeGap = 0;
    int masterUploadTimeGap = 0;
    int maxValue = 0;
    int slaveCollectTimeGap = 0;
    int slaveUploadTimeGap = 0;
    int uploadErrorLogTimeGap = 0;
    std::string publicIp;   // "ip" of the IP lookup
    std::string carrier;    // "isp" of the IP lookup, in the ANSI code page
    std::string uploadUrl;  // "uploadUrlPrefix", else the live base URL
};

}  // namespace NS_VelkanliveSdk
