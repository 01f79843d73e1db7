// The private crash folders and the file rules of the collections made in them.
#include "base/CrashFolder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "base/Guid.h"
#include "base/TempFolder.h"

namespace base {

namespace {

// Builds the paths of the crash folder and its zips, matches names against wildcards, empties a
// folder and replaces files. The path functions do not make the crash folders:
// EnsurePrivateCrashDir makes the two outer ones, though not the collection folder inside, and
// should succeed before files are written there. Copying a file and writing a string share
// CopyReplacing, which differs only in where the bytes come from.
constexpr char kQuibraSub[] = "Quibra/";
constexpr char kCrashSub[] = "Crash/";
constexpr char kRptSub[] = "CrashRpt/";
constexpr char kVersionZipPrefix[] = "CrashRpt_V";
constexpr char kTempZipPrefix[] = "~";
constexpr char kZipExt[] = ".zip";
constexpr char kAllFiles[] = "*.*";

// Walks pattern and name together and, at a star, tries the rest of the pattern at each later
// position of the name. For "a*c" and "abc" the rest "c" fails at "bc" and matches at "c".
bool MatchFrom(const char* p, const char* n) {
    for (; *p; ++p) {
        if (*p == '*') {
            while (p[1] == '*') ++p;
            // A star that ends the pattern takes whatever is left of the name, even nothing.
            if (!p[1]) return true;
            for (const char* s = n; *s; ++s)
                if (MatchFrom(p + 1, s)) return true;
            return MatchFrom(p + 1, n + std::strlen(n));
        }
        // The pattern still wants a character but the name has ended; "?" needs one too.
        if (!*n) return false;
        if (*p != '?' && std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*n)))
            return false;
        ++n;
    }
    return *n == '\0';
}

std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// Copies `src` (or writes `replacement`) over `dst`: no link is followed at `dst`; the copy is owner-only. False when
// it cannot.
bool CopyReplacing(const std::string& src, const std::string& dst, const std::string* replacement = nullptr) {
    int in = -1;
    // The source is opened before dst is unlinked, so a source that cannot be opened leaves the
    // old dst in place.
    if (!replacement) {
        in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return false;
    }
    ::unlink(dst.c_str());
    // O_EXCL makes this fail when something new appears at dst after the unlink, instead of
    // writing into it.
    int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        if (in >= 0) ::close(in);
        return false;
    }
    bool ok = true;
    auto writeAll = [&](const char* p, size_t len) {
        while (len > 0) {
            // One write may take fewer bytes than asked, so the loop advances by what was taken;
            // an interrupted call is repeated.
            ssize_t w = ::write(out, p, len);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w;
            len -= static_cast<size_t>(w);
        }
        return true;
    };
    if (replacement) {
        ok = writeAll(replacement->data(), replacement->size());
    } else {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(in, buf, sizeof(buf));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            if (!writeAll(buf, static_cast<size_t>(n))) {
                ok = false;
                break;
            }
        }
        ::close(in);
    }
    ::close(out);
    return ok;
}

}  // namespace

std::string GetCrashDir() { return GetTempFolder() + kQuibraSub + kCrashSub; }

std::string GetCrashRptDir() { return GetCrashDir() + kRptSub; }

std::string GetVersionZipPath(const std::string& version) {
    return GetCrashDir() + kVersionZipPrefix + version + kZipExt;
}

std::string GetTempZipPath() {
    Guid g;
    NewGuid(g);  // a zero GUID when the random source refuses
    return GetCrashDir() + kTempZipPrefix + GuidToText(g, GuidForm::kDigits32) + kZipExt;
}

bool EnsurePrivateCrashDir() {
    const std::string temp = GetTempFolder();
    // With an empty temporary folder the paths would become relative and land in the working
    // directory.
    if (temp.empty()) return false;
    // The outer folder comes first because the inner one lies in it; when the outer is refused,
    // the inner is not tried.
    return MakePrivateFolder(temp + kQuibraSub) && MakePrivateFolder(GetCrashDir());
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    // Matched literally, "*.*" would demand a dot and miss a name such as "README".
    if (pattern == kAllFiles) return true;
    return MatchFrom(pattern.c_str(), name.c_str());
}

bool ClearFolder(const std::string& folderArg) {
    if (folderArg.empty()) return false;
    const std::string folder = WithSlash(folderArg);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    bool ok = true;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        // A failed entry does not end the loop: the remaining ones are still tried and the answer
        // is false.
        if (::unlink((folder + e->d_name).c_str()) != 0) ok = false;
    }
    ::closedir(d);
    return ok;
}

bool CopyFileReplacing(const std::string& src, const std::string& dst) { return CopyReplacing(src, dst); }

// The empty source path is never opened, since a given replacement skips the reading branch.
bool WriteFileReplacing(const std::string& dst, const std::string& data) { return CopyReplacing({}, dst, &data); }

}  // namespace base
