// The upload of the SDK log files.
#include "libVkLiveSdk/SdkLogUploader.h"

#include <strings.h>
#include <util/bmem.h>
#include <util/platform.h>

#include <ctime>
#include <vector>

#include "common/TimerClock.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/SdkLogFile.h"
#include "util/CUtils.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

namespace {

// Tracks when an automatic upload falls due and sends a folder's log files, keeping the names
// already delivered in a list file beside them. An upload first loads that list, then gathers the
// matching names, then hands each chosen file to the request object with a completion that appends
// the name on success. The pending mark is separate: takeDue consumes it, and the upload itself
// neither reads nor clears it.
constexpr char kListHead[] = "logfilenames=";
constexpr char kListSeparator[] = ";";
constexpr char kLogExtension[] = ".log";
constexpr char kSdkLogMark[] = "vksdk_";
constexpr char kImLogMark[] = "imsdk_";
constexpr char kDateFormat[] = "%Y%m%d";

// The signed difference keeps the test right across the 32-bit wrap: now 5 and due 0xFFFFFFF0
// differ by 21, so it is reached. It holds while the two lie less than 2^31 ms apart.
bool Reached(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

// The extension is compared without regard to case, the marks with it and anywhere in the name.
// "vksdk_upload.ini" carries a mark but fails on its extension, so the list file is not picked up
// as a log.
bool IsLogFileName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || strcasecmp(name.c_str() + dot, kLogExtension) != 0) return false;
    return name.find(kSdkLogMark) != std::string::npos || name.find(kImLogMark) != std::string::npos;
}

std::string LocalDate() {
    std::tm local{};
    if (!SdkLogFile::localNow(&local, nullptr)) return std::string();
    char buf[32];
    std::strftime(buf, sizeof(buf), kDateFormat, &local);
    return buf;
}

// The file's text, or false when it cannot be read.
bool ReadText(const std::string& path, std::string* text) {
    char* raw = os_quick_read_utf8_file(path.c_str());
    if (raw == nullptr) return false;
    *text = raw;
    // The buffer comes from libobs's allocator, so it goes back through bfree once its text is
    // copied.
    bfree(raw);
    return true;
}

}  // namespace

SdkLogUploader::SdkLogUploader(LiveRequest* request) : request_(request), list_(std::make_shared<ListStore>()) {}

void SdkLogUploader::setInterval(uint32_t ms) { interval_.store(ms); }

uint32_t SdkLogUploader::interval() const { return interval_.load(); }

void SdkLogUploader::markErrorPending() {
    // Each further ERROR moves the due time out again: with an interval of 60000, errors at 1000
    // and 5000 make it 65000.
    const uint32_t due = Timer::nowMs() + interval_.load();
    std::lock_guard<std::mutex> lock(list_->lock);
    list_->pending = true;
    list_->due = due;
}

bool SdkLogUploader::pending() const {
    std::lock_guard<std::mutex> lock(list_->lock);
    return list_->pending;
}

uint32_t SdkLogUploader::dueMs() const {
    std::lock_guard<std::mutex> lock(list_->lock);
    return list_->due;
}

bool SdkLogUploader::takeDue(uint32_t now) {
    std::lock_guard<std::mutex> lock(list_->lock);
    if (!list_->pending || !Reached(now, list_->due)) return false;
    // Test and clear share one lock, so of two threads asking at once only one gets true.
    list_->pending = false;
    list_->due = now + interval_.load();
    return true;
}

bool SdkLogUploader::loadList(const std::string& listPath, std::string* listed) {
    std::lock_guard<std::mutex> lock(list_->lock);
    std::string text;
    if (!ReadText(listPath, &text)) {
        // The head and its terminating zero byte.
        os_quick_write_utf8_file(listPath.c_str(), kListHead, sizeof(kListHead), false);
        if (!ReadText(listPath, &text)) return false;
    }
    list_->store.LoadFromText(text);
    *listed = list_->store.Get(kListKey);
    return true;
}

void SdkLogUploader::recordSent(const std::shared_ptr<ListStore>& list, const std::string& listPath,
                                const std::string& name) {
    std::lock_guard<std::mutex> lock(list->lock);
    // The separator goes before the name: ";a.log" plus "b.log" becomes ";a.log;b.log".
    const std::string value = list->store.Get(kListKey) + kListSeparator + name;
    list->store.Set(kListKey, value);
    const std::string text = kListHead + value;
    os_quick_write_utf8_file(listPath.c_str(), text.data(), text.size(), false);
}

void SdkLogUploader::upload(const std::string& folder, const std::string& currentName, bool force) {
    const std::string listPath = folder + kListFileName;
    std::string listed;
    // Without a readable list nothing is sent, even when forced.
    if (!loadList(listPath, &listed)) return;

    os_dir_t* dir = os_opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    for (os_dirent* entry = os_readdir(dir); entry != nullptr; entry = os_readdir(dir)) {
        if (entry->directory) continue;
        if (IsLogFileName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    os_closedir(dir);

    for (const std::string& name : names) {
        const bool current = name == currentName;
        // Compared with the list as loaded at the start; completions that arrive during the loop
        // do not change it.
        const bool isListed = listed.find(name) != std::string::npos;
        const std::string path = folder + name;
        ONAIR_LOGI("sdk:upload file. bCurrentlog: %d/'%s'", current ? 1 : 0, path.c_str());
        // The current file goes out even when listed, since it may have grown since it was last
        // sent.
        if (isListed && !current && !force) continue;
        const std::string date = LocalDate();
        char osName[64] = {};
        const std::string osVersion = vklive::CUtils::getOsVersion(osName);
        ONAIR_LOGI("sdk:upload file2. bCurrentlog: %d/'%s'", current ? 1 : 0, path.c_str());
        // Path and name are captured by value because the completion can run after this call has
        // returned.
        auto done = [list = list_, listPath, name](int code, const char*) {
            if (code == 0) recordSent(list, listPath, name);
        };
        if (force) {
            request_->UpLoadLogFileDirect(date, osName, osVersion, path, name, done);
        } else {
            request_->UpLoadLogFile(date, osName, osVersion, path, name, done);
        }
    }
}

}  // namespace NS_VelkanliveSdk
