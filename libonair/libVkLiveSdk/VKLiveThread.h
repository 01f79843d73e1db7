// The worker-thread base of the SDK's own threads (the join worker, the ping probe): one thread with a thread message
// queue, a start that can wait until the queue exists, a stop by quit message and stop event, and the message wait a
// subclass's Run loops on. Work reaches the thread as posted thread messages.
//
// Guarantees: messages posted to the worker are taken in posting order; a post before the queue exists is lost (the
// post answers false), as on Windows; Start(true, ...) returns after the queue exists (or 15000 ms of the clock
// layer). Stop blocks until Run has returned.
//
// Threads: Start, Stop and destruction on the owner's thread (never on the worker itself); Run and waitMessage on
// the worker; postThreadMessage from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "win/Event.h"
#include "win/Message.h"
#include "win/PollableEvent.h"

namespace NS_VelkanliveSdk {

class VKLiveThread {
public:
    static constexpr uint32_t kReadyWaitMs = 15000;
    static constexpr int kStillActive = 259;
    static constexpr uint32_t kFailed = 0xFFFFFFFF;  // the Win32 failure value of Suspend and Resume

    VKLiveThread();
    // The owner calls Stop first; a worker still running is stopped as Stop does and joined. An object that the
    // worker deletes itself (setValue) hands its thread to the library's group (common/LibraryThreads.h) before its
    // destructors run; the group joins it.
    virtual ~VKLiveThread();
    VKLiveThread(const VKLiveThread&) = delete;
    VKLiveThread& operator=(const VKLiveThread&) = delete;

    // Starts the thread running `runObject->Run()` (this object's when null). True when a thread runs afterwards; a
    // second Start starts nothing.
    virtual bool Start(bool waitReady, VKLiveThread* runObject);
    // A non-zero value makes the run object delete itself when Run returns.
    virtual void setValue(int autoDelete);
    virtual uint32_t Suspend();
    virtual uint32_t Resume();
    // Win32 priorities (-15 idle .. 15 time-critical) as nice values; false when refused.
    virtual bool SetPriority(int priority);
    // kStillActive while Run runs, then its result; false without a thread.
    virtual bool GetExitCode(int* code);
    virtual void Stop();
    virtual int Run();
    virtual uint32_t GetThreadId();
    virtual bool IsRunning();

    // 0: stop (event, flag or WM_QUIT); 1: a message was taken into `msg`; 2: time-out, or nothing taken.
    int waitMessage(uint32_t timeoutMs, win::MSG* msg);
    static bool postThreadMessage(VKLiveThread* thread, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

protected:
    bool stopRequested() const { return stopFlag_.load() != 0; }
    const win::PollableEventHandle& stopEvent() const { return stopEvent_; }

private:
    // What Start and the new thread exchange: the thread's id, and the go-ahead once Start has stored it.
    struct Launch {
        std::promise<uint32_t> tid;
        win::Event go{true, false};
    };
    static void ThreadProc(VKLiveThread* runObject, std::shared_ptr<win::Event> ready, std::shared_ptr<Launch> launch);
    // On the worker: gives the worker's own thread, when this object holds it, to the library's group.
    void HandOverOwnThread();

    std::atomic<int> autoDelete_{0};
    std::atomic<int> exitCode_{0};
    std::atomic<bool> running_{false};
    std::atomic<int> stopFlag_{0};
    std::atomic<uint32_t> threadId_{0};
    std::unique_ptr<std::thread> handle_;
    win::PollableEventHandle stopEvent_;
};

}  // namespace NS_VelkanliveSdk
