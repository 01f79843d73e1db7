// Reading and writing a courseware file's "storage.json".
#include "DocStorage.h"

#include <json/value.h>
#include <json/writer.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "WbssLimits.h"
#include "WbssUtil.h"
#include "base/FileIo.h"
#include "base/JsonRead.h"
#include "base/PathSanitizer.h"
#include "win/DebugOutput.h"

namespace VKLiveWbss {

namespace {

const char kKeyId[] = "Id";
const char kKeyFileName[] = "fileName";
const char kKeyMd5[] = "md5";
const char kKeyPages[] = "pages";
const char kKeyPaths[] = "paths";
const char kKeyIsDownload[] = "isDownload";
const char kKeyPath[] = "path";
const char kKeyUrl[] = "url";
const char kSaveFailed[] = "wbss: storage.json could not be written, the old file stays: ";
const char kTooManyEntries[] = "wbss: storage.json refused: more page entries than the bound";
const char kUnreadable[] = "wbss: storage.json refused: ";
const char kUnsafePath[] = "wbss: storage.json refused: a page path is absolute or leaves its folder";

void Report(const char* line) { win::OutputDebugStringA((std::string(line) + "\n").c_str()); }

// Reads a text member; false (stop reading) when it is present but not a text.
bool ReadText(const Json::Value& obj, const char* key, std::string& out) {
    // The const look-up needs an object, which Load checks first. It answers null for an absent
    // member, so an absent text and an explicit null both clear `out`.
    const Json::Value& v = obj[key];
    if (v.isNull()) {
        out.clear();
        return true;
    }
    if (!v.isString()) return false;
    out = v.asString();
    return true;
}

bool ReadInt(const Json::Value& obj, const char* key, int& out) {
    const Json::Value& v = obj[key];
    if (v.isNull()) {
        out = 0;
        return true;
    }
    // A whole number outside the int range is refused here too, so asInt cannot throw.
    if (!v.isInt()) return false;
    out = v.asInt();
    return true;
}

}  // namespace

// Takes the folder from the normalised path: "a/b/storage.json" gives "a/b". A bare file name
// gives an empty folder; Load then refuses a file with page entries, and Save writes none.
DocStorage::DocStorage(std::string filePath) : filePath_(std::move(filePath)) {
    const std::string normal = NormalizePath(filePath_);
    const size_t slash = normal.rfind('/');
    folder_ = slash == std::string::npos ? std::string() : normal.substr(0, slash);
}

void DocStorage::Load() {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(filePath_, ec);
    // Checked before reading so that an oversized file is not pulled into memory; the second
    // check, on the bytes read, covers a file that grew in between.
    if (ec || size > kMaxFileBytes) return;
    std::string bytes;
    if (!base::ReadWholeFile(filePath_, bytes).Ok() || bytes.size() > kMaxFileBytes) return;
    Json::Value root;
    std::string unreadable;
    if (!base::ReadJson(bytes, &root, &unreadable)) {
        Report((kUnreadable + unreadable).c_str());
        return;
    }
    if (!root.isObject()) return;

    // Read into a copy first: a refused file changes nothing.
    std::string id = id_, fileName = fileName_, md5 = md5_;
    int pageCount = pageCount_;
    std::vector<DocPageEntry> read;
    // The chain stops at the first wrong type: with a bad "md5" the id and file name are taken,
    // the page count stays and the pages are skipped.
    bool typesOk = ReadText(root, kKeyId, id) && ReadText(root, kKeyFileName, fileName) &&
                   ReadText(root, kKeyMd5, md5) && ReadInt(root, kKeyPages, pageCount);
    const Json::Value& paths = root[kKeyPaths];
    if (typesOk && paths.isArray()) {
        if (paths.size() > WbssLimits::kMaxStorageEntries) {
            Report(kTooManyEntries);
            return;
        }
        for (const Json::Value& item : paths) {
            std::string path, url;
            int flag = 0;
            // An entry of the wrong type ends the list, but the entries before it are still taken
            // over below. An unsafe path instead returns and drops everything read.
            if (!item.isObject() || !ReadText(item, kKeyPath, path) || !ReadText(item, kKeyUrl, url) ||
                !ReadInt(item, kKeyIsDownload, flag))
                break;
            // Every picture lies in this file's own folder: an absolute or escaping path means a tampered cache.
            const std::string full = folder_.empty() ? std::string() : base::PathSanitizer::Join(folder_, path);
            if (full.empty()) {
                Report(kUnsafePath);
                return;
            }
            read.push_back({full, url, flag != 0});
        }
    }
    id_ = std::move(id);
    fileName_ = std::move(fileName);
    md5_ = std::move(md5);
    pageCount_ = pageCount;
    // AddPage skips paths already known, so a flag in memory wins over the one in the file.
    for (const DocPageEntry& e : read) AddPage(e.path, e.url, e.downloaded);
}

// Entries outside the folder have no relative form and are left out of the file, though they stay
// in memory.
bool DocStorage::Save() {
    Json::Value root(Json::objectValue);
    root[kKeyId] = id_;
    root[kKeyFileName] = fileName_;
    root[kKeyMd5] = md5_;
    root[kKeyPages] = pageCount_;
    Json::Value paths(Json::arrayValue);
    // The closing slash keeps folder "a/b" from matching "a/bc/1.png"; for "a/b/1.png" the stored
    // path is "1.png".
    const std::string prefix = folder_ + "/";
    for (const DocPageEntry& e : entries_) {
        if (folder_.empty() || e.path.compare(0, prefix.size(), prefix) != 0) continue;  // not this folder's picture
        Json::Value item(Json::objectValue);
        item[kKeyIsDownload] = e.downloaded ? 1 : 0;
        item[kKeyPath] = e.path.substr(prefix.size());
        item[kKeyUrl] = e.url;
        paths.append(item);
    }
    root[kKeyPaths] = paths;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["emitUTF8"] = true;
    std::string text = Json::writeString(builder, root) + "\n";
    std::string crlf;
    // Room for one line break per 16 characters; with more breaks the string simply grows.
    crlf.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // Line feeds inside JSON texts are already escaped by the writer, so this touches just the
        // breaks between lines.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const base::FileResult result = base::WriteFileAtomically(filePath_, crlf);
    if (result.Ok()) return true;
    win::OutputDebugStringA((kSaveFailed + filePath_ + " (" + std::strerror(result.error) + ")\n").c_str());
    return false;
}

void DocStorage::InitFromDoc(const WbssDocData& record) {
    id_ = record.id;
    fileName_ = record.fileName;
    md5_ = record.md5;
    pageCount_ = record.pageCount;
    // Existing entries are kept, and a page without a matching address gets an empty one.
    for (size_t i = 0; i < record.pagePaths.size(); ++i)
        AddPage(record.pagePaths[i], i < record.pageUrls.size() ? record.pageUrls[i] : std::string(), false);
    Save();
}

// The pointer leads into entries_, so the next Append may invalidate it.
DocPageEntry* DocStorage::Find(const std::string& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

void DocStorage::Append(DocPageEntry entry) {
    // Indexed before the push: size() is then the new entry's position, and entry.path has not
    // been moved away yet. Positions stay valid because entries are not erased or reordered.
    index_.emplace(entry.path, entries_.size());
    entries_.push_back(std::move(entry));
}

void DocStorage::AddPage(const std::string& path, const std::string& url, bool downloaded) {
    // Normalised before the look-up, so that two spellings of one path share an entry.
    const std::string key = NormalizePath(path);
    if (Find(key)) return;
    Append({key, url, downloaded});
}

void DocStorage::SetPage(const std::string& path, const std::string& url, bool downloaded) {
    const std::string key = NormalizePath(path);
    if (DocPageEntry* e = Find(key)) {
        // The known entry keeps its old address; `url` counts only for a new one.
        e->downloaded = downloaded;
        return;
    }
    Append({key, url, downloaded});
}

bool DocStorage::IsPageDownloaded(const std::string& path) const {
    if (path.empty()) return false;
    const std::string key = NormalizePath(path);
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    std::error_code ec;
    // The disk is asked on each call, so a picture deleted since counts as not downloaded; a file
    // system error also gives false.
    return entries_[it->second].downloaded && std::filesystem::is_regular_file(key, ec);
}

}  // namespace VKLiveWbss
