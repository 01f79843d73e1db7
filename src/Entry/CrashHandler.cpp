// The crash filter. Everything it touches at crash time is prepared at installation: it may only use
// async-signal-safe calls, so the picture of the screen is taken by a worker thread it wakes through a pipe. The
// worker is joinable: at a normal exit its wake pipe closes and the thread is joined; a crash never joins it.
#include "Entry/CrashHandler.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "Util/ScreenBitmap.h"
#include "base/TextConv.h"
#include "win/CrashRecord.h"
#include "win/DebugOutput.h"
#include "win/InheritedEvent.h"
#include "win/SignalSafe.h"

namespace {

const char kDumpName[] = "crash.mini.dmp";
const char kPictureName[] = "crash.bmp";
const char kSenderName[] = "faultpost";
const char kEnterLine[] = "CrashHandler->CreateProcessW. enter";
const char kStartLine[] = "CrashHandler->CreateProcessW. cmdline = ";
const char kLeaveLine[] = "CrashHandler->CreateProcessW. leave";
const char kDisableEnter[] = "enter DisableSetUnhandledExceptionFilter";
const char kDisableLeave[] = "leave ret = %d";
const char kLogTag[] = "crash";

// What the filter reads at crash time, filled once by InstallCrashHandler.
struct Prepared {
    char dumpPath[PATH_MAX];
    char picturePath[PATH_MAX];
    char senderPath[PATH_MAX];
    char version[64];
    char versionArg[72];  // "-v:<version>"
    char switchArg[64];   // "-sw:<pid>:<event>", written at crash time
    char* argv[4];
    int senderWaitMs;
    int pictureWaitMs;
    int pictureDone;  // read end: the worker's answer
};

Prepared gPrepared;
std::atomic<int> gPictureWake{-1};  // write end: wakes the picture worker; -1 once it is stopped
std::atomic<bool> gInstalled{false};
std::atomic<bool> gRunning{false};

void DebugLine(const char* text) {
    int fd = win::DebugOutputFd();
    win::WriteText(fd, text);
    win::WriteText(fd, "\n");
}

// Takes and saves the screen picture whenever the filter asks, answering through the done pipe.
void PictureWorker(int wake, int done, std::string picturePath) {
    for (;;) {
        char c;
        ssize_t n = ::read(wake, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        win::HBITMAP bitmap = CaptureScreenBitmap();
        SaveBitmapToBmpFile(bitmap, base::Utf8ToAnsi(picturePath));
        if (bitmap) win::DeleteObject(bitmap);
        char ok = 1;
        (void)::write(done, &ok, 1);
    }
    ::close(wake);
    ::close(done);
}

// The picture worker's thread. Stopped and joined at a normal exit: closing the wake pipe ends its read loop. At crash
// time nothing here runs.
class PictureThread {
public:
    ~PictureThread() {
        const int wake = gPictureWake.exchange(-1);
        if (wake >= 0) ::close(wake);
        if (thread_.joinable()) thread_.join();
    }
    void Start(int wake, int done, std::string picturePath) {
        thread_ = std::thread(PictureWorker, wake, done, std::move(picturePath));
    }

private:
    std::thread thread_;
};

PictureThread gPictureThread;

void TakePicture() {
    char c = 1;
    const int wake = gPictureWake.load();
    if (wake < 0 || ::write(wake, &c, 1) != 1) return;
    pollfd fd{gPrepared.pictureDone, POLLIN, 0};
    while (::poll(&fd, 1, gPrepared.pictureWaitMs) < 0 && errno == EINTR) {
    }
}

bool CopyText(char* out, size_t size, const std::string& text) {
    if (text.size() + 1 > size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

std::string CrashSenderSwitch(uint32_t processId, uintptr_t event) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "-sw:%x:%lx", processId, static_cast<unsigned long>(event));
    return buf;
}

bool InstallCrashHandler(const CrashHandlerSettings& settings) {
    if (gInstalled.load()) return true;
    std::string dir = settings.programDir.empty() ? base::AnsiToUtf8(GetModuleDir()) : settings.programDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    const std::string version = settings.version.empty() ? GetAppVersion() : settings.version;
    Prepared& p = gPrepared;
    if (!CopyText(p.dumpPath, sizeof(p.dumpPath), dir + kDumpName) ||
        !CopyText(p.picturePath, sizeof(p.picturePath), dir + kPictureName) ||
        !CopyText(p.senderPath, sizeof(p.senderPath), FileUtil::CombinePath(dir, kSenderName)) ||
        !CopyText(p.version, sizeof(p.version), version) ||
        !CopyText(p.versionArg, sizeof(p.versionArg), "-v:" + version))
        return false;
    p.argv[0] = p.senderPath;
    p.argv[1] = p.switchArg;
    p.argv[2] = p.versionArg;
    p.argv[3] = nullptr;
    p.senderWaitMs = settings.senderWaitMs;
    p.pictureWaitMs = settings.pictureWaitMs;

    int wake[2];
    int done[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) return false;
    if (::pipe2(done, O_CLOEXEC) != 0) {
        ::close(wake[0]);
        ::close(wake[1]);
        return false;
    }
    p.pictureDone = done[0];
    gPictureWake.store(wake[1]);
    gPictureThread.Start(wake[0], done[1], dir + kPictureName);

    win::PrepareCrashRecord();
    win::SetUnhandledExceptionFilter(CrashHandler);
    gInstalled.store(true);
    return true;
}

long CrashHandler(const win::ExceptionInfo& info) {
    if (gRunning.exchange(true)) {
        // Another thread is already reporting: this one waits until the process ends.
        for (;;) ::pause();
    }
    Prepared& p = gPrepared;
    DebugLine(kEnterLine);

    win::WriteCrashRecord(p.dumpPath, info, p.version);

    ::unlink(p.picturePath);  // the picture of an earlier crash must not pass for this one's
    TakePicture();

    int event = win::CreateInheritableEvent();
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    win::SignalSafeText sw(p.switchArg, sizeof(p.switchArg));
    sw.Add("-sw:").AddHex(pid).Add(":").AddHex(static_cast<uint64_t>(event > 0 ? event : 0));

    pid_t sender = win::StartChildSignalSafe(p.senderPath, p.argv, &event, event > 0 ? 1 : 0);
    const int lastError = sender < 0 ? errno : 0;

    char line[1024];
    win::SignalSafeText t(line, sizeof(line));
    t.Add(kStartLine).Add("\"").Add(p.senderPath).Add("\" ").Add(p.switchArg).Add(" ").Add(p.versionArg);
    t.Add(", ret = ").AddDec(sender > 0 ? 1 : 0).Add(", lasterror=0x").AddHex(static_cast<uint64_t>(lastError));
    DebugLine(line);

    if (sender > 0) {
        win::WaitChildOrEvent(sender, event, p.senderWaitMs);
        DebugLine(kLeaveLine);
    }
    return win::EXCEPTION_EXECUTE_HANDLER;
}

void DisableSetUnhandledExceptionFilter() {
    VKLOG_INFO(kLogTag, "%s", kDisableEnter);
    win::LockUnhandledExceptionFilter(CrashHandler);
    VKLOG_INFO(kLogTag, kDisableLeave, win::IsUnhandledExceptionFilterLocked() ? 1 : 0);
}
