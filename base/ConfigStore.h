// A store of configuration lines (base/ConfigText.h) with typed reads and writes: the client's settings files and the
// crash sender's reading of them. Keys read from a text keep the value they already had; comment lines are kept and
// written back after the entries.
//
// Threads: one thread at a time per store (no lock).
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/FileIo.h"

namespace base {

class ConfigStore {
public:
    ConfigStore() = default;
    virtual ~ConfigStore() = default;
    ConfigStore(const ConfigStore&) = default;
    ConfigStore& operator=(const ConfigStore&) = default;

    std::string Find(const std::string& key, const std::string& defaultValue) const;
    // An absent or empty value answers the default; anything but "true"/"false" (any letter case) too.
    bool GetBool(const std::string& key, bool defaultValue) const;
    // An absent or empty value answers the default; otherwise the leading decimal number (0 when there is none).
    int GetInt(const std::string& key, int defaultValue) const;
    unsigned GetUInt(const std::string& key, unsigned defaultValue) const;

    // Every set calls OnChanged with (key, old value, new value), also when the value did not change.
    void SetString(const std::string& key, const std::string& value);
    void SetBool(const std::string& key, bool value);
    void SetInt(const std::string& key, int value);

    // Adds the lines of `text`; keys already present keep their value. Lines without "=" are dropped; their 1-based
    // line numbers are appended to `droppedLines` when given. A line ends at LF or CR LF (one CR dropped), the last
    // line also at a final CR or the end of the text.
    void Parse(const std::string& text, std::vector<int>* droppedLines = nullptr);
    // Every entry as "key=value\n" in ascending key order, then every comment line and "\n" (WriteConfigText):
    // Parse of the result gives back the same entries and comments.
    std::string Serialize() const;
    // Empties the entries; the comment lines stay.
    void Clear() { entries_.clear(); }
    // Drops the kept comment lines too (a store refilled from another file).
    void ClearComments() { comments_.clear(); }

    // Parses the whole file at `path`. A file that cannot be read adds nothing and answers its failure.
    FileResult ReadFile(const std::string& path, std::vector<int>* droppedLines = nullptr);
    // Replaces the file's content with Serialize() in one step (WriteFileAtomically).
    FileResult WriteFile(const std::string& path) const;

    const std::map<std::string, std::string>& Entries() const { return entries_; }
    const std::vector<std::string>& Comments() const { return comments_; }

protected:
    // Called by every set after the value is stored.
    virtual void OnChanged(const std::string& key, const std::string& oldValue, const std::string& newValue);

private:
    std::map<std::string, std::string> entries_;
    std::vector<std::string> comments_;
    // The old values SetString hands to OnChanged, by the depth of sets made from inside OnChanged.
    std::deque<std::string> oldValues_;
    size_t setDepth_ = 0;
};

}  // namespace base
