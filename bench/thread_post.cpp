// Round trip of one task to the database thread through ITrd::Post (task window, message queue, dispatch) against
// a plain mutex-and-condition queue served by one thread, from 1 and from 4 posting threads.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "BenchRatio.h"
#include "Service/Thread/ThreadService.h"

namespace {

ThreadService* g_trd = nullptr;

// One poster's wait for its task.
struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;

    void Set() {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        cv.notify_one();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return done; });
        done = false;
    }
};

void BM_TrdPostRoundTrip(benchmark::State& state) {
    Done done;
    for (auto _ : state) {
        g_trd->Post(
            ITrd::kDbThread, [](void* arg) { static_cast<Done*>(arg)->Set(); }, &done);
        done.Wait();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrdPostRoundTrip)->Threads(1)->Threads(4)->UseRealTime();

// The plain queue: one thread serving std::function tasks in order.
class PlainQueue {
public:
    PlainQueue() : thread_([this] { Run(); }) {}
    ~PlainQueue() {
        Post(nullptr);
        thread_.join();
    }
    void Post(std::function<void()> task) {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        cv_.notify_one();
    }

private:
    void Run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                cv_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            if (!task) return;
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    std::thread thread_;
};

PlainQueue* g_plain = nullptr;

void BM_PlainQueueRoundTrip(benchmark::State& state) {
    Done done;
    for (auto _ : state) {
        g_plain->Post([&done] { done.Set(); });
        done.Wait();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainQueueRoundTrip)->Threads(1)->Threads(4)->UseRealTime();

VK_BENCH_RATIO(post, "task round trip", "BM_TrdPostRoundTrip", "BM_PlainQueueRoundTrip");

}  // namespace

int main(int argc, char** argv) {
    g_trd = ThreadService::Create();
    g_trd->Load();  // thread 0 is this thread; threads 1 and 2 start on the pool
    while (!g_trd->Post(ITrd::kDbThread, nullptr, nullptr)) std::this_thread::yield();
    PlainQueue plain;
    g_plain = &plain;
    const int code = vkbench::RunBenchmarks(argc, argv);
    g_plain = nullptr;
    g_trd->UnLoad();
    g_trd->Release();
    return code;
}
