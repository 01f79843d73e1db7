// A remote stream's 1280 x 720 frame of 32-bit pixels through the audio/video service: from the SDK's play-video
// callback on a render thread (size checks, the one-in-flight check, the copy, the post) to the OnVideoDataIncoming
// handler on the UI thread (the table look-up and the event), against a plain copy of the same bytes on the same
// render threads. With one stream and with four, each stream on a render thread of its own; an iteration hands one
// frame of every stream over and ends when all of them have arrived.
// The bench thread is the UI thread: it runs its message loop until the handler has seen every frame.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "Service/AV/AVService.h"
#include "Service/Thread/ThreadService.h"
#include "Util/Log.h"
#include "support/TempDir.h"
#include "win/Message.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;

AVService* g_av = nullptr;

std::string StreamId(int i) { return "stream-" + std::to_string(i); }

// One thread per stream that runs `work(stream)` each time Go() asks, and counts the runs it finished.
class RenderThreads {
public:
    RenderThreads(int count, std::function<void(int)> work) : work_(std::move(work)) {
        for (int i = 0; i < count; ++i) threads_.emplace_back([this, i] { Run(i); });
    }
    ~RenderThreads() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }
    // Every thread runs its work once more.
    void Go() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++round_;
        }
        wake_.notify_all();
    }
    // Waits until every thread has finished `rounds` runs.
    void WaitDone(uint64_t rounds) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return finished_ >= rounds * threads_.size(); });
    }

private:
    void Run(int stream) {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || round_ > seen; });
                if (quit_) return;
                ++seen;
            }
            work_(stream);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++finished_;
            }
            done_.notify_all();
        }
    }

    std::function<void(int)> work_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    uint64_t round_ = 0;
    uint64_t finished_ = 0;
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

// One frame per stream, made once: what the SDK's render thread hands to the callback.
struct Frames {
    explicit Frames(int count) : pixels(count, std::vector<uint8_t>(kFrameBytes, 0x5a)), frames(count) {
        for (int i = 0; i < count; ++i) {
            frames[i].format = NS_VelkanliveSdk::VIDEO_FORMAT_ARGB32;
            frames[i].width = kWidth;
            frames[i].height = kHeight;
            frames[i].sourceKind = NS_VelkanliveSdk::FRAME_SOURCE_CAMERA;
            frames[i].size = static_cast<int32_t>(kFrameBytes);
            frames[i].data = pixels[i].data();
        }
    }
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<NS_VelkanliveSdk::VideoFrame> frames;
};

void BM_ServiceRemoteFrame(benchmark::State& state) {
    const int streams = static_cast<int>(state.range(0));
    Frames source(streams);
    uint64_t delivered = 0;
    uint64_t checksum = 0;
    auto handler = [&](USR_FRAMEVIDEO* record) {
        ++delivered;
        checksum += record->frame->data[kFrameBytes - 1];
    };
    g_av->OnVideoDataIncoming += handler;
    std::vector<std::string> ids;
    for (int i = 0; i < streams; ++i) ids.push_back(StreamId(i));
    RenderThreads render(
        streams, [&](int i) { AVService::OnRemoteVideoIncomming("anchor", ids[i].c_str(), &source.frames[i], g_av); });
    uint64_t target = 0;
    for (auto _ : state) {
        target += static_cast<uint64_t>(streams);
        render.Go();
        win::MSG msg;
        while (delivered < target && win::GetMessage(&msg, nullptr, 0, 0) > 0) {
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
        }
    }
    render.WaitDone(state.iterations());
    g_av->OnVideoDataIncoming -= handler;
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * streams);
    state.SetBytesProcessed(state.iterations() * streams * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_ServiceRemoteFrame)->Arg(1)->Arg(4)->UseRealTime();

void BM_PlainRemoteFrame(benchmark::State& state) {
    const int streams = static_cast<int>(state.range(0));
    Frames source(streams);
    std::vector<std::unique_ptr<uint8_t[]>> copies(streams);
    for (auto& c : copies) c = std::make_unique<uint8_t[]>(kFrameBytes);
    RenderThreads render(streams, [&](int i) {
        std::memcpy(copies[i].get(), source.frames[i].data, kFrameBytes);
        benchmark::DoNotOptimize(copies[i].get());
    });
    uint64_t rounds = 0;
    for (auto _ : state) {
        render.Go();
        render.WaitDone(++rounds);
    }
    state.SetItemsProcessed(state.iterations() * streams);
    state.SetBytesProcessed(state.iterations() * streams * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_PlainRemoteFrame)->Arg(1)->Arg(4)->UseRealTime();

VK_BENCH_RATIO(frame, "1280x720 remote frame", "BM_ServiceRemoteFrame", "BM_PlainRemoteFrame");

}  // namespace

int main(int argc, char** argv) {
    vktest::TempDir tmp;
    std::filesystem::create_directories(tmp.Path() + "/log");
    InitClientLog(tmp.Path() + "/log");
    int code = 1;
    {
        ModuleManager::TestScope scope;
        ModuleRegistrar<ThreadService> trdRow;
        ModuleRegistrar<AVService> avRow;
        ModuleManager::LoadAll();
        ITrd* trd = Get<ITrd>();
        // The AV thread starts on the pool; the run waits until it takes posts.
        while (!trd->Post(ITrd::kAvThread, nullptr, nullptr)) std::this_thread::yield();
        g_av = AVService::Create();
        // The streams of the room (the service's room id is empty until a room is entered): the add tasks run here.
        g_av->SetRoomEnteredFlag(true);
        std::vector<NS_VelkanliveSdk::RoomStreamInfo> streams(4);
        for (int i = 0; i < 4; ++i) {
            std::snprintf(streams[i].userId, sizeof streams[i].userId, "anchor");
            std::snprintf(streams[i].streamId, sizeof streams[i].streamId, "%s", StreamId(i).c_str());
            streams[i].streamtype = 3;
        }
        g_av->OnStreamUpdated(NS_VelkanliveSdk::ROOM_STREAM_ADDED, "", streams.data(), 4);
        while (g_av->RemoteStreams().size() < 4) {
            win::MSG msg;
            if (win::GetMessage(&msg, nullptr, 0, 0) <= 0) break;
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
        }
        if (g_av->RemoteStreams().size() == 4) code = vkbench::RunBenchmarks(argc, argv);
        g_av = nullptr;
        ModuleManager::Free();
    }
    ShutdownClientLog();
    return code;
}
