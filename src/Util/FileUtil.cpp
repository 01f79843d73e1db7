// File, folder, path and version functions on UTF-8 paths.
#include "Util/FileUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Util/Log.h"
#include "base/FileIo.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"

namespace {

constexpr char kTagFile[] = "file";
constexpr char kTagFileUtil[] = "fileUtil";
constexpr char kOpenFail[] = "open fail. cause:%d osError:%d path:%s";
constexpr char kReadFail[] = "read fail. cause:%d osError:%d path:%s";
constexpr char kWriteFail[] = "write fail. cause:%d osError:%d path:%s";
constexpr char kRenameFail[] = "rename fail. cause:%d osError:%d path:%s";
constexpr char kSizeError[] = "get file size error: %s";
constexpr char kMakeDirFail[] = "ret = %d, dir = %s, LastError = 0x%x";
constexpr char kVersionResult[] = " result: %d server [%s/%d]  local [%s/%d]";
// Serves both to print the version and to scan it in CompareVersionString, so a change affects
// both.
constexpr char kVersionFormat[] = "%d.%d.%d.%d";
constexpr int kAppVersion[4] = {5, 3, 4, 138};

// Failure kinds of a file operation, as the log lines report them.
enum FileCause {
    // These numbers are printed as "cause" in the log lines, so renumbering changes what a logged
    // cause means.
    kCauseNone = 0,
    kCauseGeneric = 1,
    kCauseFileNotFound = 2,
    kCauseBadPath = 3,
    kCauseTooManyOpenFiles = 4,
    kCauseAccessDenied = 5,
    kCauseHardIo = 10,
    kCauseDiskFull = 13,
};

constexpr char kSourceFile[] = "src/Util/FileUtil";

void Log(int level, const char* tag, const char* function, const std::string& text) {
    WriteLogText(level, kSourceFile, 0, function, nullptr, tag != nullptr ? tag : "", text);
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives "." for the
// current folder.
std::string ParentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

int CauseOf(int error, const std::string& path) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            // The system error alone does not tell a missing file from a missing folder, so the
            // parent is probed: if it exists the cause is 2, otherwise 3.
            return access(ParentOf(path).c_str(), F_OK) == 0 ? kCauseFileNotFound : kCauseBadPath;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return kCauseAccessDenied;
        case EMFILE:
        case ENFILE:
            return kCauseTooManyOpenFiles;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            return kCauseDiskFull;
        case EIO:
            return kCauseHardIo;
        case 0:
            return kCauseNone;
        default:
            return kCauseGeneric;
    }
}

// The format must take cause, system error and path in this order, as the four "fail" formats do.
void LogFileFailure(const char* format, const char* function, int error, const std::string& path) {
    Log(kLogError, kTagFile, function, base::StrFormat(format, CauseOf(error, path), error, path.c_str()));
}

// The slash stays with the first part, so both parts joined give the text again: "a/b" splits into
// "a/" and "b", and "a/" leaves the second empty. The outputs must not be the input string itself,
// which is read again after `first` is written.
void SplitAtLastSlash(const std::string& text, std::string& first, std::string& second) {
    size_t slash = text.rfind('/');
    if (slash == std::string::npos) {
        first.clear();
        second = text;
        return;
    }
    first = text.substr(0, slash + 1);
    second = text.substr(slash + 1);
}

// %NAME% forms whose variable is set are replaced; others stay as written.
std::string ExpandEnvironment(const std::string& text) {
    std::string out;
    size_t p = 0;
    while (p < text.size()) {
        size_t open = text.find('%', p);
        if (open == std::string::npos) {
            break;
        }
        size_t close = text.find('%', open + 1);
        if (close == std::string::npos) {
            break;
        }
        out.append(text, p, open - p);
        std::string name = text.substr(open + 1, close - open - 1);
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value != nullptr) {
            out += value;
            // Scanning goes on behind the closing sign, so percent signs inside an inserted value
            // are not expanded again.
            p = close + 1;
        } else {
            // Only the opening sign is written out, so the closing one may open the next name:
            // with A unset and B set, "%A%B%" becomes "%A" followed by the value of B.
            out += '%';
            p = open + 1;
        }
    }
    out.append(text, p, std::string::npos);
    return out;
}

// Resolves "." and ".." and repeated slashes by text only, without asking the file system, so
// symbolic links are not followed. "/a/./b//../c/" becomes "/a/c/".
std::string Canonicalize(const std::string& path) {
    const bool absolute = !path.empty() && path.front() == '/';
    const bool trailing = path.size() > 1 && path.back() == '/';
    std::vector<std::string> parts;
    size_t begin = 0;
    // Runs one step past the end so that the last segment, which has no slash after it, is handled
    // too.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') {
            continue;
        }
        std::string seg = path.substr(begin, i - begin);
        begin = i + 1;
        if (seg.empty() || seg == ".") {
            continue;
        }
        if (seg == "..") {
            // A ".." removes the segment before it. With nothing to remove it is dropped at the
            // root ("/../a" is "/a") but kept in a relative path ("../../a" stays).
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(seg);
            }
            continue;
        }
        parts.push_back(seg);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        out += parts[i];
    }
    // Without the check for parts, "/./" would come out as "//" and "a/../" as "/", turning a
    // relative path into the root.
    if (trailing && !parts.empty()) {
        out += '/';
    }
    return out;
}

}  // namespace

