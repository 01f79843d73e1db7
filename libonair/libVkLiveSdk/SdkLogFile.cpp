// The SDK log file and its libobs log handler.
#include "libVkLiveSdk/SdkLogFile.h"

#include <util/base.h>

#include <condition_variable>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/KeyValueStore.h"
#include "common/ObsExt.h"
#include "util/OnairLog.h"
#include "win/Clock.h"
#include "win/Message.h"

namespace NS_VelkanliveSdk {

namespace {

// Writes libobs log lines to a file, each with time and thread id, and folds long runs of similar
// lines. install opens the file, remembers the handler in place and sets Handler instead. Handler
// looks its file up in the table of installed files, counts the call and hands the line to
// writeLine, which formats, folds and writes it. restore puts the old handler back and waits for
// counted calls, so it has to run before the file is closed. The file, its names and the repeat
// state share lock_; the table has a mutex of its own.
constexpr char kFilePrefix[] = "vksdk_";
constexpr char kFileExtension[] = "log";
constexpr char kTimeFormat[] = "%d%02d%02d%c%02d%02d%02d.%s";
constexpr char kNoTimeDate[] = "19700101";
constexpr char kNoTimeClock[] = "010101.001";
constexpr char kPrefixFormat[] = "%02u:%02u:%02u.%03u %-6u ";
constexpr char kBannerHead[] = "\n\n---------------------------------------\n-------- velkan live log start --------\n";
constexpr char kBannerTail[] = "\n\n---------------------------------------\n";
constexpr char kSdkVersion[] = "4.4.1.9";
constexpr char kVendorVersion[] = "zego4.4.1.2";
constexpr char kBuildId[] = "a43530b1";
constexpr char kRepeatHead[] = ": Last log entry repeated for ";
constexpr char kRepeatTail[] = " more lines. ";
constexpr char kDefaultFolder[] = "log/";
constexpr char kProgramRelative[] = "./";
// Lines also go to stderr while this setting is "1" or "true" (there is no debugger output).
constexpr char kSettingToStderr[] = "vksdk.logToStderr";

// Thirty repeats are still written; holding back starts with the thirty-first.
constexpr int kFoldAfter = 30;
constexpr int kFoldSumSpan = 765;

// Reads the setting anew for each line, so a change takes effect without another install.
bool ToStderr() {
    const std::string value = VKLIVE_COMMON::Settings().Get(kSettingToStderr, "0");
    return value == "1" || value == "true";
}

// A cheap measure of likeness that ignores order: "ab" and "ba" both give 195. Bytes from 0x80 up
// count as negative.
int CharSum(const std::string& text) {
    int sum = 0;
    for (char c : text) sum += static_cast<signed char>(c);
    return sum;
}

}  // namespace

namespace {

// libobs reads its handler and parameter without a lock and calls them outside any: a line being written may still
// run in a log file after its owner put the previous handler back. Every handler call therefore goes through this
// table of installed files; restore waits until no call of its file runs on another thread. Never destroyed: a
// thread may log while static objects go.
struct LiveFiles {
    std::mutex mutex;
    std::condition_variable idle;
    std::unordered_map<const SdkLogFile*, int> running;  // installed files and their calls under way
};

LiveFiles& Live() {
    static LiveFiles* live = new LiveFiles;
    return *live;
}

// The file whose handler this thread runs (a line logged from inside a handler call).
thread_local const SdkLogFile* t_inside = nullptr;

}  // namespace

SdkLogFile::SdkLogFile(ErrorLineFn onErrorLine) : onErrorLine_(std::move(onErrorLine)) {}

// restore runs before lock_ is taken, because it waits for running calls and those need lock_ to
// finish.
SdkLogFile::~SdkLogFile() {
    restore();
    std::lock_guard<std::mutex> lock(lock_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

// ms may be null when the fraction is not wanted. A wall time of 1234567 splits into 1234 seconds
// and 567 ms.
bool SdkLogFile::localNow(std::tm* local, unsigned* ms) {
    const int64_t wall = win::WallMs();
    const time_t seconds = static_cast<time_t>(wall / 1000);
    if (ms != nullptr) *ms = static_cast<unsigned>(wall % 1000);
    return localtime_r(&seconds, local) != nullptr;
}

// tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024 and 01. A null time gives
// a fixed text in place of a real one, so callers get a usable name even then.
std::string SdkLogFile::timeText(const std::tm* local, char separator, const char* extension) {
    if (local == nullptr) {
        return std::string(kNoTimeDate) + separator + kNoTimeClock + "." + extension;
    }
    char buf[96];
    std::snprintf(buf, sizeof(buf), kTimeFormat, local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, separator,
                  local->tm_hour, local->tm_min, local->tm_sec, extension);
    return buf;
}

std::string SdkLogFile::fileName(const std::tm* local) { return kFilePrefix + timeText(local, '_', kFileExtension); }

std::string SdkLogFile::banner(const std::tm* local) {
    return std::string(kBannerHead) + timeText(local, ' ', "") + ":" + kSdkVersion + ":" + kVendorVersion + ":" +
           kBuildId + kBannerTail;
}

// The thread id is padded on the right to six places, so the messages line up: 1234 is followed by
// two blanks and the separating one. A longer id is not cut.
std::string SdkLogFile::linePrefix(const std::tm& local, unsigned ms, unsigned threadId) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), kPrefixFormat, static_cast<unsigned>(local.tm_hour),
                  static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec), ms, threadId);
    return buf;
}

