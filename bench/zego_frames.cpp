// The Zego adapter's frame work: one 1280x720 camera frame through the filter ring (reserve, commit, the filter thread
// and the client's pool), with and without a blanking pass over the frame, against a plain copy of the same bytes; and
// the still picture's conversion of a 1920x1080 BGRA picture by the BT.601 formulas against libyuv's ARGBToI420 (the
// adapter keeps its own conversion: libyuv's bytes are not shown to equal the formulas').
#include <benchmark/benchmark.h>
#include <libyuv/convert.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "BenchRatio.h"
#include "liveMerge/impl_zego/CVKLiveAPI_Zego.h"
#include "liveMerge/impl_zego/ZegoPicture.h"

namespace {

using VKLiveMergeInter::CVKLiveAPI_Zego;

VK_BENCH_RATIO(ring, "1280x720 camera frame, filter ring against plain copy", "BM_RingFrame", "BM_PlainFrame");
VK_BENCH_RATIO(blank, "1280x720 blanked camera frame, filter ring against plain copy", "BM_RingBlankFrame",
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

void Plain(benchmark::State& state, bool blank) {
    std::vector<uint8_t> source(CVKLiveAPI_Zego::I420Size(kWidth, kHeight), 90);
    std::vector<uint8_t> ring(source.size());
    std::vector<uint8_t> out(source.size());
    for (auto _ : state) {
        std::memcpy(ring.data(), source.data(), source.size());
        if (blank) {
            CVKLiveAPI_Zego::BlankI420(ring.data(), ring.size(), kWidth, kHeight);
        }
        std::memcpy(out.data(), ring.data(), ring.size());
        benchmark::DoNotOptimize(out.data());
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
