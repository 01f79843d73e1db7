// The device self-test that runs before a class, without the capture engine: exported C functions that preview a
// camera in a window of the caller and play a microphone back, each over a plain DirectShow graph. The SDK facade
// calls them (startDeviceTest, then open/close pairs, stopDeviceTest at the end) and turns their results into
// booleans.
//
// Threads: one thread (the facade's caller's), in order; the test objects' COM initialisation belongs to the thread
// that called startDeviceTest. No lock.
#pragma once

#include <cstdint>

#include "common/OnairExport.h"

extern "C" {

// 0 when both test objects were made; -1 otherwise. A second call without stopDeviceTest tears the test down (-1),
// a third starts it afresh.
ONAIR_EXPORT int startDeviceTest();
// Closes and destroys both test objects: 0.
ONAIR_EXPORT int stopDeviceTest();
// Previews the camera named by `device` (a device path, or the engine's "name:path" camera id) in `window` (the
// toolkit's window handle): 1 when the preview runs, 0 otherwise (also before startDeviceTest).
ONAIR_EXPORT int OpenVideoDeviceTest(const char* device, uintptr_t window);
// 1.
ONAIR_EXPORT int CloseVideoDeviceTest();
// Plays back the microphone whose friendly name begins `device`: 1 when the playback graph was built, else 0.
ONAIR_EXPORT int OpenAudioDeviceTest(const char* device);
// 1.
ONAIR_EXPORT int CloseAudioDeviceTest();
// 1 while no video test object exists, else 0.
ONAIR_EXPORT int OpenDeviceTestCamera();
// These do nothing: 0.
ONAIR_EXPORT int OpenDeviceTestMic();
ONAIR_EXPORT int OpenDeviceTestSpeaker();
ONAIR_EXPORT int CloseDeviceTestCamera();
ONAIR_EXPORT int CloseDeviceTestMic();
ONAIR_EXPORT int CloseDeviceTestSpeaker();

}  // extern "C"
