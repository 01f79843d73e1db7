// Packs files and folder trees into zip archives.
#include "ZipArchive.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Trace.h"
#include "base/PathSanitizer.h"

namespace {

// Writes zip archives through minizip, with its file opening replaced so that the archive path is
// never followed through a link. ZipFolder is the whole run: OpenZipForWrite, ZipAddTree,
// CloseZip. ZipAddTree recurses through folders and hands regular files to ZipAddFile, while
// ZipAddBuffer stores bytes already in memory. Callers that open an archive themselves must end
// with CloseZip, because the central directory is written only there.
constexpr char kCreateFailed[] = "create zip file failed.\n";
constexpr char kEmptyPath[] = "filepath is empty";
constexpr char kBadListing[] = "find file invalid handle";
constexpr char kOpenSourceFailed[] = "Open source file failed.\n";
constexpr char kNoBuffer[] = "new buffer failed.\n";
constexpr size_t kChunk = 102400;

// minizip's stdio file functions, with an open that follows no link and makes new archives owner-only.
voidpf OpenNoFollow(voidpf, const char* filename, int mode) {
    // minizip's other stdio functions work on the returned pointer, so it has to be a FILE*, not a
    // descriptor.
    if (!filename) return nullptr;
    int flags = O_CLOEXEC | O_NOFOLLOW;
    const char* fmode = "rb";
    // Both bits are compared because appending and creating also carry the read bit; testing that
    // bit alone would open every archive read-only.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
        flags |= O_RDONLY;
    } else if (mode & ZLIB_FILEFUNC_MODE_EXISTING) {
        flags |= O_RDWR;
        fmode = "r+b";
    } else {
        // O_TRUNC does the emptying, since fdopen with "w+b" does not truncate.
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        fmode = "w+b";
    }
    int fd = ::open(filename, flags, 0600);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Checked on the open descriptor, so the answer holds for the very file that will be used.
    // Folders, pipes and devices are refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FILE* f = ::fdopen(fd, fmode);
    if (!f) ::close(fd);
    return f;
}

int OpenEntry(zipFile zip, const std::string& entryName) {
    // All zero, so an entry carries neither the source file's time nor its permissions.
    zip_fileinfo info;
    std::memset(&info, 0, sizeof(info));
    return zipOpenNewFileInZip(zip, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                               Z_DEFAULT_COMPRESSION);
}

// An entry name inside the archive must not climb out of the folder it is unpacked into.
bool SafeEntryName(const std::string& entryName) { return base::PathSanitizer::IsSafeName(entryName); }

std::string JoinEntry(const std::string& prefix, const std::string& name) {
    return prefix.empty() ? name : prefix + "\\" + name;
}

// The names of a folder in byte order, without "." and ".."; false when it cannot be listed.
bool ListFolder(const std::string& folder, std::vector<std::string>* names) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names->push_back(e->d_name);
    }
    ::closedir(d);
    // readdir gives no fixed order; sorting makes the entry order repeatable for the same tree.
    std::sort(names->begin(), names->end());
    return true;
}

}  // namespace

zipFile OpenZipForWrite(const std::string& zipPath) {
    zlib_filefunc_def funcs;
    fill_fopen_filefunc(&funcs);
    funcs.zopen_file = OpenNoFollow;
    struct stat st {};
    // lstat also counts a dangling link as existing. The append open then refuses it through
    // O_NOFOLLOW.
    const bool exists = ::lstat(zipPath.c_str(), &st) == 0;
    return zipOpen2(zipPath.c_str(), exists ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE, nullptr, &funcs);
}

bool CloseZip(zipFile zip) { return zip && zipClose(zip, nullptr) == ZIP_OK; }

bool ZipFolder(const std::string& folder, const std::string& zipPath, const std::string& rootName) {
    zipFile zip = OpenZipForWrite(zipPath);
    if (!zip) {
        TraceText(kCreateFailed);
        return false;
    }
    bool ok = ZipAddTree(zip, folder, rootName);
    // Closing can still fail after every entry went in, and without a central directory the
    // archive is unusable, so this overrides a good tree result.
    if (!CloseZip(zip)) ok = false;
    return ok;
}

bool ZipAddTree(zipFile zip, const std::string& path, const std::string& namePrefix) {
    if (path.empty()) {
        TraceText(kEmptyPath);
        return false;
    }
    // Trailing slashes go so that the file name can be cut out and children joined with one "/"; a
    // lone "/" stays. With prefix "root", "/tmp/logs/" becomes "/tmp/logs" and its file "a/b.txt"
    // is stored as "root\a\b.txt".
    std::string base = path;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    struct stat st {};
    // stat follows a link given as the starting folder; the children below are examined with lstat
    // instead.
    if (::stat(base.c_str(), &st) != 0) {
        TraceText(kBadListing);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        // A single file: its own name under the prefix.
        size_t cut = base.find_last_of('/');
        std::string name = cut == std::string::npos ? base : base.substr(cut + 1);
        ZipAddFile(zip, JoinEntry(namePrefix, name), base);
        return true;
    }
    std::vector<std::string> names;
    if (!ListFolder(base, &names)) {
        TraceText(kBadListing);
        return false;
    }
    for (const std::string& name : names) {
        const std::string child = base + "/" + name;
        struct stat cst {};
        // A child that vanished since the listing is skipped. Results of children are dropped as
        // well, so one unreadable file or folder does not end the walk.
        if (::lstat(child.c_str(), &cst) != 0) continue;
        if (S_ISLNK(cst.st_mode)) continue;  // links are neither followed nor packed
        if (S_ISDIR(cst.st_mode)) {
            ZipAddTree(zip, child, JoinEntry(namePrefix, name));
        } else if (S_ISREG(cst.st_mode)) {
            ZipAddFile(zip, JoinEntry(namePrefix, name), child);
        }
    }
    return true;
}

bool ZipAddFile(zipFile zip, const std::string& entryName, const std::string& filePath) {
    if (!zip || entryName.empty() || !SafeEntryName(entryName)) return false;
    // The entry is opened before the source. On the early returns below it stays open, and minizip
    // closes it itself when the next entry is opened or the archive is closed.
    if (OpenEntry(zip, entryName) != ZIP_OK) return false;
    int fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        TraceText(kOpenSourceFailed);
        return false;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kChunk]);
    if (!buffer) {
        TraceText(kNoBuffer);
        ::close(fd);
        return false;
    }
    for (;;) {
        ssize_t n = ::read(fd, buffer.get(), kChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (zipWriteInFileInZip(zip, buffer.get(), static_cast<unsigned>(n)) != ZIP_OK) break;
    }
    ::close(fd);
    zipCloseFileInZip(zip);
    return true;
}

bool ZipAddBuffer(zipFile zip, const std::string& entryName, const void* bytes, long length) {
    // Checked before the entry is opened, so refused input, a zero length included, leaves no
    // trace in the archive.
    if (!zip || entryName.empty() || !bytes || length <= 0 || !SafeEntryName(entryName)) return false;
    if (OpenEntry(zip, entryName) != ZIP_OK) return false;
    bool ok = zipWriteInFileInZip(zip, bytes, static_cast<unsigned>(length)) == ZIP_OK;
    if (zipCloseFileInZip(zip) != ZIP_OK) ok = false;
    return ok;
}
