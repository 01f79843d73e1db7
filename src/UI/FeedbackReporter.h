// The problem-report flow: one report at a time, started by the feedback commands with an owner window and a
// completion of (code, text). Until the report dialog and its upload are built here, a start is recorded (with its
// owner) and completes at once with 1, as a cancelled dialog does.
//
// The file-side helpers (folder listing and clearing, today's log names, the system's name) are pure or touch only
// the folders they are given.
//
// Threads: UI thread only; the helpers run on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "win/Message.h"

class FeedbackReporter {
public:
    using Done = std::function<void(int, const std::string&)>;

    // What the Windows version query reports; only the fields the name depends on.
    struct WindowsVersion {
        unsigned major = 0;
        unsigned minor = 0;
        bool platformNt = true;   // the NT platform (else the 9x line)
        bool workstation = true;  // a workstation product (else a server)
        bool amd64 = false;       // a 64-bit (AMD64) processor
        bool serverR2 = false;    // the server R2 flag
    };

    // The process-wide flow.
    static FeedbackReporter& Instance();

    void Start(win::HWND owner, Done done);

    int GetStartCount() const { return starts_; }
    win::HWND GetLastOwner() const { return lastOwner_; }

    // The names (not paths) of the regular files in `folder` whose names match `pattern` ("*" and "?" wildcards, case
    // ignored;
    // "*.*" matches every name, as the crash-report sender's listing does), sorted; empty for an empty or unreadable
    // folder.
    static std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern);
    // Deletes every file directly in `folder` (sub-folders stay); true only when every deletion succeeded; false
    // for an empty or unreadable folder.
    static bool ClearFolder(const std::string& folder);
    // The names in which `expression` (ECMAScript) finds a match whose first group equals `today` ("YYYYMMDD"),
    // in their order. An invalid expression keeps nothing.
    static std::vector<std::string> KeepToday(const std::vector<std::string>& names, const std::string& expression,
                                              const std::string& today);
    // Today's local date as "YYYYMMDD", from the clock layer's wall clock.
    static std::string Today();
    // The Windows product name of a version record; "PC" when the table has no row for it.
    static std::string WindowsName(const WindowsVersion& version);
    // The name of the system this client runs on: os-release's PRETTY_NAME, else "PC".
    static std::string OsName();
    // OsName read from the given os-release file.
    static std::string OsNameFrom(const std::string& osReleasePath);

    // How the crash-report sender's zip run ended.
    enum class ZipRun { Signalled, Ended, TimedOut, NotStarted };
    // The zip job for the sender: one compact JSON line with "zipDir" and "zipFilePath".
    static std::string ZipJob(const std::string& zipDir, const std::string& zipPath);
    // The sender's argument vector in zip mode: its path, "-zip:1", "-frp:<readFd>", "-sw:<eventFd>" and
    // "-js:<jobBytes>", numbers in decimal.
    static std::vector<std::string> ZipArguments(const std::string& senderPath, int readFd, int eventFd,
                                                 size_t jobBytes);
    // Has the sender at `senderPath` pack `zipDir` into `zipPath`: the job is written into a pipe, then the sender
    // starts with the pipe's read end and an event as its only descriptors besides 0-2. Waits until it signals the
    // event or ends, at most `limitMs` on the clock layer; a sender still running then is ended. Blocks the calling
    // thread; the sender is always reaped.
    static ZipRun RunZipMode(const std::string& senderPath, const std::string& zipDir, const std::string& zipPath,
                             uint64_t limitMs);

private:
    FeedbackReporter() = default;

    int starts_ = 0;
    win::HWND lastOwner_ = nullptr;
};
