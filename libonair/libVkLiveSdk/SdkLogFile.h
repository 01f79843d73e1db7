// The SDK log file: its name, banner and line format, and the libobs log handler that writes every line of the
// library into it with repeated lines folded. One per SDK object; the object installs it once and puts libobs's
// previous handler back when it goes.
//
// Folding: a line repeats the last one when it comes from the same call site (the address of its format text) and
// the sums of their characters differ by less than 765. The first 31 lines of a run reach the file; later repeats
// are counted and announced ("...: Last log entry repeated for N more lines. ...") before the next different line.
//
// Threads: the handler runs on every logging thread; one lock serialises folding and file writes, so each line
// reaches the file whole. install and restore on the owner's thread; restore returns once no line of this file is
// being written on another thread (libobs may still call a handler it just replaced). The error-line function is
// called on the logging thread, outside the lock.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

namespace NS_VelkanliveSdk {

class SdkLogFile {
public:
    // Called after every ERROR line that was not folded away.
    using ErrorLineFn = std::function<void()>;

    explicit SdkLogFile(ErrorLineFn onErrorLine);
    // Restores libobs's handler when the owner has not, then closes the file.
    ~SdkLogFile();
    SdkLogFile(const SdkLogFile&) = delete;
    SdkLogFile& operator=(const SdkLogFile&) = delete;

    // The local time of the clock layer's wall clock (false when it cannot be converted) and its milliseconds.
    static bool localNow(std::tm* local, unsigned* ms);
    // "%d%02d%02d<sep>%02d%02d%02d.<ext>"; without a time "19700101<sep>010101.001.<ext>".
    static std::string timeText(const std::tm* local, char separator, const char* extension);
    // "vksdk_" + timeText(local, '_', "log").
    static std::string fileName(const std::tm* local);
    // The bytes written once when the file opens.
    static std::string banner(const std::tm* local);
    // "%02u:%02u:%02u.%03u %-6u ": local time, milliseconds and thread id.
    static std::string linePrefix(const std::tm& local, unsigned ms, unsigned threadId);
    // The folder the log file goes to: "" gives the program folder + "log/", "./x" the program folder + "x", any
    // other text stays.
    static std::string resolveFolder(const std::string& configured, const std::string& programFolder);

    // Opens `folder` + `name` for appending, saves libobs's current handler, installs this one and writes the
    // banner. False (nothing installed; "Failed to open log file" at ERROR) when the file cannot be opened.
    bool install(const std::string& folder, const std::string& name);
    // Whether install succeeded and restore has not run.
    bool installed() const;
    // Puts the saved handler back (with its own parameter) and forgets it.
    void restore();

    std::string currentName() const;
    std::string fullPath() const;

private:
    static void Handler(int level, const char* format, va_list args, void* param);
    void writeLine(int level, const char* format, va_list args);
    // Under lock_: whether the message is folded away; writes the repeat notice first when a run ends.
    bool fold(const char* format, const std::string& message);
    void writeToFile(const std::string& text);

    const ErrorLineFn onErrorLine_;
    mutable std::mutex lock_;
    std::FILE* file_ = nullptr;
    std::string currentName_;
    std::string fullPath_;
    bool installed_ = false;
    void* savedHandler_ = nullptr;
    void* savedParam_ = nullptr;
    const char* lastFormat_ = nullptr;
    int lastSum_ = 0;
    int repeats_ = 0;
};

}  // namespace NS_VelkanliveSdk
