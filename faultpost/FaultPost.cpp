// The sender's start-up steps and its crash, report and zip modes.
#include "FaultPost.h"

#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>

#include "CrashCollector.h"
#include "CrashPaths.h"
#include "CrashUploader.h"
#include "MainApp.h"
#include "Trace.h"
#include "ZipArchive.h"
#include "base/ConfigStore.h"
#include "base/CrashFolder.h"
#include "base/JsonRead.h"
#include "win/DetachedProcess.h"
#include "win/FdWait.h"
#include "win/InheritedEvent.h"
#include "win/Pipe.h"
#include "win/Process.h"
#include "win/SingleInstanceLock.h"

namespace {

// Turns the command line into one mode and runs it. RunFaultPost joins the arguments,
// ParseSwitches picks the switches out, ChooseMode decides, and the mode function works on the
// shared Run. Crash mode shows the dialog, builds the zip and starts a second process in report
// mode, which uploads it; the zip passes between them under versionZip and the description through
// a pipe. Zip mode instead packs a folder named in a job read from a pipe. tempZip is a working
// file, deleted when the run ends.
constexpr char kCmdLine[] = "lpCmdLine = %s";
constexpr char kJobUnreadable[] = "zip job unreadable: %s";
constexpr char kVersionLine[] = "strVersion = %s";
constexpr char kZipFileLine[] = "zipfile = %s";
constexpr char kTmpFileLine[] = "tmpfile = %s";
constexpr char kCrashLine[] = "dwPPID = 0x%x, hFinishShowEvent= 0x%x";
constexpr char kReportLine[] = "hUserDescPipe = 0x%x";
constexpr char kMutexBusy[] = "process mutex";
constexpr char kNoZip[] = "zipfile is not exist";
constexpr char kCopyFailed[] = "copy file is fail";
constexpr char kStartReport[] = "start report...";
constexpr char kUploadOk[] = "uploadFile ok";
constexpr char kReportCmd[] = "%s";

constexpr char kReVersion[] = R"(-v:([\d.]+))";
// "-sw:" has two forms: "-sw:1f:2a" holds process and event in hexadecimal, while the zip form
// "-sw:7" holds one decimal event. A crash line can match the zip pattern too, which does no harm
// because only ZipMode reads that value.
constexpr char kReCrash[] = "-sw:([0-9a-fA-F]+):([0-9a-fA-F]+)";
constexpr char kReReport[] = "-rpt:([0-9a-fA-F]+)";
constexpr char kReZip[] = "-zip:([0-9]+)";
constexpr char kReJobPipe[] = "-frp:([0-9]+)";
constexpr char kReZipEvent[] = "-sw:([0-9]+)";
constexpr char kReJobLength[] = "-js:([0-9]+)";

// The named lock "{E5C0F635-ABC2-4705-990E-64A9B7469C13}_CrashReport" in the lock-file form (no braces).
constexpr char kReportLock[] = "E5C0F635-ABC2-4705-990E-64A9B7469C13_CrashReport";
constexpr char kUserDesc[] = "UserDesc.txt";
constexpr char kBlank[] = " ";
constexpr char kClientName[] = "vklive";
constexpr char kRestartSwitch[] = "-n";
constexpr char kRootName[] = "QuibraCrash";
constexpr char kJobDir[] = "zipDir";
constexpr char kJobZip[] = "zipFilePath";
constexpr char kConfigSub[] = "config/app.config";
constexpr char kClientWaitKey[] = "crash.clientEndWaitMs";
constexpr char kPipeWaitKey[] = "crash.pipeReadWaitMs";
constexpr size_t kMaxDescription = 1023;

// Each pattern is compiled once per thread. The matches in `m` point into `text`, so `text` must
// outlive them and must not be a temporary.
bool Search(const std::string& text, const char* pattern, std::smatch* m) {
    static thread_local std::map<std::string, std::regex> cache;
    auto it = cache.find(pattern);
    if (it == cache.end()) it = cache.emplace(pattern, std::regex(pattern)).first;
    return std::regex_search(text, *m, it->second);
}

// The digits must be used up completely and fit 64 bits; otherwise the result is 0, which the
// callers treat like a switch that was not given.
uint64_t ParseNumber(const std::string& digits, int base) {
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
    return value;
}

// A descriptor number as passed on a command line; -1 for 0 (no descriptor) and numbers no descriptor can have.
int AsFd(uint64_t value) { return value == 0 || value > INT_MAX ? -1 : static_cast<int>(value); }

// lstat does not follow links, so a symbolic link is refused even when it leads to a regular file.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Deletes the temporary zip whatever way the run ends.
struct DeleteOnExit {
    std::string path;
    ~DeleteOnExit() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

// Only positive values replace the caller's settings. The fallback of 0 makes a missing key behave
// like a zero or negative one: the option stays as it was.
void LoadWaitSettings(const std::string& exeDir, FaultPostOptions* options) {
    const std::string path = exeDir + kConfigSub;
    if (!IsRegularFile(path)) return;
    base::ConfigStore store;
    store.ReadFile(path);
    int client = store.GetInt(kClientWaitKey, 0);
    int pipe = store.GetInt(kPipeWaitKey, 0);
    if (client > 0) options->clientEndWaitMs = static_cast<uint64_t>(client);
    if (pipe > 0) options->pipeReadWaitMs = static_cast<uint64_t>(pipe);
}

struct Run {
    FaultPostOptions options;
    FaultPostSwitches sw;
    std::string exeDir;  // ends with "/"
    std::string versionZip;
    std::string tempZip;
};

// The order matters: the client is opened for waiting while it is still frozen, the dialog is
// shown, and only then is the event signalled. Opening it after the signal could find the process
// gone or its number used again.
void CrashMode(const Run& run) {
    Trace(kCrashLine, static_cast<unsigned>(run.sw.clientPid), static_cast<unsigned>(run.sw.finishEvent));
    const pid_t pid = run.sw.clientPid > INT_MAX ? 0 : static_cast<pid_t>(run.sw.clientPid);
    const int client = win::OpenProcessForWait(pid);
    MainApp& app = MainApp::Instance();
    app.ShowCrashDialog();
    // The crashed client stays frozen until here; from now on it ends.
    const int finishEvent = AsFd(run.sw.finishEvent);
    if (finishEvent >= 0) win::SignalInheritedEvent(finishEvent);
    const bool zipped = CollectCrashFiles(run.tempZip, run.exeDir);
    // The client's end is awaited here, within the configured limit, before a new client is
    // started further down.
    win::WaitProcessEnd(client, run.options.clientEndWaitMs);
    win::CloseProcessForWait(client);
    // Without a zip the mode ends here: neither the report process nor the client is started.
    if (!zipped) return;

    std::string description = app.UserText();
    // The user's text is added before the copy to versionZip is made, so the copy is taken from
    // the finished archive.
    if (zipFile zip = OpenZipForWrite(run.tempZip)) {
        if (!description.empty()) {
            ZipAddBuffer(zip, kUserDesc, description.data(), static_cast<long>(description.size()));
        }
        CloseZip(zip);
    }
    // tempZip is deleted when this run ends; the report process looks for the copy under the path
    // derived from the version.
    base::CopyFileReplacing(run.tempZip, run.versionZip);

    int readEnd = -1;
    int writeEnd = -1;
    if (win::CreateInheritablePipe(&readEnd, &writeEnd)) {
        // An empty text is replaced by a blank because ReportMode takes an empty read as a failure
        // and would send no report.
        if (description.empty()) description = kBlank;
        win::WritePipe(writeEnd, description);
        char handle[32];
        // Written in hexadecimal to suit the "-rpt:" switch, which is parsed with base 16:
        // descriptor 10 is passed as "-rpt:a". The number is valid in the new process only because
        // readEnd is handed over below.
        std::snprintf(handle, sizeof(handle), "-rpt:%x", static_cast<unsigned>(readEnd));
        const std::vector<std::string> report = {run.options.exePath, handle, "-v:" + run.sw.version};
        // The report-mode command line, as it would be typed (the path is not quoted).
        Trace(kReportCmd, (run.options.exePath + " " + handle + " -v:" + run.sw.version).c_str());
        win::StartDetached(report, {readEnd});
    }
    win::StartDetached({run.exeDir + kClientName, kRestartSwitch});
    // The pipe's write end stays open until the run ends.
    win::ClosePipeEnd(readEnd);
    win::ClosePipeEnd(writeEnd);
}

void ReportMode(const Run& run) {
    Trace(kReportLine, static_cast<unsigned>(run.sw.descPipe));
    win::SingleInstanceLock::Result result = win::SingleInstanceLock::Result::Failed;
    // Held until the function returns, so a second report process that starts meanwhile leaves
    // without uploading.
    std::unique_ptr<win::SingleInstanceLock> lock = win::SingleInstanceLock::Create(kReportLock, &result);
    if (!lock) {
        TraceText(kMutexBusy);
        return;
    }
    if (!IsRegularFile(run.versionZip)) {
        TraceText(kNoZip);
        return;
    }
    // The upload works on a copy in tempZip, which needs the private folder to be there first.
    if (!base::EnsurePrivateCrashDir() || !base::CopyFileReplacing(run.versionZip, run.tempZip)) {
        TraceText(kCopyFailed);
        return;
    }
    CrashUploader uploader;
    uploader.LoadServerAddress(run.exeDir);
    TraceText(kStartReport);
    std::string fileUrl;
    // On failure the version zip stays on disk, as the deletions come only after this line; the
    // temporary copy is still removed at the end of the run.
    if (uploader.UploadCrashZip(run.tempZip, &fileUrl) != 0) return;
    TraceText(kUploadOk);
    ::unlink(run.versionZip.c_str());
    ::unlink(run.tempZip.c_str());

    std::string description = kBlank;
    const int pipe = AsFd(run.sw.descPipe);
    // "-rpt:0" means that no pipe was passed, and the report goes out with a blank description.
    // With a pipe, an empty read ends the mode without a report, although the zip has already been
    // uploaded.
    if (run.sw.descPipe != 0) {
        description = win::ReadPipeOnce(pipe, kMaxDescription, run.options.pipeReadWaitMs);
        if (description.empty()) return;
    }
    uploader.SendCrashReport(run.sw.version, description, fileUrl);
}

void ZipMode(const Run& run) {
    const int event = AsFd(run.sw.zipEvent);
    // The client waits for this event: it is signalled on every way out.
    struct SignalOnExit {
        int fd;
        ~SignalOnExit() {
            // Skips -1, which AsFd gives for an unusable number, and the standard streams 0 to 2.
            // The signal is also sent after a failure, so it tells the client that the run is
            // over, not that a zip exists.
            if (fd > 2) win::SignalInheritedEvent(fd);
        }
    } signalGuard{event};
    const int pipe = AsFd(run.sw.jobPipe);
    if (pipe < 0 || event < 0) return;
    // ParseSwitches turns a length above INT_MAX into 0, so such a job ends here too.
    if (run.sw.jobLength <= 0) return;
    const std::string job = win::ReadPipeOnce(pipe, static_cast<size_t>(run.sw.jobLength), run.options.pipeReadWaitMs);
    TraceText(job);
    Json::Value root;
    std::string unreadable;
    if (job.empty()) return;
    if (!base::ReadJson(job, &root, &unreadable)) {
        Trace(kJobUnreadable, unreadable.c_str());
        return;
    }
    if (!root.isObject()) return;
    auto text = [&](const char* key) {
        const Json::Value& v = root[key];
        // A missing member or one of another type becomes an empty path; asString would throw on
        // an object or array.
        return v.isString() ? v.asString() : std::string();
    };
    ZipFolder(text(kJobDir), text(kJobZip), kRootName);
}

}  // namespace

// The searches are independent and may match anywhere in the joined line, so several switches can
// be set at once; ChooseMode settles which counts. The crash and report numbers are hexadecimal,
// the zip ones decimal.
FaultPostSwitches ParseSwitches(const std::string& cmdLine) {
    FaultPostSwitches s;
    std::smatch m;
    if (Search(cmdLine, kReVersion, &m)) s.version = m[1].str();
    if (Search(cmdLine, kReCrash, &m)) {
        s.crashSwitch = true;
        s.clientPid = ParseNumber(m[1].str(), 16);
        s.finishEvent = ParseNumber(m[2].str(), 16);
    }
    if (Search(cmdLine, kReReport, &m)) {
        s.reportSwitch = true;
        s.descPipe = ParseNumber(m[1].str(), 16);
    }
    if (Search(cmdLine, kReZip, &m)) s.zip = ParseNumber(m[1].str(), 10);
    if (Search(cmdLine, kReJobPipe, &m)) s.jobPipe = ParseNumber(m[1].str(), 10);
    if (Search(cmdLine, kReZipEvent, &m)) s.zipEvent = ParseNumber(m[1].str(), 10);
    if (Search(cmdLine, kReJobLength, &m)) {
        uint64_t n = ParseNumber(m[1].str(), 10);
        s.jobLength = n > static_cast<uint64_t>(INT_MAX) ? 0 : static_cast<int64_t>(n);
    }
    return s;
}

// The order of the tests is the precedence. A crash switch with a zero process or event number
// does not count, and the line may still select report or zip mode.
FaultPostMode ChooseMode(const FaultPostSwitches& s) {
    if (s.crashSwitch && s.clientPid != 0 && s.finishEvent != 0) return FaultPostMode::Crash;
    if (s.reportSwitch) return FaultPostMode::Report;
    if (s.zip != 0) return FaultPostMode::Zip;
    return FaultPostMode::None;
}

int RunFaultPost(const std::vector<std::string>& args, FaultPostOptions options) {
    // The first argument is the program itself and is dropped; an empty list gives an empty
    // command line.
    const std::vector<std::string> rest(args.empty() ? args.begin() : args.begin() + 1, args.end());
    const std::string cmdLine = win::JoinCommandLine(rest);
    Trace(kCmdLine, cmdLine.c_str());
    Run run;
    run.sw = ParseSwitches(cmdLine);
    Trace(kVersionLine, run.sw.version.c_str());
    run.versionZip = base::GetVersionZipPath(run.sw.version);
    Trace(kZipFileLine, run.versionZip.c_str());
    run.tempZip = base::GetTempZipPath();
    Trace(kTmpFileLine, run.tempZip.c_str());
    // Declared before the modes run and destroyed on return, so every mode is covered. Where
    // ReportMode has deleted the file already, the second unlink simply finds nothing.
    DeleteOnExit deleteTemp{run.tempZip};
    run.exeDir = GetExeDir(options.exePath);
    // Must follow exeDir, which locates the configuration, and precede the copy into `run`, from
    // which the modes take their wait limits.
    LoadWaitSettings(run.exeDir, &options);
    run.options = options;
    MainApp::Instance().SetExePath(options.exePath);

    switch (ChooseMode(run.sw)) {
        case FaultPostMode::Crash:
            CrashMode(run);
            break;
        case FaultPostMode::Report:
            ReportMode(run);
            break;
        case FaultPostMode::Zip:
            ZipMode(run);
            break;
        case FaultPostMode::None:
            break;
    }
    // The exit code is 0 in every mode, also after a failure; the trace is where failures show.
    return 0;
}
