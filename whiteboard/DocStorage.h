// The in-memory form of one courseware file's "storage.json": which page pictures of the file are on disk.
//
// Threads: not locked itself; the file service reaches every DocStorage only under its service mutex.
#pragma once

#include <string>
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
    explicit DocStorage(std::string filePath) : filePath_(std::move(filePath)) {}

    // Reads the file; a missing or broken file changes nothing; entries already in memory keep their flags.
    void Load();
    // Writes the whole index anew (CR LF line ends); a file that cannot be opened is not written.
    void Save();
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
    std::string id_;
    std::string fileName_;
    std::string md5_;
    int pageCount_ = 0;
    std::vector<DocPageEntry> entries_;
    std::string filePath_;
};

}  // namespace VKLiveWbss
