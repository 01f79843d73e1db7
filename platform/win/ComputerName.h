// The computer's name: stands in for GetComputerNameA (gethostname here), with a test-settable value.
//
// Not provided: the DNS or NetBIOS variants of the name, renaming the computer.
//
// Threads: every function is safe from any thread.
#pragma once

#include <string>

namespace win {

// The name of this computer, at most `maxBytes` bytes (longer names are cut); empty when it cannot be read.
std::string GetComputerName(size_t maxBytes = 511);

namespace test {
// Replaces the name GetComputerName answers; an empty value restores the real one.
void SetComputerName(const std::string& name);
}  // namespace test

}  // namespace win
