// The client the stand-in gives a frame filter: the filter commits its output into the client's own buffer pool,
// and each committed buffer goes on as the channel's frame while the filter's session is active.
//
// Threads: the pool is used from any thread (the filter's). Deactivate waits for a frame being handed on, so once it
// returns no output of the session reaches the channel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "zego/ClientSession.h"
#include "zego/I420Frame.h"
#include "zego/VideoCapture.h"

namespace zego {

class FilterClient : public AVE::VideoFilter::Client, public AVE::VideoBufferPool {
public:
    using Sink = std::function<void(std::shared_ptr<I420Frame>)>;

    explicit FilterClient(Sink sink);
    ~FilterClient() override = default;
    FilterClient(const FilterClient&) = delete;
    FilterClient& operator=(const FilterClient&) = delete;

    void Activate() { session_.Activate(); }
    void Deactivate() { session_.Deactivate(); }
    int DestroyCount() const { return session_.DestroyCount(); }

    // AVE::VideoFilter::Client
    void Destroy() override { session_.Destroy(); }
    void* GetInterface() override;
    // AVE::VideoBufferPool: slots of stride x height x 3 / 2 bytes (chroma strides (stride + 1) / 2).
    int ReserveBuffer(int width, int height, int stride) override;
    void* BufferMemory(int index) override;
    void CommitBuffer(int index, int width, int height, int stride, uint64_t timestamp) override;

private:
    static constexpr int kSlots = 4;
    struct Slot {
        std::vector<uint8_t> data;
        bool reserved = false;
    };

    // The committed slot as a frame (freeing the slot); null for a bad index or size.
    std::shared_ptr<I420Frame> TakeSlot(int index, int width, int height, int stride);

    const Sink sink_;
    ClientSession session_;
    std::mutex slotsMutex_;
    Slot slots_[kSlots];
    int next_ = 0;
};

}  // namespace zego
