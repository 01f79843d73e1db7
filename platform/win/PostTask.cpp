// Task messages: the posted record, its run and its drop.
#include "win/PostTask.h"

#include <exception>
#include <memory>

#include "win/TaskReport.h"

namespace win {

namespace {

const char kQueue[] = "window task";
const char kUnknownException[] = "an exception that is not a std::exception";

// One record travels with each task message. It is allocated by PostTask, carried as the message's
// lParam, and freed by whichever of RunTaskMessage or DropTaskMessage takes that message.
struct PostedTask {
    std::function<void()> fn;
    std::source_location from;
};

}  // namespace

BOOL PostTask(HWND hwnd, UINT msg, WPARAM wParam, std::function<void()> task, std::source_location from) {
    auto record = std::make_unique<PostedTask>(PostedTask{std::move(task), from});
    // The record stays owned here until the post succeeds, so a failed post frees it on return.
    // After success the window's thread may already have run and freed it, so nothing may read it
    // from here on.
    if (!PostMessage(hwnd, msg, wParam, reinterpret_cast<LPARAM>(record.get()))) {
        ReportTask(kQueue, from, kDroppedText);
        return 0;
    }
    record.release();  // the message's now: RunTaskMessage or DropTaskMessage frees it
    return 1;
}

bool RunTaskMessage(LPARAM lParam) {
    // Taking ownership first frees the record on every path, including a throwing task.
    std::unique_ptr<PostedTask> task(reinterpret_cast<PostedTask*>(lParam));
    // A null lParam or an empty function counts as success.
    if (!task || !task->fn) return true;
    try {
        task->fn();
        return true;
    } catch (const std::exception& e) {
        ReportTask(kQueue, task->from, ThrewText(e.what()));
    } catch (...) {
        ReportTask(kQueue, task->from, ThrewText(kUnknownException));
    }
    return false;
}

void DropTaskMessage(LPARAM lParam) {
    std::unique_ptr<PostedTask> task(reinterpret_cast<PostedTask*>(lParam));
    if (task) ReportTask(kQueue, task->from, kDroppedText);
}

}  // namespace win