namespace FileUtil {

bool IsFileExist(const std::string& path) { return base::IsFileExist(path); }

void MakesureFileExist(const std::string& path) {
    LogFailure(base::CreateFileIfMissing(path), path, "FileUtil::MakesureFileExist");
}

void MakesureDirExist(const std::string& dir) {
    if (dir.empty() || access(dir.c_str(), F_OK) == 0) {
        return;
    }
    int error = 0;
    // Creates each parent in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 keeps a leading
    // slash from giving an empty prefix.
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/') {
            continue;
        }
        std::string prefix = dir.substr(0, i);
        // EEXIST is the normal answer for parents already there. It also comes back for a plain
        // file, so the final stat checks for a directory.
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            error = errno;
            break;
        }
    }
    struct stat st {};
    if (error == 0 && (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        error = errno != 0 ? errno : ENOTDIR;
    }
    if (error != 0) {
        Log(kLogInfo, nullptr, "FileUtil::MakesureDirExist",
            base::StrFormat(kMakeDirFail, error, dir.c_str(), static_cast<unsigned>(error)));
    }
}

// A failure is only logged, so an empty result can mean an empty file or a failed read.
std::string ReadToStr(const std::string& path) {
    std::string out;
    LogFailure(base::ReadWholeFile(path, out), path, "FileUtil::ReadToStr");
    return out;
}

bool WriteToFile(const std::string& path, const std::string& data) {
    const base::FileResult result = base::WriteFileAtomically(path, data);
    LogFailure(result, path, "FileUtil::WriteToFile");
    return result.Ok();
}

// The failed step picks the log format. A result without a failed step logs nothing, so callers
// pass every result without testing it first.
void LogFailure(const base::FileResult& result, const std::string& path, const char* function) {
    switch (result.failedStep) {
        case base::FileResult::kNone:
            return;
        case base::FileResult::kOpen:
            LogFileFailure(kOpenFail, function, result.error, path);
            return;
        case base::FileResult::kRead:
            LogFileFailure(kReadFail, function, result.error, path);
            return;
        case base::FileResult::kWrite:
            LogFileFailure(kWriteFail, function, result.error, path);
            return;
        case base::FileResult::kRename:
            LogFileFailure(kRenameFail, function, result.error, path);
            return;
    }
}

// The result of unlink is ignored: a missing file or a refused removal goes unreported.
void DeleteFile(const std::string& path) { unlink(path.c_str()); }

// Answers 0 both for an empty file and for a failed stat; only the log line tells them apart.
uint64_t GetFileSize(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        Log(kLogError, kTagFileUtil, "FileUtil::GetFileSize", base::StrFormat(kSizeError, path.c_str()));
        return 0;
    }
    return static_cast<uint64_t>(st.st_size);
}

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    SplitAtLastSlash(path, folder, name);
}

// The last slash counts even inside a query: "h/a.png?p=x/y" gives the name "y".
void SplitUrl(const std::string& url, std::string& prefix, std::string& name) { SplitAtLastSlash(url, prefix, name); }

std::string CombinePath(const std::string& folder, const std::string& name) {
    std::string base = ExpandEnvironment(folder);
    // Leading slashes of the name are dropped, so "/a" and "/b" join to "/a/b" instead of the name
    // replacing the folder. With an empty folder the result is the relative "b".
    size_t skip = name.find_first_not_of('/');
    std::string rest = skip == std::string::npos ? std::string() : name.substr(skip);
    std::string joined;
    if (base.empty()) {
        joined = rest;
    } else if (rest.empty()) {
        joined = base;
    } else {
        joined = base.back() == '/' ? base + rest : base + "/" + rest;
    }
    return Canonicalize(joined);
}

int CompareVersionString(const std::string& first, const std::string& second) {
    int a[4] = {0, 0, 0, 0};
    int b[4] = {0, 0, 0, 0};
    int countA = std::sscanf(first.c_str(), kVersionFormat, &a[0], &a[1], &a[2], &a[3]);
    int countB = std::sscanf(second.c_str(), kVersionFormat, &b[0], &b[1], &b[2], &b[3]);
    // sscanf answers a negative value for empty text; the counts are used only in the log line.
    countA = countA < 0 ? 0 : countA;
    countB = countB < 0 ? 0 : countB;
    int result = 0;
    for (int i = 0; i < 4 && result == 0; ++i) {
        if (a[i] != b[i]) {
            result = a[i] > b[i] ? 1 : -1;
        }
    }
    // The log names the first version "server" and the second "local", so a result of 1 reads as
    // the server being newer.
    Log(kLogInfo, nullptr, "FileUtil::CompareVersionString",
        base::StrFormat(kVersionResult, result, first.c_str(), countA, second.c_str(), countB));
    return result;
}

}  // namespace FileUtil

std::string GetAppVersion() {
    return base::StrFormat(kVersionFormat, kAppVersion[0], kAppVersion[1], kAppVersion[2], kAppVersion[3]);
}

std::wstring GetAppVersionW() { return base::Utf8ToWide(GetAppVersion()); }

std::string GetModuleDir() {
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0) {
        return std::string();
    }
    // readlink writes no terminating NUL, so the string is built from the returned length.
    std::string exe(buffer.data(), static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    // The slash is kept, so a file name can be appended directly: "/opt/app/bin" gives
    // "/opt/app/".
    return base::Utf8ToAnsi(slash == std::string::npos ? std::string() : exe.substr(0, slash + 1));
}
