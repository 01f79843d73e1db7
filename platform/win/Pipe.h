// Anonymous pipes shared with children: stands in for CreatePipe with inheritable handles, WriteFile into the pipe
// and one ReadFile from an inherited read handle. Both ends sit above the standard descriptors and are
// close-on-exec; a child gets an end only when it is named to StartChildSignalSafe or StartDetached. Descriptors
// 0-2 are never read or written here: the number 0 names no pipe.
//
// A write never raises SIGPIPE: a gone reader is an EPIPE answer.
//
// Not provided: named pipes, overlapped reads, buffer sizes.
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace win {

// Makes a pipe; answers false (and sets nothing) when none can be made.
bool CreateInheritablePipe(int* readFd, int* writeFd);
// Writes all of `data` (a pipe holds the system's default buffer, 64 KiB); false when not everything went in.
bool WritePipe(int fd, const std::string& data);
// Writes all `size` bytes, waiting while the pipe is full. Answers 0, or the error that stopped it: EPIPE when the
// reader is gone (no SIGPIPE is raised; the calling thread's signal mask is as it was), EBADF for 0-2.
int WritePipeBytes(int fd, const void* data, size_t size);
// One read of at most `maxBytes`, after waiting at most `timeoutMs` of the clock layer for data or the writer's
// end. Answers the bytes read: empty after a time-out, an end without data, an error or a descriptor of 0-2.
std::string ReadPipeOnce(int fd, size_t maxBytes, uint64_t timeoutMs);
void ClosePipeEnd(int fd);

}  // namespace win
