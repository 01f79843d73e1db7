// The problem-report flow's entry and its file-side helpers.
#include "UI/FeedbackReporter.h"

#include <fnmatch.h>
#include <json/json.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "Util/Log.h"
#include "win/ChildReaper.h"
#include "win/Clock.h"
#include "win/DebugOutput.h"
#include "win/InheritedEvent.h"
#include "win/Pipe.h"

namespace {

constexpr int kCancelled = 1;
constexpr const char* kAnyName = "*.*";
constexpr const char* kUnknownName = "PC";
constexpr const char* kOsRelease = "/etc/os-release";
constexpr const char* kOsReleaseFallback = "/usr/lib/os-release";
constexpr const char* kPrettyName = "PRETTY_NAME=";

// One slice of the wait for the sender, in real time; the limit itself counts on the clock layer.
constexpr int kZipWaitSliceMs = 20;

namespace fs = std::filesystem;

// Collects the exit status of the child `pid` (it has ended or was ended).
void ReapNow(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// "*.*" names every file (a name without a dot included) and case is ignored, as the crash-report sender lists.
bool NameMatches(const std::string& name, const std::string& pattern) {
    if (pattern == kAnyName) return true;
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// The value of a KEY=value line of os-release: quotes removed, backslash escapes resolved.
std::string OsReleaseValue(const std::string& raw) {
    if (raw.size() < 2 || (raw.front() != '"' && raw.front() != '\'') || raw.back() != raw.front()) return raw;
    std::string value;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 2 < raw.size()) ++i;
        value += raw[i];
    }
    return value;
}

}  // namespace

FeedbackReporter& FeedbackReporter::Instance() {
    static FeedbackReporter instance;
    return instance;
}

void FeedbackReporter::Start(win::HWND owner, Done done) {
    ++starts_;
    lastOwner_ = owner;
    VKLOG_INFO("feedback", "FeedbackReporter::Start");
    if (done) done(kCancelled, "");
}

std::vector<std::string> FeedbackReporter::ListFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    if (folder.empty()) return names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // A link is listed as what it names; a link to a folder is no file.
        if (!it->is_regular_file(error)) continue;
        const std::string name = it->path().filename().string();
        if (NameMatches(name, pattern)) names.push_back(name);
    }
    if (error) names.clear();
    std::sort(names.begin(), names.end());
    return names;
}

bool FeedbackReporter::ClearFolder(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return false;
    bool all = true;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return false;
        // Entries are deleted as files: a sub-folder stays and counts as a failure; a link is removed itself, never
        // what it names.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            all = false;
            continue;
        }
        std::error_code removeError;
        if (!fs::remove(it->path(), removeError)) all = false;
    }
    return all && !error;
}

std::vector<std::string> FeedbackReporter::KeepToday(const std::vector<std::string>& names,
                                                     const std::string& expression, const std::string& today) {
    std::vector<std::string> kept;
    std::regex pattern;
    try {
        pattern = std::regex(expression, std::regex::ECMAScript);
    } catch (const std::regex_error&) {
        return kept;
    }
    for (const std::string& name : names) {
        std::smatch match;
        if (std::regex_search(name, match, pattern) && match.size() > 1 && match[1].str() == today) {
            kept.push_back(name);
        }
    }
    return kept;
}

