// The thread service: the thread table, task posting and sending, the named threads' loops and the pool.
#include "Service/Thread/ThreadService.h"

#include <memory>

#include "Module/InvokeResult.h"
#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/Thread/DispWnd.h"
#include "Service/Timer/ITimer.h"
#include "Util/Log.h"
#include "pool/StPool.h"
#include "win/PostTask.h"
#include "win/TaskReport.h"
#include "win/Window.h"

namespace {

constexpr char kPoolDescription[] = "disp_pool";
constexpr long kPoolCaps = 0x8009D;
constexpr int kPoolMaxThreads = 100;
constexpr int kPoolMinThreads = 2;
constexpr int kPoolPriorityQueues = 10;
constexpr stpool_schattr kTaskAttr{0, 10, 2};
constexpr char kPoolTaskName[] = "disp_task";
constexpr char kCreateTaskName[] = "create_task";
constexpr char kAlreadyRegistered[] = "already reg";
constexpr char kRegisterFailed[] = "reg trd fail";
constexpr char kTag[] = "trd";
constexpr char kRegisteredLine[] = "thread:%5u/%d/%s";
constexpr char kRegisterFailedLine[] = "reg named trd fail. name:%d";
constexpr char kUnloadStartLine[] = "unload start";
constexpr char kUnloadOverLine[] = "unload over";

}  // namespace

struct ThreadService::StartRecord {
    ThreadService* service = nullptr;
    TrdName name = kUiThread;
    StartCallback started;
};

win::HWND ThreadService::Find(TrdName name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = table_.find(name);
    return it == table_.end() ? nullptr : it->second->hwnd();
}

bool ThreadService::Post(TrdName name, TaskFunc task, void* arg, std::source_location from) {
    if (name == kPoolThread) {
        auto record = std::make_unique<DispWnd::Task>(DispWnd::Task{std::move(task), arg, from});
        if (!pool_) return false;
        if (stpool_add_routine(pool_, kPoolTaskName, &RunPoolTask, &DropPoolTask, record.get(), &kTaskAttr) != 0) {
            DispWnd::ReportDropped(*record);  // refused: the pool calls neither function, the record is still ours
            return false;
        }
        record.release();  // the pool's now: RunPoolTask or DropPoolTask frees it
        return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = table_.find(name);
    if (it == table_.end()) return false;
    // The window runs the task, or frees it when destroyed first; a window already gone (its thread ended) drops it.
    return win::PostTask(
               it->second->hwnd(), DispWnd::kTaskMessage, DispWnd::kPosted,
               [task = std::move(task), arg] {
                   if (task) task(arg);
               },
               from) != 0;
}

bool ThreadService::Send(TrdName name, TaskFunc task, void* arg, std::source_location from) {
    if (name == kPoolThread) return false;
    win::HWND hwnd = Find(name);
    if (!hwnd) return false;
    DispWnd::Task record{std::move(task), arg, from};
    return win::SendMessage(hwnd, DispWnd::kTaskMessage, DispWnd::kSent, reinterpret_cast<win::LPARAM>(&record)) != 0;
}

bool ThreadService::RegThread(TrdName name) { return RegThreadInner(name); }

bool ThreadService::RegThreadInner(TrdName name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (table_.count(name)) return false;
    DispWnd* wnd = DispWnd::Create();
    if (!wnd) return false;
    const win::DWORD tid = win::GetCurrentThreadId();
    SetLogThreadId(name, tid);
    VKLOG_DEBUG(nullptr, kRegisteredLine, tid, static_cast<int>(name), "");
    table_[name] = wnd;
    return true;
}

bool ThreadService::UnregThread(TrdName name) {
    win::HWND hwnd = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = table_.find(name);
        if (it == table_.end()) return false;
        hwnd = it->second->hwnd();
        table_.erase(it);
    }
    // Outside the lock: destroying runs messages sent to this thread meanwhile, and their tasks may post.
    win::DestroyWindow(hwnd);  // deletes the DispWnd and the tasks still queued for it
    // The thread may go on (a pool thread runs other work next): the timers it set as this thread go with the name.
    if (timer_) timer_->DropThreadTimers();
    return true;
}