// Paths are joined by plain concatenation, so programFolder must end in a slash: "./logs/" becomes
// programFolder plus "logs/". Any other non-empty value is returned as given.
std::string SdkLogFile::resolveFolder(const std::string& configured, const std::string& programFolder) {
    if (configured.empty()) return programFolder + kDefaultFolder;
    if (configured.rfind(kProgramRelative, 0) == 0) return programFolder + configured.substr(2);
    return configured;
}

// The handler is changed only once the file is open, so after a failure libobs keeps the one it
// had. folder must end in a slash, as the name is appended directly.
bool SdkLogFile::install(const std::string& folder, const std::string& name) {
    std::tm local{};
    const bool haveTime = localNow(&local, nullptr);
    bool opened = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        fullPath_.clear();
        currentName_ = name;
        fullPath_ = folder + name;
        if (file_ == nullptr) file_ = std::fopen(fullPath_.c_str(), "a");
        opened = file_ != nullptr;
    }
    if (!opened) {
        ONAIR_LOGE("Failed to open log file");
        return false;
    }
    log_handler_t previous = nullptr;
    base_get_log_handler(&previous, &savedParam_);
    savedHandler_ = reinterpret_cast<void*>(previous);
    installed_ = true;
    {
        // The table entry has to exist before libobs gets the handler, because Handler does not
        // write lines for a file that is not listed.
        std::lock_guard<std::mutex> lock(Live().mutex);
        Live().running.emplace(this, 0);
    }
    base_set_log_handler(&SdkLogFile::Handler, this);
    // Goes straight to the file, past folding and the level filter. writeToFile takes lock_
    // itself, so it must not be held here.
    writeToFile(banner(haveTime ? &local : nullptr));
    return true;
}

bool SdkLogFile::installed() const { return installed_; }

// Putting the old handler back comes first, because it stops the inflow of new calls; only then is
// waiting for the running ones worthwhile. Without an installed handler it returns at once.
void SdkLogFile::restore() {
    if (!installed_) return;
    base_set_log_handler(reinterpret_cast<log_handler_t>(savedHandler_), savedParam_);
    savedHandler_ = nullptr;
    savedParam_ = nullptr;
    installed_ = false;
    LiveFiles& live = Live();
    std::unique_lock<std::mutex> lock(live.mutex);
    // A call of this file running on this very thread cannot end before restore returns, so the
    // wait then aims at 1 and not at 0.
    const int own = t_inside == this ? 1 : 0;
    live.idle.wait(lock, [&] { return live.running[this] <= own; });
    live.running.erase(this);
}

std::string SdkLogFile::currentName() const {
    std::lock_guard<std::mutex> lock(lock_);
    return currentName_;
}

std::string SdkLogFile::fullPath() const {
    std::lock_guard<std::mutex> lock(lock_);
    return fullPath_;
}

