// The device self-test's exported functions over its two process-wide test objects.
#include "libDeviceTest/DeviceTest.h"

#include <exception>
#include <memory>
#include <new>
#include <string>

#include "libDeviceTest/AudioDeviceTest.h"
#include "libDeviceTest/VideoDeviceTest.h"
#include "util/OnairLog.h"

// Turns C calls into calls on one camera test and one microphone test held in globals. Both
// objects exist only between startDeviceTest and stopDeviceTest; an open call outside that span
// answers 0 and a close call does nothing but answer 1. The bodies that do real work run inside
// Guarded, which logs a std::exception and answers that function's fallback code. There is no
// lock, so calls must not overlap.
#define LOG_FAILED "device test: %s failed: %s"

namespace {

// Absent until startDeviceTest.
std::unique_ptr<device_test::VideoDeviceTest> g_video;
std::unique_ptr<device_test::AudioDeviceTest> g_audio;

void DestroyBoth() {
    // Reverse order of creation. Each destructor closes its graph and gives back its own COM
    // initialisation, so this has to run on the thread that called startDeviceTest.
    g_audio.reset();
    g_video.reset();
}

// Runs `body`, answering `fallback` when it throws (nothing is thrown across the library's boundary).
template <class Body>
int Guarded(const char* call, int fallback, const Body& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        ONAIR_LOGE(LOG_FAILED, call, e.what());
    }
    return fallback;
}

}  // namespace

extern "C" {

int startDeviceTest() {
    return Guarded("startDeviceTest", -1, [] {
        // A start while the test is running destroys both objects and fails, so three starts in a
        // row answer 0, -1, 0.
        if (g_video) {
            DestroyBoth();
            return -1;
        }
        g_video = std::make_unique<device_test::VideoDeviceTest>();
        if (g_audio) {
            DestroyBoth();
            return -1;
        }
        g_audio = std::make_unique<device_test::AudioDeviceTest>();
        return 0;
    });
}

int stopDeviceTest() {
    return Guarded("stopDeviceTest", 0, [] {
        DestroyBoth();
        return 0;
    });
}

int OpenVideoDeviceTest(const char* device, uintptr_t window) {
    return Guarded("OpenVideoDeviceTest", 0, [&] {
        if (!g_video) {
            return 0;
        }
        // A null device becomes an empty string, because building a std::string from a null
        // pointer is undefined.
        return g_video->Open(device != nullptr ? device : "", window) ? 1 : 0;
    });
}

int CloseVideoDeviceTest() {
    // The fallback equals the normal answer, so the caller sees 1 even when Close throws.
    return Guarded("CloseVideoDeviceTest", 1, [] {
        if (g_video) {
            g_video->Close();
        }
        return 1;
    });
}

int OpenAudioDeviceTest(const char* device) {
    return Guarded("OpenAudioDeviceTest", 0, [&] {
        if (!g_audio) {
            return 0;
        }
        return g_audio->Open(device != nullptr ? device : "") ? 1 : 0;
    });
}

int CloseAudioDeviceTest() {
    return Guarded("CloseAudioDeviceTest", 1, [] {
        if (g_audio) {
            g_audio->Close();
        }
        return 1;
    });
}

int OpenDeviceTestCamera() { return g_video ? 0 : 1; }
int OpenDeviceTestMic() { return 0; }
int OpenDeviceTestSpeaker() { return 0; }
int CloseDeviceTestCamera() { return 0; }
int CloseDeviceTestMic() { return 0; }
int CloseDeviceTestSpeaker() { return 0; }

}  // extern "C"
