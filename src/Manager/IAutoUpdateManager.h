// The automatic update: downloads a newer client with progress on the login window and starts its installer.
//
// Threads: UI thread only.
#pragma once

#include <string>

class IAutoUpdateManager {
public:
    virtual ~IAutoUpdateManager() = default;

    // Downloads the installer at `url` into `installerPath`, showing progress on the login window; on success
    // starts it and quits the client.
    virtual void DownloadAndInstall(const std::string& url, const std::string& installerPath) = 0;
};
