// The Zego adapter's frame work: one 1280x720 camera frame through the filter ring (reserve, commit, the filter thread
// and the client's pool), with and without a blanking pass over the frame, against the same work done plainly: the
// same two copies through two slots and the same two hand-offs between threads (a std::mutex and
// std::condition_variable hand-off to a worker that copies into the client's buffer); and the still picture's
// conversion of a 1920x1080 BGRA picture by the BT.601 formulas against libyuv's ARGBToI420 (the adapter keeps its own
// conversion: libyuv's bytes are not shown to equal the formulas').
#include <benchmark/benchmark.h>
#include <libyuv/convert.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "liveMerge/impl_zego/CVKLiveAPI_Zego.h"
#include "liveMerge/impl_zego/ZegoPicture.h"

namespace {

using VKLiveMergeInter::CVKLiveAPI_Zego;

VK_BENCH_RATIO(ring, "1280x720 camera frame, filter ring against plain hand-off", "BM_RingFrame", "BM_PlainFrame");
VK_BENCH_RATIO(blank, "1280x720 blanked camera frame, filter ring against plain hand-off", "BM_RingBlankFrame",
               "BM_PlainBlankFrame");
VK_BENCH_RATIO(picture, "1920x1080 picture to I420, formulas against libyuv", "BM_FormulaPicture", "BM_LibyuvPicture");

// The vendor's client: one slot, and a wait for each committed frame.
class Client : public AVE::VideoFilter::Client, public AVE::VideoBufferPool {
public:
    void Destroy() override {}
    void* GetInterface() override { return static_cast<AVE::VideoBufferPool*>(this); }
    int ReserveBuffer(int width, int height, int) override {
        buffer.resize(CVKLiveAPI_Zego::I420Size(width, height));
        return 0;
    }
    void* BufferMemory(int) override { return buffer.data(); }
    void CommitBuffer(int, int, int, int, uint64_t) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++committed;
        changed.notify_all();
    }
    void WaitFor(uint64_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return committed >= count; });
    }

    std::vector<uint8_t> buffer;
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t committed = 0;
};

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

void Ring(benchmark::State& state, bool blank) {
    CVKLiveAPI_Zego adapter;
    Client client;
    AVE::VideoFilter& filter = adapter;
    filter.SupportBufferType();
    filter.AllocateAndStart(&client);
    std::vector<uint8_t> source(CVKLiveAPI_Zego::I420Size(kWidth, kHeight), 90);
    uint64_t frames = 0;
    for (auto _ : state) {
        const int index = adapter.ReserveBuffer(kWidth, kHeight, kWidth);
        auto* slot = static_cast<uint8_t*>(adapter.BufferMemory(index));
        std::memcpy(slot, source.data(), source.size());
        if (blank) {
            // The blanking pass the filter thread makes over a paused camera's frame.
            CVKLiveAPI_Zego::BlankI420(slot, source.size(), kWidth, kHeight);
        }
        adapter.CommitBuffer(index, kWidth, kHeight, kWidth, 0);
        client.WaitFor(++frames);
    }
    filter.StopAndDeAllocate();
}

// The plain side of the ring: two slots the sending thread fills in turn, and a worker thread that copies each
// committed slot into the client's pool, woken through a mutex and a condition variable.
class PlainRing {
public:
    PlainRing(size_t bytes, Client& client)
        : slots_{std::vector<uint8_t>(bytes), std::vector<uint8_t>(bytes)},
          client_(client),
          worker_([this] { Run(); }) {}
    ~PlainRing() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }
    uint8_t* Slot() { return slots_[write_].data(); }
    void Commit() {
        write_ ^= 1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++pending_;
        }
        wake_.notify_one();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return pending_ > 0 || stop_; });
            if (stop_) return;
            while (pending_ > 0) {
                lock.unlock();
                const std::vector<uint8_t>& slot = slots_[read_];
                client_.ReserveBuffer(kWidth, kHeight, kWidth);
                std::memcpy(client_.BufferMemory(0), slot.data(), slot.size());
                client_.CommitBuffer(0, kWidth, kHeight, kWidth, 0);
                read_ ^= 1;
                lock.lock();
                --pending_;
            }
        }
    }

    std::vector<uint8_t> slots_[2];
    Client& client_;
    int write_ = 0;  // the sending thread's
    int read_ = 0;   // the worker's
    std::mutex mutex_;
    std::condition_variable wake_;
    int pending_ = 0;
    bool stop_ = false;
    std::thread worker_;  // last: it starts once the rest is made
};

void Plain(benchmark::State& state, bool blank) {
    Client client;
    std::vector<uint8_t> source(CVKLiveAPI_Zego::I420Size(kWidth, kHeight), 90);
    PlainRing ring(source.size(), client);
    uint64_t frames = 0;
    for (auto _ : state) {
        uint8_t* slot = ring.Slot();
        std::memcpy(slot, source.data(), source.size());
        if (blank) {
            CVKLiveAPI_Zego::BlankI420(slot, source.size(), kWidth, kHeight);
        }
        ring.Commit();
        client.WaitFor(++frames);
    }
}

void BM_RingFrame(benchmark::State& state) { Ring(state, false); }
void BM_PlainFrame(benchmark::State& state) { Plain(state, false); }
void BM_RingBlankFrame(benchmark::State& state) { Ring(state, true); }
void BM_PlainBlankFrame(benchmark::State& state) { Plain(state, true); }

std::vector<uint8_t> Picture() {
    std::vector<uint8_t> bgra(1920 * 1080 * 4);
    for (size_t i = 0; i < bgra.size(); ++i) {
        bgra[i] = static_cast<uint8_t>(i * 7);
    }
    return bgra;
}

void BM_FormulaPicture(benchmark::State& state) {
    const std::vector<uint8_t> bgra = Picture();
    std::vector<uint8_t> i420(1920 * 1080 * 3 / 2);
    for (auto _ : state) {
        VKLiveMergeInter::BgraToI420(bgra.data(), 1920, 1080, i420.data());
        benchmark::DoNotOptimize(i420.data());
    }
}

void BM_LibyuvPicture(benchmark::State& state) {
    const std::vector<uint8_t> bgra = Picture();
    std::vector<uint8_t> i420(1920 * 1080 * 3 / 2);
    uint8_t* y = i420.data();
    uint8_t* u = y + 1920 * 1080;
    uint8_t* v = u + 960 * 540;
    for (auto _ : state) {
        libyuv::ARGBToI420(bgra.data(), 1920 * 4, y, 1920, u, 960, v, 960, 1920, 1080);
        benchmark::DoNotOptimize(i420.data());
    }
}

BENCHMARK(BM_RingFrame)->UseRealTime();
BENCHMARK(BM_PlainFrame)->UseRealTime();
BENCHMARK(BM_RingBlankFrame)->UseRealTime();
BENCHMARK(BM_PlainBlankFrame)->UseRealTime();
BENCHMARK(BM_FormulaPicture);
BENCHMARK(BM_LibyuvPicture);

}  // namespace
