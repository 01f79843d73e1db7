// Keeps names from outside input inside their folder.
#include "base/PathSanitizer.h"

namespace base {

namespace PathSanitizer {

namespace {

// Checks a name by its text alone, then joins it to a folder. The name is cut at both kinds of
// slash and refused if a segment is empty, "." or "..", and both join functions answer a refused
// name with an empty string.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsBadSegment(const std::string& name, size_t begin, size_t end) {
    const size_t len = end - begin;
    if (len == 0) {
        return true;
    }
    if (len == 1 && name[begin] == '.') {
        return true;
    }
    // The length is part of the test, so names such as "..." or "..a" pass.
    return len == 2 && name[begin] == '.' && name[begin + 1] == '.';
}

}  // namespace

bool IsSafeName(const std::string& name) {
    if (name.empty() || IsSeparator(name.front())) {
        return false;
    }
    if (name.find('\0') != std::string::npos) {
        return false;
    }
    size_t begin = 0;
    // Runs one past the end so that the last segment is checked too; "a/" fails on the empty
    // segment behind its slash.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !IsSeparator(name[i])) {
            continue;
        }
        if (IsBadSegment(name, begin, i)) {
            return false;
        }
        begin = i + 1;
    }
    return true;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (!IsSafeName(name)) {
        return std::string();
    }
    if (folder.empty()) {
        return name;
    }
    if (folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

std::string JoinFileName(const std::string& folder, const std::string& name) {
    if (name.find_first_of("/\\") != std::string::npos) {
        return std::string();
    }
    return Join(folder, name);
}

}  // namespace PathSanitizer

}  // namespace base
