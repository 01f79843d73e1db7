// The forced log-out's way from the media library to the user session.
#include "Service/AV/IMTForceOfflineCallBack.h"

#include "Service/UserSession/IUserSession.h"
#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogForceOffline[] = "im force offline";

}  // namespace

void IMTForceOfflineCallBack::OnForceOffline() {
    VKLOG_INFO(kTag, "%s", kLogForceOffline);
    if (session_ != nullptr) session_->OnForceOffline();
}
