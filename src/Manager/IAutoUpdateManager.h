// The automatic update: downloads a newer client with progress on the login window and starts its installer.
//
// Threads: UI thread only.
#pragma once

#include <string>

class IAutoUpdateManager {
public:
    // Where the installer goes, inside the temporary folder.
    static constexpr const char* kInstallerPath = "quibra/installer.exe";

    virtual ~IAutoUpdateManager() = default;

    // Downloads the installer at `url` into `installerPath`, showing progress on the login window; on success
    // starts it and quits the client.
    virtual void DownloadAndInstall(const std::string& url, const std::string& installerPath) = 0;
};
