// One cache of platform files: each file, keyed by category and URL path, is downloaded once into the cache folder
// and recorded in the cache's database; later requests are answered from disk.
//
// Guarantees: QueryFile, GetLocalPath and GetAvatar's default images answer on the calling thread before the call
// returns; every answer of DownloadFile arrives on the UI thread, once. Requests for one file while its download
// runs wait for that download and are answered in request order with the same record. A failed download answers
// every waiter with its code and a null record and stores nothing. The record handed to a completion is valid for
// the call; a completion that keeps it adds a reference.
//
// Threads: every operation may be called from any thread.
#pragma once

#include <functional>
#include <string>

#include "Service/Http/IHttpClient.h"
#include "Service/ServerFile/SvrFile.h"

namespace base {
class Url;
}  // namespace base

class IServerFile {
public:
    // (code, text, record or null): 0 success; 1 "failed" for a query without a usable copy; a download's own code.
    using FileCallback = std::function<void(int, std::string, SvrFile*)>;
    using ProgressFunc = IHttpClient::ProgressFunc;

    // The category of plain files and of avatars.
    static constexpr const char* kCategoryNormal = "normal";
    static constexpr const char* kCategoryAvatar = "avatar";

    virtual ~IServerFile() = default;

    // 1. (0, "success", record) when the file's copy exists; (1, "failed", record) when the record's file is gone;
    // (1, "failed", null) without a record.
    virtual void QueryFile(const std::string& category, const base::Url& url, FileCallback done) = 0;
    // 2. QueryFile in category "normal".
    virtual void QueryFile(const base::Url& url, FileCallback done) = 0;
    // 3. The file's record, downloading it first when it has none or its copy is gone. `text` goes to the download.
    virtual void DownloadFile(const std::string& category, const base::Url& url, const std::string& text,
                              FileCallback done, ProgressFunc progress) = 0;
    // 4. DownloadFile with empty text.
    virtual void DownloadFile(const std::string& category, const base::Url& url, FileCallback done,
                              ProgressFunc progress) = 0;
    // 5. DownloadFile in category "normal".
    virtual void DownloadFile(const base::Url& url, FileCallback done, ProgressFunc progress) = 0;
    // 6. An avatar: a built-in default image for the platform's default avatars (answered at once, nothing stored),
    // else DownloadFile in category "avatar". `sizeKind` 0 original, 1 38x38, 2 30x30, 3 small.
    virtual void GetAvatar(int sizeKind, const base::Url& url, FileCallback done) = 0;
    // 7. The local copy's path, or "" when there is none.
    virtual std::string GetLocalPath(const std::string& category, const base::Url& url) = 0;
};
