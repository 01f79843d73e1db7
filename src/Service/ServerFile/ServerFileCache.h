// The cache of platform files shared by the global and the per-user caches: the SQLite table of records, the
// folder of downloaded copies, and the table of downloads under way with the callers waiting for each.
//
// Threads: any thread. One lock guards the database connection, the folder and the pending downloads; it is never
// held across a download or a completion. Download checks and record writes run on the pool; every DownloadFile
// answer is posted to the UI thread. The state transfers use is shared, so it outlives the cache object.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "Service/ServerFile/IServerFile.h"

class IApp;
class ITrd;
class IHttpClient;

class ServerFileCache : public IServerFile {
public:
    ServerFileCache();
    ~ServerFileCache() override;

    // IServerFile
    void QueryFile(const std::string& category, const base::Url& url, FileCallback done) override;
    void QueryFile(const base::Url& url, FileCallback done) override;
    void DownloadFile(const std::string& category, const base::Url& url, const std::string& text, FileCallback done,
                      ProgressFunc progress) override;
    void DownloadFile(const std::string& category, const base::Url& url, FileCallback done,
                      ProgressFunc progress) override;
    void DownloadFile(const base::Url& url, FileCallback done, ProgressFunc progress) override;
    void GetAvatar(int sizeKind, const base::Url& url, FileCallback done) override;
    std::string GetLocalPath(const std::string& category, const base::Url& url) override;

    // The default image of a platform default avatar ("default1/2/3" in the key), or "".
    std::string GetDefaultAvatarPath(int sizeKind, const std::string& key) const;
    // The local file name of a key in a category folder: a short hash of (category, key), then the key's last
    // segment (so its extension).
    static std::string LocalName(const std::string& category, const std::string& key);
    // Test view: the callers waiting for the download of `url` in `category` now under way (0: none under way).
    size_t WaitingCount(const std::string& category, const base::Url& url) const;

    struct Core;

protected:
    // Takes the modules a cache uses; answers whether the thread and HTTP services are there.
    void TakeModules(IApp* app, ITrd* trd, IHttpClient* http);
    // Opens `dbFile` (closing any open database) and creates the table; the copies go under `folder`.
    // `showPath` puts the file's path in the open-failure line.
    void OpenDb(const std::string& folder, const std::string& dbFile, bool showPath);
    // Closes the database and forgets the folder: nothing is stored or found until the next OpenDb.
    void CloseDb();
    // Stops answering: later transfers end without calling anyone.
    void Stop();

    std::shared_ptr<Core> core_;
    IApp* app_ = nullptr;
};
