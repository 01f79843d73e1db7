// The crash collection: newest logs, dump and fixed files copied into one private folder, then zipped.
#include "CrashCollector.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "Trace.h"
#include "ZipArchive.h"
#include "base/CrashFolder.h"
#include "base/PathSanitizer.h"
#include "base/SecretMask.h"
#include "base/TempFolder.h"

namespace {

// Rebuilds the collection folder, fills it and packs it. CollectCrashFiles first secures the
// private folder, then gathers a map from source path to target name, and only afterwards copies,
// so choosing files and copying them are separate passes. FindNewestFile supplies the log names,
// and MediaLogPattern turns one of them into the pattern of a further search. Sources that do not
// exist are skipped without failing the run; once the folder stage is passed, the result is that
// of ZipFolder alone.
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

std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// `ok` becomes true only when the read reaches the end of the file, so an empty file gives empty
// text with `ok` true. A read error part way returns the bytes read so far with `ok` false, so
// callers must test `ok`, not the text.
std::string ReadFile(const std::string& path, bool* ok) {
    std::string data;
    *ok = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof(buf));
        // A read interrupted by a signal is repeated; otherwise it would count as a failure.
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

// "Newest" is decided by name alone, not by file time. Numbers in names therefore sort by age only
// when they have one width: "a9.log" beats "a10.log" because "9" is greater than "1".
std::string FindNewestFile(const std::string& folderArg, const std::string& pattern) {
    if (folderArg.empty()) return {};
    const std::string folder = WithSlash(folderArg);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return {};
    std::string best;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // The name is tested before lstat, so only matching entries cost a file system call.
        if (!base::WildcardMatch(pattern, name)) continue;
        struct stat st {};
        if (::lstat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (name > best) best = name;
    }
    ::closedir(d);
    return best;
}

// For "EcClient_1234567890.log" the first "_" is at 8 and the last "." at 19, which leaves
// "1234567890"; the result is "12345678_90*_ecmediaConsole.log".
std::string MediaLogPattern(const std::string& ecLogName) {
    size_t first = ecLogName.find('_');
    size_t last = ecLogName.rfind('.');
    if (first == std::string::npos || last == std::string::npos || last <= first) return {};
    std::string cut = ecLogName.substr(first + 1, last - first - 1);
    // With eight characters or fewer nothing would follow the inserted "_", and insert at position
    // 8 throws on a shorter string.
    if (cut.size() <= 8) return {};
    cut.insert(8, "_");
    return cut + kMediaLogTail;
}

bool CollectCrashFiles(const std::string& zipPath, const std::string& exeDirArg) {
    // Initialising COM has no meaning here.
    const std::string rptDir = base::GetCrashRptDir();
    if (!base::EnsurePrivateCrashDir()) {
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
        // ZipFolder is given the whole folder, so files left by an earlier run would be packed
        // with this crash. A failed clearing is traced and the run goes on.
        if (!base::ClearFolder(rptDir)) TraceText(kDeleteDirFail);
    }

    const std::string exeDir = WithSlash(exeDirArg);
    const std::string logDir = exeDir + kLogSub;
    TraceText(kQuery);
    std::map<std::string, std::string> copies;  // source -> name in the collection folder, run in source order
    // `folder` must end with "/", as the name is appended directly. The name is also returned
    // because the media search is derived from the ECSDK log's name.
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
            // Cutting at the last "_" turns "12345678_90_ecmediaConsole.log" into "12345678_90", a
            // second file expected beside the first. Whether it exists is settled in the copy
            // loop.
            size_t cut = mediaLog.rfind('_');
            const std::string companion = cut == std::string::npos ? mediaLog : mediaLog.substr(0, cut);
            if (!companion.empty()) copies[ytxDir + companion] = companion;
        }
    }
    const std::string sdkDir = logDir + kSdkSub;
    addNewest(sdkDir, kImSdkLog);
    addNewest(sdkDir, kVkSdkLog);
    // The fixed files are entered unchecked; the copy loop drops those that are absent.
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
            // The copy leaves the machine: every secret setting is masked.
            bool ok = false;
            std::string text = ReadFile(source, &ok);
            // A configuration that cannot be read to its end is left out, never copied unmasked.
            if (!ok) continue;
            base::WriteFileReplacing(dest, base::MaskConfigSecrets(text));
            continue;
        }
        base::CopyFileReplacing(source, dest);
    }

    Trace("%s", rptDir.c_str());
    Trace("%s", zipPath.c_str());
    bool ok = ZipFolder(rptDir, zipPath, kRootName);
    TraceText(ok ? kZipOk : kZipFail);
    return ok;
}
