// The library's own additions to the libobs interface: what the engine calls beyond libobs's published functions.
// They live here, in the library, keyed by libobs objects where they add fields; the layer grows with the engine.
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstdint>

extern "C" {

// A process-wide unique number, new on every call: 32 bits, never 0 (0 means "not set" to its users).
uint32_t obs_get_unique(void);

// The level the SDK log file honours (libobs levels: 100 error .. 400 debug, 401 verbose). Setting answers 0.
int _setLogLevel(int level);
int _getLogLevel(void);

}  // extern "C"
