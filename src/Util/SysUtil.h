// Identifiers (process-wide sequence numbers, GUID texts), the wall clock in milliseconds, the platform version
// test and the cover-size rule for pictures.
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstdint>
#include <string>

// The next value of the process-wide counter; the first call of a process answers 1. Never repeats across threads.
int NextSequenceNumber();

// A new GUID as 32 upper-case hexadecimal digits, or "" when no GUID could be made.
std::string NewGuidString();
// A new GUID as 8-4-4-4-12 upper-case hexadecimal digits (36 characters), or "" when no GUID could be made.
std::string NewGuidStringDashed();

// Milliseconds since 1970-01-01 00:00 UTC, from the clock layer's wall clock.
int64_t GetLocalTimeMs();

// True when the operating system's major version is above 5.
bool IsVistaOrLater();

struct CoverSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const CoverSize&) const = default;
};
// The size of aspect ratio rw:rh that covers a w by h box (integer arithmetic, truncating). A zero ratio side
// answers (w, h).
CoverSize FitCoverSize(int w, int h, int rw, int rh);
