// What the entry point learns of the way the program was launched and the rest of the client reads: the launch-once
// switch of the environment and the command line as it may be logged.
//
// Threads: any thread.
#pragma once

#include <atomic>
#include <string>

// True when the environment variable VKLIVE equals "LaunchOnce" exactly; set by the entry point.
extern std::atomic<bool> EnvLaunchOnce;

// The command line with everything after "vklive://" masked (first four characters and "***").
std::string MaskLaunchToken(const std::string& commandLine);
