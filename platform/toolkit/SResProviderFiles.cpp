// Resources from a folder.
#include "toolkit/SResProviderFiles.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "toolkit/StrUtil.h"

namespace toolkit {

namespace {

// Maps a resource type and name to a regular file under one folder and reads its bytes.
// HasResource and GetRawData both go through ResolvePath, which checks the names, joins them to
// folder_ and tries a fixed list of endings. Until Init succeeds folder_ is empty and nothing is
// found.
bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Resource names are relative names of our own layouts; anything that could step outside the folder is refused.
bool SafeName(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    for (const std::string& part : Split(name, '/')) {
        if (part == ".." || part.empty()) return false;
    }
    return name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

bool SResProviderFiles::Init(const std::string& folder) {
    struct stat st;
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // The slash at the end lets ResolvePath join by plain concatenation: "res" is kept as "res/".
    folder_ = folder.back() == '/' ? folder : folder + "/";
    return true;
}

std::string SResProviderFiles::ResolvePath(const std::string& type, const std::string& name) const {
    if (folder_.empty() || !SafeName(name) || (!type.empty() && !SafeName(type))) return {};
    std::string base = folder_ + (type.empty() ? "" : type + "/") + name;
    // The first hit wins: a file named exactly "a" comes before "a.xml", and that before "a.png".
    for (const char* ext : {"", ".xml", ".png", ".gif"}) {
        if (IsFile(base + ext)) return base + ext;
    }
    return {};
}

bool SResProviderFiles::HasResource(const std::string& type, const std::string& name) const {
    return !ResolvePath(type, name).empty();
}

// On false `out` is left as it was; an empty file answers true with an empty vector.
bool SResProviderFiles::GetRawData(const std::string& type, const std::string& name, std::vector<uint8_t>* out) const {
    std::string path = ResolvePath(type, name);
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace toolkit
