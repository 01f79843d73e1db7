// The filter client: its buffer pool and the hand-over of committed output.
#include "zego/FilterClient.h"

namespace zego {

FilterClient::FilterClient(Sink sink) : sink_(std::move(sink)) {}

void* FilterClient::GetInterface() { return static_cast<AVE::VideoBufferPool*>(this); }

int FilterClient::ReserveBuffer(int width, int height, int stride) {
    std::lock_guard<std::mutex> lock(slotsMutex_);
    if (width < 1 || height < 1 || stride < width) {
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
    std::lock_guard<std::mutex> lock(slotsMutex_);
    if (index < 0 || index >= kSlots || !slots_[index].reserved) {
        return nullptr;
    }
    return slots_[index].data.data();
}

void FilterClient::CommitBuffer(int index, int width, int height, int stride, uint64_t timestamp) {
    session_.WhileActive([&] {
        std::shared_ptr<I420Frame> frame = TakeSlot(index, width, height, stride);
        if (!frame) {
            return;
        }
        frame->timestampMs = timestamp;
        sink_(std::move(frame));
    });
}

std::shared_ptr<I420Frame> FilterClient::TakeSlot(int index, int width, int height, int stride) {
    std::lock_guard<std::mutex> lock(slotsMutex_);
    if (index < 0 || index >= kSlots || !slots_[index].reserved) {
        return nullptr;
    }
    Slot& slot = slots_[index];
    slot.reserved = false;
    const int chromaStride = (stride + 1) / 2;
    const size_t chroma = static_cast<size_t>(chromaStride) * ((height + 1) / 2);
    if (width < 1 || height < 1 || stride < width ||
        slot.data.size() < static_cast<size_t>(stride) * height + 2 * chroma) {
        return nullptr;
    }
    const uint8_t* y = slot.data.data();
    const uint8_t* u = y + static_cast<size_t>(stride) * height;
    const uint8_t* v = u + chroma;
    return I420Frame::FromPlanes(y, stride, u, chromaStride, v, chromaStride, width, height);
}

}  // namespace zego
