// The filter client: its buffer pool and the hand-over of committed output.
#include "zego/FilterClient.h"

namespace zego {

FilterClient::FilterClient(Sink sink) : sink_(std::move(sink)) {}

void FilterClient::Activate() {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = true;
}

void FilterClient::Deactivate() {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = false;
}

int FilterClient::DestroyCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return destroyCount_;
}

void FilterClient::Destroy() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++destroyCount_;
    active_ = false;
}

void* FilterClient::GetInterface() { return static_cast<AVE::VideoBufferPool*>(this); }

int FilterClient::ReserveBuffer(int width, int height, int stride) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!active_ || width < 1 || height < 1 || stride < width) {
        return -1;
    }
    const int index = next_;
    next_ = (next_ + 1) % kSlots;
    Slot& slot = slots_[index];
    const size_t chroma = static_cast<size_t>((stride + 1) / 2) * ((height + 1) / 2);
    slot.data.assign(static_cast<size_t>(stride) * height + 2 * chroma, 0);
    slot.reserved = true;
    return index;
}

void* FilterClient::BufferMemory(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || index >= kSlots || !slots_[index].reserved) {
        return nullptr;
    }
    return slots_[index].data.data();
}

void FilterClient::CommitBuffer(int index, int width, int height, int stride, uint64_t timestamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!active_ || index < 0 || index >= kSlots || !slots_[index].reserved) {
        return;
    }
    Slot& slot = slots_[index];
    slot.reserved = false;
    const int chromaStride = (stride + 1) / 2;
    const size_t chroma = static_cast<size_t>(chromaStride) * ((height + 1) / 2);
    if (width < 1 || height < 1 || stride < width ||
        slot.data.size() < static_cast<size_t>(stride) * height + 2 * chroma) {
        return;
    }
    const uint8_t* y = slot.data.data();
    const uint8_t* u = y + static_cast<size_t>(stride) * height;
    const uint8_t* v = u + chroma;
    std::shared_ptr<I420Frame> frame =
        I420Frame::FromPlanes(y, stride, u, chromaStride, v, chromaStride, width, height);
    if (!frame) {
        return;
    }
    frame->timestampMs = timestamp;
    sink_(std::move(frame));
}

}  // namespace zego
