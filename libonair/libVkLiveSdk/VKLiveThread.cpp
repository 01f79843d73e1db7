// The worker-thread base of the SDK's own threads.
#include "libVkLiveSdk/VKLiveThread.h"

#include <sys/resource.h>

#include <future>
#include <system_error>

#include "common/LibraryThreads.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

namespace {

int NiceFor(int priority) {
    if (priority <= -15) return 19;
    if (priority >= 15) return -20;
    return -priority * 5;  // -2 lowest .. 2 highest
}

}  // namespace

VKLiveThread::VKLiveThread() : stopEvent_(win::CreatePollableEvent(false)) {}

VKLiveThread::~VKLiveThread() {
    if (!handle_ || !handle_->joinable()) return;
    if (handle_->get_id() == std::this_thread::get_id()) {
        // Deleted on its own thread other than by setValue: the library joins the thread once it has ended.
        HandOverOwnThread();
        return;
    }
    // The owner skipped Stop: stop the worker as Stop does and join it.
    win::PostThreadMessage(threadId_.load(), win::WM_QUIT, 0, 0);
    stopFlag_.store(1);
    stopEvent_->Set();
    handle_->join();
}

bool VKLiveThread::Start(bool waitReady, VKLiveThread* runObject) {
    if (handle_) return true;
    stopFlag_.store(0);
    stopEvent_->Reset();
    std::shared_ptr<win::Event> ready;
    if (waitReady) ready = std::make_shared<win::Event>(true, false);
    auto launch = std::make_shared<Launch>();
    std::future<uint32_t> tidFuture = launch->tid.get_future();
    VKLiveThread* target = runObject != nullptr ? runObject : this;
    // The library's group exists before any worker can end: a worker that deletes its own object then only hands its
    // thread over, and never sets the group up while the process exits.
    VKLIVE_COMMON::LibraryThreads();
    target->running_.store(true);
    try {
        handle_ = std::make_unique<std::thread>(&VKLiveThread::ThreadProc, target, ready, launch);
    } catch (const std::system_error&) {
        target->running_.store(false);
        handle_.reset();
        return false;  // the ready event goes with its last reference
    }
    threadId_.store(tidFuture.get());
    // From here on the thread may run and (auto-delete) destroy this object: only locals are touched.
    launch->go.Set();
    if (ready) ready->Wait(kReadyWaitMs);  // a thread not ready in time keeps running
    return true;
}

void VKLiveThread::ThreadProc(VKLiveThread* runObject, std::shared_ptr<win::Event> ready,
                              std::shared_ptr<Launch> launch) {
    if (ready) win::EnsureThreadQueue();  // the queue exists before anyone learns the thread id
    launch->tid.set_value(win::GetCurrentThreadId());
    launch->go.Wait(win::INFINITE);  // Start has stored the handle and the id
    if (ready) ready->Set();
    int code = runObject->Run();
    runObject->exitCode_.store(code);
    runObject->running_.store(false);
    if (runObject->autoDelete_.load() == 0) return;
    // The library takes the thread before the object goes: once the object's destructors have run, joining the
    // library's group waits for this thread's end.
    runObject->HandOverOwnThread();
    delete runObject;
}

void VKLiveThread::HandOverOwnThread() {
    if (!handle_ || !handle_->joinable() || handle_->get_id() != std::this_thread::get_id()) return;
    VKLIVE_COMMON::LibraryThreads().Adopt(std::move(handle_));
}

void VKLiveThread::setValue(int autoDelete) { autoDelete_.store(autoDelete); }

uint32_t VKLiveThread::Suspend() {
    ONAIR_LOGW("thread suspend is not supported. threadId=%u", threadId_.load());
    return kFailed;
}

uint32_t VKLiveThread::Resume() {
    ONAIR_LOGW("thread resume is not supported. threadId=%u", threadId_.load());
    return kFailed;
}

bool VKLiveThread::SetPriority(int priority) {
    if (!handle_) return false;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(threadId_.load()), NiceFor(priority)) == 0;
}

bool VKLiveThread::GetExitCode(int* code) {
    if (!handle_ || code == nullptr) return false;
    *code = running_.load() ? kStillActive : exitCode_.load();
    return true;
}

void VKLiveThread::Stop() {
    ONAIR_LOGI("Stop wthread start . selfId:%p,threadId=%d", static_cast<void*>(handle_.get()),
               static_cast<int>(threadId_.load()));
    if (handle_ && handle_->get_id() == std::this_thread::get_id()) {
        ONAIR_LOGE("Stop called on the worker thread itself. threadId=%d", static_cast<int>(threadId_.load()));
        return;
    }
    win::PostThreadMessage(threadId_.load(), win::WM_QUIT, 0, 0);
    if (handle_) {
        stopFlag_.store(1);
        stopEvent_->Set();
        if (handle_->joinable()) handle_->join();
        handle_.reset();
    }
    threadId_.store(0);
}

int VKLiveThread::Run() { return 0; }

uint32_t VKLiveThread::GetThreadId() { return threadId_.load(); }

bool VKLiveThread::IsRunning() { return handle_ != nullptr; }

int VKLiveThread::waitMessage(uint32_t timeoutMs, win::MSG* msg) {
    uint32_t woke = win::MsgWaitForEvent(*stopEvent_, timeoutMs);
    if (woke == win::WAIT_OBJECT_0 || stopFlag_.load() != 0) return 0;
    if (woke != win::WAIT_INPUT || msg == nullptr) return 2;
    if (!win::PeekMessage(msg, nullptr, 0, 0, win::PM_REMOVE)) return 2;
    return msg->message == win::WM_QUIT ? 0 : 1;
}

bool VKLiveThread::postThreadMessage(VKLiveThread* thread, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (thread == nullptr) return false;
    return win::PostThreadMessage(thread->GetThreadId(), message, wParam, lParam) != 0;
}

}  // namespace NS_VelkanliveSdk
