// Where reports on posted work go: a task that threw, or a task that will not run, named by the place that posted
// it. By default the debugger output gets them; a program or library installs its own log.
//
// Threads: every function is safe from any thread. Each library links its own copy of this layer, so each has its
// own report function.
#pragma once

#include <functional>
#include <source_location>
#include <string>

namespace win {

using TaskReportFn = std::function<void(const std::string& line)>;

// "<queue>: the task posted at <file>:<line> <what>".
std::string TaskReportLine(const std::string& queue, const std::source_location& from, const std::string& what);
// Sends TaskReportLine(...) to the report function.
void ReportTask(const std::string& queue, const std::source_location& from, const std::string& what);
// Replaces the report function (empty: the debugger output again); answers the previous one.
TaskReportFn SetTaskReport(TaskReportFn report);

// The `what` texts of the reports.
std::string ThrewText(const char* exceptionText);
extern const char* const kDroppedText;

}  // namespace win