void ThreadService::CreateNamedThread(TrdName name, StartCallback started) {
    if (Find(name)) {
        InvokeResult(started, 1, kAlreadyRegistered);
        return;
    }
    auto record = std::make_unique<StartRecord>(StartRecord{this, name, std::move(started)});
    if (!pool_) return;
    if (stpool_add_routine(pool_, kCreateTaskName, &CreateTrd, &DropStart, record.get(), &kTaskAttr) != 0) return;
    record.release();  // the pool's now: CreateTrd or DropStart frees it
}

bool ThreadService::QuitThread(TrdName name) {
    win::HWND hwnd = Find(name);
    if (!hwnd) return false;
    win::PostMessage(hwnd, win::WM_QUIT, 0, 0);
    return true;
}

void ThreadService::CreateTrd(void* arg) {
    std::unique_ptr<StartRecord> record(static_cast<StartRecord*>(arg));
    ThreadService* self = record->service;
    if (!self->RegThreadInner(record->name)) {
        VKLOG_ERROR(kTag, kRegisterFailedLine, static_cast<int>(record->name));
        InvokeResult(record->started, 1, kRegisterFailed);
        return;
    }
    {
        // Registered after the unload asked the named threads to quit: its quit was never posted, so end now.
        std::unique_lock<std::mutex> lock(self->mutex_);
        if (self->unloading_) {
            lock.unlock();
            self->UnregThread(record->name);
            InvokeResult(record->started, 1, kRegisterFailed);
            return;
        }
    }
    InvokeResult(record->started, 0, std::string());
    win::MSG msg;
    while (win::GetMessage(&msg, nullptr, 0, 0) > 0) {
        win::TranslateMessage(&msg);
        win::DispatchMessage(&msg);
    }
    self->UnregThread(record->name);
}

void ThreadService::DropStart(void* arg, long) { delete static_cast<StartRecord*>(arg); }

void ThreadService::RunPoolTask(void* arg) {
    std::unique_ptr<DispWnd::Task> task(static_cast<DispWnd::Task*>(arg));
    DispWnd::Run(*task);
}

void ThreadService::DropPoolTask(void* arg, long) {
    std::unique_ptr<DispWnd::Task> task(static_cast<DispWnd::Task*>(arg));
    DispWnd::ReportDropped(*task);
}

void ThreadService::LogTaskReport(const std::string& line) { VKLOG_ERROR(kTag, "%s", line.c_str()); }

void ThreadService::Load() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        unloading_ = false;
    }
    win::SetTaskReport(&ThreadService::LogTaskReport);
    pool_ = stpool_create(kPoolDescription, kPoolCaps, kPoolMaxThreads, kPoolMinThreads, 0, kPoolPriorityQueues);
    app_ = Get<IApp>();
    timer_ = Get<ITimer>();
    RegThread(kUiThread);
    CreateNamedThread(kDbThread, StartCallback());
    CreateNamedThread(kAvThread, StartCallback());
}

void ThreadService::UnLoad() {
    VKLOG_INFO(nullptr, kUnloadStartLine);
    {
        // A named thread still starting on the pool sees this and ends instead of running a loop nobody quits.
        std::lock_guard<std::mutex> lock(mutex_);
        unloading_ = true;
    }
    QuitThread(kDbThread);
    QuitThread(kAvThread);
    UnregThread(kUiThread);
    if (pool_) {
        stpool_throttle_enable(pool_, 1);
        stpool_remove_all(pool_, 0);
        stpool_wait_all(pool_, -1);
        stpool_release(pool_);
        pool_ = nullptr;
    }
    VKLOG_INFO(nullptr, kUnloadOverLine);
}
