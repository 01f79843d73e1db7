// The user session's use of the server-file caches: green-screen files and thumbnails, and the avatar.
#include "Service/UserSession/UserSession.h"

std::string UserSession::GreenScreenLocalPath(const std::string& /*pcPath*/) { return std::string(); }

void UserSession::DownloadThumbnail(const std::string& /*thumbPath*/, std::function<void(int, std::string)> done) {
    if (done) done(1, std::string());
}

void UserSession::DownloadAvatar(ResultCallback done) {
    if (done) done(1, std::string());
}
