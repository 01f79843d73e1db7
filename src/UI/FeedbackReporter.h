// The problem-report flow: one report at a time, started by the feedback commands with an owner window and a
// completion of (code, text). The user describes the problem in FeedbackReportWnd; a pool task collects today's
// client and SDK logs, the system information and a masked copy of `app.config` into the private collection folder
// and has the crash-report sender pack it in its zip mode; back on the UI thread the feedback record is posted, the
// zip uploaded and the two linked on the platform, and a toast tells the outcome. Code 0 means sent; 1 refused,
// cancelled or failed; the text is always empty.
//
// The reporter is made on first use and never destroyed: a report's last steps may outlive every window.
//
// The file-side helpers (folder listing and clearing, today's log names, the system's name, the collection) are pure
// or touch only the folders they are given.
//
// Threads: Start and the chain on the UI thread; the collection on a pool thread; the helpers on any thread.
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

    static constexpr int kSent = 0;
    static constexpr int kFailed = 1;
    // The platform's endpoints.
    static constexpr const char* kPostPath = "/learn/app/errorFeedBack.do";
    static constexpr const char* kUploadPath = "/learn/app/clientapi/misc/app/log/upload.do";
    static constexpr const char* kUpdatePath = "/learn/app/clientapi/live/feedback/updateRecord.do";
    // The `app.config` setting that limits the wait for the sender, in ms.
    static constexpr const char* kZipWaitKey = "feedback.zipWaitMs";
    static constexpr uint64_t kDefaultZipWaitMs = 300000;

    // The process-wide flow.
    static FeedbackReporter& Instance();

    // Runs one report with `owner` as the dialog's and the toasts' owner; `done` (may be null) gets the outcome.
    // While a report is under way, a message box refuses and `done` gets 1 at once.
    void Start(win::HWND owner, Done done);
    bool IsBusy() const { return busy_; }

    // The collection folder: the temporary folder's "Quibra/Crash/CrashRpt/".
    static std::string CollectionFolder();
    // A new work zip beside it: "Quibra/Crash/~<32 hexadecimal digits of a new GUID>.zip".
    static std::string WorkZipPath();
    // The zip that is uploaded: "Quibra/Crash/CrashRpt_V<version>.zip".
    static std::string UploadZipPath(const std::string& version);
    // The running program's folder, ending with "/".
    static std::string ProgramFolder();
    // Collects today's logs ("log/" names "YYYYMMDD-...", "log/vkSdk/vksdk_*.log" names "..._YYYYMMDD_..."),
    // "systeminfo.txt" and `app.config` with its secrets masked from `programFolder` into the emptied collection
    // folder, then has `programFolder`'s "faultpost" pack the folder into `workZip`, waiting at most `limitMs`.
    // False, copying nothing, when the private folders are refused (a link, another user's); a sender that makes no
    // zip is no failure here: the upload of the missing zip fails.
    static bool CollectAndZip(const std::string& workZip, const std::string& programFolder, uint64_t limitMs);

    // The names (not paths) of the regular files in `folder` whose names match `pattern` as the crash-report sender's
    // listing matches ("*" and "?" wildcards, case ignored, "*.*" every name), sorted; empty for an empty or
    // unreadable folder.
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

    // The requests, each on the success of the one before; any failure ends the report with Finish(kFailed).
    void PostRecord();
    void UploadZip();
    void UpdateRecord();
    // Removes both zips, empties the collection folder, clears `busy_`, shows the outcome and calls the completion.
    void Finish(int code);

    bool busy_ = false;
    // The report under way (written only while no other step of it runs).
    win::HWND owner_ = nullptr;
    Done done_;
    std::string description_;
    std::string workZip_;
    std::string uploadZip_;
    std::string recordId_;
    std::string uploadedPath_;
};
