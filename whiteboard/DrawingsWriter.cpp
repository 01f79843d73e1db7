// The drawings save file's writer: coalesced writes on a worker of the document's own.
#include "DrawingsWriter.h"

#include <utility>

#include "base/FileIo.h"
#include "win/DebugOutput.h"

namespace VKLiveWbss {

namespace {
const char kWriteFailed[] = "wbss: the drawings could not be saved, the file keeps its last state: ";
}  // namespace

DrawingsWriter::DrawingsWriter() = default;

DrawingsWriter::~DrawingsWriter() {
    // Flushed first, so that waiting states reach the disk before the worker is stopped.
    Flush();
    worker_.Stop();
}

void DrawingsWriter::SetWriteFunction(WriteFn write) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_ = std::move(write);
}

size_t DrawingsWriter::WritesMade() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

void DrawingsWriter::Write(std::string path, std::string bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_[std::move(path)] = std::move(bytes);
        if (draining_) return;  // the running worker takes it next
        // Set under the lock before the worker starts, so that a second Write only queues and two
        // drains never run together.
        draining_ = true;
    }
    if (worker_.Start([this] { Drain(); })) return;
    Drain();  // no thread: written here rather than lost
}

void DrawingsWriter::Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue is not enough: the last state leaves waiting_ before its write has finished,
    // while draining_ is still true.
    idle_.Wait(lock, [this] { return !draining_ && waiting_.empty(); });
}

void DrawingsWriter::Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!waiting_.empty()) {
        auto first = waiting_.begin();
        const std::string path = first->first;
        const std::string bytes = std::move(first->second);
        waiting_.erase(first);
        // Released during the disk write so that new states can be queued; the loop then looks at
        // the map afresh.
        lock.unlock();
        WriteNow(path, bytes);
        lock.lock();
        // Failed writes count as well.
        ++writes_;
    }
    // Cleared under the same lock as the empty check, so a state is either taken by this loop or
    // starts a new drain.
    draining_ = false;
    idle_.NotifyAll();
}

bool DrawingsWriter::WriteNow(const std::string& path, const std::string& bytes) {
    WriteFn write;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that it runs without mutex_.
        write = write_;
    }
    const bool ok = write ? write(path, bytes) : base::WriteFileAtomically(path, bytes).Ok();
    if (!ok) win::OutputDebugStringA((kWriteFailed + path + "\n").c_str());
    return ok;
}

}  // namespace VKLiveWbss
