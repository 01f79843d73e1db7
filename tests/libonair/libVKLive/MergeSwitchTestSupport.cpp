/*
 * Records the device calls and room reports of a merge switch as text entries in an event log, and
 * prepares the store that the switch works on. Most SDK overrides go through Note, which logs
 * first and then returns the answer; the opens that take a device id get theirs from OpenResult.
 * The store helpers are meant to be chained: devices from StoreDevice are passed to
 * LinkPushedStream, which links them to a stream. They act on the CInternalStore singleton, so
 * whatever they add stays there until it is taken out, and ClearStoreStreams takes out streams and
 * links but leaves devices.
 */
#include "libonair/libVKLive/MergeSwitchTestSupport.h"

#include <utility>

#include "libVKLive/Streams.h"
#include "libVKLive/impl/internal/CInternalStore.h"
#include "libonair/libVKLive/StoreTestSupport.h"

namespace onair_test {

using NS_VelkanliveSdk::WindowHandle;

// Uses find because operator[] would insert a missing id and can't be called on a const map. With
// openResults {"cam": -5}, openCamera("cam", 7) logs "openCamera:cam,7" and returns -5.
int RecordingSwitchSdk::OpenResult(const std::string& id) const {
    const auto it = openResults.find(id);
    return it != openResults.end() ? it->second : 0;
}

int RecordingSwitchSdk::Note(const std::string& op, const std::string& args, int result) {
    log_.Add(op + ":" + args);
    return result;
}

int RecordingSwitchSdk::GetMediaFilePosition() {
    log_.Add("GetMediaFilePosition");
    return mediaPosition;
}

int RecordingSwitchSdk::closeWindowShare(WindowHandle window) {
    return Note("closeWindowShare", std::to_string(window), 0);
}

int RecordingSwitchSdk::openCamera(const char* id, WindowHandle view) {
    return Note("openCamera", std::string(id) + "," + std::to_string(view), OpenResult(id));
}

// Pointers are logged as decimal integers, so a test can compare them with the ones it handed in.
// The callback is recorded but not invoked, and the answer is 0 whatever openResults holds.
int RecordingSwitchSdk::setMediaFileVideoFrameCallBack(const char* id, NS_VelkanliveSdk::VideoFrameCallback callback,
                                                       void* user) {
    return Note("setMediaFileVideoFrameCallBack",
                std::string(id) + "," + std::to_string(reinterpret_cast<uintptr_t>(callback)) + "," +
                    std::to_string(reinterpret_cast<uintptr_t>(user)),
                0);
}

int RecordingSwitchSdk::ShareMediaFile(const char* id, bool loop, NS_VelkanliveSdk::MediaFileStatusCallback callback,
                                       void* user) {
    return Note("ShareMediaFile",
                std::string(id) + "," + std::to_string(loop ? 1 : 0) + "," +
                    std::to_string(reinterpret_cast<uintptr_t>(callback)) + "," +
                    std::to_string(reinterpret_cast<uintptr_t>(user)),
                OpenResult(id));
}

int RecordingSwitchSdk::SetMediaFilePosition(const char* id, int position) {
    return Note("SetMediaFilePosition", std::string(id) + "," + std::to_string(position), 0);
}

// A window share is keyed by handle, not by device id, so openResults has no say here.
int RecordingSwitchSdk::openWindowShare(WindowHandle window, int fps) {
    return Note("openWindowShare", std::to_string(window) + "," + std::to_string(fps), 0);
}

int RecordingSwitchSdk::openScreenShare(const char* id, int left, int top, int right, int bottom, int fps) {
    return Note("openScreenShare",
                std::string(id) + "," + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) +
                    "," + std::to_string(bottom) + "," + std::to_string(fps),
                OpenResult(id));
}

void SwitchRoomHandler::onMergeTypeChanged(int stage, const char* ids, int count, const char* name,
                                           StageCompletion done) {
    log.Add("stage:" + std::to_string(stage) + ":" + (ids != nullptr ? ids : "-") + ":" + std::to_string(count) + ":" +
            (name != nullptr ? name : "-"));
    // For other stages, or with an empty stage3, `done` is dropped without being called. A test's
    // stage3 may keep the completion and answer later.
    if (stage == 3 && stage3) stage3(std::move(done));
}

void SwitchRoomHandler::OnStreamUpdated(int type, const VKLIVE::StreamUpdateEntry*, int count) {
    log.Add("streams:" + std::to_string(type) + ":" + std::to_string(count));
}

// The lock is held to inspect the queue and released while work runs, so a work item may call Post
// itself without deadlock.
OneThread::OneThread()
    : thread_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          for (;;) {
              cv_.wait(lock, [this] { return done_ || !work_.empty(); });
              // An empty queue gets past the wait only when done_ is set. Work queued before
              // destruction therefore still runs before the thread ends.
              if (work_.empty()) return;
              std::function<void()> work = std::move(work_.front());
              work_.pop_front();
              lock.unlock();
              work();
              lock.lock();
          }
      }) {}

// The join happens after the lock is released, since the worker needs the mutex to see done_.
// Destruction must not happen on the worker itself, which can't join itself.
OneThread::~OneThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void OneThread::Post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work_.push_back(std::move(work));
    }
    cv_.notify_all();
}

// A media file ignores `handle`; other kinds use the id as the device name too. Returns null, with
// `params` unused, if the store doesn't find the device afterwards.
std::shared_ptr<VKLIVE_INTER::CDevice> StoreDevice(int kind, const std::string& id,
                                                   const VKLIVE_INTER::CDevice::OpenParams& params, intptr_t handle) {
    auto* store = VKLIVE_INTER::CInternalStore::getInstance();
    if (kind == VKLIVE_INTER::CDevice::kMediaFileKind) {
        store->openDevice(kind, id, 1, 0);
    } else {
        store->addDevice(kind, Item(kind, id, id, handle));
    }
    std::shared_ptr<VKLIVE_INTER::CDevice> device = store->findDevice(VKLIVE_INTER::CDevice::KindIndex(kind), id);
    if (device) device->setOpenParams(params);
    return device;
}

std::shared_ptr<VKLIVE_INTER::CStream> LinkPushedStream(int streamId, const std::string& key,
                                                        const std::shared_ptr<VKLIVE_INTER::CDevice>& audio,
                                                        const std::shared_ptr<VKLIVE_INTER::CDevice>& video) {
    auto* store = VKLIVE_INTER::CInternalStore::getInstance();
    VKLIVE_INTER::Streams push{PushStream(streamId, 2001)};
    VKLIVE_INTER::Streams pull;
    store->updateStream(&push, &pull, true);
    const std::string idText = std::to_string(streamId);
    std::shared_ptr<VKLIVE_INTER::CStream> stream =
        store->findStream([&idText](const VKLIVE_INTER::CStream& s) { return s.isPush() && s.idText() == idText; });
    // startPublishing has to come first: it makes the link that startPublish then confirms, and
    // the final 1 marks success.
    store->startPublishing(stream, audio, video);
    stream->setPublishName(key);
    store->startPublish(stream, audio, video, 1);
    return stream;
}

void ClearStoreStreams() {
    auto* store = VKLIVE_INTER::CInternalStore::getInstance();
    // Passing true takes the match out of the store, so each round shortens the list and the loop
    // ends at null. Links are kept apart from listed streams and need their own loop.
    while (store->findStream([](const VKLIVE_INTER::CStream&) { return true; }, true)) {
    }
    while (store->findStreamDevice([](const VKLIVE_INTER::CStream&) { return true; }, true)) {
    }
}

}  // namespace onair_test
