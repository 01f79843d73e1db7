// The in-memory form of one courseware file's "storage.json": which page pictures of the file are on disk.
//
// The file names each picture relative to the file's own folder (the folder of "storage.json"); in memory an entry
// holds the full path. Paths read back go through the path sanitiser: a file whose entries name an absolute path or
// leave the folder ("..") is refused whole, as is one with more than WbssLimits::kMaxStorageEntries entries or of more
// than kMaxFileBytes bytes. Entries are indexed by path, so adding one is a look-up, not a walk of the list.
//
// Threads: not locked itself; the file service reaches every DocStorage only under its service mutex.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "WbssDocData.h"

namespace VKLiveWbss {

struct DocPageEntry {
    std::string path;  // local picture path (UTF-8, "/" separators)
    std::string url;   // picture address
    bool downloaded = false;
};

class DocStorage {
public:
    static constexpr size_t kMaxFileBytes = size_t{16} << 20;

    explicit DocStorage(std::string filePath);

    // Reads the file; a missing, broken or refused file changes nothing; entries already in memory keep their flags.
    // A member of the wrong type stops the reading there, keeping what was read before it.
    void Load();
    // Writes the whole index anew (CR LF line ends) to a temporary file renamed over the old one; a failed write is
    // reported on the debugger output, keeps the old file and answers false.
    bool Save();
    // Takes the record's id, name, MD5 and pages (new entries not downloaded), then saves.
    void InitFromDoc(const WbssDocData& record);
    // Adds an entry unless one with that path exists.
    void AddPage(const std::string& path, const std::string& url, bool downloaded);
    // Sets an entry's flag, appending it when missing.
    void SetPage(const std::string& path, const std::string& url, bool downloaded);
    // The entry is marked downloaded and a regular file exists at the path.
    bool IsPageDownloaded(const std::string& path) const;

    const std::vector<DocPageEntry>& Entries() const { return entries_; }
    const std::string& FilePath() const { return filePath_; }
    const std::string& Id() const { return id_; }
    const std::string& FileName() const { return fileName_; }
    const std::string& Md5() const { return md5_; }
    int PageCount() const { return pageCount_; }

private:
    // The entry of a path (already normalised), or null.
    DocPageEntry* Find(const std::string& key);
    void Append(DocPageEntry entry);

    std::string id_;
    std::string fileName_;
    std::string md5_;
    int pageCount_ = 0;
    std::vector<DocPageEntry> entries_;
    std::unordered_map<std::string, size_t> index_;  // path -> position in entries_
    std::string filePath_;
    std::string folder_;  // the folder of filePath_; entry paths in the file are relative to it
};

}  // namespace VKLiveWbss
