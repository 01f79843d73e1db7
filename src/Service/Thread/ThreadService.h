// The thread service module: gives the client's threads their numbers, runs tasks on them through each thread's
// task window (DispWnd) or on the pool, and starts the database and audio/video threads as pool threads with their
// own message loops.
//
// Threads: Load and UnLoad on the UI thread; the ITrd operations from any thread (see ITrd.h). One mutex guards the
// thread table; it is never held while sending, adding to the pool or waiting.
#pragma once

#include <map>
#include <mutex>

#include "Module/ModuleSingleton.h"
#include "Service/Thread/ITrd.h"
#include "win/Message.h"

class IApp;
class ITimer;
class DispWnd;
struct stpool_t;

class ThreadService : public ModuleSingleton<ThreadService, ITrd> {
public:
    bool Post(TrdName name, TaskFunc task, void* arg,
              std::source_location from = std::source_location::current()) override;
    bool Send(TrdName name, TaskFunc task, void* arg,
              std::source_location from = std::source_location::current()) override;
    bool RegThread(TrdName name) override;
    bool UnregThread(TrdName name) override;
    void CreateNamedThread(TrdName name, StartCallback started) override;
    bool QuitThread(TrdName name) override;

    void Load() override;
    void UnLoad() override;

    // The pool (null outside Load..UnLoad); for tests that read its counts.
    stpool_t* Pool() const { return pool_; }

private:
    friend class ModuleSingleton<ThreadService, ITrd>;
    ThreadService() = default;
    ~ThreadService() override = default;

    struct StartRecord;
    bool RegThreadInner(TrdName name);
    // The window registered under `name`, or null.
    win::HWND Find(TrdName name);
    static void CreateTrd(void* arg);
    static void DropStart(void* arg, long reasons);
    static void RunPoolTask(void* arg);
    // Sends task reports (a task that threw or was dropped) to the client log.
    static void LogTaskReport(const std::string& line);
    static void DropPoolTask(void* arg, long reasons);

    stpool_t* pool_ = nullptr;
    std::mutex mutex_;
    std::map<int, DispWnd*> table_;  // each window belongs to its thread and deletes itself with its window
    IApp* app_ = nullptr;
    ITimer* timer_ = nullptr;  // set in Load, before any named thread starts
    bool unloading_ = false;   // under mutex_: set by UnLoad before it quits the named threads
};
