// The crash collection: newest logs, dump and fixed files copied into one private folder, then zipped.
#include "CrashCollector.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <map>

#include "CrashPaths.h"
#include "Trace.h"
#include "ZipArchive.h"
#include "base/PathSanitizer.h"
#include "base/SecretMask.h"
#include "base/TempFolder.h"

namespace {

constexpr char kCreateDirOk[] = "create directory success";
constexpr char kDeleteDirFail[] = "delete directory fail";
constexpr char kQuery[] = "query some files\n";
constexpr char kCopy[] = "copy files to directory\n";
constexpr char kZipOk[] = "zip file ok\n";
constexpr char kZipFail[] = "zip file fail\n";
constexpr char kRootName[] = "QuibraCrash";

constexpr char kLogSub[] = "log/";
constexpr char kYtxSub[] = "ytx_log/";
constexpr char kSdkSub[] = "vkSdk/";
constexpr char kAllFiles[] = "*.*";
constexpr char kEcLog[] = "EcClient_*.log";
constexpr char kMediaLogTail[] = "*_ecmediaConsole.log";
constexpr char kImSdkLog[] = "imsdk_*.log";
constexpr char kVkSdkLog[] = "vksdk_*.log";
constexpr char kDump[] = "crash.mini.dmp";
constexpr char kDumpCopy[] = "crash.dmp";
constexpr char kSystemInfo[] = "systeminfo.txt";
constexpr char kAppConfig[] = "config/app.config";
constexpr char kAppConfigCopy[] = "app.config";
constexpr char kWbssLog[] = "wbsslog/wbss.log";
constexpr char kWbssLogCopy[] = "wbss.log";
constexpr char kPasswordKey[] = "login.curPwd";

bool MatchFrom(const char* p, const char* n) {
    for (; *p; ++p) {
        if (*p == '*') {
            while (p[1] == '*') ++p;
            if (!p[1]) return true;
            for (const char* s = n; *s; ++s)
                if (MatchFrom(p + 1, s)) return true;
            return MatchFrom(p + 1, n + std::strlen(n));
        }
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

// Copies `src` over `dst` (no link followed at either end; the copy is owner-only). False when it cannot.
bool CopyReplacing(const std::string& src, const std::string& dst, const std::string* replacement = nullptr) {
    int in = -1;
    if (!replacement) {
        in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return false;
    }
    ::unlink(dst.c_str());
    int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        if (in >= 0) ::close(in);
        return false;
    }
    bool ok = true;
    auto writeAll = [&](const char* p, size_t len) {
        while (len > 0) {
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

std::string ReadFile(const std::string& path, bool* ok) {
    std::string data;
    *ok = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *ok = n == 0;
            break;
        }
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool CopyFileReplacing(const std::string& src, const std::string& dst) { return CopyReplacing(src, dst); }

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    if (pattern == kAllFiles) return true;
    return MatchFrom(pattern.c_str(), name.c_str());
}

std::string FindNewestFile(const std::string& folderArg, const std::string& pattern) {
    if (folderArg.empty()) return {};
    const std::string folder = WithSlash(folderArg);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return {};
    std::string best;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (!WildcardMatch(pattern, name)) continue;
        struct stat st {};
        if (::lstat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (name > best) best = name;
    }
    ::closedir(d);
    return best;
}

std::string MediaLogPattern(const std::string& ecLogName) {
    size_t first = ecLogName.find('_');
    size_t last = ecLogName.rfind('.');
    if (first == std::string::npos || last == std::string::npos || last <= first) return {};
    std::string cut = ecLogName.substr(first + 1, last - first - 1);
    if (cut.size() <= 8) return {};
    cut.insert(8, "_");
    return cut + kMediaLogTail;
}

bool ClearFolder(const std::string& folderArg) {
    if (folderArg.empty()) return false;
    const std::string folder = WithSlash(folderArg);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    bool ok = true;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (::unlink((folder + e->d_name).c_str()) != 0) ok = false;
    }
    ::closedir(d);
    return ok;
}

std::string MaskConfigSecrets(const std::string& configText) {
    std::string out;
    size_t pos = 0;
    while (pos < configText.size()) {
        size_t lf = configText.find('\n', pos);
        size_t end = lf == std::string::npos ? configText.size() : lf;
        std::string line = configText.substr(pos, end - pos);
        pos = lf == std::string::npos ? configText.size() : lf + 1;
        size_t eq = line.find('=');
        if (!line.empty() && line[0] != '#' && eq != std::string::npos) {
            std::string key = line.substr(0, eq);
            while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
            size_t keyStart = key.find_first_not_of(" \t");
            key = keyStart == std::string::npos ? std::string() : key.substr(keyStart);
            if (key == kPasswordKey) {
                std::string value = line.substr(eq + 1);
                bool cr = !value.empty() && value.back() == '\r';
                if (cr) value.pop_back();
                size_t vs = value.find_first_not_of(" \t");
                value = vs == std::string::npos ? std::string() : value.substr(vs);
                line = line.substr(0, eq + 1) + base::MaskValue(value) + (cr ? "\r" : "");
            }
        }
        out += line;
        if (lf != std::string::npos) out += '\n';
    }
    return out;
}

bool CollectCrashFiles(const std::string& zipPath, const std::string& exeDirArg) {
    // Initialising COM has no meaning here.
    const std::string rptDir = GetCrashRptDir();
    if (!EnsurePrivateCrashDir()) {
        TraceText(kZipFail);
        return false;
    }
    struct stat st {};
    if (::lstat(rptDir.c_str(), &st) != 0) {
        if (base::MakePrivateFolder(rptDir)) TraceText(kCreateDirOk);
    } else {
        if (!base::MakePrivateFolder(rptDir)) {
            TraceText(kZipFail);
            return false;
        }
        if (!ClearFolder(rptDir)) TraceText(kDeleteDirFail);
    }

    const std::string exeDir = WithSlash(exeDirArg);
    const std::string logDir = exeDir + kLogSub;
    TraceText(kQuery);
    std::map<std::string, std::string> copies;  // source -> name in the collection folder, run in source order
    auto addNewest = [&](const std::string& folder, const std::string& pattern) -> std::string {
        std::string name = FindNewestFile(folder, pattern);
        if (!name.empty()) copies[folder + name] = name;
        return name;
    };
    addNewest(logDir, kAllFiles);
    const std::string ytxDir = logDir + kYtxSub;
    const std::string ecLog = addNewest(ytxDir, kEcLog);
    const std::string mediaPattern = ecLog.empty() ? std::string() : MediaLogPattern(ecLog);
    if (!mediaPattern.empty()) {
        const std::string mediaLog = addNewest(ytxDir, mediaPattern);
        if (!mediaLog.empty()) {
            size_t cut = mediaLog.rfind('_');
            const std::string companion = cut == std::string::npos ? mediaLog : mediaLog.substr(0, cut);
            if (!companion.empty()) copies[ytxDir + companion] = companion;
        }
    }
    const std::string sdkDir = logDir + kSdkSub;
    addNewest(sdkDir, kImSdkLog);
    addNewest(sdkDir, kVkSdkLog);
    copies[exeDir + kDump] = kDumpCopy;
    copies[exeDir + kSystemInfo] = kSystemInfo;
    const std::string configPath = exeDir + kAppConfig;
    copies[configPath] = kAppConfigCopy;
    copies[logDir + kWbssLog] = kWbssLogCopy;

    TraceText(kCopy);
    for (const auto& [source, name] : copies) {
        if (!Exists(source)) continue;
        const std::string dest = base::PathSanitizer::Join(rptDir, name);
        if (dest.empty()) continue;
        if (source == configPath) {
            // The copy leaves the machine: the remembered password is masked.
            bool ok = false;
            std::string text = ReadFile(source, &ok);
            if (!ok) continue;
            std::string masked = MaskConfigSecrets(text);
            CopyReplacing(source, dest, &masked);
            continue;
        }
        CopyReplacing(source, dest);
    }

    Trace("%s", rptDir.c_str());
    Trace("%s", zipPath.c_str());
    bool ok = ZipFolder(rptDir, zipPath, kRootName);
    TraceText(ok ? kZipOk : kZipFail);
    return ok;
}
