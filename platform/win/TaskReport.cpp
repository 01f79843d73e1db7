// Reports on posted work: the line, and the report function.
#include "win/TaskReport.h"

#include <mutex>

#include "win/DebugOutput.h"

namespace win {

namespace {

// Builds one line from the queue, the place that posted the task and what became of it, then
// passes it to the installed report function, or to the debugger output when none is set. All
// threads share that function, so it is read and replaced under a mutex.
const char kPostedAt[] = ": the task posted at ";
const char kThrew[] = "threw: ";

std::mutex g_reportMutex;
TaskReportFn g_report;  // under g_reportMutex; empty: the debugger output

}  // namespace

const char* const kDroppedText = "was dropped without running";

std::string TaskReportLine(const std::string& queue, const std::source_location& from, const std::string& what) {
    return queue + kPostedAt + from.file_name() + ":" + std::to_string(from.line()) + " " + what;
}

// A null text leaves just the prefix; appending null to a string would be undefined.
std::string ThrewText(const char* exceptionText) { return std::string(kThrew) + (exceptionText ? exceptionText : ""); }

void ReportTask(const std::string& queue, const std::source_location& from, const std::string& what) {
    const std::string line = TaskReportLine(queue, from, what);
    TaskReportFn report;
    {
        std::lock_guard<std::mutex> lock(g_reportMutex);
        // The copy is called with the mutex released, so a report function may itself call
        // SetTaskReport without deadlock.
        report = g_report;
    }
    if (report) return report(line);
    OutputDebugStringA(line.c_str());
}

TaskReportFn SetTaskReport(TaskReportFn report) {
    std::lock_guard<std::mutex> lock(g_reportMutex);
    TaskReportFn previous = std::move(g_report);
    g_report = std::move(report);
    return previous;
}

}  // namespace win
