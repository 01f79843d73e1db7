// Reading and writing a courseware file's "storage.json".
#include "DocStorage.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "WbssUtil.h"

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

// Reads a text member; false (stop reading) when it is present but not a text.
bool ReadText(const Json::Value& obj, const char* key, std::string& out) {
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
    if (!v.isInt()) return false;
    out = v.asInt();
    return true;
}

}  // namespace

void DocStorage::Load() {
    std::ifstream in(filePath_, std::ios::binary);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &errors) || !root.isObject()) return;
    if (!ReadText(root, kKeyId, id_) || !ReadText(root, kKeyFileName, fileName_) || !ReadText(root, kKeyMd5, md5_) ||
        !ReadInt(root, kKeyPages, pageCount_))
        return;
    const Json::Value& paths = root[kKeyPaths];
    if (!paths.isArray()) return;
    for (const Json::Value& item : paths) {
        if (!item.isObject()) return;
        std::string path, url;
        int flag = 0;
        if (!ReadText(item, kKeyPath, path) || !ReadText(item, kKeyUrl, url) || !ReadInt(item, kKeyIsDownload, flag))
            return;
        AddPage(path, url, flag != 0);
    }
}

void DocStorage::Save() {
    Json::Value root(Json::objectValue);
    root[kKeyId] = id_;
    root[kKeyFileName] = fileName_;
    root[kKeyMd5] = md5_;
    root[kKeyPages] = pageCount_;
    Json::Value paths(Json::arrayValue);
    for (const DocPageEntry& e : entries_) {
        Json::Value item(Json::objectValue);
        item[kKeyIsDownload] = e.downloaded ? 1 : 0;
        item[kKeyPath] = e.path;
        item[kKeyUrl] = e.url;
        paths.append(item);
    }
    root[kKeyPaths] = paths;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["emitUTF8"] = true;
    std::string text = Json::writeString(builder, root) + "\n";
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    std::ofstream out(filePath_, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << crlf;
}

void DocStorage::InitFromDoc(const WbssDocData& record) {
    id_ = record.id;
    fileName_ = record.fileName;
    md5_ = record.md5;
    pageCount_ = record.pageCount;
    for (size_t i = 0; i < record.pagePaths.size(); ++i)
        AddPage(record.pagePaths[i], i < record.pageUrls.size() ? record.pageUrls[i] : std::string(), false);
    Save();
}

void DocStorage::AddPage(const std::string& path, const std::string& url, bool downloaded) {
    const std::string key = NormalizePath(path);
    for (const DocPageEntry& e : entries_)
        if (e.path == key) return;
    entries_.push_back({key, url, downloaded});
}

void DocStorage::SetPage(const std::string& path, const std::string& url, bool downloaded) {
    const std::string key = NormalizePath(path);
    for (DocPageEntry& e : entries_) {
        if (e.path == key) {
            e.downloaded = downloaded;
            return;
        }
    }
    entries_.push_back({key, url, downloaded});
}

bool DocStorage::IsPageDownloaded(const std::string& path) const {
    if (path.empty()) return false;
    const std::string key = NormalizePath(path);
    for (const DocPageEntry& e : entries_) {
        if (e.path != key) continue;
        std::error_code ec;
        return e.downloaded && std::filesystem::is_regular_file(key, ec);
    }
    return false;
}

}  // namespace VKLiveWbss