void SdkLogFile::Handler(int level, const char* format, va_list args, void* param) {
    auto* file = static_cast<SdkLogFile*>(param);
    LiveFiles& live = Live();
    {
        // param serves only as a key until it is found, because the object behind it may be gone.
        // Finding and counting under one mutex leaves restore no gap in which to miss this call.
        std::lock_guard<std::mutex> lock(live.mutex);
        auto it = live.running.find(file);
        if (it != live.running.end())
            ++it->second;
        else
            file = nullptr;
    }
    if (file == nullptr) {
        // Restored or gone while libobs called it: the line goes to the handler in place now.
        log_handler_t current = nullptr;
        void* currentParam = nullptr;
        base_get_log_handler(&current, &currentParam);
        // Leaves out the very pair that was just called, which would otherwise call itself without
        // end.
        if (current != nullptr && !(current == &SdkLogFile::Handler && currentParam == param)) {
            current(level, format, args, currentParam);
        }
        return;
    }
    // A line logged from inside a handler call nests here, so the outer value is kept and put back
    // after the write.
    const SdkLogFile* outer = std::exchange(t_inside, file);
    file->writeLine(level, format, args);
    t_inside = outer;
    std::lock_guard<std::mutex> lock(live.mutex);
    if (--live.running[file] == 0) live.idle.notify_all();
}

void SdkLogFile::writeLine(int level, const char* format, va_list args) {
    std::tm local{};
    unsigned ms = 0;
    localNow(&local, &ms);
    const std::string prefix = linePrefix(local, ms, static_cast<unsigned>(win::GetCurrentThreadId()));

    va_list sizing;
    // vsnprintf uses up the argument list it is given, so measuring and printing each work on a
    // copy.
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length < 0) return;
    // The measured length leaves out the terminator, which needs room too: 42 printed with %d
    // measures 2 and gets 5 bytes.
    std::vector<char> buf(static_cast<size_t>(length) + 3);
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(buf.data(), buf.size(), format, copy);
    va_end(copy);
    const std::string message(buf.data(), static_cast<size_t>(length));
    const std::string line = prefix + message + "\n";

    if (ToStderr()) std::fputs(line.c_str(), stderr);
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Runs before the level check, so lines that the filter drops still count as repeats. A
        // folded line also skips the error callback below, but stderr has already had it.
        if (fold(format, message)) return;
        if (level <= _getLogLevel() && file_ != nullptr) {
            std::fwrite(line.data(), 1, line.size(), file_);
            std::fflush(file_);
        }
    }
    // Called after lock_ is released, so the callback may log again without blocking on it. The
    // level filter does not hold it back.
    if (level == LOG_ERROR && onErrorLine_) onErrorLine_();
}

// Needs lock_ held by the caller. Lines are alike when they share the format pointer, compared by
// address and not by text, and their sums differ by less than 765. lastSum_ stays that of the
// first line of the run, so a slow drift ends the run in time.
bool SdkLogFile::fold(const char* format, const std::string& message) {
    const int sum = CharSum(message);
    if (format == lastFormat_ && std::abs(sum - lastSum_) < kFoldSumSpan) {
        const int before = repeats_++;
        return before >= kFoldAfter;
    }
    // After 40 repeats, 30 were written and 10 held back, so the notice says 10. Exactly 30
    // repeats held nothing back and give no notice.
    if (repeats_ > kFoldAfter && file_ != nullptr) {
        std::tm local{};
        unsigned ms = 0;
        localNow(&local, &ms);
        const std::string notice = linePrefix(local, ms, static_cast<unsigned>(win::GetCurrentThreadId())) +
                                   kRepeatHead + std::to_string(repeats_ - kFoldAfter) + kRepeatTail + message + "\n";
        std::fwrite(notice.data(), 1, notice.size(), file_);
        std::fflush(file_);
    }
    lastFormat_ = format;
    lastSum_ = sum;
    repeats_ = 0;
    return false;
}

void SdkLogFile::writeToFile(const std::string& text) {
    std::lock_guard<std::mutex> lock(lock_);
    if (file_ == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
}

}  // namespace NS_VelkanliveSdk
