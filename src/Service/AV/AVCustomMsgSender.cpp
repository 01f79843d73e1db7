// The sender thread of the audio/video service's IM custom messages.
#include "Service/AV/AVCustomMsgSender.h"

#include <utility>

#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogDropped[] = "custom message sender stops: %d unsent message(s) dropped";

}  // namespace

AVCustomMsgSender::~AVCustomMsgSender() { Stop(); }

// The stopped check and the push share the lock under which Stop sets the flag and empties the
// queue, so no send can slip in behind Stop.
bool AVCustomMsgSender::Post(std::function<void()> send) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return false;
    queue_.push_back(std::move(send));
    // The handle stays joinable from the first Post until Stop moves it away, and after that the
    // check above returns first, so at most one thread is ever started.
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
    return true;
}

size_t AVCustomMsgSender::Stop() {
    std::deque<std::function<void()>> dropped;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) return 0;
        stopped_ = true;
        dropped.swap(queue_);
        // The handle is moved out so that the join below runs without the lock: Run must take the
        // mutex to see the flag, and joining while holding it would deadlock.
        thread = std::move(thread_);
    }
    wake_.notify_all();
    const size_t count = dropped.size();
    if (count != 0) VKLOG_WARN(kTag, kLogDropped, static_cast<int>(count));
    dropped.clear();
    if (thread.joinable()) thread.join();
    return count;
}

void AVCustomMsgSender::Run() {
    for (;;) {
        std::function<void()> send;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
            // Stopping wins over a filled queue.
            if (stopped_) return;
            send = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs unlocked, so Post can queue more while a slow send is in progress.
        send();
    }
}