std::string FeedbackReporter::Today() {
    const time_t seconds = static_cast<time_t>(win::WallMs() / 1000);
    struct tm local {};
    localtime_r(&seconds, &local);
    char text[16];
    snprintf(text, sizeof text, "%4d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

std::string FeedbackReporter::WindowsName(const WindowsVersion& v) {
    const bool workstation = v.workstation;
    if (v.major == 6 && v.minor == 3) return "Microsoft Windows 8.1";
    if (v.major == 10 && v.minor == 0) return "Microsoft Windows 10";
    switch (v.major) {
        case 4:
            if (v.minor == 0) return v.platformNt ? "Microsoft Windows NT 4.0" : "Microsoft Windows 95";
            if (v.minor == 10) return "Microsoft Windows 98";
            if (v.minor == 90) return "Microsoft Windows Me";
            return kUnknownName;
        case 5:
            if (v.minor == 0) return "Microsoft Windows 2000";
            if (v.minor == 1) return "Microsoft Windows XP";
            if (v.minor == 2) {
                if (workstation && v.amd64) return "Microsoft Windows XP Professional x64 Edition";
                return v.serverR2 ? "Microsoft Windows Server 2003 R2" : "Microsoft Windows Server 2003";
            }
            return kUnknownName;
        case 6:
            if (v.minor == 0) return workstation ? "Microsoft Windows Vista" : "Microsoft Windows Server 2008";
            if (v.minor == 1) return workstation ? "Microsoft Windows 7" : "Microsoft Windows Server 2008 R2";
            if (v.minor == 2) return workstation ? "Microsoft Windows 8" : "Microsoft Windows Server 2012";
            return kUnknownName;
        default:
            return "未知操作系统";
    }
}

std::string FeedbackReporter::OsNameFrom(const std::string& osReleasePath) {
    std::ifstream in(osReleasePath);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(kPrettyName, 0) != 0) continue;
        const std::string value = OsReleaseValue(line.substr(std::char_traits<char>::length(kPrettyName)));
        return value.empty() ? kUnknownName : value;
    }
    return kUnknownName;
}

std::string FeedbackReporter::OsName() {
    std::error_code error;
    return OsNameFrom(fs::exists(kOsRelease, error) ? kOsRelease : kOsReleaseFallback);
}

std::string FeedbackReporter::ZipJob(const std::string& zipDir, const std::string& zipPath) {
    Json::Value job(Json::objectValue);
    job["zipDir"] = zipDir;
    job["zipFilePath"] = zipPath;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, job) + "\n";
}

std::vector<std::string> FeedbackReporter::ZipArguments(const std::string& senderPath, int readFd, int eventFd,
                                                        size_t jobBytes) {
    return {senderPath, "-zip:1", "-frp:" + std::to_string(readFd), "-sw:" + std::to_string(eventFd),
            "-js:" + std::to_string(jobBytes)};
}

FeedbackReporter::ZipRun FeedbackReporter::RunZipMode(const std::string& senderPath, const std::string& zipDir,
                                                      const std::string& zipPath, uint64_t limitMs) {
    const std::string job = ZipJob(zipDir, zipPath);
    const int event = win::CreateInheritableEvent();
    int readFd = -1;
    int writeFd = -1;
    if (event < 0 || !win::CreateInheritablePipe(&readFd, &writeFd)) {
        if (event >= 0) win::CloseInheritableEvent(event);
        return ZipRun::NotStarted;
    }
    // The whole job goes in before the start: it is far below a pipe's buffer.
    const bool written = win::WritePipe(writeFd, job);
    win::ClosePipeEnd(writeFd);
    ZipRun result = ZipRun::NotStarted;
    if (written) {
        const std::vector<std::string> args = ZipArguments(senderPath, readFd, event, job.size());
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const int keep[] = {readFd, event};
        const uint64_t deadline = win::NowMs() + limitMs;
        const pid_t child = win::StartChildSignalSafe(senderPath.c_str(), argv.data(), keep, 2);
        if (child > 0) {
            win::ChildWait wait = win::ChildWait::TimedOut;
            while (true) {
                wait = win::WaitChildOrEvent(child, event, kZipWaitSliceMs);
                if (wait != win::ChildWait::TimedOut || win::NowMs() >= deadline) break;
            }
            switch (wait) {
                case win::ChildWait::EventSignalled:
                    result = ZipRun::Signalled;
                    // The sender may still be closing: reaped when it ends.
                    if (!win::ChildReaper::Instance().Reap(child)) ReapNow(child);
                    break;
                case win::ChildWait::ChildEnded:
                    result = ZipRun::Ended;
                    ReapNow(child);
                    break;
                default:
                    // Still this process's unreaped child, so its pid cannot name another process.
                    result = ZipRun::TimedOut;
                    ::kill(child, SIGKILL);
                    ReapNow(child);
                    break;
            }
        } else {
            win::OutputDebugStringA("faultpost did not start\n");
        }
    }
    win::ClosePipeEnd(readFd);
    win::CloseInheritableEvent(event);
    return result;
}
