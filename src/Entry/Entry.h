// The program's entry steps: audio runtime check, browser sub-process check, folders and log, single instance,
// start-up watchdog, module start-up, message loop and shut-down. Every process call and the clock come from
// platform/win, so tests run the whole start-up and shut-down in-process.
//
// Threads: the main thread, which is the UI thread; the watchdog runs on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Util/LaunchFlags.h"

// Runs the program and answers its exit code. main only calls it.
int VkLiveMain();

// Answers 0 when the audio runtime beside the program is present and registered, else an error number.
uint32_t TestXAudio();

// Adds the synthetic devices that VKLIVE_SYNTHETIC_DEVICES names ("camera,mic", for development runs; the product
// never sets it) through the media library loaded in the process. Unset or empty adds nothing and answers 0;
// otherwise answers how many kinds were added, or -1 when the library offers no synthetic devices or refused a kind.
int AddSyntheticDevicesFromEnvironment();

constexpr uint32_t kStartUpTimeoutMs = 8000;
