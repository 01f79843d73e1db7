// Reads an archive back with minizip's unzip functions: every entry's name, bytes, DOS date and attributes.
//
// Threads: every function keeps no state and may run on any thread.
#pragma once

#include <string>
#include <vector>

namespace vktest {

struct ZipEntry {
    std::string name;
    std::string data;
    unsigned long dosDate = 0;  // date << 16 | time
    unsigned long externalAttributes = 0;
};

// Every entry of an archive in archive order; false when it cannot be opened.
bool ReadZip(const std::string& path, std::vector<ZipEntry>* entries);
std::vector<std::string> EntryNames(const std::vector<ZipEntry>& entries);
// The entry named `name`, or null.
const ZipEntry* FindEntry(const std::vector<ZipEntry>& entries, const std::string& name);

}  // namespace vktest
