// The upload of the SDK log files to the live back end: the list of files already sent ("logfilenames=" in
// "vksdk_upload.ini" in the log folder), the walk over the folder's "vksdk_"/"imsdk_" ".log" files, and the pending
// mark that every ERROR line arms for the automatic upload.
//
// A file joins the list when its upload's completion reports success, so a failed upload is sent again next time.
// The list only grows: a file sent again is appended again.
//
// Threads: any thread. One lock guards the list store, the pending mark and its due time; it is never held while a
// line is logged or a request is handed over. Upload completions run on the requests' threads and may outlive the
// uploader (they share the list store).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/KeyValueStore.h"

namespace NS_VelkanliveSdk {

class LiveRequest;

class SdkLogUploader {
public:
    static constexpr char kListFileName[] = "vksdk_upload.ini";
    static constexpr char kListKey[] = "logfilenames";

    explicit SdkLogUploader(LiveRequest* request);
    SdkLogUploader(const SdkLogUploader&) = delete;
    SdkLogUploader& operator=(const SdkLogUploader&) = delete;

    // The automatic upload's delay after an ERROR line, in milliseconds of Timer::nowMs.
    void setInterval(uint32_t ms);
    uint32_t interval() const;
    // An ERROR line: an upload is pending, due the interval from now.
    void markErrorPending();
    bool pending() const;
    uint32_t dueMs() const;
    // When an upload is pending and due at `now`: clears the mark, moves the due time to now + the interval and
    // answers true.
    bool takeDue(uint32_t now);

    // Uploads the log files of `folder` (ending with "/"); `currentName` is the file being written. Without `force`
    // a listed file other than the current one is skipped. Forced uploads go to the direct upload.
    void upload(const std::string& folder, const std::string& currentName, bool force);

private:
    // The list store with the pending mark and its due time, under one lock.
    struct ListStore {
        std::mutex lock;
        VKLIVE_COMMON::KeyValueStore store;
        bool pending = false;
        uint32_t due = 0;
    };

    // Reads (creating it when missing) the list file into the store; false when it cannot be read.
    bool loadList(const std::string& listPath, std::string* listed);
    static void recordSent(const std::shared_ptr<ListStore>& list, const std::string& listPath,
                           const std::string& name);

    LiveRequest* const request_;
    const std::shared_ptr<ListStore> list_;
    std::atomic<uint32_t> interval_{0};
};

}  // namespace NS_VelkanliveSdk
