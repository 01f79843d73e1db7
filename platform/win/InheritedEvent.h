// Events that cross processes, and children started with chosen descriptors: stands in for an inheritable
// auto-reset event (CreateEvent with inheritable security attributes), CreateProcessW with handle inheritance, and
// the wait for "the child ended or the event was signalled" (WaitForMultipleObjects on both).
//
// An inheritable event is an eventfd, kept above the standard descriptors (0 names no event; 1 and 2 are output).
// The child receives its number on its command line and signals it by writing to it. A child started here gets
// exactly the descriptors listed plus 0-2; every other descriptor is closed in it, as Windows handles are not
// inherited unless marked.
//
// Not provided: named events, manual-reset cross-process events, job objects.
//
// Threads: any thread. StartChildSignalSafe, WaitChildOrEvent and SignalInheritedEvent are async-signal-safe.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace win {

// A new auto-reset event for a child process: its descriptor (above 2, close-on-exec unless passed to a child),
// or -1.
int CreateInheritableEvent();
// Signals an inherited event by its number; false when `fd` is not a usable event.
bool SignalInheritedEvent(int fd);
// Takes the event's signal if set (auto-reset); true when it was signalled.
bool ConsumeInheritedEvent(int fd);
void CloseInheritableEvent(int fd);

// Starts `path` with the NULL-terminated argument vector `argv` and the environment of this process, passing
// `keepFds` (count `keepCount`) besides 0-2. Answers the child's pid, or -1 with errno set when it cannot start
// (the program is missing or not executable).
pid_t StartChildSignalSafe(const char* path, char* const argv[], const int* keepFds, int keepCount);

enum class ChildWait { EventSignalled, ChildEnded, TimedOut, Failed };
// Waits until the child ends or the event is signalled, at most `timeoutMs` of real time (-1: no limit).
ChildWait WaitChildOrEvent(pid_t child, int eventFd, int timeoutMs);

}  // namespace win
