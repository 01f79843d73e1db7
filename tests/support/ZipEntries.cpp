// Archive reading for tests.
#include "support/ZipEntries.h"

#include <minizip/unzip.h>

namespace vktest {

// Walks the archive's directory once, unpacking entries whole into memory and appending them to
// the caller's list, which is not cleared first; the lookups below then work on that list alone.
bool ReadZip(const std::string& path, std::vector<ZipEntry>* entries) {
    unzFile zip = unzOpen(path.c_str());
    if (!zip) return false;
    int rc = unzGoToFirstFile(zip);
    while (rc == UNZ_OK) {
        unz_file_info info;
        char name[1024];
        if (unzGetCurrentFileInfo(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) break;
        ZipEntry e;
        e.name = name;
        e.dosDate = info.dosDate;
        e.externalAttributes = info.external_fa;
        // An entry that cannot be opened is still listed, with empty data.
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            char buf[65536];
            int n;
            while ((n = unzReadCurrentFile(zip, buf, sizeof(buf))) > 0) e.data.append(buf, static_cast<size_t>(n));
            unzCloseCurrentFile(zip);
        }
        entries->push_back(std::move(e));
        rc = unzGoToNextFile(zip);
    }
    unzClose(zip);
    return true;
}

std::vector<std::string> EntryNames(const std::vector<ZipEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
}

// The answer points into `entries` and is valid only while that vector lives unchanged; of two
// entries with one name, the first is found.
const ZipEntry* FindEntry(const std::vector<ZipEntry>& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

}  // namespace vktest
