// The core-library engine's monitor reports built from its own state.
#include <ctime>

#include "libVkLiveSdk/Analytics.h"
#include "libVkLiveSdk/SdkLogFile.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"

namespace NS_VelkanliveSdk {

namespace {

// Formats the local time and the current push size as text and hands them to Analytics with the
// event and stream names; the network type is a constant, not measured.
constexpr char kNetworkType[] = "wifi";
constexpr char kEventTimeFormat[] = "%d-%02d-%02d%s%02d:%02d:%02d";
constexpr char kDateTimeSeparator[] = "T";
constexpr char kSizeFormat[] = "%d,%d";

}  // namespace

void VelkanLiveSDKImpl::reportNetworkEvent(const std::string& event, const std::string& streamName) {
    std::tm local{};
    SdkLogFile::localNow(&local, nullptr);
    char time[64];
    // tm counts years from 1900 and months from 0, so 124 and 2 print as 2024-03, giving for
    // example 2024-03-05T09:07:02.
    std::snprintf(time, sizeof(time), kEventTimeFormat, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  kDateTimeSeparator, local.tm_hour, local.tm_min, local.tm_sec);
    char size[32];
    std::snprintf(size, sizeof(size), kSizeFormat, m_pushWidth.load(), m_pushHeight.load());
    Analytics::instance().reportNetworkEvent(kNetworkType, "", "", event, time, streamName, size, "", "");
}

}  // namespace NS_VelkanliveSdk
