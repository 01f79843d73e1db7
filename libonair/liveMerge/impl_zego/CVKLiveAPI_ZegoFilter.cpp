// The Zego adapter as the main channel's camera frame filter: the vendor commits each camera frame into a two-slot
// ring, and the filter thread hands it to the preview callback, blanks it while the camera is paused and passes it
// on into the vendor client's pool.
#include <algorithm>
#include <cstring>

#include "liveMerge/impl_zego/CVKLiveAPI_Zego.h"
#include "util/OnairLog.h"

// Log texts (literals: the log macros join them with their prefix at compile time).
#define TXT_FILTER_NOT_STARTED "zego sdk filter have not start"
#define TXT_FILTER_FULL "zego sdk filter PendingCount > MAX COUNT"
#define TXT_FILTER_BAD_INDEX "zego sdk filter bad buffer index:%d"
#define TXT_FILTER_BAD_COMMIT "zego sdk filter commit index:%d,write_index_:%d"

namespace VKLiveMergeInter {
namespace {

// Commits and reads both step their index modulo this count, so with two slots the vendor can fill
// one while the filter thread works on the other.
constexpr int kRingSlots = 2;
constexpr float kI420BytesPerPixel = 1.5f;
constexpr uint8_t kBlankLuma = 0;
constexpr uint8_t kBlankChroma = 128;

}  // namespace

// The chroma planes round odd sides up: 5x3 gives 15 luma bytes plus two planes of 3x2, 27 in all.
// Widening to size_t before multiplying keeps large sizes from overflowing int.
size_t CVKLiveAPI_Zego::I420Size(int width, int height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return static_cast<size_t>(width) * height + 2 * static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
}

// Truncating the scaled size falls short for odd sides: 5x3 at 1.5 bytes gives 22, while I420
// needs 27. The larger of the two wins.
size_t CVKLiveAPI_Zego::SlotBytes(int width, int height) const {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const auto scaled =
        static_cast<size_t>(static_cast<float>(width) * static_cast<float>(height) * bytesPerPixel_.load());
    return std::max(scaled, I420Size(width, height));
}

// ---- AVE::VideoFilterFactory ----

AVE::VideoFilter* CVKLiveAPI_Zego::Create() { return this; }

void CVKLiveAPI_Zego::Destroy(AVE::VideoFilter*) {
    filterClient_.store(nullptr);
    write_index_.store(0);
    readIndex_.store(0);
    PendingCount.store(0);
}

// ---- AVE::VideoFilter ----

void CVKLiveAPI_Zego::AllocateAndStart(AVE::VideoFilter::Client* client) {
    // The filter thread tests the count and the client under this mutex, so its test sees the new
    // client and the emptied ring together.
    std::lock_guard<std::mutex> lock(ringMutex_);
    filterClient_.store(client);
    write_index_.store(0);
    readIndex_.store(0);
    PendingCount.store(0);
}

void CVKLiveAPI_Zego::StopAndDeAllocate() {
    std::lock_guard<std::mutex> lock(ringMutex_);
    // The exchange hands the client to one caller, so a second stop finds null and does not
    // destroy it twice.
    if (AVE::VideoFilter::Client* client = filterClient_.exchange(nullptr)) {
        client->Destroy();
    }
}

int CVKLiveAPI_Zego::SupportBufferType() {
    // SlotBytes scales by this value, so it is set along with the buffer type that it belongs to.
    bytesPerPixel_.store(kI420BytesPerPixel);
    return AVE::kBufferTypeAsyncI420Memory;
}

// The cast picks the pool base before the type is lost to void*. A caller must cast back to
// exactly VideoBufferPool*, as FilterSlot does with the client's interface.
void* CVKLiveAPI_Zego::GetInterface() { return static_cast<AVE::VideoBufferPool*>(this); }

// ---- AVE::VideoBufferPool (the vendor's capture thread) ----

int CVKLiveAPI_Zego::ReserveBuffer(int width, int height, int stride) {
    if (!filterRunning_.load()) {
        ONAIR_LOGE(TXT_FILTER_NOT_STARTED);
        return -1;
    }
    // With both slots pending the new frame is refused instead of making the vendor's thread wait.
    // A slot counts as pending until FilterSlot has returned.
    if (PendingCount.load() >= kRingSlots) {
        ONAIR_LOGW(TXT_FILTER_FULL);
        return -1;
    }
    const int index = write_index_.load();
    RingSlot& slot = ring_[index];
    if (slot.width != width || slot.height != height || slot.stride != stride || slot.data.empty()) {
        // Padded rows need the stride, not the width: at width 1280 and stride 1344 the slot is
        // sized for 1344. The assign may move the storage, so memory pointers from an earlier
        // reserve must not be kept.
        slot.data.assign(SlotBytes(std::max(width, stride), height), 0);
        slot.width = width;
        slot.height = height;
        slot.stride = stride;
    }
    return index;
}

void* CVKLiveAPI_Zego::BufferMemory(int index) {
    if (index < 0 || index >= kRingSlots) {
        ONAIR_LOGE(TXT_FILTER_BAD_INDEX, index);
        return nullptr;
    }
    return ring_[write_index_.load()].data.data();
}

void CVKLiveAPI_Zego::CommitBuffer(int index, int width, int height, int stride, uint64_t timestamp) {
    const int writeIndex = write_index_.load();
    // Only the slot at the write index can be committed; any other index leaves the ring and its
    // count as they were.
    if (index != writeIndex) {
        ONAIR_LOGE(TXT_FILTER_BAD_COMMIT, index, writeIndex);
        return;
    }
    RingSlot& slot = ring_[index];
    // The slot keeps the size it was reserved with; a commit never claims more bytes than it holds.
    slot.width = width;
    slot.height = height;
    slot.stride = stride;
    slot.timestamp = timestamp;
    // A slot reserved for 640x480 holds 460800 bytes, so a commit claiming 1280x720 is still
    // recorded as 460800.
    slot.size = std::min(SlotBytes(width, height), slot.data.size());
    write_index_.store((index + 1) % kRingSlots);
    {
        // The count is atomic, but the ready flag is not, and setting it under the mutex keeps the
        // wake from falling between the filter thread's test and its sleep.
        std::lock_guard<std::mutex> lock(ringMutex_);
        PendingCount.fetch_add(1);
        filterReady_ = true;
    }
    // Only the filter thread waits on the ring. While it works on an earlier slot nothing waits, the notify makes no
    // system call, and the thread takes this slot in the same pass.
    ringWake_.NotifyOne();
}

// ---- the filter thread ----

void CVKLiveAPI_Zego::BlankI420(uint8_t* data, size_t size, int width, int height) {
    const size_t luma = static_cast<size_t>(width) * height;
    const size_t total = std::min(size, I420Size(width, height));
    // The luma check comes before any write, since total - luma would wrap around for a short
    // buffer. A full 640x480 frame gets 307200 luma and 153600 chroma bytes, which together show
    // black.
    if (width <= 0 || height <= 0 || total < luma) {
        return;
    }
    std::memset(data, kBlankLuma, luma);
    std::memset(data + luma, kBlankChroma, total - luma);
}

void CVKLiveAPI_Zego::BeautifyProcess() {
    std::unique_lock<std::mutex> lock(ringMutex_);
    while (!filterStop_) {
        ringWake_.Wait(lock, [this] { return filterReady_ || filterStop_; });
        filterReady_ = false;
        // The ready flag does not count commits: two of them may cause one wake, so this loop runs
        // until nothing is pending.
        while (!filterStop_ && PendingCount.load() > 0) {
            AVE::VideoFilter::Client* client = filterClient_.load();
            if (client == nullptr) {
                break;
            }
            // The callback and the copy run unlocked, so a commit on the vendor's thread does not
            // wait for them.
            lock.unlock();
            const int readIndex = readIndex_.load();
            FilterSlot(ring_[readIndex], client);
            readIndex_.store((readIndex + 1) % kRingSlots);
            // The count drops last, after the slot is read and the index moved on; dropping it
            // earlier would let ReserveBuffer hand out a slot still in use.
            PendingCount.fetch_sub(1);
            lock.lock();
        }
    }
    filterRunning_.store(false);
}

void CVKLiveAPI_Zego::FilterSlot(RingSlot& slot, AVE::VideoFilter::Client* client) {
    VKLiveMerge::MergeVideoFrame frame;
    frame.format = 1;
    frame.size = static_cast<int>(slot.size);
    frame.width = slot.width;
    frame.height = slot.height;
    frame.timeStamp = 0;
    frame.data = slot.data.data();
    FramePair preview;
    {
        // Copying the pair lets the callback run without the lock, so a pair replaced meanwhile
        // may still be called for this frame.
        std::lock_guard<std::mutex> lock(frameMutex_);
        preview = prePair_;
    }
    if (preview.fn != nullptr) {
        std::string cameraId;
        {
            std::lock_guard<std::mutex> lock(deviceMutex_);
            cameraId = cameraId_;
        }
        preview.fn(cameraId.c_str(), VKLiveMerge::kMergeCamera, &frame, preview.user);
    }
    // Blanking comes after the preview, which therefore still sees the real picture. The callback
    // gets the slot's own memory, so its edits travel on to the client unless blanked here.
    if (cameraBlank_.load()) {
        BlankI420(slot.data.data(), slot.size, frame.width, frame.height);
    }
    auto* pool = static_cast<AVE::VideoBufferPool*>(client->GetInterface());
    if (pool == nullptr) {
        return;
    }
    const int index = pool->ReserveBuffer(slot.width, slot.height, slot.stride);
    if (index < 0) {
        return;
    }
    void* memory = pool->BufferMemory(index);
    if (memory == nullptr) {
        return;
    }
    std::memcpy(memory, slot.data.data(), std::min(slot.size, I420Size(slot.stride, slot.height)));
    pool->CommitBuffer(index, slot.width, slot.height, slot.stride, slot.timestamp);
}

void CVKLiveAPI_Zego::StopFilterThread() {
    {
        // The flag is set under the mutex so the wake cannot be missed, and the join happens after
        // release because the thread needs the mutex to leave. The filter thread, and so the
        // preview callback, must not call this.
        std::lock_guard<std::mutex> lock(ringMutex_);
        filterStop_ = true;
    }
    ringWake_.NotifyAll();
    if (beautifyThread_.joinable()) {
        beautifyThread_.join();
    }
}

}  // namespace VKLiveMergeInter
